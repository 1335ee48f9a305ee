// Values with sub-properties that controls own: fonts, string lists and pictures. Each tells its owner
// when it changed, so the owner can refresh its window.
#pragma once

#include "ui/component.h"
#include "base/string_list.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// Font style bits, in the order of their identifiers.
enum FontStyle { FontBold = 1, FontItalic = 2, FontUnderline = 4, FontStrikeOut = 8 };

class Font : public Persistent {
public:
    Font();
    ~Font() override;
    static const ClassInfo& StaticClass();

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    int Size() const; // points at 96 pixels per inch
    void SetSize(int points);
    int Style() const { return style_; }
    void SetStyle(int style);
    int64_t Color() const { return color_; }
    void SetColor(int64_t color);
    int Charset() const { return charset_; }
    void SetCharset(int charset);
    void Assign(const Font& other);

    HFONT Handle(); // created on first use, remade after a change
    std::function<void()> onChange;
    Component* owner = nullptr;
    Component* OwningComponent() override { return owner; }

private:
    void Changed();
    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    int style_ = 0;
    int64_t color_;
    int charset_ = 1; // DEFAULT_CHARSET
    HFONT handle_ = nullptr;
};

// A control's item list: the engine's line list, published as a property and telling its owner of every
// change.
class StringList : public Persistent {
public:
    StringList();
    static const ClassInfo& StaticClass();

    const std::vector<std::string>& Lines() const { return lines_.Lines(); }
    void SetLines(const std::vector<std::string>& lines);
    int Count() const { return lines_.Count(); }
    const std::string& operator[](int i) const { return lines_[i]; }
    void Add(const std::string& line);
    void Clear();
    // Lines joined by CR LF, with a trailing line break (the platform's text form of a list).
    std::string Text() const { return lines_.Text(); }
    void SetText(const std::string& text);
    int IndexOf(const std::string& line) const { return lines_.IndexOf(line); } // letter case ignored; -1 when absent

    std::function<void()> onChange;
    Component* owner = nullptr;
    Component* OwningComponent() override { return owner; }

private:
    void Changed();
    ::StringList lines_;
};

// A decoded picture: a 32-bit top-down DIB section, premultiplied when the source had transparency.
class Graphic {
public:
    ~Graphic();
    Graphic() = default;
    Graphic(const Graphic&) = delete;
    Graphic& operator=(const Graphic&) = delete;

    int width = 0, height = 0;
    bool hasAlpha = false;
    HBITMAP bitmap = nullptr;
    void Draw(HDC dc, int x, int y, int w, int h) const;
};

// The largest picture a dialog may hold: many screens' worth, yet small enough that a 32-bit setup can
// always take the memory. Decoders check a picture's size against it before taking any pixel memory.
constexpr int64_t MaxPicturePixels = 16LL * 1024 * 1024;
// Raises UiError ("Invalid <kind> image: too large" or "bad size") for a size no dialog picture can have.
void CheckPictureSize(const char* kind, int64_t width, int64_t height);

// Decoders. Each raises UiError on data it cannot read and never reads outside the bytes given; running out
// of memory is reported the same way.
std::unique_ptr<Graphic> DecodeBmp(const std::string& bytes);
std::unique_ptr<Graphic> DecodePng(const std::string& bytes);
std::unique_ptr<Graphic> DecodeJpeg(const std::string& bytes);
std::unique_ptr<Graphic> DecodeIcon(const std::string& bytes);
// By content: BMP, PNG, JPEG or icon.
std::unique_ptr<Graphic> DecodePicture(const std::string& bytes);
// The pixels of an icon (system icons); the icon handle stays with the caller.
std::unique_ptr<Graphic> GraphicFromIcon(HICON icon);
// The pixels of a decoded picture (BGRA rows, top-down); nullptr when the system does not hand them out.
uint32_t* GraphicPixels(const Graphic& graphic);
// A 32-bit top-down DIB of the given size for decoders to fill (BGRA, straight alpha until premultiplied).
std::unique_ptr<Graphic> NewDibGraphic(int width, int height, uint32_t** pixels);

// A picture property: "Data" holds the graphic class name and its stored bytes.
class Picture : public Persistent {
public:
    Picture();
    static const ClassInfo& StaticClass();

    const Graphic* graphic() const { return graphic_.get(); }
    int Width() const { return graphic_ ? graphic_->width : 0; }
    int Height() const { return graphic_ ? graphic_->height : 0; }
    void LoadFromFile(const std::string& path);
    void SetGraphic(std::unique_ptr<Graphic> graphic);
    // Stored form: short string class name ("TBitmap", "TIcon", "TJPEGImage", "TPngImage") and data.
    std::string Data() const { return data_; }
    void SetData(const std::string& data);

    std::function<void()> onChange;
    Component* owner = nullptr;
    Component* OwningComponent() override { return owner; }

private:
    std::string data_;
    std::unique_ptr<Graphic> graphic_;
};

// A bitmap property (button glyphs): "Data" is a 32-bit size followed by a BMP file.
class Bitmap : public Persistent {
public:
    Bitmap();
    static const ClassInfo& StaticClass();
    const Graphic* graphic() const { return graphic_.get(); }
    std::string Data() const { return data_; }
    void SetData(const std::string& data);

    std::function<void()> onChange;
    Component* owner = nullptr;
    Component* OwningComponent() override { return owner; }

private:
    std::string data_;
    std::unique_ptr<Graphic> graphic_;
};

// A colour value as the system draws it (system colour indices resolved).
COLORREF ColorToRgb(int64_t color);

} // namespace ui

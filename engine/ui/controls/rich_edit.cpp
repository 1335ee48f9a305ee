/*
 * Runs a rich edit control whose content is plain text or RTF. While a window exists, it holds the
 * current content; without one, content_ does, with rich_ telling its format. ShowContent streams
 * the pair into a new window, and BeforeDestroy reads it back before the window goes, so content
 * survives recreation. Text and RichText read the window if there is one and otherwise convert
 * through a hidden control when the wanted format differs from the stored one.
 */
#include "ui/controls/rich_edit.h"
#include "base/system_libraries.h"
#include "ui/property_builders.h"
#include "ui/ui_error.h"

#include "base/file_bytes.h"

#include <richedit.h>

#include <algorithm>

namespace ui {

namespace {

// This class is registered by riched20.dll, so LoadRichEditLibrary must run before a window of it
// is created.
constexpr const char* RichClassName = "RichEdit20A";

void LoadRichEditLibrary() {
    // Loaded once and kept for the life of the process. A failed load is remembered too: later
    // calls throw without trying again.
    static HMODULE library = LoadSystemLibrary("riched20.dll");
    if (!library) throw UiError("The rich edit control (riched20.dll) is not available");
}

// State shared with the stream callbacks through the cookie: ReadStream takes from in and advances
// at, WriteStream appends to out. The string behind in is borrowed and must outlive the streaming.
struct StreamText {
    const std::string* in = nullptr;
    size_t at = 0;
    std::string out;
};

// Called repeatedly until it hands over nothing. With a 4096-byte buffer, 10000 bytes go as 4096,
// 4096 and 1808, then 0 ends the stream. The return value is an error code, so 0 means success.
DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
    auto* stream = reinterpret_cast<StreamText*>(cookie);
    // A negative size is raised to 0 before the cast, which would otherwise turn it into a huge
    // count.
    size_t count = std::min(static_cast<size_t>(std::max<LONG>(size, 0)), stream->in->size() - stream->at);
    std::copy_n(stream->in->data() + stream->at, count, buffer);
    stream->at += count;
    *done = static_cast<LONG>(count);
    return 0;
}

DWORD CALLBACK WriteStream(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
    auto* stream = reinterpret_cast<StreamText*>(cookie);
    stream->out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::max<LONG>(size, 0)));
    *done = size;
    return 0;
}

// SendMessage returns after the whole stream is read, so the cookie and the EDITSTREAM can live on
// the stack. Without SFF_SELECTION the text replaces all the content.
void StreamIn(HWND window, const std::string& text, bool rtf) {
    StreamText stream;
    stream.in = &text;
    EDITSTREAM edit{reinterpret_cast<DWORD_PTR>(&stream), 0, ReadStream};
    SendMessageA(window, EM_STREAMIN, rtf ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&edit));
}

std::string StreamOut(HWND window, bool rtf) {
    StreamText stream;
    EDITSTREAM edit{reinterpret_cast<DWORD_PTR>(&stream), 0, WriteStream};
    SendMessageA(window, EM_STREAMOUT, rtf ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&edit));
    return stream.out;
}

// Line breaks as the layer keeps them: CR LF, whatever the control hands back.
std::string WithCrLf(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result += "\r\n";
            // Skips the LF of a CR LF pair, which would otherwise count as a second break. Thus CR
            // LF CR gives two breaks, not three.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            result += "\r\n";
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string ReadWindowText(HWND window) {
    GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_USECRLF, CP_ACP};
    LRESULT count = SendMessageA(window, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
    // The count is in characters, and one may take two bytes in the ANSI code page; the extra two
    // bytes leave room for the terminator. Ten characters get 22 bytes, and the text is then cut
    // to the length really copied.
    std::string text(static_cast<size_t>(std::max<LRESULT>(count, 0)) * 2 + 2, '\0');
    GETTEXTEX get{static_cast<DWORD>(text.size()), GT_USECRLF, CP_ACP, nullptr, nullptr};
    LRESULT got = SendMessageA(window, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(got, 0)));
    return WithCrLf(text);
}

// Converts through a hidden control of its own, for content that no window shows.
class Converter {
public:
    Converter() {
        LoadRichEditLibrary();
        // No parent and no WS_VISIBLE, so it never appears on screen.
        window_ = CreateWindowExA(0, RichClassName, "", ES_MULTILINE, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!window_) throw UiError("Error creating the rich edit control (system error " + std::to_string(GetLastError()) + ")");
        // Raises the control's default text limit, which would also cut RTF that is streamed in.
        SendMessageA(window_, EM_EXLIMITTEXT, 0, 0x7FFFFFF0);
    }
    ~Converter() { DestroyWindow(window_); }
    // Not copyable, as two copies would destroy the same window.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    HWND window() const { return window_; }

private:
    HWND window_;
};

// Without a final line break, as the lines are joined.
std::string JoinedLines(const StringList& lines) {
    std::string text = lines.Text();
    // Takes off the last CR LF, so "a", "b" gives a CR LF b. Text shorter than two bytes is left
    // as it is.
    if (text.size() >= 2) text.resize(text.size() - 2);
    return text;
}

} // namespace

const ClassInfo& RichEdit::StaticClass() {
    static const ClassInfo info = [] {
        // Takes Edit's parent as its own, so in the class information TRichEdit doesn't descend
        // from Edit's entry, although the C++ class does. It is static because info keeps its
        // address.
        static const ClassInfo custom{"TCustomRichEdit", Edit::StaticClass().parent, {}, {}};
        ClassInfo c{"TRichEdit", &custom, {}, Creator<RichEdit>()};
        c.properties = {
            Ord("Alignment", &RichEdit::GetAlignment, &RichEdit::SetAlignment, PropKind::Enum, AlignmentIdents()),
            Ord("BorderStyle", &RichEdit::BorderStyle, &RichEdit::SetBorderStyle, PropKind::Enum, {"bsNone", "bsSingle"}),
            Ord("HideScrollBars", &RichEdit::HideScrollBars, &RichEdit::SetHideScrollBars, PropKind::Boolean),
            Ord("HideSelection", &RichEdit::HideSelection, &RichEdit::SetHideSelection, PropKind::Boolean),
            Obj("Lines", &RichEdit::Lines),
            Ord("MaxLength", &RichEdit::MaxLength, &RichEdit::SetMaxLength),
            Ord("PlainText", &RichEdit::PlainText, &RichEdit::SetPlainText, PropKind::Boolean),
            Ord("ReadOnly", &RichEdit::ReadOnly, &RichEdit::SetReadOnly, PropKind::Boolean),
            Ord("ScrollBars", &RichEdit::ScrollBars, &RichEdit::SetScrollBars, PropKind::Enum,
                {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}),
            Ord("WantReturns", &RichEdit::WantReturns, &RichEdit::SetWantReturns, PropKind::Boolean),
            Ord("WantTabs", &RichEdit::WantTabs, &RichEdit::SetWantTabs, PropKind::Boolean),
            Ord("WordWrap", &RichEdit::WordWrap, &RichEdit::SetWordWrap, PropKind::Boolean),
            EventProp("OnChange", &RichEdit::onChange),
            EventProp("OnClick", &RichEdit::onClick),
        };
        return c;
    }();
    return info;
}

RichEdit::RichEdit(Component* owner) : Edit(StaticClass(), owner), lines_(std::make_unique<StringList>()) {
    lines_->owner = this;
    lines_->onChange = [this] {
        // Lines() refills the list from the control, and that must not count as an edit: it would
        // replace formatted content with plain text just because someone read the lines.
        if (pushing_) return;
        content_ = JoinedLines(*lines_);
        // An edit through the list makes the whole content plain text; earlier formatting is lost.
        rich_ = false;
        ShowContent();
        Change();
    };
}

// Refills the list on each call, so it shows the text as of that call; what the user types later
// appears after the next one.
StringList& RichEdit::Lines() {
    pushing_ = true;
    lines_->SetText(Text());
    pushing_ = false;
    return *lines_;
}

// Stored RTF without a window goes through a Converter, which creates and destroys a control for
// each call, so repeated reads are costly.
std::string RichEdit::Text() const {
    if (window_) return ReadWindowText(window_);
    if (!rich_) return content_;
    Converter converter;
    StreamIn(converter.window(), content_, true);
    return ReadWindowText(converter.window());
}

void RichEdit::SetText(const std::string& text) {
    // The shortcut is for plain content only. Rich content with the same characters is still
    // replaced, because its formatting has to go.
    if (!rich_ && text == Text()) return;
    content_ = text;
    rich_ = false;
    ShowContent();
    Change();
}

// Plain content without a window is streamed into a Converter as text and read back as RTF.
std::string RichEdit::RichText() const {
    if (window_) return StreamOut(window_, true);
    if (rich_) return content_;
    Converter converter;
    StreamIn(converter.window(), content_, false);
    return StreamOut(converter.window(), true);
}

void RichEdit::SetRichText(const std::string& rtf) {
    // In plain text mode the RTF source is kept and shown as literal text.
    if (plainText_) {
        SetText(rtf);
        return;
    }
    content_ = rtf;
    rich_ = true;
    ShowContent();
    Change();
}

void RichEdit::LoadFromFile(const std::string& path) {
    std::string bytes;
    if (ReadFileBytes(path, bytes) != FileRead::Done) throw UiError("Cannot open file \"" + path + "\"");
    // RTF is recognised by its opening bytes and passed on unchanged, while other text gets its
    // line breaks made uniform. A file shorter than five bytes simply compares unequal.
    if (!plainText_ && bytes.compare(0, 5, "{\\rtf") == 0) SetRichText(bytes);
    else SetText(WithCrLf(bytes));
}

void RichEdit::ShowContent() {
    if (!window_) return;
    bool wasQuiet = quiet_;
    quiet_ = true;
    // Plain text goes in as text: set as the window's text, text starting like RTF would be read as RTF.
    StreamIn(window_, content_, rich_);
    // Read back from the control and not copied from content_, which may be RTF.
    shownText_ = ReadWindowText(window_);
    quiet_ = wasQuiet;
}

// Leaves content_ alone: while the window lives it is the source, and BeforeDestroy collects its
// content.
void RichEdit::StoreWindowText(const std::string& text) { shownText_ = text; }

void RichEdit::SetAlignment(Alignment a) {
    alignment_ = a;
    if (!window_) return;
    // The alignment is the whole text's: every paragraph gets it.
    CHARRANGE all{0, -1}, saved{};
    SendMessageA(window_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&saved));
    // EM_SETPARAFORMAT works on the selected paragraphs, so everything is selected for the moment
    // and the user's selection is put back afterwards.
    SendMessageA(window_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
    PARAFORMAT format{};
    format.cbSize = sizeof format;
    format.dwMask = PFM_ALIGNMENT;
    format.wAlignment = static_cast<WORD>(a == Alignment::Right ? PFA_RIGHT : a == Alignment::Center ? PFA_CENTER : PFA_LEFT);
    SendMessageA(window_, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
    SendMessageA(window_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&saved));
}

void RichEdit::SetScrollBars(ScrollStyle v) {
    scrollBars_ = v;
    // Scroll bars are style bits, so a new window is made; BeforeDestroy and AfterCreate carry the
    // content over.
    RecreateWindowHandle();
}

void RichEdit::SetWordWrap(bool v) {
    wordWrap_ = v;
    // A line width of 0 wraps at the window's edge and 1 turns wrapping off, so the live window
    // can be switched without recreating it.
    if (window_) SendMessageA(window_, EM_SETTARGETDEVICE, 0, wordWrap_ ? 0 : 1);
}

RichEdit::WindowParams RichEdit::CreationParams() const {
    LoadRichEditLibrary();
    DWORD style = ES_MULTILINE | ES_AUTOVSCROLL | (TabStop() ? WS_TABSTOP : 0) | (ReadOnly() ? ES_READONLY : 0) |
                  (wantReturns_ ? ES_WANTRETURN : 0) | (hideScrollBars_ ? 0 : ES_DISABLENOSCROLL) |
                  (hideSelection_ ? 0 : ES_NOHIDESEL) | (wordWrap_ ? 0 : ES_AUTOHSCROLL);
    if (scrollBars_ == ScrollStyle::Vertical || scrollBars_ == ScrollStyle::Both) style |= WS_VSCROLL;
    if (scrollBars_ == ScrollStyle::Horizontal || scrollBars_ == ScrollStyle::Both) style |= WS_HSCROLL;
    return {RichClassName, style, static_cast<DWORD>(borderStyle_ ? WS_EX_CLIENTEDGE : 0)};
}

void RichEdit::AfterCreate() {
    // Set before the content goes in, as the limit also applies to streamed RTF. A MaxLength of 0
    // or less gets the large limit instead of the control's smaller default.
    SendMessageA(window_, EM_EXLIMITTEXT, 0, MaxLength() > 0 ? MaxLength() : 0x7FFFFFF0);
    SendMessageA(window_, EM_SETTARGETDEVICE, 0, wordWrap_ ? 0 : 1);
    // A rich edit sends no EN_CHANGE unless its event mask asks for it.
    SendMessageA(window_, EM_SETEVENTMASK, 0, ENM_CHANGE);
    ShowContent();
    // Comes after ShowContent because it formats the paragraphs already there. Left is skipped, so
    // RTF content keeps the alignments it brought.
    if (alignment_ != Alignment::Left) SetAlignment(alignment_);
}

void RichEdit::BeforeDestroy() {
    // The window holds what the user typed and its formatting: kept for the next window.
    content_ = plainText_ ? ReadWindowText(window_) : StreamOut(window_, true);
    // Must match the format just saved, since ShowContent streams content_ by this flag. Text set
    // as plain comes back as RTF here unless PlainText is on.
    rich_ = !plainText_;
}

} // namespace ui

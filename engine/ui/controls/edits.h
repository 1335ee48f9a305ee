// Single-line edits and memos.
#pragma once

#include "ui/controls/control.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// A single-line edit whose text is its caption. The virtual text methods let Memo keep its text
// elsewhere while sharing the window handling.
class Edit : public WinControl {
public:
    explicit Edit(Component* owner);
    static const ClassInfo& StaticClass();
    virtual std::string Text() const { return Caption(); }
    virtual void SetText(const std::string& text);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    int PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(int c);
    bool HandleCommand(WORD code) override;
    // Caption and text are one, so setting the caption compares and fires onChange as SetText
    // does.
    void SetCaption(const std::string& text) override { SetText(text); }
    Event onChange;
    // Fires onChange without looking at the text; callers compare first.
    void Change();

protected:
    Edit(const ClassInfo& info, Component* owner);
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    // The text the window shows; memos join their lines.
    virtual std::string WindowText() const { return Caption(); }
    // Takes over text read from the window and must not call Change, because HandleCommand does so
    // afterwards.
    virtual void StoreWindowText(const std::string& text);
    // Set while window text is being stored, so that Memo's line list does not write it back.
    bool pushing_ = false;

private:
    // 0 leaves the length to the control's own maximum.
    int maxLength_ = 0;
    bool readOnly_ = false;
    // 0 shows the text as typed.
    int passwordChar_ = 0;
};

enum class ScrollStyle { None, Horizontal, Vertical, Both };

// Keeps its text in lines_; the caption storage of Edit is bypassed by the overrides below.
class Memo : public Edit {
public:
    explicit Memo(Component* owner);
    static const ClassInfo& StaticClass();
    // Changes made directly to this list reach the window and fire onChange through the list's own
    // callback.
    StringList& Lines() { return *lines_; }
    // The lines joined by line breaks, as the window shows them (no break after the last line).
    std::string Text() const override;
    void SetText(const std::string& text) override;
    ScrollStyle ScrollBars() const { return scrollBars_; }
    // Becomes a window style in CreationParams, as does the word wrap.
    void SetScrollBars(ScrollStyle v) { scrollBars_ = v; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { wordWrap_ = v; }

protected:
    WindowParams CreationParams() const override;
    std::string WindowText() const override;
    std::string WindowCreationText() const override;
    void StoreWindowText(const std::string& text) override;

private:
    std::unique_ptr<StringList> lines_;
    ScrollStyle scrollBars_ = ScrollStyle::None;
    bool wordWrap_ = true;
};

} // namespace ui

// TRichEdit: a multi-line edit over the system's rich edit control (riched20). It takes RTF or plain text
// in and hands back either; Lines are the plain text. What it holds survives its window: before the window
// goes, its content is kept as RTF, and the next window gets it back. A TRichEdit is not a TMemo for "is a"
// tests.
#pragma once

#include "ui/controls/edits.h"

#include <memory>
#include <string>

namespace ui {

class RichEdit : public Edit {
public:
    explicit RichEdit(Component* owner);
    static const ClassInfo& StaticClass();

    // The plain lines, current with what the user typed.
    StringList& Lines();
    std::string Text() const override;
    void SetText(const std::string& text) override;
    // The content as RTF; setting RTF shows it formatted (as plain text when PlainText is set).
    std::string RichText() const;
    void SetRichText(const std::string& rtf);
    // RTF or plain text, by the file's content; raises UiError naming a file that cannot be read.
    void LoadFromFile(const std::string& path);

    Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Alignment a);
    int BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(int v) { borderStyle_ = v; }
    bool HideScrollBars() const { return hideScrollBars_; }
    void SetHideScrollBars(bool v) { hideScrollBars_ = v; }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v) { hideSelection_ = v; }
    bool PlainText() const { return plainText_; }
    void SetPlainText(bool v) { plainText_ = v; }
    ScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(ScrollStyle v);
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool v) { wantReturns_ = v; }
    bool WantTabs() const { return wantTabs_; }
    void SetWantTabs(bool v) { wantTabs_ = v; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);

protected:
    WindowParams CreationParams() const override;
    void AfterCreate() override;
    void BeforeDestroy() override;
    std::string WindowText() const override { return shownText_; }
    std::string WindowCreationText() const override { return std::string(); }
    void StoreWindowText(const std::string& text) override;

private:
    void ShowContent();
    std::unique_ptr<StringList> lines_;
    std::string content_;  // without a window: the content, RTF when rich_
    bool rich_ = false;
    std::string shownText_; // the plain text the window was last seen to hold
    Alignment alignment_ = Alignment::Left;
    int borderStyle_ = 1;
    bool hideScrollBars_ = true, hideSelection_ = true, plainText_ = false, wantReturns_ = true, wantTabs_ = false;
    bool wordWrap_ = true;
    ScrollStyle scrollBars_ = ScrollStyle::None;
};

} // namespace ui

// The three questions after a failed media fetch: retry a download (resume or a fresh copy), retry a
// download with proxy settings, and retry an extraction (fresh download or extract again). Their texts
// come from the message table; two of them answer by themselves after a minute; the taskbar button shows
// the paused state while one is up.
#pragma once

#include "ui/controls/buttons.h"
#include "ui/controls/checks.h"
#include "ui/controls/containers.h"
#include "ui/controls/edits.h"
#include "ui/controls/graphic_controls.h"
#include "ui/controls/labels.h"
#include "ui/form.h"
#include "ui/timer.h"

#include <string>

// After a failed download while URL Moniker is there.
class TkvtProxyEx : public ui::Form {
public:
    TkvtProxyEx();
    static const ui::ClassInfo& StaticClass();
    // Shows the form modally; the taskbar state and the timer follow its visibility.
    int Ask();

    ui::Label *Label1, *Label2, *Label4;
    ui::RadioButton *Resume, *NewCopy;
    ui::BitBtn *BitBtn1, *BitBtn2;
    ui::Timer* Timer;
    ui::Image *Image2, *Image3;

private:
    void FormShow();
    void FormHide();
    void TimerTimer();
};

// After a failed download on the WinInet road: the user may give proxy settings.
class TkvtProxy : public ui::Form {
public:
    TkvtProxy();
    static const ui::ClassInfo& StaticClass();
    int Ask();

    ui::Label *Label1, *Label4;
    ui::GroupBox* GroupBox1;
    ui::Label *Label2, *Label3, *Label5, *Label6;
    ui::Edit *Server, *Port, *User, *Password;
    ui::BitBtn *BitBtn1, *BitBtn2;
    ui::Image *Image1, *Image2;

private:
    void FormShow();
    void FormHide();
};

// After a failed extraction.
class TkvtExtract : public ui::Form {
public:
    TkvtExtract();
    static const ui::ClassInfo& StaticClass();
    int Ask();

    ui::Label *Label1, *Label4;
    ui::RadioButton *Download, *Extract;
    ui::BitBtn *BitBtn1, *BitBtn2;
    ui::Timer* Timer;
    ui::Image *Image1, *Image2;

private:
    void FormShow();
    void FormHide();
    void TimerTimer();
};

// The questions as the media fetch asks them: each returns the modal result and the choice.
int AskRetryDownload(bool& resume);
int AskRetryProxy(std::string& proxy, std::string& port, std::string& user, std::string& password);
int AskRetryExtract(bool& download);

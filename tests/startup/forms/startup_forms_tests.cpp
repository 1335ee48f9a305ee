/*
 * Checks the windows shown at startup on a real display: the progress form, the optional splash
 * picture and the language dialog. ShowStartupForms builds the first two from a folder, the
 * progress calls move the bar, and HideStartupForms destroys the windows again. Forms, message
 * table and system identity are shared by the whole process, so tests put back what they changed;
 * the screenshot test relies on this, as it compares with whatever text 67 then holds. The
 * language dialog blocks its caller, so a timer plays the user from inside its loop.
 */
#include "base/message_table.h"
#include "base/os_identity.h"
#include "startup/set_language_form.h"
#include "startup/setup_init_form.h"
#include "startup/startup_forms.h"
#include "ui/application.h"
#include "ui/graphics.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace kvt::test;

namespace {

// Builds a 24-bit picture of one colour in memory, so the splash test needs no file of its own.
std::string SolidBmp(int width, int height, unsigned rgb) {
    // BMP rows are padded to a multiple of four bytes. A width of 300 needs 900 bytes and no
    // padding, while a width of 1 needs 3 and takes 4.
    int stride = (width * 3 + 3) & ~3;
    std::string pixels(static_cast<size_t>(stride * height), '\0');
    // A pixel is stored blue first, so the lowest byte of rgb goes first: 0x3366CC is written as
    // CC, 66, 33. Padding bytes keep their zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) pixels[static_cast<size_t>(y * stride + x * 3 + c)] = static_cast<char>(rgb >> (8 * c));
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
        return s;
    };
    // The pixels start at byte 54, after a 14-byte file header and a 40-byte info header. The
    // positive height means that rows run from bottom to top, which makes no difference for a
    // single colour.
    return "BM" + le(static_cast<uint32_t>(54 + pixels.size()), 4) + le(0, 4) + le(54, 4) + le(40, 4) +
           le(static_cast<uint32_t>(width), 4) + le(static_cast<uint32_t>(height), 4) + le(1, 2) + le(24, 2) + le(0, 4) +
           le(static_cast<uint32_t>(pixels.size()), 4) + le(0, 16) + pixels;
}

RECT WindowRect(HWND window) {
    RECT rc{};
    GetWindowRect(window, &rc);
    return rc;
}

// Collects the texts in two passes: first those of the child windows at every depth, then the
// captions of controls that have no window. If the handle belongs to no known control, the second
// pass is skipped.
std::vector<std::string> ChildTexts(HWND window) {
    std::vector<std::string> texts;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) -> BOOL {
            // Longer texts are cut at 511 characters, which is ample for captions.
            char buffer[512] = {0};
            GetWindowTextA(child, buffer, sizeof buffer);
            reinterpret_cast<std::vector<std::string>*>(list)->push_back(buffer);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    // Labels have no window: their parent draws them, so their captions come from the form's controls.
    if (auto* form = dynamic_cast<ui::WinControl*>(ui::Control::FromHandle(window)))
        for (ui::Control* control : form->Controls())
            if (control->IsGraphic()) texts.push_back(control->Caption());
    return texts;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The visible form window of this thread (other programs on the display may hold the activation).
HWND ShownForm() {
    // Stays null when no form is up yet; the timer in the language test takes that as a sign to
    // wait for its next tick.
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            // The window property marks the forms, so other visible windows of the thread are
            // passed over.
            if (IsWindowVisible(window) && GetPropA(window, ui::FormWindowProperty)) {
                *reinterpret_cast<HWND*>(result) = window;
                // FALSE ends the enumeration, so the first match is the result.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND ChildOfClass(HWND parent, const char* className) { return FindWindowExA(parent, nullptr, className, nullptr); }

// Put on the stack at the start of a test, it restores the message table even when an ASSERT
// leaves the test early.
struct MessagesReset {
    ~MessagesReset() { ResetSetupMessages(); }
};

} // namespace

// The form's left edge goes 50 pixels right of the splash's centre and its top 25 below the
// splash's bottom. Both are then limited so that 25 pixels stay free at the right and 45 at the
// bottom.
TEST(StartupForms, ProgressFormGoesBelowTheSplashAndStaysOnScreen) {
    const SIZE screen{1024, 768}, form{375, 114};
    // In the third case x is 300 + 350 + 50 = 700, but the limit is 1024 - 25 - 375 = 624; y is
    // 684 + 25 = 709 against a limit of 609. There is no limit at the left or top: the fourth case
    // keeps x = -50.
    const struct {
        RECT splash;
        POINT expected;
    } cases[] = {
        {{362, 284, 662, 484}, {362 + 150 + 50, 284 + 200 + 25}},   // room enough
        {{100, 100, 401, 301}, {100 + 150 + 50, 100 + 201 + 25}},   // odd width: half rounds towards zero
        {{300, 84, 1000, 684}, {1024 - 25 - 375, 768 - 45 - 114}},  // big splash: pulled back on both axes
        {{-300, -200, 100, 0}, {-300 + 200 + 50, 0 + 25}},           // off the top-left stays
        {{600, 10, 1000, 110}, {1024 - 25 - 375, 10 + 100 + 25}},   // only the right edge pulls back
    };
    for (const auto& c : cases) {
        POINT place = PlaceBelowSplash(c.splash, form, screen);
        EXPECT_EQ(c.expected.x, place.x) << c.splash.left << "," << c.splash.top;
        EXPECT_EQ(c.expected.y, place.y) << c.splash.left << "," << c.splash.top;
    }
}

TEST(StartupForms, WithoutSplashTheProgressFormIsCentredWithTexts66And67) {
    MessagesReset reset;
    SetupMessages[66] = "Start title";
    SetupMessages[67] = "Preparing, please wait.";
    // The folder is empty, so there is no setup.bmp and the splash stays invisible.
    TempFolder folder("init");
    ShowStartupForms(folder.path());
    TSetupInit* init = StartupForms().SetupInit.get();
    ASSERT_NE(nullptr, init);
    HWND window = StartupFormWindow();
    // With no splash to show, the window that represents the startup forms is the progress form
    // itself.
    ASSERT_EQ(init->Handle(), window);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(StartupForms().SetupSplash->Visible());
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(369, client.right);
    EXPECT_EQ(89, client.bottom);
    RECT rc = WindowRect(window);
    // Centring uses the outer size with frame and title bar, not the client size checked above.
    EXPECT_EQ((GetSystemMetrics(SM_CXSCREEN) - (rc.right - rc.left)) / 2, rc.left);
    EXPECT_EQ((GetSystemMetrics(SM_CYSCREEN) - (rc.bottom - rc.top)) / 2, rc.top);
    char caption[256] = {0};
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ("Start title", caption);
    EXPECT_EQ("Preparing, please wait.", init->Label1->Caption());
    EXPECT_EQ(0, GetWindowLongA(window, GWL_STYLE) & WS_SYSMENU) << "no title-bar buttons";
    EXPECT_EQ(0, GetWindowLongA(window, GWL_STYLE) & WS_THICKFRAME) << "fixed size";

    // The range becomes 0 to 4 and the bar already stands at 1, so two steps lead to 3.
    // PBM_GETRANGE with FALSE returns the upper limit.
    StartStartupProgress(4);
    EXPECT_EQ(1, SendMessageA(init->ProgressBar->Handle(), PBM_GETPOS, 0, 0));
    EXPECT_EQ(4, SendMessageA(init->ProgressBar->Handle(), PBM_GETRANGE, FALSE, 0));
    AdvanceStartupProgress();
    AdvanceStartupProgress();
    EXPECT_EQ(3, SendMessageA(init->ProgressBar->Handle(), PBM_GETPOS, 0, 0));
    HideStartupForms();
    // The window has to be destroyed and not just hidden, and the accessor must not hand out the
    // old handle. The init pointer is not used after this point.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, StartupFormWindow());
}

TEST(StartupForms, SplashFromSetupBmpIsCentredAndTheProgressFormPlacedBelowIt) {
    TempFolder folder("splash");
    WriteFileBytes(folder / "setup.bmp", SolidBmp(300, 200, 0x3366CC));
    ShowStartupForms(folder.path());
    TSetupSplash& splash = *StartupForms().SetupSplash;
    TSetupInit& init = *StartupForms().SetupInit;
    ASSERT_TRUE(IsWindowVisible(splash.Handle()));
    RECT s = WindowRect(splash.Handle()), i = WindowRect(init.Handle());
    EXPECT_EQ(300, s.right - s.left) << "the borderless splash sizes itself to the picture";
    EXPECT_EQ(200, s.bottom - s.top);
    EXPECT_EQ((GetSystemMetrics(SM_CXSCREEN) - 300) / 2, s.left);
    EXPECT_EQ((GetSystemMetrics(SM_CYSCREEN) - 200) / 2, s.top);
    // Recomputed from the real window rectangles, because frame sizes and the screen depend on the
    // machine.
    POINT expected = PlaceBelowSplash(s, SIZE{i.right - i.left, i.bottom - i.top},
                                      SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    EXPECT_EQ(expected.x, i.left);
    EXPECT_EQ(expected.y, i.top);
    // States the offset once more without the helper: half of 300 plus 50. This holds while the
    // right-hand limit does not apply, which for a form 375 wide takes a screen of at least 900
    // pixels.
    EXPECT_EQ(s.left + 150 + 50, i.left);
    HideStartupForms();
}

TEST(StartupForms, UnreadableSetupBmpStartsWithoutSplash) {
    TempFolder folder("badsplash");
    // Starts with the BMP signature but has no valid header, so decoding fails after the first
    // check. The progress form has to appear all the same.
    WriteFileBytes(folder / "setup.bmp", "BM not a picture");
    ShowStartupForms(folder.path());
    EXPECT_FALSE(StartupForms().SetupSplash->Visible());
    EXPECT_TRUE(IsWindowVisible(StartupFormWindow()));
    HideStartupForms();
}

TEST(StartupForms, IconFollowsTheSystemVersion) {
    // The XP mark begins at 5.1 and the Windows 7 mark at 6.1. The row 4.10 catches a comparison
    // that looks at the minor number alone, since 10 is greater than 1.
    const struct {
        uint32_t major, minor;
        bool xpIcon, windows7;
    } cases[] = {{4, 10, false, false}, {5, 0, false, false}, {5, 1, true, false}, {5, 2, true, false},
                 {6, 0, true, false},   {6, 1, true, true},    {6, 2, true, true},   {10, 0, true, true}};
    for (const auto& c : cases) {
        // Only the version is replaced; the rest of the identity stays that of the running system.
        OsIdentity identity = CurrentOs();
        identity.major = c.major;
        identity.minor = c.minor;
        OverrideOsIdentity(identity);
        // The marks the wizard, the progress bars and the taskbar read are the ones the icons follow.
        EXPECT_EQ(c.xpIcon, IsWindowsXPOrLater()) << c.major << "." << c.minor;
        EXPECT_EQ(c.windows7, IsWindows7OrLater()) << c.major << "." << c.minor;
        // Both forms have to be constructed while the override is in force, because they choose
        // their icon in the constructor. The reset comes before the checks on the images, which
        // shows that the choice does not change afterwards.
        TSetupInit init;
        TSetLanguage language;
        ResetOsIdentity();
        EXPECT_EQ(c.xpIcon, init.Image1->Visible()) << c.major << "." << c.minor;
        // Exactly one of the two images is visible.
        EXPECT_NE(init.Image1->Visible(), init.Image2->Visible());
        EXPECT_EQ(c.xpIcon, language.Image1->Visible());
        EXPECT_NE(language.Image1->Visible(), language.Image2->Visible());
        EXPECT_EQ(32, init.Image1->Width());
    }
}

TEST(LanguageForm, ReturnsTheChoiceOnEnterAndCancelOnEscapeOrClose) {
    MessagesReset reset;
    SetupMessages[90] = "Choose language";
    SetupMessages[91] = "Language of the installation:";
    SetupMessages[81] = "&Yes";
    SetupMessages[82] = "&No";
    const std::vector<std::string> languages{"English", "German", "French"};
    struct Seen {
        std::string caption;
        std::vector<std::string> texts;
        RECT client{};
    };
    // The dialog opens with item 1, so Enter without a pick returns "German". A result of 1 means
    // accepted and 2 cancelled; after a cancel the chosen text is empty, even if an item was
    // picked before.
    const struct {
        const char* what;
        std::vector<std::pair<UINT, WPARAM>> keys; // posted to the focused control
        int pick;                                  // item the user picks in the list first, -1 for none
        bool close;
        int result;
        const char* chosen;
    } cases[] = {
        {"Enter", {{WM_KEYDOWN, VK_RETURN}}, -1, false, 1, "German"},
        {"pick then Enter", {{WM_KEYDOWN, VK_RETURN}}, 2, false, 1, "French"},
        {"pick then Escape", {{WM_KEYDOWN, VK_ESCAPE}}, 0, false, 2, ""},
        {"close box", {}, -1, true, 2, ""},
    };
    for (const auto& c : cases) {
        Seen seen;
        // Acts once the form is on screen (the modal loop handles the timer).
        UINT_PTR timer = 0;
        // The timer has to be set up before ShowSetLanguage, which does not return until the
        // dialog closes. The callback captures locals by reference, which is sound because they
        // outlive that call.
        timer = ui::StartTimer(50, [&] {
            HWND form = ShownForm();
            if (!form) return;
            // Stopped before anything else is done, so that a second tick cannot repeat the input.
            ui::StopTimer(timer);
            HWND list = ChildOfClass(form, "ComboBox");
            char caption[256] = {0};
            GetWindowTextA(form, caption, sizeof caption);
            seen.caption = caption;
            seen.texts = ChildTexts(form);
            GetClientRect(form, &seen.client);
            if (c.pick >= 0) {
                // What the list does when the user picks an item: select it and tell its form.
                SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(c.pick), 0);
                // CB_SETCURSEL does not send CBN_SELCHANGE by itself, so the notification is sent
                // by hand; without it the form would not hear of the new choice.
                SendMessageA(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            }
            // Posted and not sent, so that the keys pass through the dialog's message loop as real
            // ones do, after this callback has returned.
            for (const auto& [message, key] : c.keys) PostMessageA(list, message, key, 0);
            if (c.close) PostMessageA(form, WM_CLOSE, 0, 0);
        });
        // A value the dialog never returns, which shows that a cancel really clears the string.
        std::string chosen = "unchanged";
        EXPECT_EQ(c.result, ShowSetLanguage(languages, 1, chosen)) << c.what;
        EXPECT_EQ(c.chosen, chosen) << c.what;
        EXPECT_EQ("Choose language", seen.caption) << c.what;
        EXPECT_TRUE(Contains(seen.texts, "Language of the installation:")) << c.what;
        EXPECT_TRUE(Contains(seen.texts, "&Yes")) << c.what;
        EXPECT_TRUE(Contains(seen.texts, "&No")) << c.what;
        EXPECT_EQ(241, seen.client.right);
        EXPECT_EQ(127, seen.client.bottom);
    }
}

// Runs last: it shoots the real screen with the host's tools.
TEST(StartupForms, ScreenshotShowsText67AndTheProgressBar) {
    // Compares real screen pixels, which also catches a form that has the right properties but
    // does not paint them.
    TempFolder folder("shot");
    ShowStartupForms(folder.path());
    TSetupInit& init = *StartupForms().SetupInit;
    StartStartupProgress(4);
    AdvanceStartupProgress(); // 2 of 4: half the bar
    // Other tests share the display: the form goes to a corner, above every other window.
    SetWindowPos(init.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // Pumps messages for about half a second (20 * 25 ms), so that the move, the painting and the
    // display server have caught up before the picture is taken.
    for (int i = 0; i < 20; ++i) {
        ui::ProcessMessages();
        Sleep(25);
    }
    std::string shot = folder / "screen.bmp";
    std::string output;
    ASSERT_EQ(0, RunHostCommand("xwd -root -silent -display \"$DISPLAY\" | convert xwd:- bmp3:'" + ToHostPath(shot) + "'", &output))
        << output;
    std::string bytes = ReadFileBytes(shot);
    auto screen = ui::DecodeBmp(bytes);
    ASSERT_NE(nullptr, screen);
    std::vector<uint32_t> pixels(static_cast<size_t>(screen->width) * static_cast<size_t>(screen->height));
    BITMAPINFO info{};
    // The negative height asks for rows from top to bottom, so pixel (x, y) is at y * width + x.
    // At 32 bits per pixel there is no row padding, and the unused fourth byte is masked off on
    // reading.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), screen->width, -screen->height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, screen->bitmap, 0, static_cast<UINT>(screen->height), pixels.data(), &info, DIB_RGB_COLORS);
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(screen->width) + static_cast<size_t>(x)] & 0xFFFFFF; };
    // The positions below are relative to the client area; this point turns them into screen
    // coordinates.
    POINT origin{0, 0};
    ClientToScreen(init.Handle(), &origin);

    // The label area must show text 67 as the same font draws it.
    const int lw = 297, lh = 33;
    BITMAPINFO labelInfo = info;
    labelInfo.bmiHeader.biWidth = lw;
    labelInfo.bmiHeader.biHeight = -lh;
    void* bits = nullptr;
    // Drawing into a DIB section makes the pixels readable through bits. That memory belongs to
    // the bitmap and is gone after DeleteObject, so the comparison has to come first.
    HBITMAP canvas = CreateDIBSection(dc, &labelInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, canvas);
    RECT area{0, 0, lw, lh};
    // The text is drawn with a transparent background, so the form's own colour has to be laid
    // down beforehand.
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    SelectObject(dc, init.Label1->GetFont().Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ui::ColorToRgb(init.Label1->GetFont().Color()));
    DrawTextA(dc, SetupMessages[67].c_str(), -1, &area, DT_WORDBREAK | DT_EXPANDTABS);
    SelectObject(dc, old);
    auto* expected = static_cast<uint32_t*>(bits);
    // One counter holds the pixels equal in both pictures, the other the pixels of the reference
    // that differ from the background.
    int same = 0, inked = 0;
    for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x) {
            uint32_t want = expected[y * lw + x] & 0xFFFFFF;
            uint32_t got = at(origin.x + 56 + x, origin.y + 16 + y);
            if (want == got) ++same;
            if (want != (GetSysColor(COLOR_BTNFACE) & 0xFFFFFF)) ++inked;
        }
    DeleteObject(canvas);
    DeleteDC(dc);
    // Guards the next check. If the reference had hardly any ink, a blank label would match it
    // too.
    EXPECT_GT(inked, 200) << "text 67 draws ink";
    // The area has 297 * 33 = 9801 pixels and 9604 of them have to agree. A label showing only
    // background misses at least the 201 inked pixels and reaches 9600 at most, so it fails.
    EXPECT_GE(same, lw * lh * 98 / 100) << "the label shows text 67";

    // The bar (16, 56, 337 x 17) is filled about half-way: its middle row changes colour near 50%.
    int y = origin.y + 56 + 8;
    // The samples lie at a quarter and at three quarters of the bar, client x 100 and 268. At 2 of
    // 4 the fill ends near 184, well away from both, so the exact edge does not matter.
    uint32_t left = at(origin.x + 16 + 337 / 4, y), right = at(origin.x + 16 + 337 * 3 / 4, y);
    EXPECT_NE(left, right) << "filled and empty parts differ";
    EXPECT_EQ(right, at(origin.x + 16 + 337 * 3 / 4 + 20, y)) << "the empty part is uniform";
    HideStartupForms();
}

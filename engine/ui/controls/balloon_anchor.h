// The window an own balloon points into, watched while the balloon is up: a balloon that pointed at a
// control must not float on alone when that control's window moves, changes size, closes, is minimised or
// is covered by another window.
#pragma once

#include <windows.h>

#include <functional>

namespace ui {

// From w's parent upwards, the first window that is a dialog box, a captioned top-level window with a
// system menu, a minimise or maximise box, a popup, or an MDI child; nullptr when there is none.
HWND FindAnchorWindow(HWND w);

// The windows one watch is about: the balloon, its embedded client form (or nullptr) and the anchor.
struct BalloonWatch {
    HWND balloon = nullptr;
    HWND client = nullptr;
    HWND anchor = nullptr;
};

// Whether a message delivered to `target` ends the balloon: the anchor destroyed, closed, sized, moved
// or minimised; or the anchor or the balloon losing activation to a window that covers the balloon.
bool MessageClosesBalloon(const BalloonWatch& watch, HWND target, UINT message, WPARAM wParam, LPARAM lParam);

// Watches the anchor's thread for the messages above and calls `close` (once) when one arrives. Watching
// the same anchor again changes nothing; a new anchor replaces the old watch. Without an anchor, or when the
// thread cannot be watched, nothing is watched.
void WatchBalloonAnchor(const BalloonWatch& watch, std::function<void()> close);
void StopWatchingBalloonAnchor();

} // namespace ui

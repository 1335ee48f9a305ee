/*
 * Closes a balloon when something happens to the window it points into. WatchBalloonAnchor puts a
 * hook on the anchor's thread, AnchorHookProc hands each sent message to MessageClosesBalloon, and
 * the first match runs the close callback. The watch, the hook handle and the callback live in one
 * shared record, so there is one watch at a time, and StopWatchingBalloonAnchor resets it.
 */
#include "ui/controls/balloon_anchor.h"

namespace ui {

namespace {

// A null hook means nothing is watched. close is empty once it has been called, even while the
// hook is still in place.
struct AnchorHook {
    BalloonWatch watch;
    HHOOK hook = nullptr;
    std::function<void()> close;
};

// Main thread only, like the balloon itself.
AnchorHook& Hook() {
    static AnchorHook hook;
    return hook;
}

bool IsDialogClass(HWND w) {
    char name[16] = {0};
    return GetClassNameA(w, name, sizeof name) && lstrcmpA(name, "#32770") == 0;
}

bool IsAnchorCandidate(HWND w) {
    if (IsDialogClass(w)) return true;
    const LONG_PTR style = GetWindowLongPtrA(w, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrA(w, GWL_EXSTYLE);
    // Tested before WS_CHILD, because an MDI child carries that style as well and would be turned
    // away.
    if (exStyle & WS_EX_MDICHILD) return true;
    if (style & WS_CHILD) return false;
    return (style & WS_CAPTION) && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_SYSMENU | WS_POPUP));
}

bool Overlaps(HWND a, HWND b) {
    RECT ra{}, rb{}, both{};
    // False for a null window, as when activation goes to no known window, and for rectangles that
    // merely touch.
    return a && b && GetWindowRect(a, &ra) && GetWindowRect(b, &rb) && IntersectRect(&both, &ra, &rb);
}

LRESULT CALLBACK AnchorHookProc(int code, WPARAM wParam, LPARAM lParam) {
    AnchorHook& state = Hook();
    if (code == HC_ACTION && state.close) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        bool closes = false;
        try {
            closes = MessageClosesBalloon(state.watch, sent->hwnd, sent->message, sent->wParam, sent->lParam);
        } catch (...) {
            // Nothing may unwind through the system's hook chain.
        }
        if (closes) {
            // Taken out of the shared record before the call: messages sent while closing then
            // find no callback, and StopWatchingBalloonAnchor can reset the record without
            // destroying the function that is running.
            std::function<void()> close = std::move(state.close);
            state.close = nullptr;
            try {
                close();
            } catch (...) {
            }
        }
    }
    return CallNextHookEx(state.hook, code, wParam, lParam);
}

} // namespace

HWND FindAnchorWindow(HWND w) {
    // The search starts at the parent, so w itself is never the answer.
    for (HWND up = w ? GetParent(w) : nullptr; up && IsWindow(up); up = GetParent(up))
        if (IsAnchorCandidate(up)) return up;
    return nullptr;
}

bool MessageClosesBalloon(const BalloonWatch& watch, HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!watch.anchor || !target) return false;
    const auto activated = reinterpret_cast<HWND>(lParam);
    if (target == watch.anchor) {
        switch (message) {
        case WM_DESTROY:
        case WM_SIZE:
        case WM_CLOSE:
        case WM_MOVING: return true;
        case WM_ACTIVATE:
            // The high word is nonzero when the window is minimised.
            if (HIWORD(wParam) != 0) return true;
            return LOWORD(wParam) == WA_INACTIVE && activated != watch.balloon && activated != watch.client &&
                   Overlaps(activated, watch.balloon);
        default: return false;
        }
    }
    if (target == watch.balloon && !watch.client && message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE)
        return activated != watch.anchor && Overlaps(activated, watch.balloon);
    return false;
}

void WatchBalloonAnchor(const BalloonWatch& watch, std::function<void()> close) {
    AnchorHook& state = Hook();
    if (state.hook && watch.anchor == state.watch.anchor) {
        // Already watched: the new balloon takes the watch over.
        state.watch = watch;
        state.close = std::move(close);
        return;
    }
    StopWatchingBalloonAnchor();
    state.watch = watch;
    if (!watch.anchor) return;
    const DWORD thread = GetWindowThreadProcessId(watch.anchor, nullptr);
    state.hook = SetWindowsHookExA(WH_CALLWNDPROC, AnchorHookProc, nullptr, thread);
    // Kept only when the hook was set; otherwise the callback is dropped and never runs.
    if (state.hook) state.close = std::move(close);
}

void StopWatchingBalloonAnchor() {
    AnchorHook& state = Hook();
    if (state.hook) UnhookWindowsHookEx(state.hook);
    state = AnchorHook();
}

} // namespace ui

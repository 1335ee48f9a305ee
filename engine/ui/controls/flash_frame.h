// The movie frame of wizard dialogs: a panel that hosts the movie player's ActiveX control while a movie
// plays. When the player is missing or older than the one the setup ships, the frame registers the
// shipped player first; when no player works, the frame says so in its caption.
#pragma once

#include "ui/controls/containers.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

class ActiveXHost;

// The player the setup ships (DialogFolder + "flash.ocx"), set by dialog preparation and release.
struct FlashFrameGlobals {
    std::string FlashOcxSource;
};
FlashFrameGlobals& FlashFrameState();

// The 17 rectangle bytes of a movie file, or "" when the file cannot be read or measured.
std::string ReadSwfHeader(const std::string& movie);
int GetSwfWidth(const std::string& header);
int GetSwfHeight(const std::string& header);

// The most significant half of a file's version (major high, minor low); all ones without version data.
uint32_t FileVersionHigh(const std::string& path);

class FlashFrame : public Panel {
public:
    explicit FlashFrame(Component* owner);
    ~FlashFrame() override;
    static const ClassInfo& StaticClass();

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; }
    bool AutoRegisterFlash() const { return autoRegisterFlash_; }
    void SetAutoRegisterFlash(bool v) { autoRegisterFlash_ = v; }
    bool AutoScale() const { return autoScale_; }
    void SetAutoScale(bool v) { autoScale_ = v; }
    bool Loop() const { return loop_; }
    void SetLoop(bool v) { loop_ = v; }

    // Creates the player for the movie (registering it when needed), sizes and starts it; on any failure
    // the caption says that the movie cannot be played. A frame whose window does not exist yet does this
    // once the window is made.
    void LoadMovie(const std::string& movie);
    void Play();
    // Stops the movie and frees the player.
    void Stop();
    // Whether a player now exists with the movie set; raises UiError on a creation error other than an
    // unregistered player.
    bool CreateFlash(const std::string& movie);
    // Whether the player's registration entry was called.
    bool RegisterFlash();
    bool HasFlash() const;
    // The player's window (nullptr without one).
    HWND FlashWindow() const;

    // What the frame asks the system: replaceable so tests can stand in a player that loads part of a movie.
    struct Player {
        virtual ~Player() = default;
        // The system's result of creating the control in the frame's window.
        virtual long Create(HWND parent, const RECT& rect) = 0;
        virtual bool Exists() const = 0;
        virtual void Destroy() = 0;
        virtual bool SetMovie(const std::string& movie) = 0;
        virtual int PercentLoaded() = 0;
        virtual bool SetLoop(bool loop) = 0;
        virtual void Call(const wchar_t* method) = 0;
        virtual HWND Window() const = 0;
        virtual void SetBounds(const RECT& rect) = 0;
    };
    using PlayerFactory = std::unique_ptr<Player> (*)();
    static void SetPlayerFactory(PlayerFactory factory);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void AfterCreate() override;
    void BeforeDestroy() override;

private:
    void StartPending();
    void LoadMovieNow(const std::string& movie);
    void FreeFlash();
    void Fail();
    void PlaceFlash(const std::string& header);
    bool ShippedPlayerIsNewer();
    RECT ClientArea() const;

    std::unique_ptr<Player> flash_;
    std::string movie_, pendingMovie_;
    bool playing_ = false, pendingPlay_ = false;
    bool autoSize_ = false, autoRegisterFlash_ = true, autoScale_ = true, loop_ = false;
};

} // namespace ui

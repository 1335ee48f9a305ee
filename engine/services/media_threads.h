// The workers of the media fetch: the download of a block archive (TGrabMedia), its extraction into place
// (TExtractMedia), the copy of the offline folders beside the package (TCopyMedia), and the extraction of
// any archive into any folder for the Extract 7Zip Archive statement (TDirectExtractMedia). Each reads the
// inputs its starter wrote into the unit's globals and leaves its result there; its finisher on the main
// thread sets the done flag. A starter clears both the done and the result flag before it starts one, so
// a worker that its watchdog ended reads as failed.
#pragma once

#include "script/worker_thread.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct MediaThreadGlobals {
    // TGrabMedia.
    std::vector<std::string> GrabMediaUrls;
    std::string GrabMediaFile, GrabMediaProxy, GrabMediaProxyPort, GrabMediaProxyUser, GrabMediaProxyPassword;
    std::string GrabMediaCaption;
    bool GrabMediaResume = true;
    HWND GrabMediaWindow = nullptr;
    bool GrabMediaDone = false, GrabMediaResult = false;

    // TExtractMedia.
    std::string ExtractMediaArchive, ExtractMediaPassword, ExtractMediaTarget, ExtractMediaCaption;
    bool ExtractMediaKeepArchive = false;
    HWND ExtractMediaWindow = nullptr;
    bool ExtractMediaDone = false, ExtractMediaResult = false, ExtractMediaWrongPassword = false;

    // TCopyMedia.
    std::string CopyMediaSource, CopyMediaTarget;
    bool CopyMediaCompress = false;
    HWND CopyMediaWindow = nullptr;
    bool CopyMediaDone = false, CopyMediaResult = false;

    // TDirectExtractMedia.
    std::string DirectExtractArchive, DirectExtractTarget, DirectExtractPassword;
    bool DirectExtractFlag = false, DirectExtractOverwrite = false;
    HWND DirectExtractWindow = nullptr;
    bool DirectExtractDone = false, DirectExtractResult = false;
    std::string DirectExtractError;
};
MediaThreadGlobals& MediaThreads();

// The folder into which block archives are extracted before their files move into place.
std::string MediaExtractionFolder();

class TGrabMedia final : public script::TWorkerThread {
protected:
    void Execute() override;
    void Finish() override;

private:
    bool success_ = false;
};

class TExtractMedia final : public script::TWorkerThread {
protected:
    void Execute() override;
    void Finish() override;

private:
    bool success_ = false;
};

class TCopyMedia final : public script::TWorkerThread {
protected:
    void Execute() override;
    void Finish() override;

private:
    bool success_ = false;
};

class TDirectExtractMedia final : public script::TWorkerThread {
protected:
    void Execute() override;
    void Finish() override;

private:
    bool success_ = false;
};

// Moves (or copies) every file below source to the same place below target; with move the source tree goes
// afterwards. False at the first file that fails (the rest stay where they are).
bool MoveFolderTree(const std::string& source, const std::string& target, bool move);
// Copies source to target when target names a drive and the two sizes differ; failures are ignored.
void CopyFileWhenChanged(const std::string& source, const std::string& target);

// The movie frame: the frame size read from real movie files, the player's registration with stand-in
// player libraries (there is no player under Wine, so creating it fails for real), and what the frame does
// with a player that loads a movie only in part, through a stand-in player.
#include "base/message_table.h"
#include "base/path_utils.h"
#include "test_support.h"
#include "ui/controls/flash_frame.h"
#include "ui/controls/swf_header.h"

#include "control_fixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <deque>

using namespace ui;
using ctltest::ShownForm;
using kvt::test::BinaryDir;
using kvt::test::ReadFileBytes;
using kvt::test::AnsiToWide;
using kvt::test::EnvironmentChanges;
using kvt::test::ScopedEnvironment;
using kvt::test::TempFolder;
using kvt::test::WriteFileBytes;

namespace {

// The frame rectangle as a movie stores it: 5 bits of field width, then the four fields.
std::string RectBytes(unsigned bits, std::initializer_list<uint32_t> fields) {
    std::vector<bool> stream;
    for (int b = 4; b >= 0; --b) stream.push_back((bits >> b) & 1u);
    for (uint32_t field : fields)
        for (int b = static_cast<int>(bits) - 1; b >= 0; --b) stream.push_back((field >> b) & 1u);
    std::string bytes((stream.size() + 7) / 8, '\0');
    for (size_t i = 0; i < stream.size(); ++i)
        if (stream[i]) bytes[i / 8] = static_cast<char>(bytes[i / 8] | (0x80 >> (i % 8)));
    return bytes;
}

std::string MovieBody(const std::string& rect) { return rect + std::string("\x00\x18\x01\x00", 4) + std::string(40, '\x01'); }

std::string PlainMovie(const std::string& rect) {
    const std::string body = MovieBody(rect);
    return std::string("FWS\x0a", 4) + std::string("\x40\x00\x00\x00", 4) + body;
}

std::string CompressedMovie(const std::string& rect) {
    const std::string body = MovieBody(rect);
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
             static_cast<uLong>(body.size()));
    packed.resize(size);
    return std::string("CWS\x0a", 4) + std::string("\x40\x00\x00\x00", 4) + packed;
}

const std::string kStandardRect = RectBytes(15, {0, 10000, 0, 7500});

TEST(MovieHeaders, FrameSizeComesFromTheRectangleInPixels) {
    TempFolder folder("kvtswf");
    struct Case {
        const char* name;
        std::string bytes;
        bool measured;
        int width, height;
    } cases[] = {
        {"plain", PlainMovie(kStandardRect), true, 500, 375},
        {"compressed", CompressedMovie(kStandardRect), true, 500, 375},
        {"widest fields", PlainMovie(RectBytes(31, {0, 0x7FFFFFFF, 0, 40})), true, 0x7FFFFFFF / 20, 2},
        {"no field bits", PlainMovie(RectBytes(0, {})), true, 0, 0},
        // Shorter than the 25 bytes that hold any rectangle: no size, the design size stays.
        {"short", PlainMovie(kStandardRect).substr(0, 24), false, 0, 0},
        {"compressed garbage", std::string("CWS\x0a\x40\x00\x00\x00", 8) + std::string(40, '\x55'), false, 0, 0},
        {"compressed, cut short", CompressedMovie(kStandardRect).substr(0, 12), false, 0, 0},
        {"lzma", std::string("ZWS\x0d\x40\x00\x00\x00", 8) + std::string(40, '\0'), false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string path = folder / (std::string(c.name) + ".swf");
        WriteFileBytes(path, c.bytes);
        const std::string header = ReadSwfHeader(path);
        EXPECT_EQ(c.width, GetSwfWidth(header)) << c.name;
        EXPECT_EQ(c.height, GetSwfHeight(header)) << c.name;
        EXPECT_EQ(c.measured ? kSwfRectBytes : 0u, header.size()) << c.name;
    }
    EXPECT_EQ("", ReadSwfHeader(folder / "missing.swf"));
}

// The frame registers the player in the system folder of this test's own prefix; it is removed again.
class PlayerRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteFileA(installed.c_str());
        CopyFileA((BinaryDir() + "tests\\kvt_stub_player1.dll").c_str(), shipped.c_str(), FALSE);
        FlashFrameState().FlashOcxSource = shipped;
    }
    void TearDown() override {
        FlashFrame::SetPlayerFactory(nullptr);
        DeleteFileA(installed.c_str());
    }
    std::string Registrations() { return ReadFileBytes(marker); }

    TempFolder folder{"kvtplayer"};
    const std::string installed = PathGlobals().SystemDir + "flash.ocx";
    const std::string shipped = folder / "flash.ocx";
    const std::string marker = folder / "registered.txt";
    // The stand-in player writes each registration where this names.
    ScopedEnvironment markerVariable{EnvironmentChanges{{L"KVT_PLAYER_MARKER", AnsiToWide(marker)}}};
};

TEST_F(PlayerRegistration, AMissingPlayerIsRegisteredAndTriedOnceMoreThenTheFrameSaysItCannotPlay) {
    struct Case {
        const char* name;
        bool autoRegister;
        const char* installedPlayer;  // stand-in already in the system folder, or nullptr
        const char* registrations;    // one line per registration: the registered copy's version
        uint32_t installedAfter;      // version of the system folder's player afterwards
    } cases[] = {
        // Shipped newer than nothing: registered before the creation, and once more after it failed.
        {"no player installed", true, nullptr, "1\n1\n", 0x00010000},
        // A newer player stays in place: it is what gets registered when the creation fails.
        {"newer player installed", true, "kvt_stub_player9.dll", "9\n", 0x00090000},
        {"no registering", false, nullptr, "", 0xFFFFFFFF},
    };
    const std::string movie = folder / "movie.swf";
    WriteFileBytes(movie, PlainMovie(kStandardRect));
    for (const Case& c : cases) {
        DeleteFileA(installed.c_str());
        DeleteFileA(marker.c_str());
        WriteFileBytes(marker, "");
        if (c.installedPlayer) CopyFileA((BinaryDir() + "tests\\" + c.installedPlayer).c_str(), installed.c_str(), FALSE);
        ShownForm form(300, 200);
        auto* frame = new FlashFrame(&form);
        frame->SetParent(&form);
        frame->SetBounds(10, 10, 200, 150);
        frame->SetAutoRegisterFlash(c.autoRegister);
        form.ShowNow();
        frame->LoadMovie(movie);
        EXPECT_FALSE(frame->HasFlash()) << c.name;
        EXPECT_EQ(SetupMessages[65], frame->Caption()) << c.name;
        EXPECT_EQ("Unable to play Flash movie", frame->Caption()) << c.name;
        EXPECT_EQ(c.registrations, Registrations()) << c.name;
        EXPECT_EQ(c.installedAfter, FileVersionHigh(installed)) << c.name;
    }
}

// A player that loads the movie in part at first: what the frame does with the figures it reports.
struct ScriptedPlayer : FlashFrame::Player {
    static std::deque<int>& Percents() {
        static std::deque<int> percents;
        return percents;
    }
    static int& Created() {
        static int created = 0;
        return created;
    }
    static RECT& Bounds() {
        static RECT bounds{};
        return bounds;
    }
    long Create(HWND, const RECT& rect) override {
        exists = true;
        ++Created();
        Bounds() = rect;
        return S_OK;
    }
    bool Exists() const override { return exists; }
    void Destroy() override { exists = false; }
    bool SetMovie(const std::string&) override { return true; }
    int PercentLoaded() override {
        if (Percents().empty()) return 100;
        const int percent = Percents().front();
        Percents().pop_front();
        return percent;
    }
    bool SetLoop(bool) override { return true; }
    void Call(const wchar_t*) override {}
    HWND Window() const override { return nullptr; }
    void SetBounds(const RECT& rect) override { Bounds() = rect; }
    bool exists = false;
};

std::unique_ptr<FlashFrame::Player> NewScriptedPlayer() { return std::make_unique<ScriptedPlayer>(); }

TEST_F(PlayerRegistration, APartlyLoadedMovieGetsOneRegistrationAndOneMoreTry) {
    FlashFrame::SetPlayerFactory(NewScriptedPlayer);
    // An installed player as new as the shipped one: nothing is registered before the creation.
    CopyFileA(shipped.c_str(), installed.c_str(), FALSE);
    const std::string movie = folder / "movie.swf";
    WriteFileBytes(movie, PlainMovie(kStandardRect));
    struct Case {
        std::deque<int> percents;
        bool plays;
        const char* registrations;
        int creations;
    } cases[] = {
        {{100}, true, "", 1},
        {{40, 100}, true, "1\n", 2},
        {{40, 99}, false, "1\n", 2},
    };
    for (const Case& c : cases) {
        WriteFileBytes(marker, "");
        ScriptedPlayer::Percents() = c.percents;
        ScriptedPlayer::Created() = 0;
        ShownForm form(300, 200);
        auto* frame = new FlashFrame(&form);
        frame->SetParent(&form);
        frame->SetBounds(0, 0, 200, 150);
        form.ShowNow();
        frame->LoadMovie(movie);
        EXPECT_EQ(c.plays, frame->HasFlash()) << c.percents.size();
        EXPECT_EQ(c.plays ? "" : "Unable to play Flash movie", frame->Caption());
        EXPECT_EQ(c.registrations, Registrations());
        EXPECT_EQ(c.creations, ScriptedPlayer::Created());
    }
}

TEST_F(PlayerRegistration, ThePlayerFillsTheFrameOrTakesTheMovieSize) {
    FlashFrame::SetPlayerFactory(NewScriptedPlayer);
    CopyFileA(shipped.c_str(), installed.c_str(), FALSE);
    const std::string movie = folder / "movie.swf";
    WriteFileBytes(movie, PlainMovie(kStandardRect));
    struct Case {
        bool autoScale, autoSize;
        RECT player;
        int frameWidth, frameHeight;
    } cases[] = {
        {true, false, {0, 0, 200, 150}, 200, 150},
        {false, false, {0, 0, 498, 373}, 200, 150},
        {true, true, {0, 0, 500, 375}, 500, 375},
    };
    for (const Case& c : cases) {
        ShownForm form(600, 450);
        auto* frame = new FlashFrame(&form);
        frame->SetParent(&form);
        frame->SetBounds(0, 0, 200, 150);
        frame->SetAutoScale(c.autoScale);
        frame->SetAutoSize(c.autoSize);
        form.ShowNow();
        frame->LoadMovie(movie);
        ASSERT_TRUE(frame->HasFlash());
        const RECT& player = ScriptedPlayer::Bounds();
        EXPECT_EQ(c.player.right, player.right - player.left) << c.autoScale << c.autoSize;
        EXPECT_EQ(c.player.bottom, player.bottom - player.top) << c.autoScale << c.autoSize;
        EXPECT_EQ(c.frameWidth, frame->Width());
        EXPECT_EQ(c.frameHeight, frame->Height());
        frame->Stop();
        EXPECT_FALSE(frame->HasFlash());
    }
}

TEST_F(PlayerRegistration, AMovieLoadedBeforeTheFrameHasAWindowStartsWithIt) {
    FlashFrame::SetPlayerFactory(NewScriptedPlayer);
    CopyFileA(shipped.c_str(), installed.c_str(), FALSE);
    const std::string movie = folder / "movie.swf";
    WriteFileBytes(movie, PlainMovie(kStandardRect));
    ScriptedPlayer::Created() = 0;
    ShownForm form(300, 200);
    auto* frame = new FlashFrame(&form);
    frame->SetParent(&form);
    frame->SetBounds(0, 0, 200, 150);
    frame->LoadMovie(movie);
    frame->Play();
    EXPECT_EQ(0, ScriptedPlayer::Created());
    form.ShowNow();
    EXPECT_TRUE(frame->HasFlash());
    // A window made again (each display of a dialog makes a new one) gets the movie again.
    form.RecreateWindow();
    form.ShowNow();
    EXPECT_TRUE(frame->HasFlash());
    EXPECT_EQ(2, ScriptedPlayer::Created());
    frame->Stop();
    form.RecreateWindow();
    form.ShowNow();
    EXPECT_FALSE(frame->HasFlash()) << "a stopped movie stays stopped";
}

} // namespace

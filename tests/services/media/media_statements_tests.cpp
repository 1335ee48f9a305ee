// The media statements run by the executor inside the test program: Web Media Block with the block fetched
// by the statement loop's media-block link (downloaded from the tests' own server, extracted into the engine
// cache), Extract 7Zip Archive with its result texts, and Run Light Mode Setup running a real engine copy
// through the launch link and putting the user's file back.
#include "services/engine_cache.h"
#include "statements/statements_media.h"
#include "startup/image_overlay.h"
#include "script/compiled_script.h"
#include "script/variables.h"
#include "services/download_url.h"
#include "services/media_fetch.h"
#include "ui/application.h"

#include "archive_fixtures.h"
#include "executor_fixture.h"
#include "script_builder.h"
#include "loopback_http.h"
#include "setup_fixture.h"
#include "media_test_data.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kvt::test;

// Each test starts with fresh download and fetch globals and with WEBBLOCK.7zip, an archive
// holding a WEBBLOCK folder that opens only with "web-secret". The server offers nothing until a
// test registers a path on it.
class MediaStatementsTest : public ExecutorFixture {
protected:
    void SetUp() override {
        ExecutorFixture::SetUp();
        ui::InitApplication();
        // Both are global objects that outlive a test, so addresses or a password left by an
        // earlier test would otherwise show up in the next one.
        Downloads() = DownloadGlobals();
        MediaFetch() = MediaFetchGlobals();
        WriteFileBytes(source / "WEBBLOCK\\readme.txt", "from the web");
        WriteFileBytes(source / "WEBBLOCK\\sub\\data.bin", std::string(5000, 'd'));
        // With -mhe=on the list of names is encrypted too, so a wrong password already fails when
        // the archive is opened, which is the error text the extraction test expects.
        MakeArchive(source.path(), archives / "WEBBLOCK.7zip", "-t7z -mhe=on -pweb-secret");
    }
    void TearDown() override {
        // The links may still hold lambdas that refer to locals of the finished test, so they are
        // dropped before anything else is torn down.
        ResetMediaLinks();
        ExecutorFixture::TearDown();
    }

    TempFolder source{"kvtsrc"}, archives{"kvtarc"};
    LoopbackHttpServer server;
};

TEST_F(MediaStatementsTest, WebMediaBlockSettingsFetchTheBlockIntoTheCache) {
    constexpr const char* kRevision = "{5E6F7081-92A3-4B4C-8D5E-6F708192A3B4}";
    ScriptData().RevisionCode = kRevision;
    ScriptData().MediaMode = 2;
    // The block has no password entry of its own: the "offline" entry's is used.
    ScriptData().MediaBlockPasswords.Add("offline");
    // For example "we" (77 and 65 hexadecimal) becomes the digits 7, 7, 5, 6, and XOR with the
    // positions 0 to 3 stores "7675".
    ScriptData().MediaBlockPasswords.Add(ScrambleBlockPassword("web-secret"));
    // Only the second address of the statement is served. The block can arrive only if the fetch
    // goes on to it after the first one fails.
    server.Serve("/m/WEBBLOCK.7zip", ReadFileBytes(archives / "WEBBLOCK.7zip"));
    Run({{"Set Variable", {"ALLUSERS", "TRUE"}},
         {"Web Media Block", {"WEBBLOCK", server.Url("/nothing.7zip") + "$NEWLINE$" + server.Url("/m/WEBBLOCK.7zip")}}});
    EXPECT_EQ(MediaFetch().Web.Password, "web-secret");
    ASSERT_EQ(MediaFetch().Web.Urls.size(), 2u);
    Startup().SilentMode = true;
    // Up to here the statement has only recorded the password and the addresses. The fetch starts
    // with this call, which names the block as a media path with its closing backslash.
    RunLinks().prepareMediaBlock("WEBBLOCK\\");
    Startup().SilentMode = false;
    const std::string block = GetEngineCacheRoot(true) + kRevision + "\\WEBBLOCK\\";
    EXPECT_EQ(Startup().DataDir, GetEngineCacheRoot(true) + kRevision + "\\");
    EXPECT_EQ(ReadFileBytes(block + "readme.txt"), "from the web");
    EXPECT_TRUE(PathExists(block + kRevision));
    // The engine cache is not one of the test's temporary folders, so it is emptied by hand. Files
    // left here could satisfy the checks above in a later run without any download.
    RemoveTree(GetEngineCacheRoot(true) + kRevision);
}

TEST_F(MediaStatementsTest, ExtractArchiveReportsSuccessOrTheArchiveError) {
    const std::string archive = archives / "WEBBLOCK.7zip";
    const std::string target = folder / "out\\";
    struct Case {
        const char* password;
        std::string expected;
    } cases[] = {{"web-secret", "SUCCESS"}, {"wrong", "The archive cannot be opened: unsupported archive or incorrect password"}};
    for (const Case& c : cases) {
        // Both cases extract to the same target, the right password first. The check after the
        // loop therefore also shows that the failed attempt left the extracted files alone.
        Run({{"Extract 7Zip Archive", {archive, target, "RESULT", c.password, "TRUE", "TRUE"}}}, {}, {"RESULT"});
        EXPECT_EQ(GetVariable("RESULT"), c.expected) << c.password;
    }
    EXPECT_EQ(ReadFileBytes(target + "WEBBLOCK\\sub\\data.bin"), std::string(5000, 'd'));
    // Without a result variable the archive is still extracted.
    Run({{"Extract 7Zip Archive", {archive, folder / "out2\\", "", "web-secret", "TRUE", "TRUE"}}});
    EXPECT_EQ(ReadFileBytes(folder / "out2\\WEBBLOCK\\readme.txt"), "from the web");
}

// Starts the bound file as a program and waits for it, as the program launches do.
class ProgramRunner : public script::TWorkerThread {
public:
    // Only a reference is kept, so the launch record must outlive the worker.
    explicit ProgramRunner(ProgramLaunch& launch) : launch_(launch) {}

protected:
    void Execute() override {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // The program is quoted because its path may contain spaces, and the text is a local
        // string because CreateProcess takes a writable command line.
        std::string command = "\"" + launch_.program + "\" " + launch_.parameters;
        if (!CreateProcessA(launch_.program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process))
            return;
        // Without this wait GetExitCodeProcess would give STILL_ACTIVE for a program that is still
        // running.
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        exitCode_ = static_cast<int32_t>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The exit code goes in before done is set, so that whoever sees done also finds the code.
    void Finish() override {
        launch_.exitCode = exitCode_;
        launch_.done = true;
    }

private:
    ProgramLaunch& launch_;
    int32_t exitCode_ = 0;
};

TEST_F(MediaStatementsTest, LightModeSetupRunsTheBoundCopyAndRestoresTheFile) {
    // A compiled script that ends with exit code 3, taken from behind a setup the builder made.
    TempFolder built{"kvtlight"};
    SetupSpec spec;
    spec.script = "statement Terminate with Exit Code\n  field 3\n";
    const std::string exe = BuildSetup(built, spec);
    const std::string image = ReadFileBytes(exe);
    // The image headers lie within the first 4096 bytes and are enough to work out where the image
    // ends. What the builder appended after that point is the compiled script.
    const uint32_t imageEnd = GetImageEndOffsetOfFile(image.substr(0, 4096));
    // An offset of 0 would make the whole executable pass for the script.
    ASSERT_GT(imageEnd, 0u);
    const std::string script = image.substr(imageEnd);

    const std::string file = folder / "light\\light.exe";
    WriteFileBytes(file, script);
    // Adding 5 skips "setup", so that "setup.res" is copied as "light.res" and "setup.msi" as
    // "light.msi", matching the name of light.exe.
    for (const char* beside : {"setup.res", "setup.msi"})
        CopyFileA((built.path() + beside).c_str(), (folder / "light\\light").append(beside + 5).c_str(), FALSE);
    CopyFileA((OutDir() + "kvt.lib").c_str(), (Startup().ExeFolder + "kvt.lib").c_str(), FALSE);

    const std::string engine = ReadFileBytes(OutDir() + "kvtstub.exe");
    // Does the binding for the test: the user's content is kept beside the file as .nox, and the
    // file itself becomes the engine followed by that content. The statement has to undo both,
    // which the last checks look for.
    MediaLinks().bindScriptToEngine = [&](const std::string& target) {
        const std::string content = ReadFileBytes(target);
        WriteFileBytes(target + ".nox", content);
        WriteFileBytes(target, engine + content);
        return true;
    };
    MediaLinks().startProgram = [](ProgramLaunch& launch) { return script::StartWorker<ProgramRunner>(launch); };

    Run({{"Run Light Mode Setup", {file, "CODE", "/S", "TRUE"}}}, {}, {"CODE"});
    // The 3 comes from the Terminate statement of the bound script, so it proves that the copy
    // really ran and that its exit code reached the variable.
    EXPECT_EQ(GetVariable("CODE"), "3");
    EXPECT_EQ(ReadFileBytes(file), script);
    EXPECT_FALSE(PathExists(file + ".nox"));
    EXPECT_FALSE(PathExists(folder / "light\\kvt.lib"));
}

// The real engine runs a light-mode setup without waiting for it: the started setup still runs with its
// archive library, and the user's file comes back only after that setup has ended.
TEST(LightModeSetupEngine, WithoutWaitingTheFileComesBackAfterTheStartedSetupEnded) {
    TempFolder light{"kvtlight"}, outer{"kvtouter"}, temp{"kvttemp"};
    const std::string marker = light / "ran.txt";
    SetupSpec inner;
    inner.name = "light";
    // The marker file shows that the inner setup ran. Its exit code 3 differs from the outer
    // setup's 1000, so the two cannot be confused.
    inner.script = ScriptText({{"Write to Text File", {marker, "the light setup ran", "FALSE"}}, ExitWith("3")});
    const std::string image = ReadFileBytes(BuildSetup(light, inner));
    const uint32_t imageEnd = GetImageEndOffsetOfFile(image.substr(0, 4096));
    ASSERT_GT(imageEnd, 0u);
    const std::string script = image.substr(imageEnd);
    const std::string file = light / "light.exe";
    WriteFileBytes(file, script);
    // The builder left the library beside the setup. With it removed, a kvt.lib found here at the
    // end could only have been put there by the run and not cleaned up.
    ASSERT_TRUE(DeleteFileA((light / "kvt.lib").c_str()));

    SetupSpec spec;
    spec.script = ScriptText({{"Run Light Mode Setup", {file, "CODE", "/S", "FALSE"}}, ExitWith("1000")});
    // The checks follow as soon as the outer run has ended, so the marker must be written and the
    // user's file restored by then, although the statement was told not to wait.
    const EngineRun run = RunEngine(BuildSetup(outer, spec), "/S", temp.path());
    ASSERT_TRUE(run.process.started);
    EXPECT_EQ(run.process.exitCode, 1000u);
    ASSERT_TRUE(PathExists(marker)) << "the light setup did not run";
    EXPECT_EQ(ReadFileBytes(marker), "the light setup ran\r\n");
    // Compared inside EXPECT_TRUE so that a failure prints the message and not the binary content
    // of both files.
    EXPECT_TRUE(ReadFileBytes(file) == script) << "the user's file is not back";
    EXPECT_FALSE(PathExists(file + ".nox"));
    EXPECT_FALSE(PathExists(light / "kvt.lib"));
}

TEST_F(MediaStatementsTest, LightModeSetupOfAFileThatCannotBeBoundGivesMinusOne) {
    // The file does not exist, so this link answers false, as a failed binding does. The statement
    // must then give -1 and never reach startProgram, which would set the flag.
    MediaLinks().bindScriptToEngine = [](const std::string& file) { return PathExists(file); };
    bool started = false;
    MediaLinks().startProgram = [&](ProgramLaunch&) -> script::OwnedWorker<script::TWorkerThread> {
        started = true;
        return nullptr;
    };
    Run({{"Run Light Mode Setup", {folder / "missing.kvs", "CODE", "", "TRUE"}}}, {}, {"CODE"});
    EXPECT_EQ(GetVariable("CODE"), "-1");
    EXPECT_FALSE(started);
}

} // namespace

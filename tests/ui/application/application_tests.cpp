/*
 * Checks how calls cross from a worker thread to the main thread and how queued calls drain. The
 * worker hands over closures while the main thread pumps messages until an atomic flag is set. The
 * join comes after the pumping, since joining first would leave the handed-over calls unserved.
 */
#include "ui/application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

TEST(Application, WorkerSynchronizeRunsOnTheMainThreadAndWakesIt) {
    ui::InitApplication();
    ASSERT_NE(nullptr, ui::ApplicationWindow());
    DWORD mainThread = GetCurrentThreadId();
    std::atomic<DWORD> ranOn{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ui::Synchronize([&] { ranOn = GetCurrentThreadId(); });
        ui::Synchronize([&] { done = true; });
    });
    while (!done) ASSERT_TRUE(ui::HandleMessage());
    worker.join();
    EXPECT_EQ(mainThread, ranOn.load());
}

TEST(Application, ExceptionOfASynchronisedCallReachesTheWorker) {
    ui::InitApplication();
    std::atomic<bool> caught{false}, finished{false};
    std::thread worker([&] {
        try {
            ui::Synchronize([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        finished = true;
        // Gives the main loop something to handle after the flag is set, so a HandleMessage
        // waiting for work returns and the loop sees it.
        ui::Queue([] {});
    });
    while (!finished) ui::HandleMessage();
    worker.join();
    EXPECT_TRUE(caught);
}

TEST(Application, ProcessMessagesReturnsWhenNothingIsPending) {
    ui::InitApplication();
    int calls = 0;
    ui::Queue([&] { ++calls; });
    ui::ProcessMessages();
    ui::ProcessMessages();
    EXPECT_EQ(1, calls);
}

// One copy per user: the running copy's lock and the answers on its channel, as a later start and
// the Windows installer get them.
#include "ui/single_instance.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QLockFile>
#include <QString>
#include <QTest>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "core/app_paths.h"
#include "core/ui_dispatch.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstanceTest : public test::TestHome {
protected:
    platform::InstancePlace place() const {
        return {home / "trelvik.lock", "trelvik-test-" + std::to_string(QCoreApplication::applicationPid())};
    }

    // One request on the channel and the answer's first line; empty when there is none in 5 s.
    std::string ask(const std::string& request) const {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(place().channel_name));
        if (!socket.waitForConnected(5000)) return "";
        socket.write(request.data(), static_cast<qint64>(request.size()));
        if (!socket.waitForBytesWritten(5000)) return "";
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(5000)) return "";
        }
        return socket.readLine().toStdString();
    }

    // Tasks handed to the UI thread run in order: once this one has run, any handed over before have.
    static void run_ui_tasks() {
        bool ran = false;
        post_to_ui([&] { ran = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
    }
};

TEST_F(SingleInstanceTest, ALaterStartIsAnsweredOnceTheWindowHasShown) {
    SingleInstance running(place());
    ASSERT_EQ(running.start(2s), SingleInstance::Start::running);
    EXPECT_EQ(running.problem(), "");
    bool shown_on_ui_thread = false;
    running.on_requests([&] { shown_on_ui_thread = QThread::currentThread() == qApp->thread(); }, [] {});

    // The later start waits for its answer; the UI thread must turn meanwhile to show the window.
    auto later = std::async(std::launch::async, [&] {
        SingleInstance second(place());
        return second.start(5s);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.wait_for(0s) == std::future_status::ready; }, 10000));
    EXPECT_EQ(later.get(), SingleInstance::Start::handed_over);
    EXPECT_TRUE(shown_on_ui_thread);
}

// The installer asks while the program still starts (its folder choosers open): it is told so at
// once and nothing is kept, so the program does not quit later, when nobody waits for it any more.
TEST_F(SingleInstanceTest, QuitAskedForWhileStartingIsRefusedAtOnceAndNotKept) {
    SingleInstance running(place());
    ASSERT_EQ(running.start(2s), SingleInstance::Start::running);
    EXPECT_EQ(ask("beenden\n"), "startet\n");

    int quits = 0;
    running.on_requests([] {}, [&] { ++quits; });
    ASSERT_NO_FATAL_FAILURE(run_ui_tasks());
    EXPECT_EQ(quits, 0);

    // Once it runs, the request is answered and carried out, once.
    EXPECT_EQ(ask("beenden\n"), "ok\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 5000));
    EXPECT_EQ(ask("beenden\n"), "ok\n");
    ASSERT_NO_FATAL_FAILURE(run_ui_tasks());
    EXPECT_EQ(quits, 1);
}

// A process that ended without removing its lock may have had the ID the system gives this one:
// the lock is stale, and this start runs and listens.
TEST_F(SingleInstanceTest, LockNamingThisProcessIsStale) {
    {
        // Qt's lock file of this process, as that earlier process left it: held by no one.
        QLockFile earlier(QString::fromStdString(path_to_utf8(home / "earlier.lock")));
        ASSERT_TRUE(earlier.tryLock(0));
        fs::copy_file(home / "earlier.lock", place().lock_file);
    }
    SingleInstance running(place());
    ASSERT_EQ(running.start(1s), SingleInstance::Start::running);
    EXPECT_EQ(running.problem(), "");

    // It holds the lock now, which a later start of the same process does not take from it.
    SingleInstance later(place());
    EXPECT_EQ(later.start(2s), SingleInstance::Start::handed_over);
}

}  // namespace
}  // namespace trelvik

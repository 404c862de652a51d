// Runs on a bus of its own, where the test decides who serves the Secret Service: a real
// gnome-keyring, then one that hangs, then gnome-keyring again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "core/api_key.h"
#include "core/app_paths.h"
#include "core/config.h"
#include "platform/credentials.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;

bool secret_service_present() {
    test::ChildProcess call(
        {"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
         "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"},
        {}, test::ChildStreams{.pipe_output = true, .error_file = "/dev/null"});
    return call.read_line(5s).find("true") != std::string::npos;
}

class KeyStoreOutageTest : public test::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        context_with(
            [this](RunContext::Settings& settings) { settings.steady_now = [this] { return now; }; });
    }
    void TearDown() override {
        service.reset();
        TestHome::TearDown();
    }

    // Its own runtime and data folders, so that it never meets the test session's keyring; the
    // data folder stays, so a restarted daemon finds the keys of the earlier one.
    void start_keyring() {
        service.reset();
        const auto data = home / "keyring-data", runtime = home / "keyring-runtime";
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        service = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock",
                                     "--components=secrets"},
            std::vector<std::string>{"XDG_DATA_HOME=" + data.string(), "XDG_RUNTIME_DIR=" + runtime.string()},
            "trelvik-test");
        ASSERT_TRUE(test::eventually(secret_service_present, 10s));
    }

    void start_hung_service() {
        stop_service();
        service = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{HUNG_SECRET_SERVICE, calls_file().string()});
        ASSERT_TRUE(test::eventually(secret_service_present, 10s));
    }

    void stop_service() {
        service.reset();
        ASSERT_TRUE(test::eventually([] { return !secret_service_present(); }, 10s));
    }

    std::filesystem::path calls_file() const { return home / "hung-calls.txt"; }
    size_t calls_to_the_hung_service() const {
        const std::string text = test::read_file(calls_file());
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::unique_ptr<test::ChildProcess> service;
};

TEST_F(KeyStoreOutageTest, KeyOutlivesAHungStoreAndReachesItWhenItAnswersAgain) {
    start_keyring();
    set_api_key("schluessel-1");
    EXPECT_EQ(get_api_key(), "schluessel-1");

    start_hung_service();
    EXPECT_EQ(get_api_key(), "schluessel-1") << "the key read before the outage";
    const size_t asked = calls_to_the_hung_service();
    EXPECT_GE(asked, 1u);
    for (int upload = 0; upload < 5; ++upload)
        EXPECT_EQ(get_api_key(), "schluessel-1");
    set_api_key("schluessel-2");
    EXPECT_EQ(get_api_key(), "schluessel-2");
    EXPECT_EQ(calls_to_the_hung_service(), asked) << "a failed store is left alone for a minute";

    now += 61s;
    EXPECT_EQ(get_api_key(), "schluessel-2");
    EXPECT_GT(calls_to_the_hung_service(), asked) << "after a minute the store is asked again";

    start_keyring();
    EXPECT_EQ(get_api_key(), "schluessel-2");
    now += 61s;
    EXPECT_EQ(get_api_key(), "schluessel-2");
    EXPECT_EQ(platform::credential_store().read(), "schluessel-2") << "the key given during the outage";

    // One warning for the outage and one line for the recovery, never the key.
    std::vector<std::string> store_lines;
    for (const std::string& line : test::log_messages()) {
        EXPECT_EQ(line.find("schluessel"), std::string::npos) << line;
        if (test::starts_with(line, "[WARNUNG] Anmeldedatenspeicher nicht erreichbar: "))
            store_lines.push_back("Warnung");
        else if (line.find("Anmeldedatenspeicher") != std::string::npos)
            store_lines.push_back(line);
    }
    EXPECT_EQ(store_lines,
              (std::vector<std::string>{"Warnung", "[INFO] Anmeldedatenspeicher wieder erreichbar"}));
}

// What the Secret Service is asked on the test's bus, one line per message (dbus-monitor's profile).
class SecretServiceCalls {
public:
    explicit SecretServiceCalls(const std::filesystem::path& file)
        : file_(file),
          monitor_({"dbus-monitor", "--session", "--profile", "type='method_call',interface='org.freedesktop.Secret.Service'"},
                   {}, test::ChildStreams{.output_file = file.string(), .error_file = "/dev/null"}) {
        // It says it listens before anything else.
        if (!test::eventually([this] { return !test::read_file(file_).empty(); }, 10s))
            throw std::runtime_error("dbus-monitor does not start");
    }
    // Sessions opened: each read of the store opens one.
    size_t sessions() const {
        const std::string text = test::read_file(file_);
        size_t count = 0;
        for (size_t at = 0; (at = text.find("OpenSession", at)) != std::string::npos; ++at)
            ++count;
        return count;
    }

private:
    std::filesystem::path file_;
    test::ChildProcess monitor_;
};

TEST_F(KeyStoreOutageTest, StoreIsAskedAgainOnlyWhenItAnnouncesAChangeOrAfterAMinute) {
    start_keyring();
    set_api_key("schluessel-1");
    EXPECT_EQ(get_api_key(), "schluessel-1");

    const SecretServiceCalls calls(home / "secret-service-calls.txt");
    for (int upload = 0; upload < 5; ++upload)
        EXPECT_EQ(get_api_key(), "schluessel-1");
    now += 61s;
    EXPECT_EQ(get_api_key(), "schluessel-1");
    // The monitor sees the calls in order: once the minute's read is there, any earlier one would be.
    ASSERT_TRUE(test::eventually([&] { return calls.sessions() >= 1; }, 10s));
    EXPECT_EQ(calls.sessions(), 1u) << "five uploads within the minute ask the store nothing";

    // Another program puts a new key into the store; the next upload sends it, the minute not over.
    test::ChildProcess other({STORE_KEY, "schluessel-2"});
    ASSERT_EQ(other.wait_for_exit(10s), 0);
    EXPECT_TRUE(test::eventually([] { return get_api_key() == "schluessel-2"; }, 5s));
}

}  // namespace
}  // namespace trelvik

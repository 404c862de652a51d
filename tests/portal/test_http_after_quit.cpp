// In a program of its own: it ends its Qt application while a thread that made requests lives on, as
// a background thread may at the program's quit.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/error.h"
#include "portal/http_client.h"
#include "support/scripted_server.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;

TEST(HttpClient, AThreadThatOutlivesTheApplicationGetsAnErrorAndEndsCleanly) {
    test::ScriptedServer server(test::ScriptedServer::answer(200, "{}"));
    int argc = 1;
    char name[] = "test_http_after_quit";
    char* argv[] = {name, nullptr};
    auto application = std::make_unique<QCoreApplication>(argc, argv);

    std::promise<long> first;
    std::promise<void> quit;
    std::promise<std::string> second;
    std::thread background([&] {
        // Its connections are kept past the quit: their manager must not be taken down without the
        // application.
        const KeptConnections kept;
        try {
            first.set_value(http_get(server.url() + "/vorher", 5s).status);
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
            first.set_value(0);
        }
        quit.get_future().wait();
        try {
            http_get(server.url() + "/nachher", 5s);
            second.set_value("answered");
        } catch (const Error& e) {
            second.set_value(e.what());
        }
    });
    EXPECT_EQ(first.get_future().get(), 200);
    application.reset();
    quit.set_value();
    auto after = second.get_future();
    if (after.wait_for(10s) != std::future_status::ready) {
        background.detach();
        FAIL() << "the request after the quit hangs";
    }
    EXPECT_EQ(after.get(), "Netzwerkzugriff nicht möglich: keine laufende Anwendung");
    // Its manager stays behind; the thread ends without taking Qt's objects down.
    background.join();
    EXPECT_EQ(server.received().size(), 1u);
}

}  // namespace
}  // namespace trelvik

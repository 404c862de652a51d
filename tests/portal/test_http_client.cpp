#include "portal/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/error.h"
#include "support/scripted_server.h"
#include "support/tls_server.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using test::refusal;
using test::ScriptedServer;
using test::TlsServer;

TEST(HttpClient, RequestsReachTheServerAsSentAndAnyStatusIsAnAnswer) {
    ScriptedServer server([](const httplib::Request& request, httplib::Response& response) {
        response.status = request.path == "/fehlt" ? 404 : 200;
        response.set_content("antwort:" + request.path, "text/plain");
    });

    HttpResponse get = http_get(server.url() + "/Telemetry/download/version.json", 5s);
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, "antwort:/Telemetry/download/version.json");
    EXPECT_EQ(http_get(server.url() + "/fehlt", 5s).status, 404);
    // A name goes through the resolver; "localhost" may name ::1 first, where nothing listens.
    std::string by_name = server.url();
    by_name.replace(by_name.find("127.0.0.1"), 9, "localhost");
    EXPECT_EQ(http_get(by_name + "/fehlt", 5s).status, 404);

    http_post_json(server.url() + "/json", R"({"steam_id":0})", 5s);
    http_post_form(server.url() + "/form", {{"uID", "12"}, {"name", "Jörg & Söhne"}}, 5s);

    auto received = server.received();
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[3].method, "POST");
    EXPECT_EQ(received[3].body, R"({"steam_id":0})");
    EXPECT_EQ(received[3].content_type, "application/json");
    EXPECT_EQ(received[4].content_type, "application/x-www-form-urlencoded");
    EXPECT_EQ(received[4].body, "uID=12&name=J%C3%B6rg%20%26%20S%C3%B6hne");
    for (const auto& request : received) {
        for (const char* header : {"Cookie", "Authorization", "User-Agent", "Expect"}) {
            EXPECT_FALSE(request.headers.count(header)) << header << " sent to " << request.path;
        }
    }
}

TEST(HttpClient, RedirectsAreAnswersAndNotFollowed) {
    ScriptedServer server([](const httplib::Request&, httplib::Response& response) {
        response.status = 301;
        response.set_header("Location", "ftp://127.0.0.1/anderswo");
    });
    EXPECT_EQ(http_get(server.url() + "/alt", 5s).status, 301);
    EXPECT_EQ(server.received().size(), 1u);
}

TEST(HttpClient, FailuresThrowReadableErrors) {
    ScriptedServer slow([](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(1s);
        response.set_content("{}", "application/json");
    });
    ScriptedServer huge(ScriptedServer::answer(200, std::string(64 * 1024, 'x')));
    struct Case {
        const char* name;
        std::function<HttpResponse()> call;
        const char* message_part;
    };
    const Case cases[] = {
        {"nothing listens", [] { return http_get(test::unreachable_url(), 5s); }, "Verbindung zu 127.0.0.1"},
        {"slower than the time-out", [&] { return http_get(slow.url(), 300ms); }, "Zeitüberschreitung"},
        {"body over the cap", [&] { return http_get(huge.url(), 5s, 1000); }, "Antwort zu groß"},
        {"scheme other than http(s)", [] { return http_get("file:///etc/hostname", 5s); }, "http- und https"},
    };
    for (const Case& c : cases) {
        auto started = std::chrono::steady_clock::now();
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no error";
            continue;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
                << c.name << ": " << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms) << c.name;
    }
}

TEST(HttpClient, SelfSignedCertificateIsRefused) {
    auto dir = std::filesystem::temp_directory_path() / ("trelvik-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        TlsServer server(dir, "127.0.0.1", "IP:127.0.0.1");
        EXPECT_NE(refusal(server.url()).find("Zertifikat abgelehnt: self-signed certificate"), std::string::npos)
            << refusal(server.url());
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace trelvik

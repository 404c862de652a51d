#include "portal/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/error.h"
#include "support/scripted_server.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using test::ScriptedServer;

TEST(HttpClient, RequestsReachTheServerAsSentAndAnyStatusIsAnAnswer) {
    ScriptedServer server([](const httplib::Request& request, httplib::Response& response) {
        response.status = request.path == "/fehlt" ? 404 : 200;
        response.set_content("antwort:" + request.path, "text/plain");
    });

    HttpResponse get = http_get(server.url() + "/Telemetry/download/version.json", 5s);
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, "antwort:/Telemetry/download/version.json");
    EXPECT_EQ(http_get(server.url() + "/fehlt", 5s).status, 404);

    http_post_json(server.url() + "/json", R"({"steam_id":0})", 5s);
    http_post_form(server.url() + "/form", {{"uID", "12"}, {"name", "Jörg & Söhne"}}, 5s);

    auto received = server.received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[2].method, "POST");
    EXPECT_EQ(received[2].body, R"({"steam_id":0})");
    EXPECT_EQ(received[2].content_type, "application/json");
    EXPECT_EQ(received[3].content_type, "application/x-www-form-urlencoded");
    EXPECT_EQ(received[3].body, "uID=12&name=J%C3%B6rg%20%26%20S%C3%B6hne");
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

// A loopback TLS server with a freshly made self-signed certificate for the given names.
class TlsServer {
public:
    TlsServer(const std::filesystem::path& dir, const std::string& name, const std::string& alt_names)
        : cert_((dir / (name + ".pem")).string()) {
        const std::string key = (dir / (name + ".key")).string();
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + name +
                                    " -addext subjectAltName=" + alt_names + " -keyout '" + key + "' -out '" +
                                    cert_ + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key.c_str());
        EXPECT_TRUE(server_->is_valid());
        server_->Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{\"sicher\":true}", "application/json");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~TlsServer() {
        server_->stop();
        thread_.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
    const std::string& certificate() const { return cert_; }

private:
    std::string cert_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
};

std::string refusal(const std::string& url) {
    try {
        http_get(url, 5s);
    } catch (const Error& e) {
        return e.what();
    }
    return "accepted";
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

// With both certificates trusted (the system store is read from SSL_CERT_FILE), only the one that
// names the address it was reached at is accepted.
TEST(HttpClient, TrustedCertificateMustNameTheHost) {
    auto dir = std::filesystem::temp_directory_path() / ("trelvik-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        TlsServer right(dir, "127.0.0.1", "IP:127.0.0.1");
        TlsServer wrong(dir, "portal.example", "DNS:portal.example");
        const std::string bundle = (dir / "trusted.pem").string();
        ASSERT_EQ(std::system(("cat '" + right.certificate() + "' '" + wrong.certificate() + "' > '" + bundle + "'")
                                  .c_str()),
                  0);
        // Read once, on the first https request of this process.
        ::setenv("SSL_CERT_FILE", bundle.c_str(), 1);

        const HttpResponse response = http_get(right.url(), 5s);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, R"({"sicher":true})");
        EXPECT_NE(refusal(wrong.url()).find("Zertifikat abgelehnt: IP address mismatch"), std::string::npos) << refusal(wrong.url());
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace trelvik

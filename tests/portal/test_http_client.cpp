#include "portal/http_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "portal/http_errors.h"
#include "support/hanging_server.h"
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
        // Nothing may come back with a later request.
        response.set_header("Set-Cookie", "sitzung=geheim; Path=/");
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
    // What Qt's client sends of its own accord, and nothing else: no cookie, no credentials, no name
    // of the program (Qt's fixed User-Agent names none). httplib adds the peer's addresses.
    const std::set<std::string> allowed = {
        "Host",           "Connection",  "Accept-Encoding", "Accept-Language", "User-Agent", "Content-Type",
        "Content-Length", "REMOTE_ADDR", "REMOTE_PORT",     "LOCAL_ADDR",      "LOCAL_PORT"};
    for (const auto& request : received) {
        for (const auto& [name, value] : request.headers) {
            EXPECT_TRUE(allowed.count(name)) << name << ": " << value << " sent to " << request.path;
        }
        EXPECT_EQ(request.headers.count("Cookie"), 0u) << request.path;
        const auto agent = request.headers.find("User-Agent");
        if (agent != request.headers.end()) {
            EXPECT_EQ(agent->second, "Mozilla/5.0") << request.path;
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

// Picture addresses come from the portal's answers: nothing but a plain web address is requested.
TEST(HttpClient, WhatIsNoPlainWebAddressIsRefused) {
    const char* refused[] = {
        "ftp://h.de/",           "file:///etc/hostname", "h.de/x",          "http://user:pw@h.de/",
        "http://h.de:0/",        "http://h.de:70000/",   "http://h.de:8a/", "http://h de/",
        "http://h.de/a\r\nX: y", "http://[::1/",         "http:///x",       "http://h.de/\x7f",
        "http://[::1]x/",        "data:text/plain,x",    "qrc:/x",
    };
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        try {
            http_get(url, 5s);
            ADD_FAILURE() << "requested";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_TRUE(message.rfind("Ungültige Adresse: ", 0) == 0 ||
                        message.rfind("Nur http- und https-", 0) == 0)
                << message;
        }
    }
}

// The telemetry thread and the start-up checks run on plain std::threads. One that
// keeps its connections reuses one; one that does not opens one a request and leaves no manager
// behind (the leak check would see it).
TEST(HttpClient, PlainThreadsKeepAConnectionOnlyWhenAsked) {
    ScriptedServer server(
        [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.body.empty() ? request.path : request.body, "text/plain");
        },
        ScriptedServer::KeepAlive::for_a_second);
    constexpr int kKeeping = 3, kThreads = 5, kRequests = 3;
    std::map<int, std::vector<std::string>> answers;
    std::vector<std::thread> threads;
    std::mutex mutex;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::optional<KeptConnections> kept;
            if (t < kKeeping) kept.emplace();
            for (int i = 0; i < kRequests; ++i) {
                const std::string mine = "/t" + std::to_string(t) + "/r" + std::to_string(i);
                std::string answer;
                try {
                    answer = i % 2 ? http_post_json(server.url() + "/upload", mine, 5s).body
                                   : http_get(server.url() + mine, 5s).body;
                } catch (const Error& e) {
                    answer = e.what();
                }
                std::lock_guard lock(mutex);
                answers[t].push_back(answer == mine ? "ok" : answer);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(answers[t], std::vector<std::string>(kRequests, "ok")) << "thread " << t;
    }
    std::map<std::string, std::set<int>> connections_of_thread;
    for (const auto& request : server.received()) {
        const std::string& mine = request.body.empty() ? request.path : request.body;
        connections_of_thread[mine.substr(0, mine.find('/', 1))].insert(request.client_port);
    }
    EXPECT_EQ(server.received().size(), static_cast<std::size_t>(kThreads * kRequests));
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(connections_of_thread["/t" + std::to_string(t)].size(), t < kKeeping ? 1u : 3u)
            << "thread " << t;
    }
}

// The member check and the update check wait on the application's thread, before and while the
// window is built: its timers and queued tasks must not run in the middle of them.
TEST(HttpClient, RequestOnTheApplicationThreadRunsNoOtherWorkOfIt) {
    ScriptedServer slow([](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(300ms);
        response.set_content("{}", "application/json");
    });
    bool queued_task_ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { queued_task_ran = true; }, Qt::QueuedConnection);

    EXPECT_EQ(http_get(slow.url(), 5s).status, 200);
    EXPECT_FALSE(queued_task_ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(queued_task_ran);
}

// Runs the application thread's event loop until `done` holds or five seconds have passed.
bool turn_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// What the UI thread fetches for itself: the same answers and messages as the blocking calls, while
// the thread goes on with its other work.
TEST(HttpClient, AsynchronousRequestsEndAsTheBlockingOnesWithoutHoldingUpTheThread) {
    ScriptedServer server(ScriptedServer::answer(404, "fehlt"));
    test::HangingServer hanging;
    ScriptedServer huge(ScriptedServer::answer(200, std::string(64 * 1024, 'x')));
    struct Case {
        const char* name;
        std::string url;
        std::chrono::milliseconds timeout;
        std::size_t max_body;
    };
    const Case cases[] = {
        {"an answer", server.url() + "/bild.png", 5s, kMaxJsonBody},
        {"nothing listens", test::unreachable_url(), 5s, kMaxJsonBody},
        {"no answer within the time-out", hanging.url(), 300ms, kMaxJsonBody},
        {"body over the cap", huge.url(), 5s, 1000},
        {"scheme other than http(s)", "file:///etc/hostname", 5s, kMaxJsonBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string blocking;
        try {
            const HttpResponse response = http_get(c.url, c.timeout, c.max_body);
            blocking = std::to_string(response.status) + " " + response.body;
        } catch (const Error& e) {
            blocking = e.what();
        }

        std::optional<std::string> asynchronous;
        bool other_work_ran = false;
        QTimer::singleShot(0, [&] { other_work_ran = !asynchronous; });
        http_get_async(c.url, c.timeout, c.max_body, [&](HttpResult result) {
            try {
                asynchronous = std::to_string(result.get().status) + " " + result.get().body;
            } catch (const Error& e) {
                asynchronous = e.what();
            }
        });
        ASSERT_TRUE(turn_until([&] { return asynchronous.has_value(); }));
        EXPECT_EQ(*asynchronous, blocking);
        if (c.name != std::string("scheme other than http(s)")) {
            EXPECT_TRUE(other_work_ran) << "the thread waited for the answer";
        }
    }
}

// A request started when another ends reuses its connection; once none is under way the
// connections close, so that the next one, a minute later, does not meet one the server dropped.
TEST(HttpClient, AsynchronousRequestsKeepAConnectionOnlyWhileTheyFollowEachOther) {
    ScriptedServer server(
        [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.body, "text/plain");
        },
        ScriptedServer::KeepAlive::for_a_second);
    int ended = 0;
    const std::function<void(int)> ask = [&](int left) {
        http_post_form_async(server.url() + "/trucks", {{"uID", std::to_string(left)}}, 5s, kMaxJsonBody,
                             [&, left](HttpResult result) {
                                 EXPECT_EQ(result.get().body, "uID=" + std::to_string(left));
                                 ++ended;
                                 if (left > 1) ask(left - 1);
                             });
    };
    ask(3);
    ASSERT_TRUE(turn_until([&] { return ended == 3; }));
    ask(1);
    ASSERT_TRUE(turn_until([&] { return ended == 4; }));

    const auto received = server.received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].client_port, received[1].client_port);
    EXPECT_EQ(received[1].client_port, received[2].client_port);
    EXPECT_NE(received[2].client_port, received[3].client_port);
}

TEST(HttpClient, SelfSignedCertificateIsRefused) {
    auto dir = std::filesystem::temp_directory_path() / ("trelvik-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        TlsServer server(dir, "127.0.0.1", "IP:127.0.0.1");
        EXPECT_NE(refusal(server.url()).find("Zertifikat abgelehnt: selbst signiert"), std::string::npos)
            << refusal(server.url());
    }
    std::filesystem::remove_all(dir);
}

// Windows' Schannel reports no self-signed certificate as such: the server's own certificate comes
// as an untrusted root, like an authority's that the server sent along.
TEST(HttpClient, UntrustedRootIsSelfSignedOnlyWhenItIsTheServersOwn) {
    auto dir = std::filesystem::temp_directory_path() / ("trelvik-roots-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto load = [](const std::string& path) {
        return QSslCertificate::fromPath(QString::fromStdString(path)).value(0);
    };
    const test::TestCa authority(dir, "fremd");
    const QSslCertificate own = load(test::self_signed(dir, "selbst", "IP:127.0.0.1").certificate);
    const QSslCertificate issued = load(authority.issue("blatt", "IP:127.0.0.1").certificate);
    const QSslCertificate root = load(authority.certificate());
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(own.isNull() || issued.isNull() || root.isNull());

    struct Case {
        const char* name;
        QSslCertificate untrusted, peer;
        const char* refusal;
    };
    const Case cases[] = {
        {"the server's own", own, own, "Zertifikat abgelehnt: selbst signiert und nicht vertrauenswürdig"},
        {"the authority's, sent along", root, issued,
         "Zertifikat abgelehnt: ausgestellt von einer nicht vertrauenswürdigen Stelle"},
        {"server's certificate unknown", own, QSslCertificate(),
         "Zertifikat abgelehnt: ausgestellt von einer nicht vertrauenswürdigen Stelle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(certificate_refusal({QSslError(QSslError::CertificateUntrusted, c.untrusted)}, c.peer),
                  c.refusal);
    }
}

}  // namespace
}  // namespace trelvik

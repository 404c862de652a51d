// Stress and fault tests: many threads on the configuration and the log, and portals that trickle,
// cut, flood, redirect elsewhere or never answer, against the real client and its callers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app_paths.h"
#include "core/config.h"
#include "core/logger.h"
#include "core/startup.h"
#include "core/text.h"
#include "platform/error.h"
#include "portal/endpoints.h"
#include "portal/http_client.h"
#include "portal/member_check.h"
#include "portal/telemetry_upload.h"
#include "portal/update_check.h"
#include "support/eventually.h"
#include "support/loopback_listener.h"
#include "support/portal_fixture.h"
#include "support/test_home.h"
#include "telemetry/telemetry_manager.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::eventually;
using test::starts_with;

// "prefix*fragment": the line starts with prefix and holds fragment after it; otherwise equality.
bool line_matches(const std::string& line, const std::string& pattern) {
    const auto star = pattern.find('*');
    if (star == std::string::npos) return line == pattern;
    const std::string prefix = pattern.substr(0, star);
    return starts_with(line, prefix) &&
           line.find(pattern.substr(star + 1), prefix.size()) != std::string::npos;
}

void expect_lines(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
    ASSERT_EQ(lines.size(), patterns.size()) << testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(line_matches(lines[i], patterns[i])) << lines[i] << "\n  expected: " << patterns[i];
}

// A loopback HTTP peer on raw sockets, for answers httplib will not give: a trickle, a cut, a body
// without end. Each connection has its request head read and then runs the script on its own thread.
class RawPeer {
public:
    class Connection {
    public:
        Connection(int fd, const std::atomic<bool>& stop, std::atomic<long long>& sent)
            : fd_(fd), stop_(stop), sent_(sent) {}

        const std::string& head() const { return head_; }
        bool is(const std::string& request_line_start) const {
            return starts_with(head_, request_line_start);
        }

        bool read_head() {
            while (head_.find("\r\n\r\n") == std::string::npos) {
                if (head_.size() > 64 * 1024 || !receive()) return false;
            }
            const auto end = head_.find("\r\n\r\n") + 4;
            pending_ = head_.substr(end);
            head_.resize(end);
            return true;
        }

        // Takes the body that the head announces, so that closing sends no reset.
        void read_body() {
            static const std::regex length(R"(\r\n[Cc]ontent-[Ll]ength:\s*(\d+))");
            std::smatch match;
            if (!std::regex_search(head_, match, length)) return;
            const auto wanted = std::stoull(match[1]);
            while (pending_.size() < wanted && receive()) {
            }
        }

        // False once the client has gone or the peer stops.
        bool send(std::string_view bytes) {
            while (!bytes.empty()) {
                if (stop_) return false;
                pollfd entry{fd_, POLLOUT, 0};
                if (::poll(&entry, 1, 50) == 0) continue;
                const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n <= 0) return false;
                sent_ += n;
                bytes.remove_prefix(static_cast<std::size_t>(n));
            }
            return true;
        }

        bool pause(std::chrono::milliseconds time) {
            const auto until = Clock::now() + time;
            while (Clock::now() < until) {
                if (stop_) return false;
                std::this_thread::sleep_for(10ms);
            }
            return !stop_;
        }

    private:
        bool receive() {
            for (;;) {
                if (stop_) return false;
                pollfd entry{fd_, POLLIN, 0};
                if (::poll(&entry, 1, 50) == 0) continue;
                char chunk[16384];
                const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
                if (n <= 0) return false;
                (head_.find("\r\n\r\n") == std::string::npos ? head_ : pending_)
                    .append(chunk, static_cast<std::size_t>(n));
                return true;
            }
        }

        int fd_;
        const std::atomic<bool>& stop_;
        std::atomic<long long>& sent_;
        std::string head_, pending_;
    };
    using Script = std::function<void(Connection&)>;

    explicit RawPeer(Script script) : script_(std::move(script)) {
        const test::LoopbackListener listener = test::listen_on_loopback(16);
        listener_ = listener.fd;
        port_ = listener.port;
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~RawPeer() {
        stop_ = true;
        acceptor_.join();
        for (auto& thread : connections_)
            thread.join();
        ::close(listener_);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int accepted() const { return accepted_; }
    int finished() const { return finished_; }
    long long sent() const { return sent_; }

    // Answers every request with these bytes and closes.
    static Script answer(std::string raw) {
        return [raw](Connection& c) {
            c.read_body();
            c.send(raw);
        };
    }

private:
    void accept_loop() {
        while (!stop_) {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++accepted_;
            connections_.emplace_back([this, fd] {
                Connection connection(fd, stop_, sent_);
                if (connection.read_head()) script_(connection);
                ::close(fd);
                ++finished_;
            });
        }
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0}, finished_{0};
    std::atomic<long long> sent_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // only the acceptor touches it until the destructor
};

std::string head(const std::string& status, const std::string& headers) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n";
}

std::string whole_answer(const std::string& content_type, const std::string& body) {
    return head("200 OK", (content_type.empty() ? "" : "Content-Type: " + content_type + "\r\n") +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n") +
           body;
}

constexpr long long kHugeBody = 100LL * 1024 * 1024;

// One byte every 200 ms for far longer than any time-out here.
void trickle(RawPeer::Connection& c) {
    c.read_body();
    if (!c.send(head("200 OK", "Content-Type: application/json\r\nContent-Length: 1000\r\n"))) return;
    for (int i = 0; i < 1000; ++i) {
        if (!c.pause(200ms) || !c.send(" ")) return;
    }
}

// Announces 1000 bytes, sends 100 and hangs up.
void cut_mid_body(RawPeer::Connection& c) {
    c.read_body();
    c.send(head("200 OK", "Content-Type: application/json\r\nContent-Length: 1000\r\n") +
           R"({"status":"ok","api_key":"abgeschnitten","latest_version":"9.9.9","taskID":1,"pad":")" +
           std::string(100, 'x'));
}

// 100 MiB, produced in 64 KiB pieces while the client reads, with or without announcing the length.
RawPeer::Script huge_body(bool announced) {
    return [announced](RawPeer::Connection& c) {
        c.read_body();
        const std::string length = announced ? "Content-Length: " + std::to_string(kHugeBody) + "\r\n" : "";
        if (!c.send(head("200 OK", "Content-Type: application/json\r\n" + length))) return;
        const std::string piece(64 * 1024, ' ');
        for (long long sent = 0; sent < kHugeBody; sent += static_cast<long long>(piece.size())) {
            if (!c.send(piece)) return;
        }
    };
}

void close_without_answer(RawPeer::Connection& c) {
    c.read_body();
}

// Takes the request and never answers until the peer stops.
void silent(RawPeer::Connection& c) {
    c.read_body();
    while (c.pause(50ms)) {
    }
}

// ---------------------------------------------------------------------------------------------------
// Configuration: writers and readers at once.

class ConfigStress : public test::TestHome {};

// Objects differ in size both ways and in their keys, so a read that mixes two of them shows.
Json config_of(int writer, int round) {
    Json config = Json::object();
    config["writer"] = writer;
    config["round"] = round;
    config["steam_path"] = "C:/Steam/" + std::to_string(writer);
    config["padding"] = std::string(static_cast<std::size_t>((round * 7 + writer * 13) % 40 * 25), 'x');
    config["w" + std::to_string(writer) + "_r" + std::to_string(round % 5)] = true;
    config["afk_text"] = "Grüße 🚚 " + std::to_string(round);
    return config;
}

TEST_F(ConfigStress, WritersAndReadersAtOnceSeeOnlyWholeSaves) {
    constexpr int kWriters = 4, kRounds = 1000, kReaders = 2;
    testing::internal::CaptureStdout();
    save_config(config_of(0, 0));

    std::atomic<int> writers_left{kWriters};
    std::atomic<long long> reads{0}, empty_reads{0}, mixed_reads{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&] {
            while (writers_left > 0) {
                const Json read = get_config();
                ++reads;
                if (read.empty()) {
                    ++empty_reads;
                } else if (!read["writer"].is_number_integer() || !read["round"].is_number_integer() ||
                           read != config_of(read["writer"].get<int>(), read["round"].get<int>())) {
                    ++mixed_reads;
                }
            }
        });
    }
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round)
                save_config(config_of(w, round));
            --writers_left;
        });
    }
    for (auto& thread : threads)
        thread.join();
    testing::internal::GetCapturedStdout();
    RecordProperty("reads", std::to_string(reads.load()));

    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(empty_reads.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(mixed_reads.load(), 0) << "of " << reads.load() << " reads";

    // The last exchange is some writer's last save, with all that it held.
    const Json last = get_config();
    ASSERT_TRUE(last["writer"].is_number_integer()) << last.dump();
    EXPECT_EQ(last, config_of(last["writer"].get<int>(), kRounds - 1));

    const auto log = test::log_messages();
    EXPECT_EQ(std::count(log.begin(), log.end(), "[INFO] Config gespeichert"), kWriters * kRounds + 1);
    EXPECT_EQ(log.size(), static_cast<std::size_t>(kWriters * kRounds + 1));
    for (const auto& entry : std::filesystem::directory_iterator(APP_FOLDER)) {
        const auto name = entry.path().filename();
        EXPECT_TRUE(name == "logs" || name == "config.json") << "left behind: " << name;
    }
}

// ---------------------------------------------------------------------------------------------------
// Log: many threads, some entries of several lines, some larger than a stream buffer.

class LogStress : public test::TestHome {};

TEST_F(LogStress, EntriesOfManyThreadsStayWholeContiguousAndInOrder) {
    constexpr int kThreads = 16, kEntries = 1000;
    // Entry i of thread t: every tenth has 2 to 5 lines; entry 500 has lines of 6000 bytes.
    auto line_count = [](int i) { return i % 10 == 0 ? 2 + i / 10 % 4 : 1; };
    auto padding = [](int i) { return std::string(i == 500 ? 6000 : 40, '#'); };
    auto line_of = [&](int t, int i, int k) {
        return "T" + std::to_string(t) + " E" + std::to_string(i) + " L" + std::to_string(k) + "/" +
               std::to_string(line_count(i)) + " " + padding(i);
    };

    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEntries; ++i) {
                std::string entry = line_of(t, i, 0);
                for (int k = 1; k < line_count(i); ++k)
                    entry += "\n" + line_of(t, i, k);
                create_logger(entry);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string file = test::read_file(LOG_FILE);
    EXPECT_EQ(out, file) << "standard output and the file differ";

    static const std::regex first(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] T(\d+) E(\d+) L0/(\d+) #+)");
    std::vector<int> next(kThreads, 0);
    int entries = 0;
    std::istringstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, first))
            << "not the start of a whole entry: " << line.substr(0, 80);
        const int t = std::stoi(m[1]), i = std::stoi(m[2]);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(i, next[t]) << "thread " << t << " lost or reordered an entry";
        next[t] = i + 1;
        ASSERT_EQ(line, line.substr(0, 22) + line_of(t, i, 0));
        for (int k = 1; k < line_count(i); ++k) {
            ASSERT_TRUE(std::getline(in, line)) << "entry cut short";
            ASSERT_EQ(line, line_of(t, i, k)) << "lines of one entry are not together";
        }
        ++entries;
    }
    EXPECT_EQ(entries, kThreads * kEntries);
    EXPECT_EQ(next, std::vector<int>(kThreads, kEntries));
}

// ---------------------------------------------------------------------------------------------------
// Portal client: misbehaving peers against each request kind.

TEST(PortalClientFaults, EachRequestKindEndsWithItsErrorWithinTheBound) {
    constexpr auto kTimeout = 1000ms;
    const std::string big_json = "{\"x\":\"" + std::string(8 * 1024 * 1024, 'y') + "\"}";
    struct Method {
        const char* name;
        std::function<HttpResponse(const std::string&)> call;
    };
    const Method methods[] = {
        {"GET", [&](const std::string& url) { return http_get(url, kTimeout); }},
        {"POST JSON",
         [&](const std::string& url) { return http_post_json(url, R"({"steam_id":"1"})", kTimeout); }},
        {"POST form",
         [&](const std::string& url) {
             return http_post_form(url, {{"uID", "1"}}, kTimeout);
         }},
    };
    struct Case {
        const char* name;
        RawPeer::Script script;
        const char* message_part;
        bool huge = false;
    };
    const Case cases[] = {
        {"trickle past the time-out", trickle, "Zeitüberschreitung"},
        {"cut mid-body", cut_mid_body, "vor dem Ende der Antwort geschlossen"},
        {"100 MiB without length", huge_body(false), "Antwort zu groß (mehr als 4 MiB)", true},
        {"100 MiB announced", huge_body(true), "Antwort zu groß (mehr als 4 MiB)", true},
        {"closes without answer", close_without_answer, "ohne Antwort geschlossen"},
    };
    for (const Case& c : cases) {
        for (const Method& method : methods) {
            SCOPED_TRACE(std::string(c.name) + ", " + method.name);
            RawPeer peer(c.script);
            const auto started = Clock::now();
            try {
                const auto response = method.call(peer.url() + "/Telemetry/x");
                ADD_FAILURE() << "answered " << response.status << " with " << response.body.size()
                              << " bytes";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
            }
            EXPECT_LT(Clock::now() - started, 3 * kTimeout);
            // Nothing is sent again, not even where the connection closed before any answer.
            EXPECT_EQ(peer.accepted(), 1);
            if (c.huge) {
                // The client stopped reading: the peer could not hand over the whole body.
                EXPECT_TRUE(eventually([&] { return peer.finished() == peer.accepted(); }, 3s));
                EXPECT_LT(peer.sent(), 32LL * 1024 * 1024) << "sent " << peer.sent();
            }
        }
    }

    // A peer that hangs up while a large request body is still on its way.
    for (const auto& post : std::vector<std::function<HttpResponse(const std::string&)>>{
             [&](const std::string& url) { return http_post_json(url, big_json, kTimeout); },
             [&](const std::string& url) {
                 return http_post_form(url, {{"x", big_json}}, kTimeout);
             }}) {
        RawPeer peer([](RawPeer::Connection&) {});
        const auto started = Clock::now();
        EXPECT_THROW(post(peer.url() + "/Telemetry/x"), Error);
        EXPECT_LT(Clock::now() - started, 3 * kTimeout);
    }
}

// The real callers against the same peers and against answers that are fine but labelled oddly or
// redirected elsewhere.
class PortalCallerFaults : public test::PortalTest {
protected:
    void SetUp() override {
        PortalTest::SetUp();
        redirect_target = home / "umleitung.json";
        // Were a redirect followed, this would confirm the member, store the job and name a new version.
        test::write_file(
            redirect_target,
            R"({"status":"OK","api_key":"aus-der-datei","uID":9,"taskID":9,"latest_version":"9.9.9"})");
    }
    struct Expected {
        std::vector<std::string> member_log;  // after load_config's lines
        std::string member_box;               // "" for none
        std::string member_key;
        std::vector<std::string> upload_log;
        std::string upload_error;  // part of what save_telemetry throws; "" when it returns
        std::vector<std::string> update_log;
        std::optional<std::string> update_version;
    };

    // Every caller on its failure path, with the client's message in its log line.
    static Expected request_failed(const std::string& message_part) {
        return {{"SteamID: 76561198000000042", "[INFO] API_KEY ungültig #3",
                 "[FEHLER] Authentifizierung nicht möglich", "[FEHLER] Fehlermeldung: *" + message_part,
                 "[INFO] Config gespeichert"},
                kAuth03Box,
                "alter-schluessel",
                {"[DEBUG] SteamID : 0"},
                message_part,
                {"[FEHLER] Update Check fehlgeschlagen", "[FEHLER] - *" + message_part},
                std::nullopt};
    }

    void run_callers(const std::string& base_url, const Expected& expected) {
        use_portal(base_url);
        // The program waits five seconds; the rule is the same with a shorter time-out.
        constexpr auto kTimeout = 1000ms;
        const auto bound = 3 * kTimeout;
        {
            SCOPED_TRACE("check_user");
            save_config(Json{{"steam_id", "76561198000000042"}, {"rank", "Alt"}, {"uID", 3}});
            set_api_key("alter-schluessel");
            std::filesystem::remove(LOG_FILE);
            prompts.shown.clear();
            const auto started = Clock::now();
            check_user(prompts, kTimeout);
            EXPECT_LT(Clock::now() - started, bound);
            expect_lines(log_after_load(), expected.member_log);
            EXPECT_TRUE(is_valid_utf8(test::read_file(LOG_FILE))) << "the log viewer would refuse the log";
            EXPECT_EQ(prompts.shown, expected.member_box.empty()
                                         ? std::vector<std::string>{}
                                         : std::vector<std::string>{expected.member_box});
            EXPECT_EQ(get_api_key(), expected.member_key);
        }
        {
            SCOPED_TRACE("save_telemetry");
            std::filesystem::remove(LOG_FILE);
            const auto started = Clock::now();
            std::string error;
            try {
                save_telemetry(context(), "ETS2", 87, "Hamburg", "Frankfurt am Main", "Maschinen", 123.45,
                               "2h,5m", -1.5, 2.5, kTimeout);
            } catch (const Error& e) {
                error = e.what();
            }
            EXPECT_LT(Clock::now() - started, bound);
            expect_lines(test::log_messages(), expected.upload_log);
            EXPECT_TRUE(is_valid_utf8(test::read_file(LOG_FILE))) << "the log viewer would refuse the log";
            if (expected.upload_error.empty()) {
                EXPECT_EQ(error, "");
            } else {
                EXPECT_NE(error.find(expected.upload_error), std::string::npos) << error;
            }
        }
        {
            SCOPED_TRACE("check_for_update");
            std::filesystem::remove(LOG_FILE);
            const auto started = Clock::now();
            EXPECT_EQ(check_for_update(kTimeout), expected.update_version);
            EXPECT_LT(Clock::now() - started, bound);
            expect_lines(test::log_messages(), expected.update_log);
            EXPECT_TRUE(is_valid_utf8(test::read_file(LOG_FILE))) << "the log viewer would refuse the log";
        }
    }

    static inline const std::string kAuth02Box =
        "error Trelvik Telemetrie: Authentifizierung fehlgeschlagen\nBitte versuche es erneut.\nFehlercode: "
        "Auth02";
    static inline const std::string kAuth03Box =
        "error Trelvik Telemetrie: Authentifizierung nicht möglich\nBitte versuche es erneut.\nFehlercode: "
        "Auth03";
    std::filesystem::path redirect_target;
};

TEST_F(PortalCallerFaults, BrokenAnswersEndOnTheFailurePathWithTheirLogLines) {
    struct Case {
        const char* name;
        RawPeer::Script script;
        const char* message_part;
    };
    // Invalid UTF-8 where each caller reads a text.
    auto invalid_utf8 = [](RawPeer::Connection& c) {
        c.read_body();
        const std::string body =
            c.is("POST /Telemetry/auth.php")        ? "{\"status\":\"ok\",\"api_key\":\"k\xC3\x28\"}"
            : c.is("POST /Telemetry/telemetry.php") ? "{\"status\":\"Failed\",\"msg\":\"\xFF\"}"
                                                    : "{\"latest_version\":\"\xED\xA0\x80\"}";
        c.send(whole_answer("application/json", body));
    };
    const Case cases[] = {
        {"trickle past the time-out", trickle, "Zeitüberschreitung"},
        {"cut mid-body", cut_mid_body, "vor dem Ende der Antwort geschlossen"},
        {"100 MiB without length", huge_body(false), "Antwort zu groß"},
        {"100 MiB announced", huge_body(true), "Antwort zu groß"},
        {"closes without answer", close_without_answer, "ohne Antwort geschlossen"},
        {"invalid UTF-8", invalid_utf8, "kein gültiges JSON: ungültiges UTF-8 in Zeile 1, Spalte "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(c.script);
        run_callers(peer.url(), request_failed(c.message_part));
    }
}

TEST_F(PortalCallerFaults, RedirectsToOtherSchemesAreNotFollowed) {
    RawPeer ftp([](RawPeer::Connection&) {});
    const std::string targets[] = {"ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/version.json",
                                   "file://" + redirect_target.string()};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        RawPeer peer(RawPeer::answer(head("301 Moved Permanently", "Location: " + target +
                                                                       "\r\nContent-Type: text/html\r\n"
                                                                       "Content-Length: 24\r\n") +
                                     "<html>Verschoben</html>\n"));
        run_callers(peer.url(), {{"SteamID: 76561198000000042", "[INFO] API_KEY ungültig #02",
                                  "[FEHLER] Authentifizierung fehlgeschlagen", "[FEHLER] Fehlermeldung: 301",
                                  "[INFO] Config gespeichert"},
                                 kAuth02Box,
                                 "alter-schluessel",
                                 {"[DEBUG] SteamID : 0", "[POST] [FEHLER] Fehler beim übermitteln: 301"},
                                 "",
                                 {"[FEHLER] Update Check fehlgeschlagen", "[FEHLER] - *kein gültiges JSON"},
                                 std::nullopt});
        EXPECT_EQ(peer.accepted(), 3);
    }
    EXPECT_EQ(ftp.accepted(), 0);
}

TEST_F(PortalCallerFaults, JsonUnderAnotherContentTypeIsStillRead) {
    for (const std::string type :
         {"text/html; charset=UTF-8", "text/plain", "application/octet-stream", ""}) {
        SCOPED_TRACE("content type \"" + type + "\"");
        RawPeer peer([type](RawPeer::Connection& c) {
            c.read_body();
            c.send(whole_answer(type, c.is("POST /Telemetry/auth.php")
                                          ? R"({"status":"ok","api_key":"k-html","rank":"Fahrer","uID":7})"
                                      : c.is("POST /Telemetry/telemetry.php")
                                          ? R"({"status":"OK","taskID":77})"
                                          : R"({"latest_version":"9.9.9"})"));
        });
        run_callers(peer.url(), {{"SteamID: 76561198000000042", "[INFO] API_KEY erfolgreich überprüft.",
                                  "[INFO] Config gespeichert"},
                                 "",
                                 "k-html",
                                 {"[DEBUG] SteamID : 0", "[POST] [INFO] Gespeichert. Trucky AuftragsID: #77"},
                                 "",
                                 {},
                                 "9.9.9"});
        EXPECT_EQ(get_config()["uID"], 7);
    }
}

// ---------------------------------------------------------------------------------------------------
// The manager's upload hangs on a silent portal; the state the window's tick reads stays available.

class SilentPortal : public test::PortalTest {};

TEST_F(SilentPortal, ManagerUploadHangsWithoutHoldingUpTheReaders) {
    RawPeer peer(silent);
    use_portal(peer.url());
    testing::internal::CaptureStdout();
    TelemetryManager::Seams seams;
    seams.upload_timeout = 1500ms;
    auto manager = std::make_unique<TelemetryManager>(context(), true, std::move(seams));
    manager->start();

    // What the status view's tick does, every 20 ms, until the upload has given up.
    auto failed = [] {
        for (const auto& line : test::log_messages())
            if (starts_with(line, "[FEHLER] Telemetrie Abfrage fehlerhaft: ")) return true;
        return false;
    };
    Clock::duration longest{};
    int ticks = 0, ticks_while_held = 0;
    const auto started = Clock::now();
    auto last = started;
    while (!failed() && Clock::now() - started < 15s) {
        const bool held = peer.accepted() > peer.finished();
        const TelemetrySnapshot state = *manager->snapshot();
        (void)state;
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
        ticks_while_held += held;
        std::this_thread::sleep_for(20ms);
    }
    const auto waited = Clock::now() - started;
    ASSERT_TRUE(failed()) << "the upload did not give up";
    // Qt's timers may fire a little early.
    EXPECT_GE(waited, 1300ms) << "the upload should hang until its time-out";
    EXPECT_GT(ticks_while_held, 0);
    EXPECT_LT(longest, 1s) << "a tick waited for the portal";
    RecordProperty("ticks", std::to_string(ticks));

    const auto stopping = Clock::now();
    manager.reset();
    EXPECT_LT(Clock::now() - stopping, 15s);
    testing::internal::GetCapturedStdout();

    auto log = test::log_messages();
    const auto at = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return starts_with(line, "[FEHLER] Telemetrie Abfrage fehlerhaft: ");
    });
    ASSERT_NE(at, log.end());
    EXPECT_NE(at->find("Zeitüberschreitung: keine vollständige Antwort nach 1500 ms"), std::string::npos)
        << *at;
    ASSERT_NE(at + 1, log.end());
    EXPECT_EQ(*(at + 1), "Ablauf: TelemetryManager::run_pass > Upload (save_telemetry)");
}

}  // namespace
}  // namespace trelvik

#include "devportal/portal_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace trelvik::devportal {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDemoSteamId = "76561199000000001";
constexpr std::size_t kMiB = 1024 * 1024;

Json valid_task() {
    return {{"game", "ETS2"},  {"city", "Berlin"},   {"destCity", "Köln"},
            {"cargo", "Holz"}, {"distance", 575.5},  {"time", "12:30"},
            {"kmh", 80},       {"coordX", -1200.25}, {"coordY", 3400}};
}

// A fresh database in its own folder and a started portal on a free port.
class DevPortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "devportal-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        server_ = make_server();
        server_->start();
        client_ = std::make_unique<httplib::Client>(server_->base_url());
    }
    void TearDown() override {
        client_.reset();
        server_.reset();
        fs::remove_all(dir_);
    }

    std::unique_ptr<PortalServer> make_server(bool log_requests = false) const {
        Options options;
        options.db_path = (dir_ / "portal.sqlite").string();
        options.port = 0;
        options.log_requests = log_requests;
        return std::make_unique<PortalServer>(options);
    }

    Member demo() const { return server_->members().at(0); }

    // Posts a JSON text and returns the status and the answer as JSON.
    std::pair<int, Json> post(const std::string& path, const std::string& body) {
        auto result = client_->Post(path.c_str(), body, "application/json");
        if (!result) throw std::runtime_error("no answer from " + path);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json") << path;
        return {result->status, Json::parse(result->body)};
    }

    Json upload(const Json& body) {
        auto [status, answer] = post("/Telemetry/telemetry.php", body.dump());
        EXPECT_EQ(status, 200);
        return answer;
    }

    Json upload_task(const Json& task) {
        const Member member = demo();
        return upload({{"api_key", member.api_key}, {"steam_id", member.steam_id}, {"task", task}});
    }

    Json trucks(const httplib::Params& form) {
        auto result = client_->Post("/Telemetry/trucks.php", form);
        if (!result) throw std::runtime_error("no answer from trucks.php");
        EXPECT_EQ(result->status, 200);
        return Json::parse(result->body);
    }

    fs::path dir_;
    std::unique_ptr<PortalServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(DevPortalTest, AuthAnswersMembersByTheTextOfTheirSteamId) {
    const Member member = demo();
    const Json known = {{"status", "ok"}, {"api_key", member.api_key}, {"rank", "Fahrer"}, {"uID", 1}};
    const Json unknown = {{"status", "unknown"}, {"msg", "SteamID keinem Mitglied zugeordnet"}};
    struct Case {
        const char* name;
        std::string body;
        const Json& expected;
    };
    const Case cases[] = {
        {"steam_id as text", R"({"steam_id":"76561199000000001"})", known},
        {"steam_id as number", R"({"steam_id":76561199000000001})", known},
        {"other steam_id", R"({"steam_id":"76561199000000002"})", unknown},
        {"steam_id as fraction", R"({"steam_id":76561199000000001.0})", unknown},
        {"steam_id padded", R"({"steam_id":" 76561199000000001"})", unknown},
        {"steam_id as list", R"({"steam_id":["76561199000000001"]})", unknown},
        {"no steam_id", R"({"steamid":"76561199000000001"})", unknown},
        {"body is a list", R"(["76561199000000001"])", unknown},
        {"body is no JSON", "steam_id=76561199000000001", unknown},
        {"empty body", "", unknown},
    };
    for (const Case& c : cases) {
        auto [status, answer] = post("/Telemetry/auth.php", c.body);
        EXPECT_EQ(status, 200) << c.name;
        EXPECT_EQ(answer, c.expected) << c.name;
    }
}

TEST_F(DevPortalTest, AddedMembersGetTheNextUidAndTheirOwnKey) {
    const Member second = server_->add_member("76561199000000042", Json{{"name", "Disponent"}, {"level", 3}});
    EXPECT_EQ(second.uid, 2);
    EXPECT_TRUE(std::regex_match(second.api_key, std::regex("[0-9a-f]{32}")));
    EXPECT_NE(second.api_key, demo().api_key);
    EXPECT_EQ(server_->members().size(), 2u);

    auto [status, answer] = post("/Telemetry/auth.php", R"({"steam_id":76561199000000042})");
    EXPECT_EQ(answer, (Json{{"status", "ok"},
                            {"api_key", second.api_key},
                            {"rank", {{"name", "Disponent"}, {"level", 3}}},
                            {"uID", 2}}));

    EXPECT_THROW(server_->add_member("76561199000000042", "Fahrer"), std::invalid_argument);
    EXPECT_THROW(server_->add_member("", "Fahrer"), std::invalid_argument);
}

TEST_F(DevPortalTest, UploadStoresTheRecordWithTheTypesItArrivedWith) {
    const Member member = demo();
    const Json first =
        upload({{"api_key", member.api_key}, {"steam_id", 76561199000000001ull}, {"task", valid_task()}});
    EXPECT_EQ(first, (Json{{"status", "OK"}, {"taskID", 1}}));

    Json second_task = valid_task();
    second_task["game"] = "ATS";
    second_task["distance"] = 575;  // a whole number stays one
    second_task["time"] = 0;
    second_task["kmh"] = -3;
    second_task["unknown"] = "not stored";
    const Json second =
        upload({{"api_key", member.api_key}, {"steam_id", kDemoSteamId}, {"task", second_task}});
    EXPECT_EQ(second, (Json{{"status", "OK"}, {"taskID", 2}}));
    EXPECT_EQ(server_->job_count(), 2);

    Json stored = server_->job(1).value();
    EXPECT_TRUE(std::regex_match(stored.at("received").get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    stored.erase("received");
    Json expected = {{"taskID", 1}, {"uID", 1}, {"steam_id", 76561199000000001ull}};
    expected.update(valid_task());
    // Compared as text: JSON equality would take 575 and 575.0 for the same value.
    EXPECT_EQ(stored.dump(), expected.dump());

    stored = server_->job(2).value();
    EXPECT_EQ(stored.at("steam_id"), kDemoSteamId);
    EXPECT_EQ(stored.at("distance").dump(), "575");
    EXPECT_EQ(stored.at("time").dump(), "0");
    EXPECT_FALSE(stored.contains("unknown"));

    EXPECT_FALSE(server_->job(3).has_value());
}

TEST_F(DevPortalTest, UploadWithoutTheMembersKeyIsNoauth) {
    const Member member = demo();
    const Member other = server_->add_member("76561199000000042", "Fahrer");
    struct Case {
        const char* name;
        Json body;
    };
    const Case cases[] = {
        {"wrong key", {{"api_key", "0123456789abcdef0123456789abcdef"}, {"steam_id", kDemoSteamId}}},
        {"key of another member", {{"api_key", other.api_key}, {"steam_id", kDemoSteamId}}},
        {"key prefix", {{"api_key", member.api_key.substr(0, 31)}, {"steam_id", kDemoSteamId}}},
        {"key in capitals", {{"api_key", "X" + member.api_key.substr(1)}, {"steam_id", kDemoSteamId}}},
        {"no member", {{"api_key", member.api_key}, {"steam_id", "76561199000000099"}}},
        {"no key", {{"steam_id", 76561199000000001ull}}},
        {"key as number", {{"api_key", 12345}, {"steam_id", kDemoSteamId}}},
        {"steam_id as list", {{"api_key", member.api_key}, {"steam_id", Json::array({kDemoSteamId})}}},
        {"no steam_id", {{"api_key", member.api_key}}},
        {"body is a list", Json::array({member.api_key, kDemoSteamId})},
    };
    for (const Case& c : cases) {
        Json body = c.body;
        if (body.is_object()) body["task"] = valid_task();
        const Json* sent = body.is_object() && body.contains("steam_id") ? &body["steam_id"] : nullptr;
        EXPECT_EQ(upload(body), (Json{{"status", "NOAUTH"}, {"steamID", sent ? *sent : Json()}})) << c.name;
    }
    EXPECT_EQ(server_->job_count(), 0);
}

TEST_F(DevPortalTest, UploadChecksEveryTaskMember) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        const char* refused_for;  // the member the reason names; none when the record is stored
    };
    const Case cases[] = {
        {"task null", [](Json& t) { t = nullptr; }, "task"},
        {"task is a list", [](Json& t) { t = Json::array({"ETS2"}); }, "task"},
        {"other game", [](Json& t) { t["game"] = "FS22"; }, "game"},
        {"game in lower case", [](Json& t) { t["game"] = "ets2"; }, "game"},
        {"game missing", [](Json& t) { t.erase("game"); }, "game"},
        {"destCity empty", [](Json& t) { t["destCity"] = ""; }, "destCity"},
        {"destCity a number", [](Json& t) { t["destCity"] = 5; }, "destCity"},
        {"city a number", [](Json& t) { t["city"] = 5; }, "city"},
        {"cargo missing", [](Json& t) { t.erase("cargo"); }, "cargo"},
        {"distance as text", [](Json& t) { t["distance"] = "575"; }, "distance"},
        {"coordX null", [](Json& t) { t["coordX"] = nullptr; }, "coordX"},
        {"coordY as text", [](Json& t) { t["coordY"] = "1"; }, "coordY"},
        {"kmh a fraction", [](Json& t) { t["kmh"] = 80.5; }, "kmh"},
        {"kmh as text", [](Json& t) { t["kmh"] = "80"; }, "kmh"},
        {"time another number", [](Json& t) { t["time"] = 5; }, "time"},
        {"time null", [](Json& t) { t["time"] = nullptr; }, "time"},
        {"time false", [](Json& t) { t["time"] = false; }, "time"},
        {"empty city and cargo", [](Json& t) { t["city"] = t["cargo"] = ""; }, nullptr},
        {"time empty text", [](Json& t) { t["time"] = ""; }, nullptr},
        {"time 0.0", [](Json& t) { t["time"] = 0.0; }, nullptr},
        {"kmh whole but written 80.0", [](Json& t) { t["kmh"] = 80.0; }, nullptr},
        {"distance 0", [](Json& t) { t["distance"] = 0; }, nullptr},
    };
    long long stored = 0;
    for (const Case& c : cases) {
        Json task = valid_task();
        c.change(task);
        const Json answer = upload_task(task);
        if (c.refused_for) {
            EXPECT_EQ(answer.at("status"), "Failed") << c.name;
            EXPECT_EQ(answer.at("uID"), 1) << c.name;
            const std::string msg = answer.at("msg").get<std::string>();
            EXPECT_NE(msg.find(std::string("(") + c.refused_for + ")"), std::string::npos)
                << c.name << ": " << msg;
        } else {
            EXPECT_EQ(answer, (Json{{"status", "OK"}, {"taskID", ++stored}})) << c.name;
        }
    }
    EXPECT_EQ(server_->job_count(), stored);
}

TEST_F(DevPortalTest, UnusableBodiesAreAnsweredAndStoreNothing) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string deep_id = R"({"api_key":"x","steam_id":)" + deep + "}";
    struct Case {
        const char* name;
        const char* path;
        std::string body;
        int status;
        const char* answer_status;
    };
    const Case cases[] = {
        {"no JSON", "/Telemetry/telemetry.php", "api_key=x", 400, "Failed"},
        {"cut off", "/Telemetry/telemetry.php", R"({"api_key":"x",)", 400, "Failed"},
        {"not UTF-8", "/Telemetry/telemetry.php", "{\"api_key\":\"\xff\"}", 400, "Failed"},
        {"nested deep", "/Telemetry/telemetry.php", deep, 400, "Failed"},
        {"steam_id nested deep", "/Telemetry/telemetry.php", deep_id, 400, "Failed"},
        {"auth nested deep", "/Telemetry/auth.php", deep_id, 200, "unknown"},
    };
    for (const Case& c : cases) {
        auto [status, answer] = post(c.path, c.body);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(answer.at("status"), c.answer_status) << c.name;
    }
    EXPECT_EQ(server_->job_count(), 0);
}

TEST_F(DevPortalTest, BodiesOverOneMebibyteAreRefused) {
    const Member member = demo();
    Json body = {{"api_key", member.api_key}, {"steam_id", kDemoSteamId}, {"task", valid_task()}};
    std::string at_limit = body.dump();
    at_limit.resize(kMiB, ' ');  // trailing white space keeps it valid JSON
    EXPECT_EQ(post("/Telemetry/telemetry.php", at_limit).first, 200);

    std::string over = at_limit + " ";
    auto [status, answer] = post("/Telemetry/telemetry.php", over);
    EXPECT_EQ(status, 413);
    EXPECT_EQ(answer.at("status"), "Failed");

    // Chunked, so no length announces it.
    std::size_t sent = 0;
    auto chunked = client_->Post(
        "/Telemetry/telemetry.php",
        [&](std::size_t, httplib::DataSink& sink) {
            const std::size_t n = std::min<std::size_t>(64 * 1024, over.size() - sent);
            sink.write(over.data() + sent, n);
            sent += n;
            if (sent == over.size()) sink.done();
            return true;
        },
        "application/json");
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->status, 413);

    for (const char* path : {"/Telemetry/auth.php", "/Telemetry/trucks.php", "/elsewhere"})
        EXPECT_EQ(post(path, over).first, 413) << path;
    EXPECT_EQ(server_->job_count(), 1);
    EXPECT_EQ(post("/Telemetry/auth.php", R"({"steam_id":"76561199000000001"})").first, 200);
}

TEST_F(DevPortalTest, VersionFollowsSetLatestVersion) {
    for (const char* version : {build::VERSION, "1.1.0.0"}) {
        if (std::string(version) != build::VERSION) server_->set_latest_version(version);
        auto result = client_->Get("/Telemetry/download/version.json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        EXPECT_EQ(Json::parse(result->body), (Json{{"latest_version", version}}));
    }
}

TEST_F(DevPortalTest, TrucksAreTheMembersInInsertionOrderWithAbsolutePictureUrls) {
    const Json seeded = trucks({{"uID", "1"}}).at("trucks");
    ASSERT_EQ(seeded.size(), 3u);
    std::vector<std::string> names;
    for (const Json& truck : seeded) {
        names.push_back(truck.at("name"));
        EXPECT_FALSE(truck.at("city").get<std::string>().empty());
        for (const char* picture : {"bild", "plate"}) {
            const std::string url = truck.at(picture);
            ASSERT_EQ(url.rfind(server_->base_url() + "/", 0), 0u) << url;
            auto result = client_->Get(url.substr(server_->base_url().size()).c_str());
            ASSERT_TRUE(result) << url;
            EXPECT_EQ(result->status, 200) << url;
            EXPECT_EQ(result->get_header_value("Content-Type"), "image/png") << url;
            EXPECT_EQ(result->body.substr(0, 8), "\x89PNG\r\n\x1a\n") << url;
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Scania R 450", "Volvo FH16", "MAN TGX"}));

    const Member second = server_->add_member("76561199000000042", "Fahrer");
    const Json partial = {{"name", "DAF XF"}};
    const Json absolute = {{"name", "Iveco S-Way"}, {"bild", "https://example.invalid/iveco.png"}};
    server_->add_truck(second.uid, partial);
    server_->add_truck(second.uid, absolute);
    EXPECT_EQ(trucks({{"uID", "2"}}), (Json{{"trucks", {partial, absolute}}}));
    EXPECT_THROW(server_->add_truck(99, partial), std::invalid_argument);
    EXPECT_THROW(server_->add_truck(second.uid, Json::array()), std::invalid_argument);

    const Json none = {{"trucks", Json::array()}};
    for (const httplib::Params& form : std::vector<httplib::Params>{
             {{"uID", "99"}}, {{"uID", ""}}, {{"uID", "1abc"}}, {{"uid", "1"}}, {}, {{"uID", "-1"}}})
        EXPECT_EQ(trucks(form), none)
            << (form.empty() ? "no field" : form.begin()->first + "=" + form.begin()->second);

    // The field counts only in a form, as with the real portal.
    EXPECT_EQ(post("/Telemetry/trucks.php", R"({"uID":1})").second, none);
}

TEST_F(DevPortalTest, ServesTheLogoAndAnswersEverythingElseWith404) {
    auto logo = client_->Get("/uploads/Logo/logohell.png");
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->status, 200);
    EXPECT_EQ(logo->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(logo->body.substr(0, 8), "\x89PNG\r\n\x1a\n");

    for (const char* path :
         {"/", "/Telemetry/images/nothing.png", "/Telemetry/images/../download/version.json",
          "/Telemetry/auth.php", "/uploads/Logo/logo.png", "/Telemetry/download/version.json/"}) {
        auto result = client_->Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << path;
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json") << path;
    }
    EXPECT_EQ(post("/Telemetry/download/version.json", "{}").first, 404);
    auto put = client_->Put("/Telemetry/telemetry.php", "{}", "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 404);
}

TEST_F(DevPortalTest, SeedsOnceAndKeepsTheKeyAcrossRestarts) {
    const std::vector<Member> first = server_->members();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].steam_id, kDemoSteamId);
    EXPECT_EQ(first[0].uid, 1);
    EXPECT_EQ(first[0].rank, "Fahrer");
    EXPECT_TRUE(std::regex_match(first[0].api_key, std::regex("[0-9a-f]{32}")));
    upload_task(valid_task());
    server_.reset();

    server_ = make_server();
    const std::vector<Member> again = server_->members();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].api_key, first[0].api_key);
    EXPECT_EQ(server_->job_count(), 1);
    server_->start();
    httplib::Client client(server_->base_url());
    auto result = client.Post("/Telemetry/trucks.php", httplib::Params{{"uID", "1"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(Json::parse(result->body).at("trucks").size(), 3u);
}

TEST_F(DevPortalTest, EachNewDatabaseGetsItsOwnKey) {
    Options options;
    options.db_path = (dir_ / "other.sqlite").string();
    PortalServer other(options);
    EXPECT_NE(other.members().at(0).api_key, demo().api_key);
}

TEST_F(DevPortalTest, ABusyPortIsAnError) {
    const std::string url = server_->base_url();
    Options options;
    options.db_path = (dir_ / "other.sqlite").string();
    options.port = std::stoi(url.substr(url.rfind(':') + 1));
    PortalServer other(options);
    EXPECT_THROW(other.start(), std::runtime_error);
}

TEST_F(DevPortalTest, ParallelUploadsGetDistinctTaskIds) {
    const Member member = demo();
    const std::string body =
        Json{{"api_key", member.api_key}, {"steam_id", kDemoSteamId}, {"task", valid_task()}}.dump();
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::vector<long long>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client(server_->base_url());
            for (int i = 0; i < kEach; ++i) {
                auto result = client.Post("/Telemetry/telemetry.php", body, "application/json");
                if (result && result->status == 200)
                    ids[t].push_back(Json::parse(result->body).value("taskID", 0LL));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<long long> distinct;
    for (const auto& list : ids)
        distinct.insert(list.begin(), list.end());
    distinct.erase(0);
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(server_->job_count(), kThreads * kEach);
}

TEST_F(DevPortalTest, LogsMethodPathAndStatusButNoBodies) {
    server_.reset();
    server_ = make_server(true);
    server_->start();
    httplib::Client client(server_->base_url());
    const std::string key = demo().api_key;
    testing::internal::CaptureStdout();
    client.Post("/Telemetry/telemetry.php", Json{{"api_key", key}, {"steam_id", kDemoSteamId}}.dump(),
                "application/json");
    client.Get("/Telemetry/\x1b[2Jmissing");
    server_->stop();  // the log line follows the answer; stopping waits for it
    std::multiset<std::string> lines;
    std::istringstream out(testing::internal::GetCapturedStdout());
    static const std::regex client_end(R"( 127\.0\.0\.1:\d+$)");
    for (std::string line; std::getline(out, line);) {
        EXPECT_TRUE(std::regex_search(line, client_end)) << line;
        lines.insert(std::regex_replace(line, client_end, ""));
    }
    // Each line is written after its answer, by whichever worker served it, so their order may vary.
    EXPECT_EQ(lines, (std::multiset<std::string>{"POST /Telemetry/telemetry.php 200",
                                                 "GET /Telemetry/%1B[2Jmissing 404"}));
}

// A plain connection to the portal, for what a client library does not do: keep quiet for a while.
class RawConnection {
public:
    explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the portal");
    }
    ~RawConnection() { close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Sends the request and returns what comes back until the portal closes the connection.
    std::string exchange(const std::string& request) {
        if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return {};
        std::string answer;
        char buffer[4096];
        for (ssize_t got; (got = recv(fd_, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
        return answer;
    }

private:
    int fd_;
};

int port_of(const std::string& base_url) {
    return std::stoi(base_url.substr(base_url.rfind(':') + 1));
}

TEST_F(DevPortalTest, WaitsForAConnectionsFirstRequestAsAWebServerWould) {
    RawConnection connection(port_of(server_->base_url()));
    // Longer than the pause between two requests that the portal once allowed for the first one too.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::string answer = connection.exchange(
        "GET /Telemetry/download/version.json HTTP/1.1\r\nHost: portal\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

TEST_F(DevPortalTest, StopsPromptlyWithIdleConnections) {
    httplib::Client client(server_->base_url());
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/Telemetry/download/version.json"));
    RawConnection quiet(port_of(server_->base_url()));
    const auto begin = std::chrono::steady_clock::now();
    server_->stop();
    // Far below the portal's wait for a request, which stop() must not sit out.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

}  // namespace
}  // namespace trelvik::devportal

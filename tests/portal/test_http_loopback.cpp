// The HTTP client against loopback servers, the same on Linux and under Wine: there Qt speaks TLS
// through Schannel instead of OpenSSL and its sockets are Winsock's. Under Wine the servers run on
// the Linux side (support/http_peer_main.cpp, started by scripts/test-windows.sh), and their
// addresses come in through TRELVIK_HTTP_PEER; elsewhere they run in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/error.h"
#include "portal/http_client.h"
#ifndef _WIN32
#include <unistd.h>

#include "support/http_peer.h"
#endif

namespace trelvik {
namespace {

using namespace std::chrono_literals;

std::map<std::string, std::string> parse_addresses(const std::string& text) {
    std::map<std::string, std::string> urls;
    std::istringstream pairs(text);
    for (std::string pair; pairs >> pair;) {
        const auto equals = pair.find('=');
        if (equals != std::string::npos) urls[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    return urls;
}

const std::map<std::string, std::string>& peer() {
    static const std::map<std::string, std::string> urls = [] {
        if (const char* given = std::getenv("TRELVIK_HTTP_PEER")) return parse_addresses(given);
#ifdef _WIN32
        return std::map<std::string, std::string>{};
#else
        static const auto dir =
            std::filesystem::temp_directory_path() / ("trelvik-http-loopback-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        static const auto servers = std::make_unique<test::HttpPeer>(dir);
        std::atexit([] { std::filesystem::remove_all(dir); });
        return parse_addresses(servers->addresses());
#endif
    }();
    return urls;
}

std::string url(const std::string& name) {
    const auto found = peer().find(name);
    if (found == peer().end()) {
        ADD_FAILURE() << "no server \"" << name << "\": TRELVIK_HTTP_PEER names the servers of http_peer";
        return "http://127.0.0.1:1";
    }
    return found->second;
}

TEST(HttpLoopback, GetAndJsonPostGetTheirAnswers) {
    const HttpResponse get = http_get(url("echo") + "/Telemetry/download/version.json", 10s);
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, "antwort:/Telemetry/download/version.json");

    const HttpResponse post =
        http_post_json(url("echo") + "/upload", R"({"steam_id":"7656","fahrer":"Jürgen"})", 10s);
    EXPECT_EQ(post.status, 200);
    EXPECT_EQ(post.body, R"({"typ":"application/json","erhalten":{"steam_id":"7656","fahrer":"Jürgen"}})");
}

TEST(HttpLoopback, FailuresCarryTheirReasonInGerman) {
    struct Case {
        const char* name;
        std::function<HttpResponse()> call;
        const char* message;
    };
    const Case cases[] = {
        {"accepted and never answered", [] { return http_get(url("hanging"), 500ms); },
         "Zeitüberschreitung: keine vollständige Antwort nach 500 ms"},
        {"answer over the cap", [] { return http_get(url("huge"), 10s, 1000); },
         "Antwort zu groß (mehr als 1000 Bytes)"},
        {"self-signed certificate", [] { return http_get(url("self_signed"), 10s); },
         "Zertifikat abgelehnt: selbst signiert und nicht vertrauenswürdig"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        try {
            c.call();
            ADD_FAILURE() << "answered";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Far below a hang, far above a slow start under Wine on a shared machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    }
}

}  // namespace
}  // namespace trelvik

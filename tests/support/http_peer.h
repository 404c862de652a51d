#pragma once

#include <filesystem>
#include <string>

#include "support/hanging_server.h"
#include "support/scripted_server.h"
#include "support/tls_server.h"

namespace trelvik::test {

// The loopback servers of the HTTP client's shared tests (portal/test_http_loopback.cpp): one that
// echoes, one whose answer is too large, one that never answers, and an https one with a
// self-signed certificate, made in `dir`.
class HttpPeer {
public:
    explicit HttpPeer(const std::filesystem::path& dir)
        : echo_(echo),
          huge_(ScriptedServer::answer(200, std::string(64 * 1024, 'x'))),
          self_signed_(dir, "127.0.0.1", "IP:127.0.0.1") {}

    // "name=url" pairs, separated by blanks.
    std::string addresses() const {
        return "echo=" + echo_.url() + " huge=" + huge_.url() + " hanging=" + hanging_.url() +
               " self_signed=" + self_signed_.url();
    }

private:
    // GET answers with its path; POST with its content type and body wrapped in JSON.
    static void echo(const httplib::Request& request, httplib::Response& response) {
        if (request.method == "GET") {
            response.set_content("antwort:" + request.path, "text/plain");
        } else {
            response.set_content(R"({"typ":")" + request.get_header_value("Content-Type") +
                                     R"(","erhalten":)" + request.body + "}",
                                 "application/json");
        }
    }

    ScriptedServer echo_;
    ScriptedServer huge_;
    HangingServer hanging_;
    TlsServer self_signed_;
};

}  // namespace trelvik::test

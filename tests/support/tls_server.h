#pragma once

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/error.h"
#include "portal/http_client.h"

namespace trelvik::test {

using namespace std::chrono_literals;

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

inline std::string refusal(const std::string& url) {
    try {
        http_get(url, 5s);
    } catch (const Error& e) {
        return e.what();
    }
    return "accepted";
}

}  // namespace trelvik::test

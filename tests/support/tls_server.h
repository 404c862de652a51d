#pragma once

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/error.h"
#include "portal/http_client.h"

namespace trelvik::test {

using namespace std::chrono_literals;

struct CertificateFiles {
    std::string certificate;  // PEM
    std::string key;          // PEM, unencrypted
};

inline void run_openssl(const std::string& arguments) {
    EXPECT_EQ(std::system(("openssl " + arguments + " 2>/dev/null").c_str()), 0) << arguments;
}

// A freshly made self-signed certificate for the names ("IP:127.0.0.1", "DNS:portal.example").
inline CertificateFiles self_signed(const std::filesystem::path& dir, const std::string& name,
                                    const std::string& alt_names) {
    CertificateFiles files{(dir / (name + ".pem")).string(), (dir / (name + ".key")).string()};
    run_openssl("req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + name + " -addext subjectAltName=" +
                alt_names + " -keyout '" + files.key + "' -out '" + files.certificate + "'");
    return files;
}

// A certificate authority made at run time, for servers whose certificates a test trusts through it.
class TestCa {
public:
    TestCa(const std::filesystem::path& dir, const std::string& name)
        : dir_(dir), files_{(dir / (name + "-ca.pem")).string(), (dir / (name + "-ca.key")).string()} {
        run_openssl(
            "req -x509 -newkey rsa:2048 -nodes -days 1 -subj '/CN=" + name +
            " Test CA' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign "
            "-keyout '" +
            files_.key + "' -out '" + files_.certificate + "'");
    }

    // A server certificate signed by this authority.
    CertificateFiles issue(const std::string& name, const std::string& alt_names) const {
        CertificateFiles files{(dir_ / (name + ".pem")).string(), (dir_ / (name + ".key")).string()};
        run_openssl("req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + name +
                    " -addext subjectAltName=" + alt_names +
                    " -addext basicConstraints=critical,CA:FALSE -CA '" + files_.certificate + "' -CAkey '" +
                    files_.key + "' -keyout '" + files.key + "' -out '" + files.certificate + "'");
        return files;
    }

    const std::string& certificate() const { return files_.certificate; }

private:
    std::filesystem::path dir_;
    CertificateFiles files_;
};

// A loopback TLS server answering GET and POST on "/" with a small JSON object. It counts the TCP
// connections its requests came on.
class TlsServer {
public:
    explicit TlsServer(const CertificateFiles& files) : cert_(files.certificate) {
        server_ = std::make_unique<httplib::SSLServer>(files.certificate.c_str(), files.key.c_str());
        EXPECT_TRUE(server_->is_valid());
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                client_ports_.insert(request.remote_port);
            }
            response.set_content("{\"sicher\":true}", "application/json");
        };
        server_->Get("/", answer);
        server_->Post("/", answer);
        // The client keeps its connection; an idle one holds stop() this long.
        server_->set_keep_alive_timeout(1);
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running())
            std::this_thread::sleep_for(1ms);
    }
    TlsServer(const std::filesystem::path& dir, const std::string& name, const std::string& alt_names)
        : TlsServer(self_signed(dir, name, alt_names)) {}
    ~TlsServer() {
        server_->stop();
        thread_.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
    const std::string& certificate() const { return cert_; }

    // Each connection comes from a port of its own on the client's side.
    std::size_t connections() {
        std::lock_guard lock(mutex_);
        return client_ports_.size();
    }

private:
    std::string cert_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::set<int> client_ports_;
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

#include "support/tls_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/error.h"
#include "portal/http_client.h"

namespace trelvik::test {
namespace {

using namespace std::chrono_literals;

void run_openssl(const std::string& arguments) {
    EXPECT_EQ(std::system(("openssl " + arguments + " 2>/dev/null").c_str()), 0) << arguments;
}

}  // namespace

CertificateFiles self_signed(const std::filesystem::path& dir, const std::string& name,
                             const std::string& alt_names) {
    CertificateFiles files{(dir / (name + ".pem")).string(), (dir / (name + ".key")).string()};
    run_openssl("req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + name + " -addext subjectAltName=" +
                alt_names + " -keyout '" + files.key + "' -out '" + files.certificate + "'");
    return files;
}

TestCa::TestCa(const std::filesystem::path& dir, const std::string& name)
    : dir_(dir), files_{(dir / (name + "-ca.pem")).string(), (dir / (name + "-ca.key")).string()} {
    run_openssl("req -x509 -newkey rsa:2048 -nodes -days 1 -subj '/CN=" + name +
                " Test CA' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign "
                "-keyout '" +
                files_.key + "' -out '" + files_.certificate + "'");
}

CertificateFiles TestCa::issue(const std::string& name, const std::string& alt_names) const {
    CertificateFiles files{(dir_ / (name + ".pem")).string(), (dir_ / (name + ".key")).string()};
    run_openssl("req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + name + " -addext subjectAltName=" +
                alt_names + " -addext basicConstraints=critical,CA:FALSE -CA '" + files_.certificate +
                "' -CAkey '" + files_.key + "' -keyout '" + files.key + "' -out '" + files.certificate + "'");
    return files;
}

TlsServer::TlsServer(const CertificateFiles& files) : cert_(files.certificate) {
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

TlsServer::~TlsServer() {
    server_->stop();
    thread_.join();
}

std::size_t TlsServer::connections() {
    std::lock_guard lock(mutex_);
    return client_ports_.size();
}

std::string refusal(const std::string& url) {
    try {
        http_get(url, 5s);
    } catch (const Error& e) {
        return e.what();
    }
    return "accepted";
}

}  // namespace trelvik::test

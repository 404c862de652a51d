#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace trelvik::test {

struct CertificateFiles {
    std::string certificate;  // PEM
    std::string key;          // PEM, unencrypted
};

// A freshly made self-signed certificate for the names ("IP:127.0.0.1", "DNS:portal.example").
CertificateFiles self_signed(const std::filesystem::path& dir, const std::string& name,
                             const std::string& alt_names);

// A certificate authority made at run time, for servers whose certificates a test trusts through it.
class TestCa {
public:
    TestCa(const std::filesystem::path& dir, const std::string& name);

    // A server certificate signed by this authority.
    CertificateFiles issue(const std::string& name, const std::string& alt_names) const;

    const std::string& certificate() const { return files_.certificate; }

private:
    std::filesystem::path dir_;
    CertificateFiles files_;
};

// A loopback TLS server answering GET and POST on "/" with a small JSON object. It counts the TCP
// connections its requests came on.
class TlsServer {
public:
    explicit TlsServer(const CertificateFiles& files);
    TlsServer(const std::filesystem::path& dir, const std::string& name, const std::string& alt_names)
        : TlsServer(self_signed(dir, name, alt_names)) {}
    ~TlsServer();
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
    const std::string& certificate() const { return cert_; }

    // Each connection comes from a port of its own on the client's side.
    std::size_t connections();

private:
    std::string cert_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::set<int> client_ports_;
};

// The error text of a request to `url`, or "accepted".
std::string refusal(const std::string& url);

}  // namespace trelvik::test

// In a program of its own: it trusts a certificate authority made at run time, for the whole process
// and before its first https request (Qt keeps a connection's TLS settings once it is made).
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "devportal/portal_server.h"
#include "platform/error.h"
#include "portal/http_client.h"
#include "support/tls_server.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using test::refusal;
using test::TestCa;
using test::TlsServer;

class TrustedCa : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                         ("trelvik-tls-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*dir_);
        ca_ = new TestCa(*dir_, "trusted");
        // Only for this test process: the program's own checks stay as they are.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> authorities = configuration.caCertificates();
        authorities += QSslCertificate::fromPath(QString::fromStdString(ca_->certificate()));
        configuration.setCaCertificates(authorities);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    static void TearDownTestSuite() {
        delete ca_;
        std::filesystem::remove_all(*dir_);
        delete dir_;
    }

    static inline std::filesystem::path* dir_ = nullptr;
    static inline TestCa* ca_ = nullptr;
};

TEST_F(TrustedCa, OnlyATrustedCertificateForTheAddressReachedIsAccepted) {
    TlsServer right(ca_->issue("127.0.0.1", "IP:127.0.0.1"));
    const HttpResponse response = http_get(right.url(), 5s);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"sicher":true})");

    const TestCa untrusted(*dir_, "fremd");
    struct Case {
        const char* name;
        test::CertificateFiles certificate;
        const char* refusal;
    };
    const Case cases[] = {
        {"trusted, for another name", ca_->issue("portal.example", "DNS:portal.example"),
         "Zertifikat abgelehnt: ausgestellt für einen anderen Namen als den aufgerufenen"},
        {"from an authority not trusted", untrusted.issue("fremd-127.0.0.1", "IP:127.0.0.1"),
         "Zertifikat abgelehnt: ausgestellt von einer nicht vertrauenswürdigen Stelle"},
        {"self-signed", test::self_signed(*dir_, "selbst", "IP:127.0.0.1"),
         "Zertifikat abgelehnt: selbst signiert und nicht vertrauenswürdig"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(c.certificate);
        EXPECT_EQ(refusal(server.url()), c.refusal);
    }
}

// The telemetry thread uploads once a second: while the portal keeps the connection open, one TLS
// handshake serves them all.
TEST_F(TrustedCa, ConsecutiveRequestsOfAThreadShareOneConnection) {
    TlsServer server(ca_->issue("keepalive-127.0.0.1", "IP:127.0.0.1"));
    std::vector<long> statuses;
    std::thread uploader([&] {
        const KeptConnections kept;
        for (int i = 0; i < 3; ++i) {
            try {
                statuses.push_back(http_post_json(server.url(), R"({"steam_id":"1"})", 5s).status);
            } catch (const Error& e) {
                ADD_FAILURE() << e.what();
            }
        }
    });
    uploader.join();
    EXPECT_EQ(statuses, (std::vector<long>{200, 200, 200}));
    EXPECT_EQ(server.connections(), 1u);

    // The application's thread keeps one too.
    http_get(server.url(), 5s);
    http_get(server.url(), 5s);
    EXPECT_EQ(server.connections(), 2u);
}

TEST_F(TrustedCa, ReferencePortalServesHttps) {
    struct Case {
        const char* name;
        test::CertificateFiles certificate;
        bool accepted;
    };
    const Case cases[] = {
        {"certificate from the trusted authority", ca_->issue("devportal-127.0.0.1", "IP:127.0.0.1"), true},
        {"self-signed certificate", test::self_signed(*dir_, "devportal-selbst", "IP:127.0.0.1"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devportal::Options options;
        options.db_path = (*dir_ / (std::string(c.accepted ? "trusted" : "self") + ".sqlite")).string();
        options.port = 0;
        options.latest_version = "2.0.0";
        options.tls_cert = c.certificate.certificate;
        options.tls_key = c.certificate.key;
        devportal::PortalServer portal(options);
        portal.start();
        ASSERT_EQ(portal.base_url().rfind("https://127.0.0.1:", 0), 0u) << portal.base_url();

        const std::string version_url = portal.base_url() + "/Telemetry/download/version.json";
        if (c.accepted) {
            const HttpResponse response = http_get(version_url, 5s);
            EXPECT_EQ(response.status, 200);
            EXPECT_EQ(response.body, R"({"latest_version":"2.0.0"})");
        } else {
            EXPECT_EQ(refusal(version_url),
                      "Zertifikat abgelehnt: selbst signiert und nicht vertrauenswürdig");
        }
    }

    devportal::Options half;
    half.db_path = (*dir_ / "half.sqlite").string();
    half.tls_cert = ca_->certificate();
    EXPECT_THROW(devportal::PortalServer{half}, std::runtime_error);
}

}  // namespace
}  // namespace trelvik

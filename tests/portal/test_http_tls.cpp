// In a program of its own: the trusted certificates load once per process, on its first https
// request, and this test sets them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "portal/http_client.h"
#include "support/tls_server.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using test::refusal;
using test::TlsServer;

// With both certificates trusted (the system store is read from SSL_CERT_FILE), only the one that
// names the address it was reached at is accepted.
TEST(HttpClient, TrustedCertificateMustNameTheHost) {
    auto dir = std::filesystem::temp_directory_path() / ("trelvik-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        TlsServer right(dir, "127.0.0.1", "IP:127.0.0.1");
        TlsServer wrong(dir, "portal.example", "DNS:portal.example");
        const std::string bundle = (dir / "trusted.pem").string();
        ASSERT_EQ(std::system(("cat '" + right.certificate() + "' '" + wrong.certificate() + "' > '" + bundle + "'")
                                  .c_str()),
                  0);
        // Read once, on the first https request of this process.
        ::setenv("SSL_CERT_FILE", bundle.c_str(), 1);

        const HttpResponse response = http_get(right.url(), 5s);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, R"({"sicher":true})");
        EXPECT_NE(refusal(wrong.url()).find("Zertifikat abgelehnt: IP address mismatch"), std::string::npos) << refusal(wrong.url());
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace trelvik

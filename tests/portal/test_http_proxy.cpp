// In a program of its own: it names a proxy in the environment of the whole process, as a system
// that reaches the web through one does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "portal/http_client.h"
#include "support/scripted_server.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;

TEST(HttpClient, RequestsGoThroughTheProxyTheSystemNames) {
    // A proxy on loopback that answers itself instead of forwarding: the request line shows that the
    // client asked it for the whole address.
    std::vector<std::string> request_lines;
    std::mutex mutex;
    httplib::Server proxy;
    proxy.set_keep_alive_max_count(1);
    proxy.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        request_lines.push_back(request.method + " " + request.target + " " + request.version);
        response.set_content(R"({"latest_version":"über den Proxy"})", "application/json");
    });
    const int port = proxy.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { proxy.listen_after_bind(); });
    while (!proxy.is_running())
        std::this_thread::sleep_for(1ms);

    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    // A name that no resolver knows: only the proxy can answer for it.
    const HttpResponse response = http_get("http://portal.invalid/Telemetry/download/version.json", 5s);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"latest_version":"über den Proxy"})");
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(request_lines, std::vector<std::string>{
                                     "GET http://portal.invalid/Telemetry/download/version.json HTTP/1.1"});
    }
    proxy.stop();
    serving.join();
}

}  // namespace
}  // namespace trelvik

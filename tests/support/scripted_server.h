#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace trelvik::test {

struct ReceivedRequest {
    std::string method, path, body, content_type;
    httplib::Headers headers;
    httplib::Params params;
    int client_port = 0;  // one per connection
};

// A loopback HTTP server whose answers a test scripts, for portals that misbehave. It records
// every request it receives. It closes each connection after its answer unless told to keep it: an
// idle connection the client keeps holds the server's stop() for httplib's keep-alive time.
class ScriptedServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    enum class KeepAlive { no, for_a_second };

    // On `port` when one is given: a portal that comes back at the address where it was down.
    explicit ScriptedServer(Handler handler, KeepAlive keep_alive = KeepAlive::no, int port = 0)
        : handler_(std::move(handler)) {
        if (keep_alive == KeepAlive::no)
            server_.set_keep_alive_max_count(1);
        else
            server_.set_keep_alive_timeout(1);
        auto record_and_answer = [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                received_.push_back({request.method, request.path, request.body,
                                     request.get_header_value("Content-Type"), request.headers,
                                     request.params, request.remote_port});
            }
            handler_(request, response);
        };
        server_.Get(".*", record_and_answer);
        server_.Post(".*", record_and_answer);
        if (port == 0)
            port_ = server_.bind_to_any_port("127.0.0.1");
        else if (server_.bind_to_port("127.0.0.1", port))
            port_ = port;
        if (port_ <= 0) throw std::runtime_error("no free port");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~ScriptedServer() {
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<ReceivedRequest> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

    // Answers every request with this status, body and JSON content type.
    static Handler answer(int status, std::string body) {
        return [status, body](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, "application/json");
        };
    }

private:
    Handler handler_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<ReceivedRequest> received_;
};

// A port on which nothing listens: a portal that is down.
inline std::string unreachable_url() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

}  // namespace trelvik::test

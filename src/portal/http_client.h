#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace trelvik {

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Answers larger than this are refused rather than kept in memory.
inline constexpr std::size_t kMaxJsonBody = 4 * 1024 * 1024;

// While one lives, the requests of its thread share connections that the server keeps open (one
// TLS handshake for a whole series of uploads); they close when it ends. Lives and ends on one
// thread; a second one on the same thread changes nothing.
class KeptConnections {
public:
    KeptConnections();
    ~KeptConnections();
    KeptConnections(const KeptConnections&) = delete;
    KeptConnections& operator=(const KeptConnections&) = delete;

private:
    bool owner_ = false;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Blocking requests over Qt's network access, with one overall time-out for connecting and
// answering. Certificates are checked, redirects are not followed, no cookie is kept, and nothing
// but the body identifies the caller. Every failure to get a whole answer (connection, name
// resolution, TLS, time-out, an answer over max_body) throws trelvik::Error with a readable German
// message; any HTTP status is an answer. Callable from any thread while the Qt application exists.
// Each request opens its own connection unless its thread keeps them (KeptConnections).
HttpResponse http_get(const std::string& url, std::chrono::milliseconds timeout,
                      std::size_t max_body = kMaxJsonBody);
HttpResponse http_post_json(const std::string& url, const std::string& json_body,
                            std::chrono::milliseconds timeout, std::size_t max_body = kMaxJsonBody);
HttpResponse http_post_form(const std::string& url, const FormFields& fields,
                            std::chrono::milliseconds timeout, std::size_t max_body = kMaxJsonBody);

}  // namespace trelvik

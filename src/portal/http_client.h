#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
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

// What a request that does not block ends with: the answer, or the failure the blocking call throws.
class HttpResult {
public:
    explicit HttpResult(HttpResponse response);
    static HttpResult failed(std::string message);

    // The answer; throws trelvik::Error with the failure's message when there is none.
    const HttpResponse& get() const;

private:
    HttpResult() = default;

    std::optional<HttpResponse> response_;
    std::string error_;
};

using HttpDone = std::function<void(HttpResult)>;

// The same requests without blocking, for what the UI thread fetches for itself: called on the UI
// thread, all on its one network manager, with the same checks, cap, time-out and messages. `done`
// runs there once: when the answer is whole or the request has failed, or before the call returns
// when no request can be made. A request goes on when whoever asked for it is gone.
void http_get_async(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_body,
                    HttpDone done);
void http_post_form_async(const std::string& url, const FormFields& fields, std::chrono::milliseconds timeout,
                          std::size_t max_body, HttpDone done);

}  // namespace trelvik

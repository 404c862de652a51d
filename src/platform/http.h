#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trelvik::platform {

// One HTTP/1.1 request on a connection of its own, closed afterwards.
struct HttpExchange {
    const char* method = "GET";
    std::string url;
    std::string content_type;  // with a body only
    const std::string* body = nullptr;
    std::chrono::milliseconds timeout{0};  // for everything: name, connection, sending, answer
    std::size_t max_body = 0;
};

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// Blocking exchange with the system's HTTP means (Linux: sockets, TLS through the system's OpenSSL,
// loaded on the first https request; Windows: WinHTTP). Certificates and host names are checked,
// redirects are answers, and no header names the caller. Throws trelvik::Error with a readable
// German message for every failure to get a whole answer.
HttpAnswer http_exchange(const HttpExchange& exchange);

// The texts of the two failures every backend reports alike.
std::string http_too_large_message(std::size_t max_body);
std::string http_timeout_message(std::chrono::milliseconds timeout);

// The parts of an http or https address that a request needs.
struct HttpUrl {
    bool secure = false;
    std::string host;         // without brackets for IPv6
    std::uint16_t port = 0;
    std::string host_header;  // as the Host header names it
    std::string target;       // path and query, at least "/"
    bool host_is_ip = false;
};

// Throws trelvik::Error for other schemes, user information, bytes that no address may hold
// (blanks, control characters) and malformed hosts or ports. Bytes beyond ASCII in path and query
// are percent-encoded; the fragment is dropped.
HttpUrl parse_http_url(const std::string& url);

// Reads an HTTP/1.1 answer from the bytes as they arrive: status line, headers, and a body framed
// by Content-Length, chunked transfer coding or the end of the connection. Interim 1xx answers are
// skipped.
class HttpResponseReader {
public:
    explicit HttpResponseReader(std::size_t max_body) : max_body_(max_body) {}

    // True once the whole answer is in (later bytes are ignored). Throws trelvik::Error for a
    // malformed answer and for a body over max_body.
    bool feed(const char* data, std::size_t size);
    // The peer closed the connection: returns normally when that completes the answer, throws
    // trelvik::Error when the answer is missing or cut short.
    void finish_at_close();

    bool done() const { return state_ == State::done; }
    long status() const { return status_; }
    std::string& body() { return body_; }

private:
    enum class State { head, length, chunk_size, chunk_data, chunk_end, trailers, until_close, done };

    void read_head(std::string_view head);
    void append_body(const char* data, std::size_t size);
    bool take_line(std::string_view& input, std::string& line);

    std::size_t max_body_;
    State state_ = State::head;
    std::string pending_;  // an unfinished head or line
    long status_ = 0;
    std::uint64_t remaining_ = 0;
    std::string body_;
};

}  // namespace trelvik::platform

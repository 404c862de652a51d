#include "portal/http_client.h"

#include <cctype>
#include <utility>

#include "platform/error.h"
#include "platform/http.h"

namespace trelvik {
namespace {

HttpResponse perform(const char* method, const std::string& url, std::chrono::milliseconds timeout,
                     std::size_t max_body, const char* content_type, const std::string* body) {
    platform::HttpExchange exchange;
    exchange.method = method;
    exchange.url = url;
    if (content_type) exchange.content_type = content_type;
    exchange.body = body;
    exchange.timeout = timeout;
    exchange.max_body = max_body;
    platform::HttpAnswer answer = platform::http_exchange(exchange);
    return {answer.status, std::move(answer.body)};
}

// application/x-www-form-urlencoded with everything but the unreserved characters escaped.
std::string form_encode(const FormFields& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto append = [](std::string& out, const std::string& text) {
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    };
    std::string encoded;
    for (const auto& [name, value] : fields) {
        if (!encoded.empty()) encoded += '&';
        append(encoded, name);
        encoded += '=';
        append(encoded, value);
    }
    return encoded;
}

}  // namespace

HttpResponse http_get(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_body) {
    return perform("GET", url, timeout, max_body, nullptr, nullptr);
}

HttpResponse http_post_json(const std::string& url, const std::string& json_body,
                            std::chrono::milliseconds timeout, std::size_t max_body) {
    return perform("POST", url, timeout, max_body, "application/json", &json_body);
}

HttpResponse http_post_form(const std::string& url, const FormFields& fields,
                            std::chrono::milliseconds timeout, std::size_t max_body) {
    const std::string body = form_encode(fields);
    return perform("POST", url, timeout, max_body, "application/x-www-form-urlencoded", &body);
}

}  // namespace trelvik

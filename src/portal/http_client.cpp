#include "portal/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/error.h"

namespace trelvik {
namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Body {
    std::string data;
    std::size_t limit = 0;
    bool too_large = false;
};

size_t append_body(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    size_t bytes = size * count;
    if (body->data.size() + bytes > body->limit) {
        body->too_large = true;
        return 0;  // makes curl stop with a write error
    }
    body->data.append(data, bytes);
    return bytes;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string size_text(std::size_t bytes) {
    if (bytes >= 1024 * 1024) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    return std::to_string(bytes) + " Bytes";
}

HttpResponse perform(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_body,
                     const char* content_type, const std::string* post_body) {
    global_init();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw Error("HTTP-Client konnte nicht angelegt werden");
    CURL* h = curl.get();
    char error_text[CURL_ERROR_SIZE] = {};
    Body body;
    body.limit = max_body;

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Signals cannot interrupt name resolution on other threads; the overall time-out still holds.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));

    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    if (post_body) {
        std::string type = std::string("Content-Type: ") + content_type;
        curl_slist* list = curl_slist_append(nullptr, type.c_str());
        // curl would otherwise announce large bodies with "Expect: 100-continue" and wait for it.
        list = curl_slist_append(list, "Expect:");
        headers.reset(list);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, post_body->data());
    }

    CURLcode code = curl_easy_perform(h);
    if (body.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        throw Error("Antwort zu groß (mehr als " + size_text(max_body) + ")");
    }
    if (code != CURLE_OK) {
        throw Error(error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code)));
    }
    HttpResponse response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(body.data);
    return response;
}

std::string form_encode(const FormFields& fields) {
    global_init();
    std::string encoded;
    for (const auto& [name, value] : fields) {
        if (!encoded.empty()) encoded += '&';
        char* n = curl_easy_escape(nullptr, name.data(), static_cast<int>(name.size()));
        char* v = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
        if (!n || !v) {
            curl_free(n);
            curl_free(v);
            throw Error("Formularfelder nicht kodierbar");
        }
        encoded += n;
        encoded += '=';
        encoded += v;
        curl_free(n);
        curl_free(v);
    }
    return encoded;
}

}  // namespace

HttpResponse http_get(const std::string& url, std::chrono::milliseconds timeout, std::size_t max_body) {
    return perform(url, timeout, max_body, nullptr, nullptr);
}

HttpResponse http_post_json(const std::string& url, const std::string& json_body,
                            std::chrono::milliseconds timeout, std::size_t max_body) {
    return perform(url, timeout, max_body, "application/json", &json_body);
}

HttpResponse http_post_form(const std::string& url, const FormFields& fields,
                            std::chrono::milliseconds timeout, std::size_t max_body) {
    std::string body = form_encode(fields);
    return perform(url, timeout, max_body, "application/x-www-form-urlencoded", &body);
}

}  // namespace trelvik

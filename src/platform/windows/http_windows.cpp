// HTTP through WinHTTP: the system's TLS (Schannel), certificate store and proxy settings.

// clang-format off
#include <windows.h>
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/http.h"

namespace trelvik::platform {

namespace {

using Clock = std::chrono::steady_clock;

class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    ~InternetHandle() {
        if (handle_) WinHttpCloseHandle(handle_);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return handle_; }

private:
    HINTERNET handle_;
};

// The parsed address is plain ASCII.
std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::string system_text(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string narrow;
    if (length > 0) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        narrow.assign(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr, nullptr);
        while (!narrow.empty() && (narrow.back() == '\n' || narrow.back() == '\r' || narrow.back() == ' '))
            narrow.pop_back();
    }
    if (text) LocalFree(text);
    return narrow + " (Windows-Fehler " + std::to_string(code) + ")";
}

class Exchange {
public:
    explicit Exchange(const HttpExchange& exchange)
        : exchange_(exchange), end_(Clock::now() + exchange.timeout) {}

    HttpAnswer run() {
        const HttpUrl url = parse_http_url(exchange_.url);
        // No agent name: nothing but the body identifies the caller.
        InternetHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                           WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session.get()) fail("HTTP-Sitzung nicht anlegbar");

        InternetHandle connection(WinHttpConnect(session.get(), widen(url.host).c_str(), url.port, 0));
        if (!connection.get()) fail("Verbindung zu " + url.host_header + " fehlgeschlagen");
        const std::wstring method = widen(exchange_.method);
        const std::wstring target = widen(url.target);
        InternetHandle request(WinHttpOpenRequest(connection.get(), method.c_str(), target.c_str(), nullptr,
                                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                  url.secure ? WINHTTP_FLAG_SECURE : 0));
        if (!request.get()) fail("Anfrage nicht anlegbar");
        DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
        WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);

        std::wstring headers;
        LPVOID body = WINHTTP_NO_REQUEST_DATA;
        DWORD body_size = 0;
        if (exchange_.body) {
            headers = L"Content-Type: " + widen(exchange_.content_type) + L"\r\n";
            body = const_cast<char*>(exchange_.body->data());
            body_size = static_cast<DWORD>(exchange_.body->size());
        }
        // Each phase gets what is left of the one time-out.
        set_phase_timeouts(request.get());
        if (!WinHttpSendRequest(request.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                headers.empty() ? 0 : static_cast<DWORD>(-1L), body, body_size, body_size, 0))
            fail("Verbindung zu " + url.host_header + " fehlgeschlagen");
        set_phase_timeouts(request.get());
        if (!WinHttpReceiveResponse(request.get(), nullptr)) fail("Keine Antwort von " + url.host_header);

        HttpAnswer answer;
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            fail("Ungültige HTTP-Antwort");
        answer.status = static_cast<long>(status);

        char buffer[16 * 1024];
        for (;;) {
            set_phase_timeouts(request.get());
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(request.get(), &available)) fail("Empfangen fehlgeschlagen");
            if (available == 0) break;
            if (available > exchange_.max_body - answer.body.size())
                throw Error(http_too_large_message(exchange_.max_body));
            DWORD read = 0;
            if (!WinHttpReadData(request.get(), buffer, std::min<DWORD>(available, sizeof buffer), &read))
                fail("Empfangen fehlgeschlagen");
            if (read == 0) break;
            answer.body.append(buffer, read);
        }
        return answer;
    }

private:
    int remaining_ms() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        if (left <= 0) throw Error(http_timeout_message(exchange_.timeout));
        return static_cast<int>(std::min<long long>(left, 0x7fffffff));
    }

    void set_phase_timeouts(HINTERNET request) const {
        const int limit = remaining_ms();
        WinHttpSetTimeouts(request, limit, limit, limit, limit);
    }

    [[noreturn]] void fail(const std::string& what) const {
        const DWORD code = GetLastError();
        if (code == ERROR_WINHTTP_TIMEOUT) throw Error(http_timeout_message(exchange_.timeout));
        if (code == ERROR_WINHTTP_SECURE_FAILURE || code == ERROR_WINHTTP_SECURE_INVALID_CA ||
            code == ERROR_WINHTTP_SECURE_CERT_CN_INVALID || code == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID ||
            code == ERROR_WINHTTP_SECURE_CERT_REVOKED || code == ERROR_WINHTTP_SECURE_INVALID_CERT)
            throw Error("Zertifikat abgelehnt: " + system_text(code));
        throw Error(what + ": " + system_text(code));
    }

    const HttpExchange& exchange_;
    Clock::time_point end_;
};

}  // namespace

HttpAnswer http_exchange(const HttpExchange& exchange) {
    return Exchange(exchange).run();
}

}  // namespace trelvik::platform

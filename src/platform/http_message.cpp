#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/error.h"
#include "platform/http.h"

namespace trelvik::platform {

namespace {

// Far more than any portal or picture server sends; a peer that sends more is not answering.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxLine = 4 * 1024;

[[noreturn]] void malformed(const std::string& what) {
    throw Error("Ungültige HTTP-Antwort: " + what);
}


std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool digits_only(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Position just after the blank line that ends a head, or npos.
std::size_t head_end(const std::string& text, std::size_t from) {
    for (std::size_t i = text.find('\n', from); i != std::string::npos; i = text.find('\n', i + 1)) {
        if (i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
        if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') return i + 3;
    }
    return std::string::npos;
}

}  // namespace

std::string http_too_large_message(std::size_t max_body) {
    const std::string size = max_body >= 1024 * 1024 ? std::to_string(max_body / (1024 * 1024)) + " MiB"
                                                     : std::to_string(max_body) + " Bytes";
    return "Antwort zu groß (mehr als " + size + ")";
}

std::string http_timeout_message(std::chrono::milliseconds timeout) {
    return "Zeitüberschreitung: keine vollständige Antwort nach " + std::to_string(timeout.count()) + " ms";
}

HttpUrl parse_http_url(const std::string& url) {
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) throw Error("Ungültige Adresse: enthält Leer- oder Steuerzeichen");
    }
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos) throw Error("Ungültige Adresse: kein http- oder https-Schema");
    const std::string scheme = lower(std::string_view(url).substr(0, scheme_end));
    if (scheme != "http" && scheme != "https")
        throw Error("Nur http- und https-Adressen werden unterstützt, nicht \"" + scheme.substr(0, 20) + ":\"");

    HttpUrl result;
    result.secure = scheme == "https";
    const std::string_view rest = std::string_view(url).substr(scheme_end + 3);
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authority_end);
    if (authority.find('@') != std::string_view::npos)
        throw Error("Ungültige Adresse: Anmeldedaten in Adressen werden nicht unterstützt");

    std::string_view host, port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) throw Error("Ungültige Adresse: \"]\" fehlt");
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') throw Error("Ungültige Adresse: Zeichen nach \"]\"");
        if (!after.empty()) port = after.substr(1);
        if (host.find(':') == std::string_view::npos ||
            !std::all_of(host.begin(), host.end(),
                         [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
            throw Error("Ungültige Adresse: ungültige IPv6-Adresse");
        result.host_is_ip = true;
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
        if (host.empty() || host.size() > 253 ||
            !std::all_of(host.begin(), host.end(),
                         [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; }))
            throw Error("Ungültige Adresse: ungültiger Hostname");
        result.host_is_ip = std::all_of(host.begin(), host.end(),
                                        [](unsigned char c) { return std::isdigit(c) || c == '.'; });
    }
    result.host = std::string(host);

    const std::uint16_t default_port = result.secure ? 443 : 80;
    result.port = default_port;
    if (!port.empty()) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            throw Error("Ungültige Adresse: ungültiger Port");
        result.port = static_cast<std::uint16_t>(value);
    }
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about the concatenations.
    const bool brackets = result.host_is_ip && host.find(':') != std::string_view::npos;
    if (brackets) result.host_header += '[';
    result.host_header += result.host;
    if (brackets) result.host_header += ']';
    if (result.port != default_port) {
        result.host_header += ':';
        result.host_header += std::to_string(result.port);
    }

    std::string_view target = rest.substr(authority_end);
    target = target.substr(0, target.find('#'));
    if (target.empty() || target.front() != '/') result.target += '/';
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : target) {
        if (c >= 0x80) {
            result.target += '%';
            result.target += kHex[c >> 4];
            result.target += kHex[c & 15];
        } else {
            result.target += static_cast<char>(c);
        }
    }
    return result;
}

bool HttpResponseReader::take_line(std::string_view& input, std::string& line) {
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos) {
        pending_.append(input);
        input = {};
        if (pending_.size() > kMaxLine) malformed("Zeile zu lang");
        return false;
    }
    line = std::move(pending_);
    pending_.clear();
    line.append(input.substr(0, end));
    input.remove_prefix(end + 1);
    if (line.size() > kMaxLine) malformed("Zeile zu lang");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void HttpResponseReader::append_body(const char* data, std::size_t size) {
    if (size > max_body_ - body_.size())
        throw Error(http_too_large_message(max_body_));
    body_.append(data, size);
}

void HttpResponseReader::read_head(std::string_view head) {
    std::size_t line_end = head.find('\n');
    std::string_view status_line = head.substr(0, line_end);
    if (!status_line.empty() && status_line.back() == '\r') status_line.remove_suffix(1);
    // "HTTP/1.x SSS reason"
    if (status_line.size() < 12 || status_line.substr(0, 7) != "HTTP/1." || !std::isdigit(static_cast<unsigned char>(status_line[7])) ||
        status_line[8] != ' ' || !digits_only(status_line.substr(9, 3)) ||
        (status_line.size() > 12 && status_line[12] != ' '))
        malformed("keine Statuszeile");
    status_ = std::stol(std::string(status_line.substr(9, 3)));
    if (status_ < 100) malformed("ungültiger Status " + std::string(status_line.substr(9, 3)));

    bool chunked = false, framed_by_coding = false, have_length = false;
    std::uint64_t length = 0;
    while (line_end != std::string_view::npos) {
        head.remove_prefix(line_end + 1);
        line_end = head.find('\n');
        std::string_view line = head.substr(0, line_end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ' ' || line.front() == '\t') continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) malformed("Kopfzeile ohne Namen");
        const std::string name = lower(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (name == "transfer-encoding") {
            framed_by_coding = true;
            const std::string coding = lower(value);
            chunked = coding.size() >= 7 && coding.compare(coding.size() - 7, 7, "chunked") == 0;
        } else if (name == "content-length") {
            std::uint64_t value_number = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), value_number);
            if (value.empty() || error != std::errc() || end != value.data() + value.size())
                malformed("ungültige Content-Length");
            if (have_length && value_number != length) malformed("widersprüchliche Content-Length");
            have_length = true;
            length = value_number;
        }
    }

    if (status_ == 101) malformed("unerwarteter Protokollwechsel");
    if (status_ >= 100 && status_ < 200) {
        state_ = State::head;  // an interim answer; the real one follows
        return;
    }
    if (status_ == 204 || status_ == 304) {
        state_ = State::done;
    } else if (framed_by_coding) {
        state_ = chunked ? State::chunk_size : State::until_close;
    } else if (have_length) {
        if (length > max_body_) throw Error(http_too_large_message(max_body_));
        remaining_ = length;
        state_ = length == 0 ? State::done : State::length;
    } else {
        state_ = State::until_close;
    }
}

bool HttpResponseReader::feed(const char* data, std::size_t size) {
    std::string_view input(data, size);
    std::string line;
    while (!input.empty() && state_ != State::done) {
        switch (state_) {
        case State::head: {
            const std::size_t before = pending_.size();
            const std::size_t take = std::min(input.size(), kMaxHead + 1 - before);
            pending_.append(input.substr(0, take));
            const std::size_t end = head_end(pending_, before >= 2 ? before - 2 : 0);
            if (end == std::string::npos) {
                if (pending_.size() > kMaxHead) malformed("Kopf zu groß");
                input.remove_prefix(take);
                break;
            }
            input.remove_prefix(end - before);
            const std::string head = std::move(pending_);
            pending_.clear();
            read_head(std::string_view(head).substr(0, end));
            break;
        }
        case State::length:
        case State::chunk_data: {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, input.size()));
            append_body(input.data(), take);
            input.remove_prefix(take);
            remaining_ -= take;
            if (remaining_ == 0) state_ = state_ == State::length ? State::done : State::chunk_end;
            break;
        }
        case State::until_close:
            append_body(input.data(), input.size());
            input = {};
            break;
        case State::chunk_size: {
            if (!take_line(input, line)) break;
            const std::string_view digits = trim(std::string_view(line).substr(0, line.find(';')));
            std::uint64_t chunk = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), chunk, 16);
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
                malformed("ungültige Chunk-Größe");
            if (chunk > max_body_ - body_.size())
                throw Error(http_too_large_message(max_body_));
            remaining_ = chunk;
            state_ = chunk == 0 ? State::trailers : State::chunk_data;
            break;
        }
        case State::chunk_end:
            if (!take_line(input, line)) break;
            if (!line.empty()) malformed("Chunk ohne Zeilenende");
            state_ = State::chunk_size;
            break;
        case State::trailers:
            if (!take_line(input, line)) break;
            if (remaining_++ > 100) malformed("zu viele Trailer");
            if (line.empty()) state_ = State::done;
            break;
        case State::done:
            break;
        }
    }
    return state_ == State::done;
}

void HttpResponseReader::finish_at_close() {
    if (state_ == State::done) return;
    if (state_ == State::until_close) {
        state_ = State::done;
        return;
    }
    if (state_ == State::head && pending_.empty() && status_ == 0)
        throw Error("Verbindung ohne Antwort geschlossen");
    throw Error("Verbindung vor dem Ende der Antwort geschlossen");
}

}  // namespace trelvik::platform

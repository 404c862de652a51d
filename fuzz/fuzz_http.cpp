// Answers of web servers (portal, picture hosts) as the HTTP client reads them, and addresses as
// the client takes them apart before it writes a request line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/http.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct Outcome {
    bool failed = false;
    long status = 0;
    std::string body;
    bool operator==(const Outcome&) const = default;
};

// Feeds the answer in pieces of the given size (0: whole), then ends the connection.
Outcome read(const std::string& answer, std::size_t piece, std::size_t max_body) {
    trelvik::platform::HttpResponseReader reader(max_body);
    Outcome outcome;
    try {
        bool done = false;
        for (std::size_t at = 0; at < answer.size() && !done; at += piece ? piece : answer.size())
            done = reader.feed(answer.data() + at, std::min(piece ? piece : answer.size(), answer.size() - at));
        if (!done) reader.finish_at_close();
        outcome.status = reader.status();
        outcome.body = reader.body();
        check(outcome.body.size() <= max_body);
        check(outcome.status >= 100 && outcome.status <= 999);
    } catch (const trelvik::Error&) {
        outcome.failed = true;
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    if (data[0] & 1) {
        try {
            const trelvik::platform::HttpUrl url = trelvik::platform::parse_http_url(rest);
            // What goes into the request line and the Host header can never end them early.
            for (const std::string* text : {&url.target, &url.host_header, &url.host}) {
                for (unsigned char c : *text) check(c > 0x20 && c < 0x7F);
            }
            check(!url.target.empty() && url.target.front() == '/');
            check(!url.host.empty() && url.port != 0);
        } catch (const trelvik::Error&) {
        }
        return 0;
    }

    // The same bytes must read the same whether they arrive at once or in pieces.
    const std::size_t max_body = 64 + (data[0] >> 1) * 8;
    const Outcome whole = read(rest, 0, max_body);
    for (std::size_t piece : {1u, 7u, 100u}) check(read(rest, piece, max_body) == whole);
    return 0;
}

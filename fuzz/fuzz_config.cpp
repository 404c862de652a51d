// The configuration file's text: written by the program, but a person may edit or damage it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/config.h"
#include "core/numfmt.h"
#include "platform/error.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    trelvik::Json config;
    try {
        config = trelvik::parse_config_text(text);
    } catch (const trelvik::Error&) {
        return 0;
    }
    check(config.is_object());

    // What the program saves must read back as the same value, or a restart would lose settings.
    const std::string saved = trelvik::serialize_config(config);
    trelvik::Json again;
    try {
        again = trelvik::parse_config_text(saved);
    } catch (const trelvik::Error&) {
        std::abort();
    }
    check(again == config);
    check(trelvik::serialize_config(again) == saved);

    // The readers that look at single keys must take any value.
    for (const char* key : {"steam_id", "uID", "rank", "api_key", "steam_path", "steam_name", "ets2_path",
                            "ats_path", "afk_hotkey", "afk_text", "afk_interval"}) {
        (void)trelvik::is_empty_value(config, key);
        (void)trelvik::text_or(config, key, "");
        // Log lines show values this way, e.g. the stored SteamID.
        if (auto it = config.find(key); it != config.end()) (void)trelvik::value_text(*it);
    }
    return 0;
}

// KeyValues text as Steam's loginusers.vdf would hold it, or anything a damaged file holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/keyvalues.h"
#include "core/text.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Depth 0 is the root; the parser refuses anything deeper than kKvMaxDepth.
void walk(const trelvik::KvBlock& block, std::size_t depth) {
    check(depth <= trelvik::kKvMaxDepth);
    for (const trelvik::KvEntry& entry : block.entries()) {
        // Input is checked as UTF-8 and only ASCII delimiters cut it, so every piece stays valid.
        check(trelvik::is_valid_utf8(entry.key));
        check((entry.text() != nullptr) != (entry.block() != nullptr));
        if (const std::string* text = entry.text()) {
            check(trelvik::is_valid_utf8(*text));
        } else {
            walk(*entry.block(), depth + 1);
        }
        // The first entry of a key decides both lookups.
        const std::string* text = block.find_text(entry.key);
        const trelvik::KvBlock* child = block.find_block(entry.key);
        check(text == nullptr || child == nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto root = trelvik::parse_keyvalues(text);
    if (!root) return 0;
    walk(*root, 0);

    // The reading that get_steam_data does on the result.
    if (const trelvik::KvBlock* users = root->find_block("users")) {
        for (const trelvik::KvEntry& entry : users->entries()) {
            const trelvik::KvBlock* record = entry.block();
            if (!record) break;
            const std::string* most_recent = record->find_text("MostRecent");
            if (most_recent && *most_recent == "1") {
                const std::string* name = record->find_text("PersonaName");
                check(name == nullptr || trelvik::is_valid_utf8(*name));
                break;
            }
        }
    }
    return 0;
}

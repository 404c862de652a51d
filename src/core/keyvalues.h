#pragma once

// Reader for Valve's KeyValues text format (VDF), as found in Steam's config/loginusers.vdf.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trelvik {

struct KvEntry;

// Entries in file order. Duplicate keys are all kept.
class KvBlock {
public:
    const std::vector<KvEntry>& entries() const { return entries_; }

    // Both lookups consider only the first entry with exactly this key (case-sensitive); if that
    // entry holds the other kind of value the result is nullptr, not a later entry.
    const std::string* find_text(std::string_view key) const;
    const KvBlock* find_block(std::string_view key) const;

private:
    friend std::optional<KvBlock> parse_keyvalues(std::string_view text);

    std::vector<KvEntry> entries_;
};

struct KvEntry {
    std::string key;
    std::variant<std::string, KvBlock> value;

    const std::string* text() const { return std::get_if<std::string>(&value); }
    const KvBlock* block() const { return std::get_if<KvBlock>(&value); }
};

// Deeper nesting is rejected as malformed; real files use a handful of levels.
inline constexpr std::size_t kKvMaxDepth = 64;

// Parses the whole text as the contents of a root block. Returns nullopt for malformed input,
// invalid UTF-8 or nesting beyond kKvMaxDepth. A leading UTF-8 BOM is skipped. Conditionals such
// as [$WIN32] are skipped without being evaluated, so the entries they guard are always kept.
std::optional<KvBlock> parse_keyvalues(std::string_view text);

}  // namespace trelvik

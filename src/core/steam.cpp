#include "core/steam.h"

#include <filesystem>
#include <fstream>

#include "core/app_paths.h"
#include "core/keyvalues.h"

namespace trelvik {
namespace {

// loginusers.vdf holds a few records per account; a file this large is not Steam's.
constexpr std::uintmax_t kMaxFileBytes = 8 * 1024 * 1024;

std::optional<std::string> read_small_file(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxFileBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

}  // namespace

SteamAccount get_steam_data(const std::optional<std::string>& steam_path) {
    if (!steam_path) return {};
    try {
        auto text = read_small_file(path_from_utf8(*steam_path) / "config" / "loginusers.vdf");
        if (!text) return {};
        auto root = parse_keyvalues(*text);
        if (!root) return {};
        const KvBlock* users = root->find_block("users");
        if (!users) {
            // A "users" key holding a text is an unexpected structure; no key at all is an empty map.
            return {};
        }
        for (const KvEntry& entry : users->entries()) {
            const KvBlock* record = entry.block();
            if (!record) return {};
            const std::string* most_recent = record->find_text("MostRecent");
            if (!most_recent || *most_recent != "1") continue;
            SteamAccount account;
            account.steam_id = entry.key;
            if (const std::string* name = record->find_text("PersonaName")) account.persona_name = *name;
            return account;
        }
    } catch (const std::exception&) {
    }
    return {};
}

}  // namespace trelvik

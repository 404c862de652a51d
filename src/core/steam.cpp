#include "core/steam.h"

#include <filesystem>

#include "core/app_paths.h"
#include "core/keyvalues.h"
#include "platform/error.h"
#include "platform/system.h"

namespace trelvik {
namespace {

// loginusers.vdf holds a few records per account; a file this large is not Steam's.
constexpr std::size_t kMaxFileBytes = 8 * 1024 * 1024;

// An unreadable or oversized file is as good as none: no account is found.
std::optional<std::string> read_small_file(const std::filesystem::path& file) {
    try {
        return platform::read_regular_file(file, kMaxFileBytes);
    } catch (const Error&) {
        return std::nullopt;
    }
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

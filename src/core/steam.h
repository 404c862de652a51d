#pragma once

#include <optional>
#include <string>

namespace trelvik {

struct SteamAccount {
    std::optional<std::string> persona_name;
    std::optional<std::string> steam_id;  // SteamID64 as decimal text

    // Callers treat an empty persona name like a missing one.
    bool has_name() const { return persona_name && !persona_name->empty(); }
};

// The account most recently signed in, from <steam_path>/config/loginusers.vdf. Logs nothing and
// never throws: anything missing, unreadable or unexpected gives two absent values.
SteamAccount get_steam_data(const std::optional<std::string>& steam_path);

}  // namespace trelvik

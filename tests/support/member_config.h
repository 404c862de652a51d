#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace trelvik::test {

// The reference portal's demo member, as the end-to-end runs sign the program in.
inline const std::string DEMO_STEAM_ID{"76561199000000001"};

// A Steam folder's config/loginusers.vdf in which the demo member signed in last.
inline std::string demo_login_users() {
    return "\"users\"\n{\n\t\"" + DEMO_STEAM_ID +
           "\"\n\t{\n\t\t\"PersonaName\"\t\t\"Demo Fahrer\"\n\t\t\"MostRecent\"\t\t\"1\"\n\t}\n}\n";
}

// The config.json a first start of the demo member leaves behind, with the folders as the program
// sees them; a later start asks nothing.
inline nlohmann::json demo_member_config(const std::string& steam_folder, const std::string& ets2_folder) {
    return {{"steam_path", steam_folder},
            {"steam_id", DEMO_STEAM_ID},
            {"steam_name", "Demo Fahrer"},
            {"ets2_path", ets2_folder},
            {"ats_path", "notset"},
            {"afk_text", "/p"},
            {"afk_interval", 5},
            {"afk_hotkey", "<"},
            {"rank", "Fahrer"},
            {"uID", 1}};
}

}  // namespace trelvik::test

// The process's credential store, on every system: Linux's Secret Service of the test session, the
// Windows credential manager (under Wine in scripts/test-windows.sh).
#include "platform/credentials.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/app_paths.h"
#include "core/config.h"
#include "support/credential_store_test.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

using CredentialStoreTest = test::CredentialStoreTest;

TEST_F(CredentialStoreTest, KeepsOneSecretAndReplacesIt) {
    auto& store = platform::credential_store();
    EXPECT_EQ(store.read(), std::nullopt);
    store.write("erster-schlüssel");
    EXPECT_EQ(store.read(), "erster-schlüssel");
    store.write("zweiter");
    EXPECT_EQ(store.read(), "zweiter");
    store.remove();
    EXPECT_EQ(store.read(), std::nullopt);
}

TEST_F(CredentialStoreTest, ApiKeyMovesFromTheFileIntoTheStoreOnTheNextSave) {
    EXPECT_EQ(get_api_key(), "");

    test::write_file(CONFIG_FILE, "{\"steam_id\": \"1\", \"api_key\": \"aus-der-datei\"}");
    EXPECT_EQ(get_api_key(), "aus-der-datei");

    Json config = load_config();
    save_config(config);
    EXPECT_TRUE(config.contains("api_key")) << "the caller's object stays as it was";
    EXPECT_EQ(test::read_file(CONFIG_FILE), "{\n    \"steam_id\": \"1\"\n}");
    EXPECT_EQ(platform::credential_store().read(), "aus-der-datei");
    EXPECT_EQ(get_api_key(), "aus-der-datei");
}

TEST_F(CredentialStoreTest, StoredKeyWinsOverAKeyInTheFile) {
    set_api_key("im-speicher");
    save_config(Json{{"api_key", "alt"}, {"uID", 5}});
    EXPECT_EQ(platform::credential_store().read(), "im-speicher");
    EXPECT_EQ(test::read_file(CONFIG_FILE), "{\n    \"uID\": 5\n}");

    set_api_key("neu");
    EXPECT_EQ(get_api_key(), "neu");
    for (const std::string& line : test::log_messages())
        EXPECT_EQ(line.find("neu"), std::string::npos) << line;
}

}  // namespace
}  // namespace trelvik

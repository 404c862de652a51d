// Runs against the Secret Service of the test session.
#include "platform/credentials.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "core/app_paths.h"
#include "core/config.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

class CredentialStoreTest : public test::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        platform::credential_store().remove();
    }
    void TearDown() override {
        platform::credential_store().remove();
        TestHome::TearDown();
    }
};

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

// Keys stored by libsecret (earlier versions of the program, secret-tool) and keys stored by the
// program must find each other: same schema name, same attributes.
TEST_F(CredentialStoreTest, KeysAreSharedWithLibsecret) {
    static const SecretSchema schema = {"de.trelvik.Telemetrie.ApiKey",
                                        SECRET_SCHEMA_NONE,
                                        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "Trelvik Telemetrie", "von-früher",
                                           nullptr, &error, "application", "Trelvik Telemetrie", nullptr))
        << (error ? error->message : "");
    EXPECT_EQ(platform::credential_store().read(), "von-früher");

    platform::credential_store().write("von-heute");
    gchar* found = secret_password_lookup_sync(&schema, nullptr, &error, "application", "Trelvik Telemetrie", nullptr);
    ASSERT_NE(found, nullptr) << (error ? error->message : "not found");
    EXPECT_STREQ(found, "von-heute");
    secret_password_free(found);

    platform::credential_store().remove();
    found = secret_password_lookup_sync(&schema, nullptr, &error, "application", "Trelvik Telemetrie", nullptr);
    EXPECT_EQ(found, nullptr);
    secret_password_free(found);
}

}  // namespace
}  // namespace trelvik

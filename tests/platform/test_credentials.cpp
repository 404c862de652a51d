// Runs against the Secret Service of the test session.
#include "platform/credentials.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_paths.h"
#include "core/config.h"
#include "support/credential_store_test.h"
#include "support/test_home.h"

namespace trelvik {
namespace {

using CredentialStoreTest = test::CredentialStoreTest;


// The item in which earlier builds kept the key, and the entry that holds it now, as libsecret and
// secret-tool see them.
SecretSchema schema(const char* name, SecretSchemaFlags flags, std::vector<const char*> attributes) {
    SecretSchema schema{};
    schema.name = name;
    schema.flags = flags;
    for (size_t i = 0; i < attributes.size(); ++i)
        schema.attributes[i] = {attributes[i], SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}
const SecretSchema kEarlierItem = schema("de.trelvik.Telemetrie.ApiKey", SECRET_SCHEMA_NONE, {"application"});
const SecretSchema kEntry = schema("org.qt.keychain", SECRET_SCHEMA_DONT_MATCH_NAME, {"server", "user"});

void store_as_earlier_build(const char* key) {
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&kEarlierItem, SECRET_COLLECTION_DEFAULT, "Trelvik Telemetrie",
                                           key, nullptr, &error, "application", "Trelvik Telemetrie",
                                           nullptr))
        << (error ? error->message : "");
}

std::optional<std::string> earlier_item() {
    gchar* found = secret_password_lookup_sync(&kEarlierItem, nullptr, nullptr, "application",
                                               "Trelvik Telemetrie", nullptr);
    std::optional<std::string> key;
    if (found) key = found;
    secret_password_free(found);
    return key;
}

std::optional<std::string> entry() {
    gchar* found = secret_password_lookup_sync(&kEntry, nullptr, nullptr, "server", "Trelvik Telemetrie",
                                               "user", "api_key", nullptr);
    std::optional<std::string> key;
    if (found) key = found;
    secret_password_free(found);
    return key;
}

TEST_F(CredentialStoreTest, KeyOfAnEarlierBuildMovesIntoTheEntryOnTheFirstRead) {
    store_as_earlier_build("von-früher");
    EXPECT_EQ(platform::credential_store().read(), "von-früher");
    EXPECT_EQ(earlier_item(), std::nullopt);
    EXPECT_EQ(entry(), "von-früher");
    EXPECT_EQ(platform::credential_store().read(), "von-früher");
}

// Beside the entry, an old item would come back as the key after a removal, or hold an outdated key.
TEST_F(CredentialStoreTest, WritingOrRemovingLeavesNoItemOfAnEarlierBuild) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::optional<std::string> key_after;
    };
    const Case cases[] = {
        {"write", [] { platform::credential_store().write("von-heute"); }, "von-heute"},
        {"remove", [] { platform::credential_store().remove(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::credential_store().write("im-eintrag");
        store_as_earlier_build("von-früher");
        c.change();
        EXPECT_EQ(earlier_item(), std::nullopt);
        EXPECT_EQ(entry(), c.key_after);
        EXPECT_EQ(platform::credential_store().read(), c.key_after);
    }
}

}  // namespace
}  // namespace trelvik

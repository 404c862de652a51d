#pragma once

#include <string>

namespace trelvik {

// Puts `key` into the credential store unless the store already holds one. True when the store
// holds a key afterwards; false when the store cannot be reached now.
bool store_api_key_unless_held(const std::string& key);

}  // namespace trelvik

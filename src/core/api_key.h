#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace trelvik {

// Puts `key` into the credential store unless the store already holds one. True when the store
// holds a key afterwards; false when the store cannot be reached now.
bool store_api_key_unless_held(const std::string& key);

// Tests drive the clock that decides when a failed credential store is asked again.
void set_key_store_clock(std::function<std::chrono::steady_clock::time_point()> now);

}  // namespace trelvik

#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace trelvik::devportal {

struct EmbeddedAsset {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// Defined in the generated embedded_assets.cpp.
extern const EmbeddedAsset embedded_assets[];
extern const std::size_t embedded_asset_count;

// The bytes of the embedded picture with this file name, e.g. "truck_volvo.png".
std::optional<std::string_view> find_asset(std::string_view name);

}  // namespace trelvik::devportal

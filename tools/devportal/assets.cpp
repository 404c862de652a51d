#include "devportal/assets.h"

namespace trelvik::devportal {

std::optional<std::string_view> find_asset(std::string_view name) {
    for (std::size_t i = 0; i < embedded_asset_count; ++i) {
        const EmbeddedAsset& asset = embedded_assets[i];
        if (name == asset.name)
            return std::string_view(reinterpret_cast<const char*>(asset.data), asset.size);
    }
    return std::nullopt;
}

}  // namespace trelvik::devportal

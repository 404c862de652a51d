#include "portal/endpoints.h"

#include <mutex>

#include "core/constants.h"

namespace trelvik {
namespace {

std::mutex& url_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& base_url() {
    static std::string url = build::PORTAL_URL;
    return url;
}

std::string& site_url() {
    static std::string url = build::WEBSITE_URL;
    return url;
}

}  // namespace

std::string portal_base_url() {
    std::lock_guard lock(url_mutex());
    return base_url();
}

void set_portal_base_url(const std::string& url) {
    std::lock_guard lock(url_mutex());
    base_url() = url;
}

std::string website_url() {
    std::lock_guard lock(url_mutex());
    return site_url();
}

void set_website_url(const std::string& url) {
    std::lock_guard lock(url_mutex());
    site_url() = url;
}

std::string AUTH_URL() {
    return portal_base_url() + "/Telemetry/auth.php";
}
std::string SERVER_URL() {
    return portal_base_url() + "/Telemetry/telemetry.php";
}
std::string VERSION_URL() {
    return portal_base_url() + "/Telemetry/download/version.json";
}
std::string TRUCKS_URL() {
    return portal_base_url() + "/Telemetry/trucks.php";
}

}  // namespace trelvik

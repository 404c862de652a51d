#include "portal/endpoints.h"

namespace trelvik {

std::string portal_base_url() {
    return RunContext::current().portal_url();
}

std::string website_url() {
    return RunContext::current().website_url();
}

std::string AUTH_URL(const RunContext& run) {
    return run.portal_url() + "/Telemetry/auth.php";
}
std::string SERVER_URL(const RunContext& run) {
    return run.portal_url() + "/Telemetry/telemetry.php";
}
std::string VERSION_URL(const RunContext& run) {
    return run.portal_url() + "/Telemetry/download/version.json";
}
std::string TRUCKS_URL(const RunContext& run) {
    return run.portal_url() + "/Telemetry/trucks.php";
}

}  // namespace trelvik

#pragma once

#include <chrono>
#include <string>

namespace trelvik {

// The portal base URL: the build-time TRELVIK_PORTAL_URL unless a test has pointed it elsewhere.
std::string portal_base_url();
void set_portal_base_url(const std::string& url);

// The company website, home of the logo and the About box's link: the build-time
// TRELVIK_WEBSITE_URL unless a test has pointed it elsewhere.
std::string website_url();
void set_website_url(const std::string& url);

// How long the member check, the upload and the update check wait for connection and answer. The
// callers take it as an argument so that tests can wait less; the program always uses this.
inline constexpr std::chrono::milliseconds PORTAL_TIMEOUT = std::chrono::seconds(5);

std::string AUTH_URL();
std::string SERVER_URL();
std::string VERSION_URL();
std::string TRUCKS_URL();

}  // namespace trelvik

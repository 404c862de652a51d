#pragma once

#include <chrono>
#include <string>

#include "core/run_context.h"

namespace trelvik {

// The portal base URL of the run (RunContext::portal_url): the build-time TRELVIK_PORTAL_URL unless
// the run's context names another.
std::string portal_base_url();

// The company website, home of the logo and the About box's link (RunContext::website_url): the
// build-time TRELVIK_WEBSITE_URL unless the run's context names another.
std::string website_url();

// How long the member check, the upload and the update check wait for connection and answer. The
// callers take it as an argument so that tests can wait less; the program always uses this.
inline constexpr std::chrono::milliseconds PORTAL_TIMEOUT = std::chrono::seconds(5);

// The portal's addresses, of the current run unless another is named.
std::string AUTH_URL(const RunContext& run = RunContext::current());
std::string SERVER_URL(const RunContext& run = RunContext::current());
std::string VERSION_URL(const RunContext& run = RunContext::current());
std::string TRUCKS_URL(const RunContext& run = RunContext::current());

}  // namespace trelvik

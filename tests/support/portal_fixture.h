#pragma once

#include "core/app_paths.h"
#include "core/config.h"
#include "core/constants.h"
#include "core/startup.h"
#include "portal/endpoints.h"
#include "support/credential_store_test.h"
#include "support/scripted_prompts.h"
#include "support/test_home.h"

namespace trelvik::test {

// A fresh home with its run context and an empty credential store.
class PortalTest : public CredentialStoreTest {
protected:
    // The log without the lines that load_config writes.
    static std::vector<std::string> log_after_load() {
        auto log = log_messages();
        std::erase_if(log, [](const std::string& line) {
            return line == "=== Trelvik Telemetrie gestartet ===" || line == "[INFO] Config geladen";
        });
        return log;
    }

    ScriptedPrompts prompts;
};

}  // namespace trelvik::test

#include "platform/credentials.h"

// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/windows/wide_text.h"

namespace trelvik::platform {
namespace {

constexpr const wchar_t* kTarget = L"Trelvik Telemetrie";

std::string last_error_text(const char* what) {
    return std::string(what) + " (Windows-Fehler " + std::to_string(GetLastError()) + ")";
}

struct CredentialHandle {
    PCREDENTIALW credential = nullptr;
    ~CredentialHandle() {
        if (!credential) return;
        SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
        CredFree(credential);
    }
};

// The secret is stored as UTF-16, the form the Windows credential manager shows.
class WindowsCredentialStore final : public CredentialStore {
public:
    std::optional<std::string> read() override {
        CredentialHandle handle;
        if (!CredReadW(kTarget, CRED_TYPE_GENERIC, 0, &handle.credential)) {
            if (GetLastError() == ERROR_NOT_FOUND) return std::nullopt;
            throw Error(last_error_text("Anmeldeinformationen nicht lesbar"));
        }
        const auto* chars = reinterpret_cast<const wchar_t*>(handle.credential->CredentialBlob);
        const std::size_t length = handle.credential->CredentialBlobSize / sizeof(wchar_t);
        std::optional<std::string> secret = to_utf8(std::wstring_view(chars, length));
        if (!secret) throw Error("Anmeldeinformationen nicht lesbar: kein gültiger Text");
        return secret;
    }

    void write(const std::string& secret) override {
        std::optional<std::wstring> converted = to_wide(secret);
        if (!converted) throw Error("Anmeldeinformationen nicht speicherbar: kein gültiger Text");
        std::wstring& wide = *converted;
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = const_cast<LPWSTR>(kTarget);
        credential.UserName = const_cast<LPWSTR>(L"api_key");
        credential.CredentialBlobSize = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(wide.data());
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        BOOL ok = CredWriteW(&credential, 0);
        SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
        if (!ok) throw Error(last_error_text("Anmeldeinformationen nicht speicherbar"));
    }

    void remove() override {
        if (!CredDeleteW(kTarget, CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND) {
            throw Error(last_error_text("Anmeldeinformationen nicht löschbar"));
        }
    }
};

}  // namespace

CredentialStore& credential_store() {
    static WindowsCredentialStore store;
    return store;
}

}  // namespace trelvik::platform

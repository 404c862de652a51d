#include "platform/credentials.h"

// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <string>
#include <vector>

#include "platform/error.h"

namespace trelvik::platform {
namespace {

constexpr const wchar_t* kTarget = L"Trelvik Telemetrie";

std::string last_error_text(const char* what) {
    return std::string(what) + " (Windows-Fehler " + std::to_string(GetLastError()) + ")";
}

std::wstring utf8_to_wide(const std::string& text) {
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string wide_to_utf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
    return narrow;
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
        int length = static_cast<int>(handle.credential->CredentialBlobSize / sizeof(wchar_t));
        return wide_to_utf8(chars, length);
    }

    void write(const std::string& secret) override {
        std::wstring wide = utf8_to_wide(secret);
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

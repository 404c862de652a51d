// What Windows reads from the built program: its icon, version information and manifest.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>
#include <vector>

namespace {

std::wstring program_path() {
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring path(own);
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"" TRELVIK_PROGRAM_NAME;
}

std::wstring version_text(const std::vector<char>& info, const std::wstring& name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = L"\\StringFileInfo\\040704B0\\" + name;
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return {};
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(ProgramResources, VersionInformationNamesProductVersionAndCompany) {
    const std::wstring path = program_path();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version information, error " << GetLastError();
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), TRELVIK_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), TRELVIK_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), TRELVIK_VERSION_PATCH);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), TRELVIK_VERSION_TWEAK);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    EXPECT_EQ(version_text(info, L"ProductName"), L"Trelvik Telemetrie");
    EXPECT_EQ(version_text(info, L"ProductVersion"), L"" TRELVIK_VERSION_TEXT);
    EXPECT_EQ(version_text(info, L"FileVersion"), L"" TRELVIK_VERSION_TEXT);
    EXPECT_EQ(version_text(info, L"CompanyName"), L"Trelvik Spedition");
    EXPECT_EQ(version_text(info, L"FileDescription"),
              L"Telemetrie-Begleiter der Trelvik Spedition f\u00fcr ETS2 und ATS");
    EXPECT_EQ(version_text(info, L"OriginalFilename"), L"" TRELVIK_PROGRAM_NAME);
}

TEST(ProgramResources, CarriesItsIcon) {
    EXPECT_GE(ExtractIconExW(program_path().c_str(), -1, nullptr, nullptr, 0), 1u);
}

TEST(ProgramResources, ManifestRunsAsTheUserWithPerMonitorDpiAndModernControls) {
    HMODULE program =
        LoadLibraryExW(program_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr) << GetLastError();
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
    const std::string manifest(bytes, SizeofResource(program, found));
    FreeLibrary(program);
    for (const char* part : {"level=\"asInvoker\"", "PerMonitorV2", "true/pm", "Microsoft.Windows.Common-Controls",
                             "version=\"6.0.0.0\"", "version=\"" TRELVIK_VERSION_TEXT "\""}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part << "\n" << manifest;
    }
}

}  // namespace

// The German reasons of system failures. On Windows this runs under Wine, where the C++ runtime
// maps Windows' own error codes to the same conditions.
#include "platform/error_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace trelvik::platform {
namespace {

TEST(ErrorReason, CommonFailuresHaveGermanReasons) {
    struct Case {
        std::error_code code;
        const char* reason;
    };
    const auto errno_code = [](int value) { return std::error_code(value, std::generic_category()); };
#ifdef _WIN32
    const auto windows_code = [](DWORD value) {
        return std::error_code(static_cast<int>(value), std::system_category());
    };
#endif
    const Case cases[] = {
        {errno_code(EACCES), "Zugriff verweigert"},
        {errno_code(EPERM), "Vorgang nicht erlaubt"},
        {errno_code(ENOENT), "Datei oder Ordner nicht gefunden"},
        {errno_code(ENOSPC), "Datenträger voll"},
        {errno_code(EROFS), "Datenträger schreibgeschützt"},
        {errno_code(EBUSY), "Datei wird von einem anderen Programm verwendet"},
        {errno_code(EMFILE), "zu viele offene Dateien"},
        {errno_code(ENOTDIR), "ein Teil des Pfads ist kein Ordner"},
        {errno_code(EISDIR), "ist ein Ordner"},
        {errno_code(EEXIST), "existiert bereits"},
        {errno_code(ENAMETOOLONG), "Name zu lang"},
        {errno_code(EIO), "Ein-/Ausgabefehler"},
        {errno_code(EFBIG), "Datei zu groß"},
        {errno_code(EXDEV), "nicht über Laufwerksgrenzen hinweg möglich"},
        {std::make_error_code(std::errc::connection_refused), "Verbindung abgelehnt"},
#ifdef _WIN32
        // What std::filesystem reports from the Win32 calls it makes.
        {windows_code(ERROR_ACCESS_DENIED), "Zugriff verweigert"},
        {windows_code(ERROR_PATH_NOT_FOUND), "Datei oder Ordner nicht gefunden"},
        {windows_code(ERROR_SHARING_VIOLATION), "Datei wird von einem anderen Programm verwendet"},
        {windows_code(ERROR_DISK_FULL), "Datenträger voll"},
        {windows_code(ERROR_WRITE_PROTECT), "Datenträger schreibgeschützt"},
#else
        {std::error_code(EACCES, std::system_category()), "Zugriff verweigert"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.message());
        EXPECT_EQ(error_reason(c.code), c.reason);
    }
    EXPECT_EQ(errno_reason(EACCES), "Zugriff verweigert");
}

TEST(ErrorReason, UnknownCodesKeepTheirNumber) {
    EXPECT_EQ(errno_reason(28963), "Systemfehler 28963");
    EXPECT_EQ(error_reason(std::error_code(28963, std::system_category())), "Systemfehler 28963");
}

}  // namespace
}  // namespace trelvik::platform

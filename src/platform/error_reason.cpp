#include "platform/error_reason.h"

#include <utility>

namespace trelvik::platform {
namespace {

// The reasons a driver may meet with files, folders and local connections.
constexpr std::pair<std::errc, const char*> kReasons[] = {
    {std::errc::permission_denied, "Zugriff verweigert"},
    {std::errc::operation_not_permitted, "Vorgang nicht erlaubt"},
    {std::errc::no_such_file_or_directory, "Datei oder Ordner nicht gefunden"},
    {std::errc::no_space_on_device, "Datenträger voll"},
    {std::errc::read_only_file_system, "Datenträger schreibgeschützt"},
    {std::errc::device_or_resource_busy, "Datei wird von einem anderen Programm verwendet"},
    {std::errc::text_file_busy, "Datei wird von einem anderen Programm verwendet"},
    {std::errc::too_many_files_open, "zu viele offene Dateien"},
    {std::errc::too_many_files_open_in_system, "zu viele offene Dateien im System"},
    {std::errc::not_a_directory, "ein Teil des Pfads ist kein Ordner"},
    {std::errc::is_a_directory, "ist ein Ordner"},
    {std::errc::file_exists, "existiert bereits"},
    {std::errc::directory_not_empty, "Ordner ist nicht leer"},
    {std::errc::filename_too_long, "Name zu lang"},
    {std::errc::too_many_symbolic_link_levels, "zu viele verkettete Verknüpfungen"},
    {std::errc::io_error, "Ein-/Ausgabefehler"},
    {std::errc::file_too_large, "Datei zu groß"},
    {std::errc::cross_device_link, "nicht über Laufwerksgrenzen hinweg möglich"},
    {std::errc::no_such_device, "Laufwerk nicht vorhanden"},
    {std::errc::no_such_device_or_address, "Gerät nicht vorhanden"},
    {std::errc::invalid_argument, "unzulässiger Name oder Vorgang"},
    {std::errc::not_enough_memory, "zu wenig Arbeitsspeicher"},
    {std::errc::resource_unavailable_try_again, "vorübergehend nicht verfügbar"},
    {std::errc::interrupted, "unterbrochen"},
    {std::errc::timed_out, "Zeitüberschreitung"},
    {std::errc::function_not_supported, "vom System nicht unterstützt"},
    {std::errc::operation_not_supported, "vom System nicht unterstützt"},
    {std::errc::connection_refused, "Verbindung abgelehnt"},
    {std::errc::connection_reset, "Verbindung von der Gegenseite zurückgesetzt"},
    {std::errc::broken_pipe, "Verbindung unterbrochen"},
    {std::errc::not_connected, "nicht verbunden"},
};

}  // namespace

std::string error_reason(const std::error_code& code) {
    // Compared as conditions: a Windows code such as ERROR_ACCESS_DENIED equals permission_denied.
    for (const auto& [condition, reason] : kReasons) {
        if (code == condition) return reason;
    }
    return "Systemfehler " + std::to_string(code.value());
}

std::string errno_reason(int code) {
    return error_reason(std::error_code(code, std::generic_category()));
}

}  // namespace trelvik::platform

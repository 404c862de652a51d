#include "core/config.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>

#include "core/api_key.h"
#include "core/app_paths.h"
#include "core/constants.h"
#include "core/json_parse.h"
#include "core/logger.h"
#include "platform/error.h"
#include "platform/error_reason.h"
#include "platform/system.h"

namespace trelvik {
namespace {

// The file is a few hundred bytes; anything this large is not ours and is not worth parsing.
constexpr std::uintmax_t kMaxConfigBytes = 4 * 1024 * 1024;
// Serialising is recursive; a hand-made file nested this deep is refused when read.
constexpr int kMaxDepth = 200;

// A file read again (just written, or changed) often holds the same text: it reuses the last parse.
Json parse_unless_unchanged(const std::string& text) {
    static std::mutex mutex;
    static std::string last_text;
    static std::optional<Json> last_parse;
    {
        std::lock_guard lock(mutex);
        if (last_parse && last_text == text) return *last_parse;
    }
    Json parsed = parse_config_text(text);
    std::lock_guard lock(mutex);
    last_text = text;
    last_parse = parsed;
    return parsed;
}

std::optional<Json> read_config_file() {
    // Read from the open file to its end, never by the path's size: a save may replace the path
    // meanwhile, and a smaller new file would cut this one short.
    auto text = platform::read_regular_file(CONFIG_FILE, kMaxConfigBytes);
    if (!text) return std::nullopt;
    return parse_unless_unchanged(*text);
}

std::string file_failure(const std::filesystem::path& file, const std::string& reason) {
    return "'" + shown_path(file) + "': " + reason;
}

void write_file_atomically(const std::filesystem::path& target, const std::string& content) {
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    auto temp = target;
    temp += ".tmp" + std::to_string(salt) + "-" + std::to_string(counter++);
    {
        errno = 0;
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (out) out.close();
        if (!out) {
            int code = errno;
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            // The temporary file is ours; the user knows the file it stands in for.
            throw Error(file_failure(target, code ? platform::errno_reason(code) : "Schreibfehler"));
        }
    }
    platform::sync_file(temp);
    const std::error_code ec = platform::replace_file(temp, target);
    if (!ec) return;
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw Error(file_failure(target, platform::error_reason(ec)));
}

}  // namespace

Json parse_config_text(const std::string& text) {
    if (text.size() > kMaxConfigBytes) throw Error("Config zu groß");
    // A byte-order mark makes the file unreadable as plain UTF-8 JSON; the parser would skip it.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) throw Error("Config beginnt mit einer Byte-Order-Mark");
    Json parsed = parse_limited_json(text, kMaxDepth, "Config zu tief verschachtelt", "");
    if (!parsed.is_object()) throw Error("Config ist kein JSON-Objekt");
    return parsed;
}

Json load_config() {
    std::optional<Json> config;
    try {
        config = read_config_file();
        if (!config) return Json::object();
    } catch (const Error&) {
        create_logger(std::string("=== ") + SCRIPT_NAME + " gestartet ===");
        create_logger("[INFO] Config nicht gefunden");
        return Json::object();
    }
    create_logger(std::string("=== ") + SCRIPT_NAME + " gestartet ===");
    create_logger("[INFO] Config geladen");
    return *config;
}

namespace {

// The file as get_config() last read it. Its size and modification time stand for its content
// only once that time lies well in the past: a file system keeps times in coarse steps, so a
// change made in the same step as the one before could otherwise look like no change at all.
struct Reading {
    std::filesystem::path file;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time;
    unsigned saves = 0;
    bool settled = false;
    Json config;
};
constexpr auto kSettledAfter = std::chrono::seconds(2);

std::mutex reading_mutex;
std::optional<Reading> last_reading;
// Counts this process's saves: one of them may leave size and time as they were.
std::atomic<unsigned> own_saves{0};

std::optional<Reading> stamp_of(const std::filesystem::path& file) {
    std::error_code error;
    Reading stamp{file, std::filesystem::file_size(file, error), {}, own_saves.load(), false, {}};
    if (error) return std::nullopt;
    stamp.time = std::filesystem::last_write_time(file, error);
    if (error) return std::nullopt;
    return stamp;
}

}  // namespace

Json get_config() {
    // Taken before the read: a change while reading makes the next call read again.
    std::optional<Reading> stamp = stamp_of(CONFIG_FILE);
    if (stamp) {
        std::lock_guard lock(reading_mutex);
        if (last_reading && last_reading->settled && last_reading->file == stamp->file &&
            last_reading->size == stamp->size && last_reading->time == stamp->time &&
            last_reading->saves == stamp->saves)
            return last_reading->config;
    }
    try {
        if (auto config = read_config_file()) {
            if (stamp) {
                stamp->settled = std::filesystem::file_time_type::clock::now() - stamp->time > kSettledAfter;
                stamp->config = *config;
                std::lock_guard lock(reading_mutex);
                last_reading = std::move(stamp);
            }
            return *config;
        }
    } catch (const Error&) {
    }
    return Json::object();
}

std::string serialize_config(const Json& config) {
    return config.dump(4, ' ', true);
}

void save_config(const Json& config) {
    try {
        Json to_write = config;
        if (to_write.is_object()) {
            auto it = to_write.find("api_key");
            // The file keeps a key until the store holds one: a store that is down must not cost it.
            if (it != to_write.end()) {
                const bool key_text = it->is_string() && !it->get_ref<const std::string&>().empty();
                if (!key_text || store_api_key_unless_held(it->get<std::string>())) to_write.erase("api_key");
            }
        }
        write_file_atomically(CONFIG_FILE, serialize_config(to_write));
        ++own_saves;
        create_logger("[INFO] Config gespeichert");
    } catch (const std::exception& e) {
        create_logger(std::string("[FEHLER] Fehler beim Speichern der Config: ") + e.what());
    }
}

bool is_empty_value(const Json& config, const std::string& key) {
    auto it = config.find(key);
    if (it == config.end()) return true;
    const Json& value = *it;
    if (value.is_null()) return true;
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    if (value.is_boolean()) return !value.get<bool>();
    if (value.is_number()) return value.get<double>() == 0.0;
    return value.empty();
}

std::string text_or(const Json& config, const std::string& key, const std::string& fallback) {
    auto it = config.find(key);
    if (it != config.end() && it->is_string()) return it->get<std::string>();
    return fallback;
}

}  // namespace trelvik

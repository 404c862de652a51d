#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace trelvik {

using Json = nlohmann::ordered_json;

// Reads CONFIG_FILE fresh and logs the start line and "[INFO] Config geladen" (or "... nicht gefunden").
// A missing, unreadable or damaged file, and a top level that is not an object, give an empty object.
Json load_config();

// The same read without a log line.
Json get_config();

// The parse step of that read, for a file's whole text. Throws trelvik::Error for a text over
// 4 MiB, a leading byte-order mark, text that is not JSON, nesting deeper than 200 levels and a
// top level that is not an object.
Json parse_config_text(const std::string& text);

// Writes the whole object, replacing the file in one step. An api_key entry is moved into the
// credential store; it stays in the file only while the store cannot be reached.
// Never throws; a failure is logged and the file keeps its previous content.
void save_config(const Json& config);

// The member's API key: the credential store first, then an api_key left in the file, else "".
std::string get_api_key();
void set_api_key(const std::string& key);

// The file format: 4-space indentation, keys in object order, non-ASCII as lower-case \u escapes,
// no line break at the end.
std::string serialize_config(const Json& config);

// "Empty" as the configuration's readers understand it: missing, null, "", 0 (and false, 0.0,
// an empty list or object).
bool is_empty_value(const Json& config, const std::string& key);

// The text of a key, or the fallback when it is missing or not a text.
std::string text_or(const Json& config, const std::string& key, const std::string& fallback);

}  // namespace trelvik

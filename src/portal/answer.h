#pragma once

#include <string>

#include "core/config.h"

namespace trelvik {

// Decodes a portal answer that must be a JSON object. Throws trelvik::Error with a readable
// message for anything else (not JSON, invalid UTF-8, numbers out of range, nesting too deep,
// another top-level type).
Json decode_answer_object(const std::string& body);

// An answer member as it appears in a log line: missing and null give the empty text.
std::string member_text(const Json& answer, const std::string& member);

}  // namespace trelvik

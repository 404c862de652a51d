#pragma once

#include <string>
#include <string_view>

namespace trelvik {

// Strict UTF-8 check: rejects overlong forms, surrogates, code points above U+10FFFF and
// sequences cut short by the end of the text.
bool is_valid_utf8(std::string_view text);

// The text with each maximal invalid subpart replaced by U+FFFD, as Unicode recommends, so that it
// survives JSON serialisation and still shows where something was lost.
std::string sanitize_utf8(std::string_view text);

}  // namespace trelvik

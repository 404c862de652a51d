#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace trelvik {

// Parses JSON from outside the program (a file anyone may edit, a portal answer). Nesting deeper
// than max_depth is refused while parsing, since serialising it again would recurse that deep.
// Throws Error: with too_deep for that, otherwise with syntax_prefix and a German account of the
// fault and where it is ("Syntaxfehler in Zeile 3, Spalte 7").
nlohmann::ordered_json parse_limited_json(const std::string& text, int max_depth, const std::string& too_deep,
                                          const std::string& syntax_prefix);

}  // namespace trelvik

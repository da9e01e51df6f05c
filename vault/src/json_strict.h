// Parses JSON text into a document under the record rules: exactly one value with only
// whitespace around it, valid UTF-8, no key given twice in any object, and nesting bounded so
// hostile input cannot exhaust the stack. Errors are plain lower-case texts.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace bvd {

inline constexpr std::size_t JSON_MAX_DEPTH = 128;

// Returns false and sets `error` when the text is not acceptable.
bool parse_strict_json(std::string_view text, nlohmann::json& out, std::string& error);

}  // namespace bvd

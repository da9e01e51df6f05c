/*
 * Converts names to their escaped terminal form through the library's printable_text, and parses a
 * typed path back into raw names in one pass.
 */
#include "name_escape.h"

#include "bvd/printable_text.h"

namespace bvd::cli {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string escape_name(std::string_view name, bool slash) { return printable_text(name, slash); }

// Empty names are kept: "" gives one empty name, "a//b" gives three.
std::optional<std::vector<std::string>> unescape_path(std::string_view path) {
    std::vector<std::string> names(1);
    for (std::size_t at = 0; at < path.size(); ++at) {
        const char c = path[at];
        if (c == '/') {
            names.emplace_back();
        } else if (c != '\\') {
            names.back() += c;
        } else if (at + 1 < path.size() && path[at + 1] == '\\') {
            names.back() += '\\';
            ++at;
        } else if (at + 3 < path.size() && path[at + 1] == 'x' && hex_value(path[at + 2]) >= 0 &&
                   hex_value(path[at + 3]) >= 0) {
            // "\x2f" gives 2 * 16 + 15 = 47, a "/" that stays inside the name because the split
            // test sees only the typed characters.
            names.back() += static_cast<char>(hex_value(path[at + 2]) * 16 + hex_value(path[at + 3]));
            at += 3;
        } else {
            return std::nullopt;
        }
    }
    return names;
}

}  // namespace bvd::cli

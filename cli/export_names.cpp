/*
 * Tests whether a stored name can stand as one path component, giving the reason for the first
 * rule it breaks, or nothing if it passes.
 */
#include "export_names.h"

namespace bvd::cli {

std::optional<std::string_view> unusable_name_reason(std::string_view name) {
    if (name.empty()) return "an empty name cannot be a file name";
    if (name == "." || name == "..") return "\".\" and \"..\" cannot be file names";
    if (name.find('/') != std::string_view::npos) return "a name holding \"/\" cannot be a file name";
    if (name.find('\0') != std::string_view::npos) return "a name holding NUL cannot be a file name";
    return std::nullopt;
}

}  // namespace bvd::cli

// Whether an index text is in the plain shape the fast index reader handles: an object with only
// "next_ino" and "nodes", every node an object with only the node's own keys. Only asked of texts
// the strict reader accepted (so the text is one JSON value without NUL bytes).
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace bvd::test {

inline bool in_plain_index_shape(std::string_view text) {
    const auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return false;
    for (const auto& [key, value] : doc.items())
        if (key != "next_ino" && key != "nodes") return false;
    const auto nodes = doc.find("nodes");
    if (nodes == doc.end() || !nodes->is_array()) return true;
    static constexpr std::string_view NODE_KEYS[] = {"ino", "parent", "name", "is_dir",
                                                      "blob_id", "prefix_b64", "size", "mtime"};
    for (const auto& node : *nodes) {
        if (!node.is_object()) return false;
        for (const auto& [key, value] : node.items()) {
            bool known = false;
            for (auto k : NODE_KEYS) known = known || key == k;
            if (!known) return false;
        }
    }
    return true;
}

}  // namespace bvd::test

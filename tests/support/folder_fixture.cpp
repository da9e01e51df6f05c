/*
 * Lays out a protected folder on disk from a recipe, with one content key sealing both the index
 * and the file blobs. write_folder derives that key from the seed, wraps it in the header's slot,
 * then writes the index and blobs. Overrides in a node mostly change what the index claims, while
 * the blob keeps its real content and prefix, so the two can be made to disagree.
 */
#include "support/folder_fixture.h"

#include <nlohmann/json.hpp>

namespace bvd::test {

FixtureNode folder_node(std::uint64_t ino, std::uint64_t parent, std::string name) {
    FixtureNode node;
    node.ino = ino;
    node.parent = parent;
    node.name = std::move(name);
    node.is_dir = true;
    return node;
}

FixtureNode file_node(std::uint64_t ino, std::uint64_t parent, std::string name, fixtures::Bytes content) {
    FixtureNode node;
    node.ino = ino;
    node.parent = parent;
    node.name = std::move(name);
    node.content = std::move(content);
    return node;
}

NoncePrefix node_prefix(std::uint64_t ino) {
    NoncePrefix prefix{};
    // Low byte first, so ino 3 gives a6 followed by a5 bytes. Blobs share one key and each counts
    // chunks from 0, so different inos need different prefixes to avoid repeating a nonce.
    for (std::size_t i = 0; i < prefix.size(); ++i) prefix[i] = static_cast<std::uint8_t>((ino >> (8 * i)) ^ 0xa5);
    return prefix;
}

namespace {

// Used for both the index entry and the path on disk, so an overridden id moves the two together.
std::string blob_id_of(const FixtureNode& node) { return node.blob_id.value_or("b" + std::to_string(node.ino)); }

}  // namespace

std::string vault_header_json(const FolderRecipe& recipe, const KeyBytes& key) {
    const auto slot = fixtures::passphrase_slot(key, recipe.passphrase);
    return "{\"magic\":" + nlohmann::json(recipe.magic).dump() + ",\"version\":" + std::to_string(recipe.version) +
           ",\"slots\":" + fixtures::slots_json({slot}) + "}";
}

std::string index_json(const FolderRecipe& recipe) {
    nlohmann::json nodes = nlohmann::json::array();
    for (const auto& n : recipe.nodes) {
        nlohmann::json node = {{"ino", n.ino}, {"parent", n.parent}, {"name", n.name}, {"is_dir", n.is_dir}};
        if (!n.is_dir) {
            const NoncePrefix prefix = node_prefix(n.ino);
            node["blob_id"] = blob_id_of(n);
            // An override reaches the index alone; write_folder still encrypts with node_prefix.
            node["prefix_b64"] = n.prefix_b64.value_or(fixtures::base64(prefix));
            node["size"] = n.size.value_or(n.content.size());
            node["mtime"] = 1700000000;
        }
        nodes.push_back(std::move(node));
    }
    return nlohmann::json{{"next_ino", recipe.next_ino}, {"nodes", nodes}}.dump();
}

std::filesystem::path blob_path(const std::filesystem::path& root, const FixtureNode& node) {
    return root / "blobs" / blob_id_of(node);
}

KeyBytes write_folder(const std::filesystem::path& root, const FolderRecipe& recipe) {
    const KeyBytes key = fixtures::test_key(recipe.key_seed);
    // Creates root as well, and has to come first because opening an output file does not create
    // its parent folders.
    std::filesystem::create_directories(root / "blobs");
    fixtures::write_file(root / "BRIMVOLDER", fixtures::bytes_of(vault_header_json(recipe, key)));
    if (recipe.with_index)
        fixtures::write_file(root / "index", fixtures::sealed_blob(key, fixtures::bytes_of(index_json(recipe))));
    for (const auto& n : recipe.nodes) {
        // With write_blob off, the index still lists the file but no blob exists for it.
        if (n.is_dir || !n.write_blob) continue;
        fixtures::write_file(blob_path(root, n), fixtures::chunk_stream(key, node_prefix(n.ino), n.content, n.piece));
    }
    return key;
}

}  // namespace bvd::test

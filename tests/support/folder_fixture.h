// Protected folders written on disk for tests, on top of the fixture writer: a header with one
// passphrase slot, a sealed index and one chunk-stream blob per file, each part open to tampering.
//
//   fixtures::TempDir tmp;
//   FolderRecipe recipe;
//   recipe.nodes = {folder_node(2, 1, "docs"), file_node(3, 2, "a.txt", fixtures::pattern(1000))};
//   auto key = write_folder(tmp.path(), recipe);
//   auto vault = open_vault(tmp.path(), fixtures::bytes_of(recipe.passphrase));
#pragma once

#include "support/fixture_writer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bvd::test {

struct FixtureNode {
    std::uint64_t ino = 0;
    std::uint64_t parent = 0;
    std::string name;
    bool is_dir = false;
    fixtures::Bytes content;                 // a file's plaintext, written as its blob
    std::optional<std::uint64_t> size;       // recorded size; the content's length when absent
    std::optional<std::string> blob_id;      // "b" + ino when absent
    std::optional<std::string> prefix_b64;   // the prefix the blob was written with when absent
    std::size_t piece = CHUNK_PLAINTEXT_MAX; // plaintext bytes per chunk
    bool write_blob = true;
};

FixtureNode folder_node(std::uint64_t ino, std::uint64_t parent, std::string name);
FixtureNode file_node(std::uint64_t ino, std::uint64_t parent, std::string name, fixtures::Bytes content);

struct FolderRecipe {
    std::string passphrase = "clave de prueba";
    std::string magic = "BVDXVAULT";
    std::uint64_t version = 1;
    std::uint64_t next_ino = 100;
    std::vector<FixtureNode> nodes;
    bool with_index = true;
    std::uint8_t key_seed = 7;
};

// The deterministic nonce prefix of a node's blob.
NoncePrefix node_prefix(std::uint64_t ino);

std::string vault_header_json(const FolderRecipe& recipe, const KeyBytes& key);
std::string index_json(const FolderRecipe& recipe);

// Writes the store into `root` (R: BRIMVOLDER, index, blobs/) and returns its content key.
KeyBytes write_folder(const std::filesystem::path& root, const FolderRecipe& recipe);

// A node's blob: R/"blobs"/ its blob_id.
std::filesystem::path blob_path(const std::filesystem::path& root, const FixtureNode& node);

}  // namespace bvd::test

// Large containers for the benches, written chunk by chunk straight to disk (never held whole in
// memory) with the test fixture writer's primitives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <bvd/vault.h>

namespace bvd::bench {

inline constexpr std::string_view BENCH_PASSPHRASE = "clave de banco de pruebas";

// A container of `plain_size` bytes of a fixed pattern under one passphrase slot with `kdf`,
// cut into full 64 KiB chunks plus a shorter final one.
void write_container(const std::filesystem::path& path, std::uint64_t plain_size, const KdfParams& kdf);
// The same holding text (lines of readable words) under the name "notas.txt".
void write_text_container(const std::filesystem::path& path, std::uint64_t plain_size, const KdfParams& kdf);

// Where big fixtures go: a fresh folder under /tmp (or $BVD_BENCH_TMP), removed by the caller.
std::filesystem::path fresh_bench_folder(std::string_view what);

}  // namespace bvd::bench

// The strict record reader: the same text offered as every record type of both formats.
#include <bvd/vault.h>

#include <cstdlib>

namespace {

bool is_serialization(const bvd::VaultError& e) { return e.kind == bvd::VaultErrorKind::Serialization; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);

    // The reader's only way to refuse is a Serialization error.
    if (auto header = bvd::parse_file_header(json); !header && !is_serialization(header.error())) std::abort();
    if (auto header = bvd::parse_vault_header(json); !header && !is_serialization(header.error())) std::abort();
    if (auto index = bvd::parse_index_file(json); !index && !is_serialization(index.error())) std::abort();
    return 0;
}

// bvd info PATH [--json]
#include "arguments.h"
#include "commands.h"
#include "name_escape.h"

#include "bvd/vault.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace bvd::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// No real header comes near this (each slot is a few hundred bytes).
constexpr std::uintmax_t HEADER_READ_LIMIT = 1024 * 1024;

// The words for a slot's kind, the same in JSON and plain text. With no default case, a compiler
// can warn when a new SlotKind is left out; a value outside the three gives "?".
const char* kind_text(SlotKind kind) {
    switch (kind) {
        case SlotKind::Passphrase: return "passphrase";
        case SlotKind::Recovery: return "recovery";
        case SlotKind::Online: return "online";
    }
    return "?";
}

// One slot as JSON, used for --json and, through slot_text, for the plain text: a key renamed here
// must be renamed there. The salt is decoded only for its length; one that does not decode becomes
// null, so the rest of the header is still shown.
json slot_json(const KeySlot& slot) {
    auto salt = base64_decode(slot.salt_b64);
    return {{"kind", kind_text(slot.kind)},
            {"m_cost_kib", slot.kdf.m_cost},
            {"t_cost", slot.kdf.t_cost},
            {"p_cost", slot.kdf.p_cost},
            {"salt_bytes", salt ? json(salt->size()) : json(nullptr)}};
}

std::string slot_text(const json& slot) {
    const std::string salt = slot["salt_bytes"].is_null() ? "not valid Base64" : std::to_string(slot["salt_bytes"].get<std::size_t>()) + " bytes";
    char text[256];
    // Fits the buffer at its longest: a kind of at most 10 characters, three numbers of at most 10
    // digits and a salt text under 30 characters.
    std::snprintf(text, sizeof text, "%s, Argon2id memory %u KiB, %u passes, %u lanes, salt %s",
                  slot["kind"].get<std::string>().c_str(), slot["m_cost_kib"].get<unsigned>(),
                  slot["t_cost"].get<unsigned>(), slot["p_cost"].get<unsigned>(), salt.c_str());
    return text;
}

Result<json, std::string> container_info(const std::string& path) {
    auto reader = FileReader::open(path);
    if (!reader) return fail(reader.error().display());
    auto header = read_file_header(*reader);
    if (!header) return fail(header.error().display());
    // print_text chooses its keys by "kind" and reads them with operator[] on a const json, which
    // must not meet a missing key. An absent export id is therefore stored as null, not left out.
    json info = {{"kind", "container"}, {"version", 2}, {"original_name", header->original_name},
                 {"export_id", header->export_id ? json(*header->export_id) : json(nullptr)}, {"slots", json::array()}};
    for (const auto& slot : header->slots) info["slots"].push_back(slot_json(slot));
    return info;
}

// The header of a protected folder, found where opening it looks: at the chosen folder's top, or
// in its ".brimvolder".
Result<json, std::string> folder_info(const fs::path& chosen) {
    std::error_code ec;
    // symlink_status does not follow links: a dangling "BRIMVOLDER" link still selects the chosen
    // folder, and the check below then ends in NotFound instead of moving on to ".brimvolder".
    const fs::path root = fs::exists(fs::symlink_status(chosen / "BRIMVOLDER", ec)) ? chosen : chosen / ".brimvolder";
    const fs::path header_path = root / "BRIMVOLDER";
    if (!fs::is_regular_file(header_path, ec)) return fail(FsError::of(FsErrorKind::NotFound).display());
    if (fs::file_size(header_path, ec) > HEADER_READ_LIMIT) return fail(std::string("the header file is too large"));
    std::ifstream in(header_path, std::ios::binary);
    // One byte more than the limit is asked for, so a file that grew after the size check arrives
    // as 1048577 bytes and is refused. An accepted file is shorter than the request, so reading it
    // sets failbit; gcount, not the stream's state, tells how much came.
    std::string text(static_cast<std::size_t>(HEADER_READ_LIMIT) + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > HEADER_READ_LIMIT) return fail(std::string("the header file is too large"));
    auto header = parse_vault_header(text);
    if (!header) return fail(header.error().display());
    json info = {{"kind", "folder"}, {"root", root.string()}, {"magic", header->magic}, {"version", header->version},
                 {"slots", json::array()}};
    for (const auto& slot : header->slots) info["slots"].push_back(slot_json(slot));
    return info;
}

// The JSON library writes DEL and the C1 controls (U+0080-U+009F) as they are, and a terminal
// takes a C1 control as a command: both become \u escapes. The text is valid UTF-8 (invalid bytes
// were replaced), so a 0xC2 byte always starts a character.
std::string json_text(const json& info) {
    // Indent -1 keeps the object on one line. The default error handler would throw on a name that
    // is not valid UTF-8.
    const std::string dumped = info.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string out;
    out.reserve(dumped.size());
    constexpr char HEX[] = "0123456789abcdef";
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(dumped[i]);
        unsigned code = 0x100;  // none
        if (byte == 0x7F) {
            code = byte;
        } else if (byte == 0xC2 && i + 1 < dumped.size() && static_cast<unsigned char>(dumped[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(dumped[++i]);
        }
        if (code == 0x100) {
            out += dumped[i];
        } else {
            out += "\\u00";
            out += HEX[code >> 4];
            out += HEX[code & 0xF];
        }
    }
    return out;
}

// Strings from the header are escaped here, not when the JSON is built, because json_text does its
// own escaping. "/" stays readable: these are whole values, not names inside a path.
void print_text(const json& info) {
    if (info["kind"] == "container") {
        std::printf("container, format version %d\n", info["version"].get<int>());
        std::printf("original name: %s\n", escape_name(info["original_name"].get<std::string>(), false).c_str());
        std::printf("export id: %s\n",
                    info["export_id"].is_null() ? "none" : escape_name(info["export_id"].get<std::string>(), false).c_str());
    } else {
        std::printf("protected folder, header in %s\n", escape_name(info["root"].get<std::string>(), false).c_str());
        std::printf("magic: %s\n", escape_name(info["magic"].get<std::string>(), false).c_str());
        std::printf("version: %d\n", info["version"].get<int>());
    }
    const json& slots = info["slots"];
    std::printf("%zu key slot%s\n", slots.size(), slots.size() == 1 ? "" : "s");
    for (std::size_t i = 0; i < slots.size(); ++i) std::printf("  %zu. %s\n", i + 1, slot_text(slots[i]).c_str());
}

int run_info(std::span<char* const> raw_args) {
    const auto args = parse_command_args(raw_args, {.passphrase = false, .json = true});
    if (!args || args->operands.size() != 1 || args->operands[0].empty()) return usage_error(INFO_COMMAND);
    const std::string& path = args->operands[0];
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder. A path that stat cannot reach
    // goes to container_info, which supplies the error message.
    const bool folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    auto info = folder ? folder_info(path) : container_info(path);
    if (!info) return failure(info.error());
    if (args->json)
        std::printf("%s\n", json_text(*info).c_str());
    else
        print_text(*info);
    // printf may only have filled the buffer; a full disk can first show here, and must not end as
    // EXIT_OK.
    if (std::fflush(stdout) != 0) return failure(VaultError::io_errno(errno).display());
    return EXIT_OK;
}

}  // namespace

const Command INFO_COMMAND = {
    "info", "bvd info PATH [--json]",
    "Shows what a container's or a protected folder's header says, without a passphrase: for a\n"
    "container its format version, original name, export id and key slots; for a folder its magic,\n"
    "version and key slots. Each slot shows its kind and its Argon2id memory, passes and lanes (what\n"
    "makes an unlock slow) and its salt's length. --json prints one JSON object instead.",
    run_info};

}  // namespace bvd::cli

// The record reader: maps strict JSON documents onto the format's records. Keys match exactly,
// unknown keys are skipped, a missing required key names the field, and a record may also be
// given as an array of its fields in declaration order (optional trailing fields left out).
#include "bvd/vault.h"
#include "index_plain_reader.h"
#include "json_strict.h"
#include "bvd/printable_text.h"
#include "no_throw.h"

#include <initializer_list>
#include <limits>
#include <new>

namespace bvd {
namespace {

using nlohmann::json;

// Thrown and caught only inside this file; callers get a Serialization error value.
struct ReadFailure {
    // Raw text that may quote the input; parse_record escapes it before it leaves.
    std::string text;
};

[[noreturn]] void reject(std::string text) { throw ReadFailure{std::move(text)}; }

std::string quoted(std::string_view name) { return "`" + std::string(name) + "`"; }

// The fields of one record, whichever of the two JSON shapes it came in.
class Fields {
public:
    // The order of `names` is part of the format, since the array form has nothing else to tell
    // fields apart. Too long an array fails here; one that is too short passes and fails later,
    // when a required field turns out to be absent.
    Fields(const json& value, std::string_view what, std::initializer_list<std::string_view> names)
        : value_(value), names_(names) {
        if (value.is_array()) {
            if (value.size() > names_.size())
                reject("invalid length " + std::to_string(value.size()) + " for " + std::string(what) +
                       ", expected at most " + std::to_string(names_.size()) + " elements");
        } else if (!value.is_object()) {
            reject("invalid type for " + std::string(what) + ": expected an object or an array");
        }
    }

    // Null when the field is absent. For the array [8, 1] read as a kdf, "p_cost" has position 2,
    // which is not below the size 2, so it is absent. A JSON null that is present gives a pointer
    // to that null, not a null pointer.
    const json* optional(std::string_view name) const {
        if (value_.is_object()) {
            const auto it = value_.find(std::string(name));
            return it == value_.end() ? nullptr : &*it;
        }
        const std::size_t index = position(name);
        return index < value_.size() ? &value_[index] : nullptr;
    }

    // An explicit null passes as present and is then rejected by the type check of the as_
    // function that reads it.
    const json& required(std::string_view name) const {
        const json* v = optional(name);
        if (v == nullptr) reject("missing field " + quoted(name));
        return *v;
    }

private:
    // A name not in the list gives names_.size(). The constructor keeps arrays no longer than
    // that, so optional() takes the name as absent instead of reading past the end.
    std::size_t position(std::string_view name) const {
        std::size_t i = 0;
        for (auto n : names_) {
            if (n == name) return i;
            ++i;
        }
        return names_.size();
    }

    // Borrowed: the document must outlive this object and the pointers and references it hands
    // out.
    const json& value_;
    std::vector<std::string_view> names_;  // declaration order, for the array form
};

std::string as_string(const json& v, std::string_view field) {
    if (!v.is_string()) reject("invalid type for field " + quoted(field) + ": expected a string");
    return v.get<std::string>();
}

bool as_bool(const json& v, std::string_view field) {
    if (!v.is_boolean()) reject("invalid type for field " + quoted(field) + ": expected a boolean");
    return v.get<bool>();
}

// Reads at full 64-bit width and narrows only after the range check: for a 16-bit field 65535
// passes and 65536 is rejected instead of wrapping to 0. The is_number_unsigned() test has to come
// first, because get() would convert a negative or fractional number without complaint.
template <class T>
T as_unsigned(const json& v, std::string_view field) {
    constexpr int bits = std::numeric_limits<T>::digits;
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > std::numeric_limits<T>::max())
        reject("invalid value for field " + quoted(field) + ": expected an unsigned " + std::to_string(bits) +
               "-bit integer");
    return static_cast<T>(v.get<std::uint64_t>());
}

// Returns the same element it was given, so a caller can loop over it in place while the document
// lives.
const json& as_array(const json& v, std::string_view field) {
    if (!v.is_array()) reject("invalid type for field " + quoted(field) + ": expected an array");
    return v;
}

// The match is exact, case included, and any other word fails the whole record.
SlotKind read_slot_kind(const json& v) {
    const std::string text = as_string(v, "kind");
    if (text == "passphrase") return SlotKind::Passphrase;
    if (text == "recovery") return SlotKind::Recovery;
    if (text == "online") return SlotKind::Online;
    reject("unknown variant `" + text + "`, expected one of `passphrase`, `recovery`, `online`");
}

// Checks type and width only; the costs are not judged here. The array [8, 1, 2] gives m_cost 8,
// t_cost 1 and p_cost 2.
KdfParams read_kdf(const json& v) {
    const Fields f(v, "field `kdf`", {"m_cost", "t_cost", "p_cost"});
    KdfParams p;
    p.m_cost = as_unsigned<std::uint32_t>(f.required("m_cost"), "m_cost");
    p.t_cost = as_unsigned<std::uint32_t>(f.required("t_cost"), "t_cost");
    p.p_cost = as_unsigned<std::uint32_t>(f.required("p_cost"), "p_cost");
    return p;
}

WrappedKey read_wrapped(const json& v) {
    const Fields f(v, "field `wrapped`", {"nonce_b64", "ct_b64"});
    return WrappedKey{as_string(f.required("nonce_b64"), "nonce_b64"), as_string(f.required("ct_b64"), "ct_b64")};
}

// Each nested record picks its own form, so a slot written as an object may hold its kdf as an
// array.
KeySlot read_slot(const json& v) {
    const Fields f(v, "a key slot", {"kind", "kdf", "salt_b64", "wrapped"});
    KeySlot slot;
    slot.kind = read_slot_kind(f.required("kind"));
    slot.kdf = read_kdf(f.required("kdf"));
    slot.salt_b64 = as_string(f.required("salt_b64"), "salt_b64");
    slot.wrapped = read_wrapped(f.required("wrapped"));
    return slot;
}

// An empty array gives an empty list. One bad slot throws, and the slots read before it are
// dropped with the list.
std::vector<KeySlot> read_slots(const json& v) {
    std::vector<KeySlot> slots;
    for (const json& item : as_array(v, "slots")) slots.push_back(read_slot(item));
    return slots;
}

FileHeader read_file_header_record(const json& v) {
    const Fields f(v, "the file header", {"slots", "nonce_prefix_b64", "original_name", "export_id"});
    FileHeader h;
    h.slots = read_slots(f.required("slots"));
    h.nonce_prefix_b64 = as_string(f.required("nonce_prefix_b64"), "nonce_prefix_b64");
    h.original_name = as_string(f.required("original_name"), "original_name");
    // Null counts as absent here, unlike the optional fields of a node, where null is a type
    // error.
    if (const json* id = f.optional("export_id"); id != nullptr && !id->is_null())
        h.export_id = as_string(*id, "export_id");
    return h;
}

VaultHeader read_vault_header_record(const json& v) {
    const Fields f(v, "the vault header", {"magic", "version", "slots"});
    VaultHeader h;
    h.magic = as_string(f.required("magic"), "magic");
    // Neither the magic nor the version is compared with an expected value here; a version only
    // has to fit 16 bits.
    h.version = as_unsigned<std::uint16_t>(f.required("version"), "version");
    h.slots = read_slots(f.required("slots"));
    return h;
}

Node read_node_record(const json& v) {
    const Fields f(v, "a node", {"ino", "parent", "name", "is_dir", "blob_id", "prefix_b64", "size", "mtime"});
    Node n;
    n.ino = as_unsigned<std::uint64_t>(f.required("ino"), "ino");
    n.parent = as_unsigned<std::uint64_t>(f.required("parent"), "parent");
    n.name = as_string(f.required("name"), "name");
    n.is_dir = as_bool(f.required("is_dir"), "is_dir");
    // From here on a field may be missing and then keeps the default of Node. In the array form
    // only trailing ones can be left out: six elements set blob_id and prefix_b64 but neither size
    // nor mtime.
    if (const json* b = f.optional("blob_id")) n.blob_id = as_string(*b, "blob_id");
    if (const json* p = f.optional("prefix_b64")) n.prefix_b64 = as_string(*p, "prefix_b64");
    if (const json* s = f.optional("size")) n.size = as_unsigned<std::uint64_t>(*s, "size");
    if (const json* m = f.optional("mtime")) n.mtime = as_unsigned<std::uint64_t>(*m, "mtime");
    return n;
}

IndexFile read_index_record(const json& v) {
    const Fields f(v, "the index", {"next_ino", "nodes"});
    IndexFile index;
    index.next_ino = as_unsigned<std::uint64_t>(f.required("next_ino"), "next_ino");
    // Nodes keep the order of the document; how they relate to one another through ino and parent
    // is not examined here.
    for (const json& item : as_array(f.required("nodes"), "nodes")) index.nodes.push_back(read_node_record(item));
    return index;
}

// The records' shapes for the JSON reader: which keys are known where (the others are skipped).
const JsonShape KDF_SHAPE{{{"m_cost", nullptr}, {"t_cost", nullptr}, {"p_cost", nullptr}}};
// A null pointer marks a key whose value has no shape of its own. The names must match those the
// read functions ask for: a key missing here is skipped by the JSON reader, and the record then
// fails as if the field were absent.
const JsonShape WRAPPED_SHAPE{{{"nonce_b64", nullptr}, {"ct_b64", nullptr}}};
const JsonShape SLOT_SHAPE{{{"kind", nullptr}, {"kdf", &KDF_SHAPE}, {"salt_b64", nullptr}, {"wrapped", &WRAPPED_SHAPE}}};
// A list has no keys of its own, only the shape its elements share.
const JsonShape SLOTS_SHAPE{{}, &SLOT_SHAPE};
const JsonShape FILE_HEADER_SHAPE{
    {{"slots", &SLOTS_SHAPE}, {"nonce_prefix_b64", nullptr}, {"original_name", nullptr}, {"export_id", nullptr}}};
const JsonShape VAULT_HEADER_SHAPE{{{"magic", nullptr}, {"version", nullptr}, {"slots", &SLOTS_SHAPE}}};
const JsonShape NODE_SHAPE{{{"ino", nullptr},
                            {"parent", nullptr},
                            {"name", nullptr},
                            {"is_dir", nullptr},
                            {"blob_id", nullptr},
                            {"prefix_b64", nullptr},
                            {"size", nullptr},
                            {"mtime", nullptr}}};
const JsonShape NODES_SHAPE{{}, &NODE_SHAPE};
const JsonShape INDEX_SHAPE{{{"next_ino", nullptr}, {"nodes", &NODES_SHAPE}}};

// Two stages: strict parsing into a document, then `read` to turn it into a record. The document
// dies on return, which is fine because the records hold copies of its strings. Every failure
// except lack of memory comes back as a Serialization error.
template <class Record, class Read>
Result<Record, VaultError> parse_record(std::string_view text, const JsonShape& shape, Read read) {
    JsonDocument doc;
    std::string error;
    // The reader's texts quote the input (a key, a value, the bytes last read): shown as names are.
    if (!parse_strict_json(text, shape, doc.value, error)) return fail(VaultError::serialization(printable_text(error)));
    try {
        return read(doc.value);
    } catch (const ReadFailure& failure) {
        return fail(VaultError::serialization(printable_text(failure.text)));
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, its base class, or a shortage
        // of memory would be reported as a malformed document.
        throw;  // reported by the entry point as memory running short
    } catch (const std::exception& ex) {
        return fail(VaultError::serialization(printable_text(ex.what())));
    }
}

}  // namespace

Result<FileHeader, VaultError> parse_file_header(std::string_view json_text) {
    return without_throwing([&] { return parse_record<FileHeader>(json_text, FILE_HEADER_SHAPE, read_file_header_record); });
}

Result<VaultHeader, VaultError> parse_vault_header(std::string_view json_text) {
    return without_throwing([&] { return parse_record<VaultHeader>(json_text, VAULT_HEADER_SHAPE, read_vault_header_record); });
}

// Tries the fast reader first and falls back to the strict one, so an error the caller sees is
// always worded by the strict reader. Text the fast reader gives up on is read again from the
// start.
Result<IndexFile, VaultError> parse_index_file(std::string_view json_text) {
    return without_throwing([&]() -> Result<IndexFile, VaultError> {
        // A large folder's index is megabytes of text; nearly every one is in the plain shape that
        // the fast reader takes. Whatever it gives up on, the strict reader judges and words.
        try {
            // Moved out, so a large node list is not copied.
            if (auto plain = read_plain_index(json_text)) return std::move(*plain);
        } catch (const std::exception&) {  // out of memory: let the strict reader report it
        }
        return parse_index_file_strictly(json_text);
    });
}

// The strict path on its own: it also takes the array forms and explains what is wrong with a bad
// index.
Result<IndexFile, VaultError> parse_index_file_strictly(std::string_view json_text) {
    return without_throwing([&] { return parse_record<IndexFile>(json_text, INDEX_SHAPE, read_index_record); });
}

}  // namespace bvd

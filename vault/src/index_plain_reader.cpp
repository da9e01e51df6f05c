/*
 * Parses the index text in a single forward pass that gives up at the first thing it does not
 * expect, without saying why. The free functions at the end each build a fresh cursor over the
 * text and start it at a different point: whole nodes, compact records that only locate the
 * strings, or one node at a known offset. The paths share the same small token readers, which move
 * one position forward and skip space before a token. Strings are scanned eight bytes at a time
 * and drop to single bytes near anything special. Records hold offsets into the text, so a caller
 * that reads names or nodes through them must keep that same text.
 */
#include "index_plain_reader.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace bvd {
namespace {

constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

// True when some byte of the eight needs a closer look: a quote, a backslash, a control
// character or a byte of a multi-byte UTF-8 sequence. (It may also flag a plain byte that follows
// one of those; the byte loop sorts that out.)
bool needs_attention(std::uint64_t x) {
    const std::uint64_t quote = x ^ (ONES * '"');
    const std::uint64_t backslash = x ^ (ONES * '\\');
    const std::uint64_t zero_in_quote = (quote - ONES) & ~quote;
    const std::uint64_t zero_in_backslash = (backslash - ONES) & ~backslash;
    const std::uint64_t below_space = x - ONES * 0x20;
    return ((zero_in_quote | zero_in_backslash | below_space | x) & HIGHS) != 0;
}

// The length of the well-formed UTF-8 sequence at p (lead byte 0x80 or above), or 0. These are
// exactly the sequences the strict JSON reader accepts: no overlong forms, no surrogates, nothing
// above U+10FFFF.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
    const unsigned char b = p[0];
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // yields 0.
    auto in = [&](std::size_t i, unsigned char lo, unsigned char hi) {
        return p + i < end && p[i] >= lo && p[i] <= hi;
    };
    if (b >= 0xC2 && b <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    // The narrowed second byte is what refuses overlong forms: E0 80 80 would spell U+0000 in
    // three bytes. Likewise ED stops at 9F because ED A0 80 would be the surrogate U+D800, and F4
    // stops at 8F because F4 90 80 80 would be U+110000.
    if (b == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (b == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (b == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (b == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    // Reached by continuation bytes in lead position (80 to BF), by C0 and C1, which could only
    // start overlong forms, and by F5 and above.
    return 0;
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One bit per key, so a node's `seen` mask can detect both a repeated key and a missing required
// one.
enum NodeField : unsigned {
    INO = 1u << 0,
    PARENT = 1u << 1,
    NAME = 1u << 2,
    IS_DIR = 1u << 3,
    BLOB_ID = 1u << 4,
    PREFIX = 1u << 5,
    SIZE = 1u << 6,
    MTIME = 1u << 7,
};
// The other four keys may be absent; their fields then keep the values they had before the node
// was read.
constexpr unsigned REQUIRED_NODE_FIELDS = INO | PARENT | NAME | IS_DIR;

// Every method returns false to give up; the position is then of no further use.
class PlainIndexReader {
public:
    explicit PlainIndexReader(std::string_view text)
        : begin_(reinterpret_cast<const unsigned char*>(text.data())), p_(begin_), end_(begin_ + text.size()) {}

    bool read(IndexFile& index) {
        return read_top(index.next_ino, [&] { return read_nodes(index.nodes); });
    }

    bool read_records(std::uint64_t& next_ino, std::vector<IndexRecord>& records, std::vector<std::string>& names) {
        return read_top(next_ino, [&] { return read_record_list(records, names); });
    }

    // The node object starting at `at` (after any space), whole.
    bool read_node_at(std::size_t at, Node& node) {
        // An offset equal to the text's size passes here and fails at the opening brace instead.
        // What follows the node is not looked at.
        if (at > static_cast<std::size_t>(end_ - begin_)) return false;
        p_ = begin_ + at;
        return read_node(node);
    }

private:
    template <class ReadNodes>
    bool read_top(std::uint64_t& next_ino, ReadNodes read_nodes_value) {
        bool have_next = false, have_nodes = false;
        if (!take('{')) return false;
        // A comma commits to another key, so a trailing comma fails in read_key; an empty object
        // fails there too.
        do {
            std::string_view key;
            if (!read_key(key) || !take(':')) return false;
            if (key == "next_ino" && !have_next) {
                have_next = true;
                if (!read_unsigned(next_ino)) return false;
            } else if (key == "nodes" && !have_nodes) {
                have_nodes = true;
                if (!read_nodes_value()) return false;
            } else {
                return false;  // unknown or repeated key
            }
        } while (take(','));
        if (!take('}') || !have_next || !have_nodes) return false;
        skip_space();
        // Only white space may follow the closing brace.
        return p_ == end_;
    }

    bool read_record_list(std::vector<IndexRecord>& records, std::vector<std::string>& names) {
        if (!take('[')) return false;
        // The empty list needs its own test, because the loop below demands at least one node.
        if (take(']')) return true;
        // The smallest node a writer can give runs to 44 bytes: room for every node at once, of
        // which only what is used is ever touched.
        try {
            // The 44 bytes are {"ino":1,"parent":0,"name":"","is_dir":true}. With 4400 bytes left
            // this asks for 101 records.
            records.reserve(static_cast<std::size_t>(end_ - p_) / 44 + 1);
        } catch (const std::bad_alloc&) {
            // A smaller request when memory is short; the vector can still grow past it. If this
            // fails as well, the exception goes to the caller.
            records.reserve(static_cast<std::size_t>(end_ - p_) / 150 + 1);
        }
        do {
            IndexRecord& record = records.emplace_back();
            if (!read_record(record, names)) return false;
        } while (take(','));
        return take(']');
    }

    // A node as read_node takes it, kept as a record: its numbers, and where its name lies.
    bool read_record(IndexRecord& record, std::vector<std::string>& names) {
        // Space is skipped before `start` is taken, so that the stored offset is that of the brace
        // itself.
        skip_space();
        const unsigned char* start = p_;
        if (!take('{')) return false;
        unsigned seen = 0;
        const unsigned char* name_quote = nullptr;
        const unsigned char* name_end = nullptr;
        bool name_escaped = false;
        bool is_dir = false;
        do {
            std::string_view key;
            if (!read_key(key) || !take(':')) return false;
            // Left at 0 and false unless a known key matches, which is how an unknown key fails
            // the test after the switch.
            unsigned field = 0;
            bool ok = false;
            bool escaped = false;
            switch (key.size()) {
                case 3:
                    if (key == "ino") field = INO, ok = read_unsigned(record.ino);
                    break;
                case 4:
                    if (key == "name") {
                        field = NAME;
                        // `name_quote` must be the opening quote itself, so space goes first.
                        // After a successful scan p_ is one past the closing quote, hence the - 1
                        // for `name_end`; after a failed one the value is never used.
                        skip_space();
                        name_quote = p_;
                        ok = scan_string(nullptr, name_escaped);
                        name_end = p_ - 1;
                    } else if (key == "size") {
                        field = SIZE, ok = read_unsigned(record.size);
                    }
                    break;
                case 5:
                    if (key == "mtime") field = MTIME, ok = read_unsigned(record.mtime);
                    break;
                case 6:
                    if (key == "parent") field = PARENT, ok = read_unsigned(record.parent);
                    else if (key == "is_dir") field = IS_DIR, ok = read_bool(is_dir);
                    break;
                case 7:
                    // Checked but not stored: read_node_at fetches this string from the text
                    // later, so a fault in it has to be found now.
                    if (key == "blob_id") field = BLOB_ID, ok = scan_string(nullptr, escaped);
                    break;
                case 10:
                    if (key == "prefix_b64") field = PREFIX, ok = scan_string(nullptr, escaped);
                    break;
                default:
                    break;
            }
            if (!ok || (seen & field) != 0) return false;  // unknown key, bad value or a repeat
            seen |= field;
        } while (take(','));
        if (!take('}') || (seen & REQUIRED_NODE_FIELDS) != REQUIRED_NODE_FIELDS) return false;

        const std::size_t at = static_cast<std::size_t>(start - begin_);
        const std::size_t name_from_node = static_cast<std::size_t>(name_quote + 1 - start);
        const std::size_t raw_size = static_cast<std::size_t>(name_end - (name_quote + 1));
        // A larger offset would spill into the flag bits above the low 56.
        if (at > index_record::AT_MASK) return false;
        // Of the flags, only IS_DIR and NAME_KEPT_APART are set by this reader. A folder at offset
        // 100 gets 100 | 1 << 56.
        record.at_and_flags = at | (is_dir ? index_record::IS_DIR : 0);
        if (!name_escaped && name_from_node <= UINT32_MAX && raw_size <= UINT32_MAX) {
            // In {"ino":1,"parent":0,"name":"ab", the opening quote of the value is at 27, so
            // name_at is 28 and name_size is 2.
            record.name_at = static_cast<std::uint32_t>(name_from_node);
            record.name_size = static_cast<std::uint32_t>(raw_size);
            index_record::set_head(record, {reinterpret_cast<const char*>(name_quote + 1), raw_size});
        } else {
            // Kept apart: an escaped name is not its own bytes in the text.
            const unsigned char* after = p_;
            // The first scan only checked the name, so it is scanned again from its quote to
            // decode it. p_ then returns to just past the node, where the caller looks for a
            // comma.
            p_ = name_quote;
            std::string name;
            bool escaped = false;
            if (!scan_string(&name, escaped)) return false;
            p_ = after;
            if (names.size() >= UINT32_MAX) return false;
            index_record::set_head(record, name);
            record.at_and_flags |= index_record::NAME_KEPT_APART;
            // The slot is the list's size before the push, so this must come before push_back.
            // name_size stays 0 because the kept string knows its own length.
            record.name_at = static_cast<std::uint32_t>(names.size());
            record.name_size = 0;
            names.push_back(std::move(name));
        }
        return true;
    }

    void skip_space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // A failed take may still have skipped space but consumes no token, so callers can try one
    // character and then another.
    bool take(char c) {
        skip_space();
        if (p_ < end_ && *p_ == static_cast<unsigned char>(c)) {
            ++p_;
            return true;
        }
        return false;
    }

    bool read_nodes(std::vector<Node>& nodes) {
        if (!take('[')) return false;
        if (take(']')) return true;
        // Written nodes run to well over 100 bytes of text each: one reservation usually suffices.
        nodes.reserve(static_cast<std::size_t>(end_ - p_) / 100 + 1);
        do {
            Node& node = nodes.emplace_back();
            if (!read_node(node)) return false;
        } while (take(','));
        return take(']');
    }

    // Accepts the same keys and values as read_record. The two must change together, or a node
    // accepted as a record could fail when it is read whole later.
    bool read_node(Node& node) {
        if (!take('{')) return false;
        unsigned seen = 0;
        do {
            std::string_view key;
            if (!read_key(key) || !take(':')) return false;
            unsigned field = 0;
            bool ok = false;
            switch (key.size()) {
                case 3:
                    if (key == "ino") field = INO, ok = read_unsigned(node.ino);
                    break;
                case 4:
                    if (key == "name") field = NAME, ok = read_string(node.name);
                    else if (key == "size") field = SIZE, ok = read_unsigned(node.size);
                    break;
                case 5:
                    if (key == "mtime") field = MTIME, ok = read_unsigned(node.mtime);
                    break;
                case 6:
                    if (key == "parent") field = PARENT, ok = read_unsigned(node.parent);
                    else if (key == "is_dir") field = IS_DIR, ok = read_bool(node.is_dir);
                    break;
                case 7:
                    if (key == "blob_id") field = BLOB_ID, ok = read_string(node.blob_id);
                    break;
                case 10:
                    if (key == "prefix_b64") field = PREFIX, ok = read_string(node.prefix_b64);
                    break;
                default:
                    break;
            }
            if (!ok || (seen & field) != 0) return false;  // unknown key, bad value or a repeat
            seen |= field;
        } while (take(','));
        return take('}') && (seen & REQUIRED_NODE_FIELDS) == REQUIRED_NODE_FIELDS;
    }

    // A key is read in place; one holding an escape is decoded into `key_text_` (valid until the
    // next key).
    bool read_key(std::string_view& key) {
        if (!take('"')) return false;
        const unsigned char* start = p_;
        while (p_ < end_ && *p_ != '"') {
            if (*p_ == '\\') {
                p_ = start - 1;
                if (!read_string(key_text_)) return false;
                key = key_text_;
                return true;
            }
            if (*p_ < 0x20 || *p_ >= 0x80) return false;  // never one of the known keys
            ++p_;
        }
        if (p_ == end_) return false;
        key = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
    }

    bool read_string(std::string& out) {
        // scan_string appends, so old contents must go first.
        out.clear();
        bool escaped = false;
        return scan_string(&out, escaped);
    }

    // Checks a string as read_string does; `out`, where given, receives its decoded bytes.
    bool scan_string(std::string* out, bool& escaped) {
        if (!take('"')) return false;
        const unsigned char* run = p_;  // start of the bytes not yet copied to `out`
        for (;;) {
            while (end_ - p_ >= 8) {
                std::uint64_t x;
                std::memcpy(&x, p_, 8);
                // The word is not skipped, and the byte steps below deal with its start. Each
                // `continue` tries a whole word again from the new position.
                if (needs_attention(x)) break;
                p_ += 8;
            }
            if (p_ == end_) return false;
            const unsigned char c = *p_;
            if (c == '"') {
                // Plain bytes are copied one run at a time: for ab\ncd, "ab" is appended at the
                // backslash, then the newline, then "cd" here.
                if (out != nullptr) out->append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c < 0x80 && c != '\\') {
                ++p_;
                continue;
            }
            if (c >= 0x80) {
                const std::size_t n = utf8_sequence(p_, end_);
                if (n == 0) return false;
                // The sequence stays part of the current run and is copied unchanged.
                p_ += n;
                continue;
            }
            escaped = true;
            if (out != nullptr) out->append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
            // Emptied each time, so it never holds more than one decoded character, however many
            // escapes the string has.
            scratch_.clear();
            if (!read_escape(out != nullptr ? *out : scratch_)) return false;
            run = p_;
        }
    }

    // p_ at a backslash: appends the escaped character and moves past it.
    bool read_escape(std::string& out) {
        if (end_ - p_ < 2) return false;
        const unsigned char c = p_[1];
        p_ += 2;
        switch (c) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        if (end_ - p_ < 4) return false;
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const int v = hex_value(p_[i]);
            if (v < 0) return false;
            code = code * 16 + static_cast<unsigned>(v);
        }
        p_ += 4;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate must follow a high one
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate must be followed by an escaped low one: together one code point.
            if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u') return false;
            unsigned low = 0;
            for (int i = 2; i < 6; ++i) {
                const int v = hex_value(p_[i]);
                if (v < 0) return false;
                low = low * 16 + static_cast<unsigned>(v);
            }
            if (low < 0xDC00 || low > 0xDFFF) return false;
            p_ += 6;
            const unsigned point = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            out += static_cast<char>(0xF0 | (point >> 18));
            out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (point & 0x3F));
            return true;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

    // A JSON integer without sign, fraction or exponent that fits 64 bits: what the strict reader
    // takes as an unsigned number.
    bool read_unsigned(std::uint64_t& out) {
        skip_space();
        if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
        if (*p_ == '0' && p_ + 1 < end_ && p_[1] >= '0' && p_[1] <= '9') return false;  // leading zero
        std::uint64_t v = 0;
        constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
            const unsigned d = *p_ - '0';
            // Tests v * 10 + d <= MAX without overflowing. With v = 1844674407370955161, the digit
            // 5 gives exactly the maximum and passes, while 6 is refused.
            if (v > (MAX - d) / 10) return false;
            v = v * 10 + d;
            ++p_;
        }
        // Even 1.0 and 1e3 are refused here. Any other stray character is left for the caller,
        // whose next take fails on it. `out` is written only on success.
        if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
        out = v;
        return true;
    }

    bool read_bool(bool& out) {
        skip_space();
        // The length is checked before the compare, so it cannot read past the end. In "truex" the
        // x is refused by the caller's next take.
        if (end_ - p_ >= 4 && std::memcmp(p_, "true", 4) == 0) {
            p_ += 4;
            out = true;
            return true;
        }
        if (end_ - p_ >= 5 && std::memcmp(p_, "false", 5) == 0) {
            p_ += 5;
            out = false;
            return true;
        }
        return false;
    }

    // Declared first because the constructor derives p_ and end_ from it, and members are
    // initialised in declaration order. It is also the base for every stored offset. The reader
    // does not own the text.
    const unsigned char* begin_;
    const unsigned char* p_;
    const unsigned char* end_;
    std::string scratch_;  // escapes checked but not kept
    std::string key_text_;
};

}  // namespace

std::optional<IndexFile> read_plain_index(std::string_view text) {
    IndexFile index;
    if (!PlainIndexReader(text).read(index)) return std::nullopt;
    return index;
}

bool read_plain_records(std::string_view text, std::uint64_t& next_ino, std::vector<IndexRecord>& records,
                        std::vector<std::string>& names) {
    // Anything from an earlier read is dropped, but vector capacity is kept. After a false return
    // both lists may hold part of the index, the last record perhaps half filled, so they must not
    // be used.
    records.clear();
    names.clear();
    return PlainIndexReader(text).read_records(next_ino, records, names);
}

// `at` is an offset as stored in a record by read_record, and `text` must be the same text. The
// strings are decoded afresh on each call.
std::optional<Node> read_plain_node(std::string_view text, std::size_t at) {
    Node node;
    if (!PlainIndexReader(text).read_node_at(at, node)) return std::nullopt;
    return node;
}

}  // namespace bvd

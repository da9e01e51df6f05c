#include "json_strict.h"

#include <cstring>
#include <new>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace bvd {
namespace {

using nlohmann::json;

// The keys of the objects open inside a skipped value, kept on the heap so that a repeated key is
// found at any depth while nothing of the value is built. Each key is held with the depth of its
// object (objects only: arrays between them are just counted), and an object's keys go when it
// closes: what is held is the keys of the objects still open and a count for each of them.
class SkippedKeys {
public:
    void open_object() { arrays_.push_back(0); }
    void open_array() {
        if (arrays_.empty())
            ++arrays_outside_;
        else
            ++arrays_.back();
    }
    void close() {
        if (arrays_.empty()) {
            --arrays_outside_;
        } else if (arrays_.back() > 0) {
            --arrays_.back();
        } else {
            // The innermost object's keys are the deepest held: all of them from its depth on.
            seen_.erase(seen_.lower_bound(Key{arrays_.size(), {}}), seen_.end());
            arrays_.pop_back();
        }
    }
    // False when the innermost object already has this key.
    bool add(const std::string& key) { return seen_.emplace(arrays_.size(), key).second; }

private:
    using Key = std::pair<std::size_t, std::string>;
    std::vector<std::uint64_t> arrays_;  // per open object: the arrays open directly inside it
    std::uint64_t arrays_outside_ = 0;   // arrays open before any object
    std::set<Key> seen_;
};

// Builds the document itself instead of using the library's builder, so that a repeated key and
// excessive nesting stop the parse at once (the stock builder keeps the last duplicate silently),
// and so that the value of an unknown key is never built at all: it is only counted through.
class StrictBuilder final : public nlohmann::json_sax<json> {
public:
    StrictBuilder(json& root, const JsonShape& shape) : root_(root), root_shape_(shape) {}

    bool null() override { return put(json(nullptr)); }
    bool boolean(bool v) override { return put(json(v)); }
    bool number_integer(number_integer_t v) override { return put(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
    bool string(string_t& v) override { return put(json(std::move(v))); }
    bool binary(binary_t&) override { return fail_with("unexpected binary value"); }

    bool start_object(std::size_t) override { return open(json::object(), true); }
    bool start_array(std::size_t) override { return open(json::array(), false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        if (skip_depth_ > 0) {  // inside a skipped value: no field, but still no key twice
            if (!skipped_.add(k)) return fail_with("duplicate field `" + k + "`");
            return true;
        }
        Frame& frame = stack_.back();
        if (!frame.keys.insert(k).second) return fail_with("duplicate field `" + k + "`");
        frame.pending_key = k;
        frame.pending_shape = nullptr;
        if (frame.shape != nullptr && !frame.shape->is_list()) {
            skip_next_ = true;
            for (const auto& [name, shape] : frame.shape->fields) {
                if (name == k) {
                    skip_next_ = false;
                    frame.pending_shape = shape;
                    break;
                }
            }
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        if (error_.empty()) error_ = plain_text(ex.what());
        return false;
    }

    const std::string& error() const { return error_; }

private:
    struct Frame {
        json* value;
        const JsonShape* shape;  // nullptr: a plain value
        std::set<std::string> keys;
        std::string pending_key;
        const JsonShape* pending_shape = nullptr;
    };

    // "[json.exception.parse_error.101] parse error at line 1, column 2: …" without the tag.
    static std::string plain_text(std::string_view what) {
        if (!what.empty() && what.front() == '[') {
            const auto end = what.find("] ");
            if (end != std::string_view::npos) what.remove_prefix(end + 2);
        }
        return std::string(what);
    }

    bool fail_with(std::string text) {
        if (error_.empty()) error_ = std::move(text);
        return false;
    }

    // The shape of the value about to be placed in the innermost container.
    const JsonShape* next_shape() const {
        if (stack_.empty()) return &root_shape_;
        const Frame& frame = stack_.back();
        if (frame.shape == nullptr) return nullptr;
        if (frame.value->is_object()) return frame.shape->is_list() ? nullptr : frame.pending_shape;
        if (frame.shape->is_list()) return frame.shape->element;
        // A record given as an array: its fields in declaration order.
        const std::size_t index = frame.value->size();
        return index < frame.shape->fields.size() ? frame.shape->fields[index].second : nullptr;
    }

    json* place(json&& v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& frame = stack_.back();
        if (frame.value->is_array()) {
            frame.value->push_back(std::move(v));
            return &frame.value->back();
        }
        json& slot = (*frame.value)[frame.pending_key];
        slot = std::move(v);
        return &slot;
    }

    // A value that is no container: skipped or placed.
    bool put(json&& v) {
        if (skip_depth_ > 0) return true;
        if (std::exchange(skip_next_, false)) return true;
        place(std::move(v));
        return true;
    }

    bool open(json&& container, bool object) {
        // An unknown key's value is only counted through: no depth limit, nothing built, only the
        // keys of its open objects kept.
        if (skip_depth_ > 0 || std::exchange(skip_next_, false)) {
            ++skip_depth_;
            if (object)
                skipped_.open_object();
            else
                skipped_.open_array();
            return true;
        }
        if (stack_.size() >= JSON_MAX_DEPTH) return fail_with("json nested too deeply");
        const JsonShape* shape = next_shape();
        stack_.push_back(Frame{place(std::move(container)), shape, {}, {}, nullptr});
        return true;
    }

    bool close() {
        if (skip_depth_ > 0) {
            --skip_depth_;
            skipped_.close();
            return true;
        }
        stack_.pop_back();
        return true;
    }

    json& root_;
    const JsonShape& root_shape_;
    std::vector<Frame> stack_;
    bool skip_next_ = false;
    std::size_t skip_depth_ = 0;
    SkippedKeys skipped_;
    std::string error_;
};

// The JSON library's lexer takes a NUL byte for the end of the input, so text after one would
// never be seen. No JSON text holds a raw NUL (inside a string it is a control character).
bool find_nul(std::string_view text, std::string& error) {
    if (text.empty()) return false;
    const void* found = std::memchr(text.data(), '\0', text.size());
    if (found == nullptr) return false;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    error = "parse error at line " + std::to_string(line) + ", column " + std::to_string(at - line_start + 1) +
            ": unexpected null byte";
    return true;
}

}  // namespace

void dismantle_json(nlohmann::json& doc) noexcept {
    for (;;) {
        json* parent = nullptr;
        json* node = &doc;
        while (node->is_structured() && !node->empty()) {
            parent = node;
            if (node->is_array()) {
                node = &node->get_ref<json::array_t&>().back();
            } else {
                node = &std::prev(node->get_ref<json::object_t&>().end())->second;
            }
        }
        if (parent == nullptr) return;  // nothing left inside
        if (parent->is_array()) {
            parent->get_ref<json::array_t&>().pop_back();
        } else {
            auto& fields = parent->get_ref<json::object_t&>();
            fields.erase(std::prev(fields.end()));
        }
    }
}

JsonDocument::~JsonDocument() { dismantle_json(value); }

bool parse_strict_json(std::string_view text, const JsonShape& shape, nlohmann::json& out, std::string& error) {
    // A byte-order mark is not whitespace; the library would skip it silently.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        error = "expected value at line 1, column 1";
        return false;
    }
    JsonDocument doc;
    try {
        if (find_nul(text, error)) return false;
        StrictBuilder builder(doc.value, shape);
        const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                                  nlohmann::json::input_format_t::json, /*strict=*/true);
        if (!ok) {
            error = builder.error().empty() ? "invalid json" : builder.error();
            return false;
        }
    } catch (const std::bad_alloc&) {
        throw;  // reported by the entry point as memory running short
    } catch (const std::exception& ex) {
        error = ex.what();
        return false;
    }
    out = std::move(doc.value);
    return true;
}

}  // namespace bvd

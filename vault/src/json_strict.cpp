#include "json_strict.h"

#include <set>
#include <vector>

namespace bvd {
namespace {

using nlohmann::json;

// Builds the document itself instead of using the library's builder, so that a repeated key and
// excessive nesting stop the parse at once (the stock builder keeps the last duplicate silently).
class StrictBuilder final : public nlohmann::json_sax<json> {
public:
    explicit StrictBuilder(json& root) : root_(root) {}

    bool null() override { return put(json(nullptr)); }
    bool boolean(bool v) override { return put(json(v)); }
    bool number_integer(number_integer_t v) override { return put(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
    bool string(string_t& v) override { return put(json(std::move(v))); }
    bool binary(binary_t&) override { return fail_with("unexpected binary value"); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        Frame& frame = stack_.back();
        if (!frame.keys.insert(k).second) return fail_with("duplicate field `" + k + "`");
        frame.pending_key = k;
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
        std::set<std::string> keys;
        std::string pending_key;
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

    bool put(json&& v) {
        place(std::move(v));
        return true;
    }

    bool open(json&& container) {
        if (stack_.size() >= JSON_MAX_DEPTH) return fail_with("json nested too deeply");
        stack_.push_back(Frame{place(std::move(container)), {}, {}});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    json& root_;
    std::vector<Frame> stack_;
    std::string error_;
};

}  // namespace

bool parse_strict_json(std::string_view text, nlohmann::json& out, std::string& error) {
    // A byte-order mark is not whitespace; the library would skip it silently.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        error = "expected value at line 1, column 1";
        return false;
    }
    json doc;
    StrictBuilder builder(doc);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/true);
    } catch (const std::exception& ex) {  // allocation failure and the like: still a plain error
        error = ex.what();
        return false;
    }
    if (!ok) {
        error = builder.error().empty() ? "invalid json" : builder.error();
        return false;
    }
    out = std::move(doc);
    return true;
}

}  // namespace bvd

// Parses JSON text into a document under the record rules: exactly one value with only
// whitespace around it, valid UTF-8, no key given twice in a record, and nesting bounded where a
// record's own fields are read, so hostile input cannot exhaust the stack. A value under a key the
// record does not know is checked as JSON (a key given twice in any of its objects included) and
// skipped whole, however deep it nests, without being built. Errors are plain lower-case texts.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bvd {

inline constexpr std::size_t JSON_MAX_DEPTH = 128;

// What the reader knows of the value at one place of a record: a record (its fields in declaration
// order, each with the shape of its value, nullptr for a plain value), or a list of records of one
// shape. Values of unknown keys are skipped; values at a plain place are built as they come.
struct JsonShape {
    std::vector<std::pair<std::string_view, const JsonShape*>> fields;  // a record
    const JsonShape* element = nullptr;                                 // a list: the shape of each element

    bool is_list() const { return element != nullptr; }
};

// Empties a document leaf first. The JSON library's destructor reserves a stack as large as each
// container it frees; should that fail while memory is short, the program would end (a destructor
// cannot report a failure). Emptied this way, it frees without allocating.
void dismantle_json(nlohmann::json& doc) noexcept;

// A document that is dismantled before it is freed.
struct JsonDocument {
    nlohmann::json value;
    JsonDocument() = default;
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;
    ~JsonDocument();
};

// Returns false and sets `error` when the text is not acceptable.
bool parse_strict_json(std::string_view text, const JsonShape& shape, nlohmann::json& out, std::string& error);

}  // namespace bvd

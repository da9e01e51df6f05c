#include "shell/display_text.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <fribidi.h>
#include <utf8proc.h>

#include "shell/text_layout.h"
#include "shell/unicode_text.h"

namespace bvd {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr std::size_t MAX_BIDI_LINE = 1 << 20;

// Astral characters get their stand-ins in the order they are first seen, for the whole run: a
// stand-in never changes meaning, so a glyph in the atlas is never the wrong one.
struct StandIns {
    std::mutex lock;
    std::unordered_map<char32_t, char32_t> by_astral;
    std::vector<char32_t> astral;  // by stand-in - STAND_IN_FIRST
};

StandIns& stand_ins() {
    static StandIns table;
    return table;
}

bool is_direction_mark(char32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

bool is_right_to_left(char32_t cp) {
    const auto bidi = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->bidi_class;
    return bidi == UTF8PROC_BIDI_CLASS_R || bidi == UTF8PROC_BIDI_CLASS_AL || bidi == UTF8PROC_BIDI_CLASS_RLE ||
           bidi == UTF8PROC_BIDI_CLASS_RLO || bidi == UTF8PROC_BIDI_CLASS_RLI;
}

void append(std::string& out, char32_t cp) {
    utf8proc_uint8_t buf[4];
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// Calls `each(code point)` over well-formed UTF-8.
template <class F>
void for_each_code_point(std::string_view text, F&& each) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) {  // not reached on well-formed text
            each(REPLACEMENT);
            ++p;
            --left;
            continue;
        }
        each(static_cast<char32_t>(cp));
        p += n;
        left -= n;
    }
}

bool all_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

struct Fribidi {
    decltype(&fribidi_log2vis) log2vis = nullptr;

    Fribidi() {
#ifdef __APPLE__
        // The .app's own copy first: a Mac without Homebrew has no other. dyld expands the prefix
        // to the executable's folder, Contents/MacOS, wherever the bundle was copied.
        void* library = dlopen("@executable_path/../Frameworks/libfribidi.0.dylib", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) library = dlopen("libfribidi.0.dylib", RTLD_NOW | RTLD_LOCAL);
        // A bare name is looked for in /usr/local/lib (Intel Homebrew), never in Apple silicon's prefix.
        if (library == nullptr) library = dlopen("/opt/homebrew/lib/libfribidi.0.dylib", RTLD_NOW | RTLD_LOCAL);
#else
        void* library = dlopen("libfribidi.so.0", RTLD_NOW | RTLD_LOCAL);
#endif
        if (library != nullptr) log2vis = reinterpret_cast<decltype(log2vis)>(dlsym(library, "fribidi_log2vis"));
    }
};

const Fribidi& fribidi() {
    static const Fribidi loaded;  // thread-safe initialisation; kept open for the whole run
    return loaded;
}

}  // namespace

char32_t stand_in_for(char32_t astral) {
    StandIns& table = stand_ins();
    std::lock_guard guard(table.lock);
    if (auto it = table.by_astral.find(astral); it != table.by_astral.end()) return it->second;
    if (table.astral.size() > STAND_IN_LAST - STAND_IN_FIRST) return REPLACEMENT;
    const char32_t stand_in = STAND_IN_FIRST + static_cast<char32_t>(table.astral.size());
    table.astral.push_back(astral);
    table.by_astral.emplace(astral, stand_in);
    return stand_in;
}

char32_t stood_in_for(char32_t stand_in) {
    if (stand_in < STAND_IN_FIRST || stand_in > STAND_IN_LAST) return 0;
    StandIns& table = stand_ins();
    std::lock_guard guard(table.lock);
    const std::size_t at = stand_in - STAND_IN_FIRST;
    return at < table.astral.size() ? table.astral[at] : 0;
}

std::string compose_for_display(std::string_view text, bool keep_direction_marks) {
    if (all_ascii(text)) return std::string(text);
    const std::string valid = is_valid_utf8(text) ? std::string(text) : lossy_utf8(text);
    utf8proc_uint8_t* composed = nullptr;
    const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                                            static_cast<utf8proc_ssize_t>(valid.size()), &composed,
                                            static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // Out of memory in the composer: the text is shown as it came.
    const std::string_view source = n >= 0 ? std::string_view(reinterpret_cast<const char*>(composed), n) : valid;
    std::string out;
    out.reserve(source.size());
    for_each_code_point(source, [&](char32_t cp) {
        if (cp > 0xFFFF) {
            append(out, stand_in_for(cp));
        } else if (cp >= STAND_IN_FIRST && cp <= STAND_IN_LAST) {
            append(out, REPLACEMENT);
        } else if (is_direction_mark(cp)) {
            if (keep_direction_marks) append(out, cp);
        } else if (utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->ignorable) {
            // drawn as nothing: the toolkit would show a replacement glyph for it
        } else {
            append(out, cp);
        }
    });
    std::free(composed);
    return out;
}

std::size_t display_piece_end(std::string_view text, std::size_t at_least) {
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; };
    for (std::size_t i = std::max<std::size_t>(at_least, 1); i < text.size(); ++i) {
        if (text[i - 1] == '\n' || (ascii(text[i - 1]) && ascii(text[i]))) return i;
    }
    return text.size();
}

bool bidi_available() { return fribidi().log2vis != nullptr; }

bool may_need_visual_order(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = s[i];
        if (b < 0xD6) continue;
        if (b <= 0xDF) return true;  // U+0580..U+07FF: Hebrew, Arabic, Syriac, Thaana, N'Ko
        const unsigned char b1 = i + 1 < n ? s[i + 1] : 0;
        const unsigned char b2 = i + 2 < n ? s[i + 2] : 0;
        if (b == 0xE0 && b1 >= 0xA0 && b1 <= 0xA3) return true;  // U+0800..U+08FF
        if (b == 0xE2 && b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) return true;
        if (b == 0xE2 && b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return true;  // isolates
        if (b == 0xEF && b1 >= 0xAC) return true;  // U+FB00 and up: Hebrew and Arabic presentation forms
        if (b == 0xF0 && (b1 == 0x90 || b1 == 0x9E) && b2 >= 0xA0) return true;  // astral right-to-left scripts
    }
    return false;
}

std::string visual_order(std::string_view line) {
    if (!may_need_visual_order(line)) return std::string(line);
    std::vector<FriBidiChar> logical;
    bool right_to_left = false, marks = false;
    for_each_code_point(line, [&](char32_t cp) {
        logical.push_back(cp);
        right_to_left = right_to_left || is_right_to_left(cp);
        marks = marks || is_direction_mark(cp);
    });
    if (!right_to_left && !marks) return std::string(line);
    // FriBidi indexes with int; a line this long is never on screen whole anyway.
    if (logical.size() > MAX_BIDI_LINE) right_to_left = false;
    std::vector<FriBidiChar> visual(logical.size());
    FriBidiParType direction = FRIBIDI_PAR_ON;  // from the first strong character
    const bool reordered = right_to_left && bidi_available() &&
                           fribidi().log2vis(logical.data(), static_cast<FriBidiStrIndex>(logical.size()), &direction,
                                             visual.data(), nullptr, nullptr, nullptr) != 0;
    std::string out;
    out.reserve(line.size());
    // Joining two letters into one ligature leaves U+FEFF where the second was.
    for (char32_t cp : reordered ? visual : logical)
        if (!is_direction_mark(cp) && cp != 0xFEFF) append(out, cp);
    return out;
}

namespace {

// The names on screen are the same from one frame to the next: their display forms are kept (per
// thread, names up to a file name's 255 bytes, at most CACHED_NAMES of them, all dropped when full).
constexpr std::size_t CACHED_NAME_BYTES = 255;
constexpr std::size_t CACHED_NAMES = 4096;

std::string make_display_text(std::string_view text);

}  // namespace

std::string display_text(std::string_view text) {
    if (all_ascii(text)) return std::string(text);
    if (text.size() > CACHED_NAME_BYTES) return make_display_text(text);
    thread_local std::unordered_map<std::string, std::string> cache;
    std::string key(text);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    if (cache.size() >= CACHED_NAMES) cache.clear();
    std::string shown = make_display_text(text);
    cache.emplace(std::move(key), shown);
    return shown;
}

namespace {

std::string make_display_text(std::string_view text) {
    const std::string bounded = shorten_middle(text, DISPLAY_CHARS);
    const std::string composed = compose_for_display(bounded, true);
    std::string out;
    out.reserve(composed.size());
    std::size_t begin = 0;
    while (begin <= composed.size()) {
        std::size_t end = composed.find('\n', begin);
        if (end == std::string::npos) end = composed.size();
        out += visual_order(std::string_view(composed).substr(begin, end - begin));
        if (end == composed.size()) break;
        out += '\n';
        begin = end + 1;
    }
    return out;
}

}  // namespace

}  // namespace bvd

/*
 * Draws single lines of text from cached glyph quads, so an unchanged line is neither decoded nor
 * looked up in the font again. LineQuads::draw rebuilds a line's quads only when its text, font or
 * size differs from what is kept under that index, then place reserves one ImGui item and writes
 * the quads straight into the window's draw list. Quads are stored relative to the line's origin,
 * so scrolling or moving a line leaves them usable. end_frame belongs after a frame's draws,
 * because it discards the lines that were not drawn since its previous call.
 */
#include "shell/glyphs_line.h"

#include <vector>

#include <imgui_internal.h>

namespace bvd::ui {
namespace {

// Well-formed two- and three-byte characters decoded here; anything else (four bytes, ill-formed)
// by the toolkit's own decoder, so every byte means what it means to ImGui::TextUnformatted.
unsigned decode(const unsigned char*& s, const unsigned char* end) {
    const unsigned c = s[0];
    if (c < 0x80) {
        ++s;
        return c;
    }
    // The length test comes before the reads of s[1] and s[2], so a sequence cut off at the end
    // goes to the toolkit's decoder. Bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = 0x20AC.
    if (c >= 0xE0 && c < 0xF0 && end - s >= 3 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
        const unsigned cp = ((c & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
        // Overlong forms and surrogates are ill-formed although their bit pattern fits: E0 80 80
        // would give 0, so it falls through to the toolkit.
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
            s += 3;
            return cp;
        }
    }
    // Starts at C2 because C0 and C1 could only encode values below 0x80.
    if (c >= 0xC2 && c < 0xE0 && end - s >= 2 && (s[1] & 0xC0) == 0x80) {
        const unsigned cp = ((c & 0x1Fu) << 6) | (s[1] & 0x3Fu);
        s += 2;
        return cp;
    }
    unsigned cp = 0;
    const int length = ImTextCharFromUtf8(&cp, reinterpret_cast<const char*>(s), reinterpret_cast<const char*>(end));
    // Moves at least one byte, or the loop in make_quads would never end.
    s += length > 0 ? length : 1;
    return cp;
}

// ImFont::FindGlyph, inline.
const ImFontGlyph* find_glyph(const ImFont* f, unsigned c) {
    if (c < static_cast<unsigned>(f->IndexLookup.Size)) {
        const ImWchar i = f->IndexLookup.Data[c];
        // The all-ones index marks a code point without a glyph. Those, and code points past the
        // table's end, get the fallback, which may be null; make_quads then skips the character.
        if (i != static_cast<ImWchar>(-1)) return &f->Glyphs.Data[i];
    }
    return f->FallbackGlyph;
}

// The visible glyphs of `line` as quads from the line's origin, and the advance of the whole line.
float make_quads(std::string_view line, const ImFont* f, float scale, std::vector<LineQuads::Quad>& quads) {
    quads.clear();
    float pen = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(line.data());
    const auto* end = s + line.size();
    while (s < end) {
        const unsigned c = decode(s, end);
        if (c == '\r' || c == '\n') continue;
        const ImFontGlyph* glyph = find_glyph(f, c);
        if (glyph == nullptr) continue;
        // The pen and the glyph's own offsets apart, added as the toolkit adds them.
        if (glyph->Visible)
            quads.push_back({pen, glyph->X0 * scale, glyph->X1 * scale, glyph->Y0 * scale, glyph->Y1 * scale, glyph->U0,
                             glyph->V0, glyph->U1, glyph->V1, glyph->Colored != 0});
        // Blanks advance the pen too, though they add no quad.
        pen += glyph->AdvanceX * scale;
    }
    return pen;
}

// The line as one item at the cursor, then its quads within the clip rectangle.
void place(float advance, const std::vector<LineQuads::Quad>& quads) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float height = ImGui::GetCurrentContext()->FontSize;
    const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    // Rounds the width up to whole pixels: 40.2 becomes 41, while 40 stays 40.
    const ImVec2 size(IM_FLOOR(advance + 0.99999f), height);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, 0.0f);
    // ItemSize has already moved the cursor, so a clipped line still takes up its place in the
    // layout.
    if (!ImGui::ItemAdd(bb, 0)) return;

    const ImU32 col = ImGui::GetColorU32(ImGuiCol_Text);
    if ((col & IM_COL32_A_MASK) == 0 || quads.empty()) return;
    ImDrawList* list = window->DrawList;
    const ImVec4& clip = list->_CmdHeader.ClipRect;
    const float x0 = IM_FLOOR(pos.x);
    const float y = IM_FLOOR(pos.y);
    if (y > clip.w || y + height < clip.y) return;

    // Only the quads inside the clip rectangle across, as the toolkit keeps them.
    int count = 0;
    // This test must stay the exact opposite of the skip in the writing loop, since the space
    // reserved has to match the quads written.
    for (const LineQuads::Quad& q : quads) {
        const float x = x0 + q.pen;
        if (x + q.x1 <= clip.z && x + q.x2 >= clip.x) ++count;
    }
    if (count == 0) return;
    list->PrimReserve(count * 6, count * 4);
    ImDrawVert* vtx = list->_VtxWritePtr;
    ImDrawIdx* idx = list->_IdxWritePtr;
    // Read after PrimReserve, which may grow the buffers or restart the vertex index at zero for a
    // new vertex offset.
    unsigned int current = list->_VtxCurrentIdx;
    // White with the text's alpha: coloured glyphs keep their own colours but still fade with the
    // text.
    const ImU32 untinted = col | ~IM_COL32_A_MASK;
    for (const LineQuads::Quad& q : quads) {
        const float x = x0 + q.pen;
        const float x1 = x + q.x1, x2 = x + q.x2;
        if (x1 > clip.z || x2 < clip.x) continue;
        const float y1 = y + q.y1, y2 = y + q.y2;
        const ImU32 c = q.coloured ? untinted : col;
        idx[0] = static_cast<ImDrawIdx>(current);
        idx[1] = static_cast<ImDrawIdx>(current + 1);
        idx[2] = static_cast<ImDrawIdx>(current + 2);
        idx[3] = static_cast<ImDrawIdx>(current);
        idx[4] = static_cast<ImDrawIdx>(current + 2);
        idx[5] = static_cast<ImDrawIdx>(current + 3);
        vtx[0] = {ImVec2(x1, y1), ImVec2(q.u0, q.v0), c};
        vtx[1] = {ImVec2(x2, y1), ImVec2(q.u1, q.v0), c};
        vtx[2] = {ImVec2(x2, y2), ImVec2(q.u1, q.v1), c};
        vtx[3] = {ImVec2(x1, y2), ImVec2(q.u0, q.v1), c};
        vtx += 4;
        idx += 6;
        current += 4;
    }
    // Hands the advanced positions back, so the next primitive on this list starts after these
    // quads.
    list->_VtxWritePtr = vtx;
    list->_IdxWritePtr = idx;
    list->_VtxCurrentIdx = current;
}

float scale_now() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // A font rasterised at 25 pixels and shown at 12.5 gives 0.5, which make_quads applies to
    // offsets and advances.
    return g.FontSize / g.Font->FontSize;
}

}  // namespace

void LineQuads::draw(std::size_t index, std::string_view line) {
    if (ImGui::GetCurrentWindow()->SkipItems) return;
    const ImFont* f = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    Line& kept = lines_[index];
    if (kept.font != f || kept.size != size || kept.bytes != line) {
        kept.bytes.assign(line);
        kept.font = f;
        kept.size = size;
        kept.width = make_quads(line, f, scale_now(), kept.quads);
    }
    // Set even when place clips the line away, so its quads survive end_frame; a window that skips
    // its items returns earlier and does not mark it.
    kept.drawn = true;
    place(kept.width, kept.quads);
}

void LineQuads::end_frame() {
    std::erase_if(lines_, [](auto& entry) { return !entry.second.drawn; });
    for (auto& [index, line] : lines_) line.drawn = false;
}

}  // namespace bvd::ui

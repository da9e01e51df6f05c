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
    if (c >= 0xE0 && c < 0xF0 && end - s >= 3 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
        const unsigned cp = ((c & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
            s += 3;
            return cp;
        }
    }
    if (c >= 0xC2 && c < 0xE0 && end - s >= 2 && (s[1] & 0xC0) == 0x80) {
        const unsigned cp = ((c & 0x1Fu) << 6) | (s[1] & 0x3Fu);
        s += 2;
        return cp;
    }
    unsigned cp = 0;
    const int length = ImTextCharFromUtf8(&cp, reinterpret_cast<const char*>(s), reinterpret_cast<const char*>(end));
    s += length > 0 ? length : 1;
    return cp;
}

// ImFont::FindGlyph, inline.
const ImFontGlyph* find_glyph(const ImFont* f, unsigned c) {
    if (c < static_cast<unsigned>(f->IndexLookup.Size)) {
        const ImWchar i = f->IndexLookup.Data[c];
        if (i != static_cast<ImWchar>(-1)) return &f->Glyphs.Data[i];
    }
    return f->FallbackGlyph;
}

}  // namespace

void text_line(std::string_view line) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImFont* f = g.Font;
    const float scale = g.FontSize / f->FontSize;

    // The glyphs once: their advances give the item's width, then they are drawn.
    thread_local std::vector<const ImFontGlyph*> glyphs;
    glyphs.clear();
    float width = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(line.data());
    const auto* end = s + line.size();
    while (s < end) {
        const unsigned c = decode(s, end);
        if (c == '\r' || c == '\n') continue;
        const ImFontGlyph* glyph = find_glyph(f, c);
        if (glyph == nullptr) continue;
        glyphs.push_back(glyph);
        width += glyph->AdvanceX * scale;
    }

    const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    const ImVec2 size(glyphs.empty() ? 0.0f : IM_FLOOR(width + 0.99999f), g.FontSize);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, 0.0f);
    if (!ImGui::ItemAdd(bb, 0)) return;

    const ImU32 col = ImGui::GetColorU32(ImGuiCol_Text);
    if ((col & IM_COL32_A_MASK) == 0 || glyphs.empty()) return;
    ImDrawList* list = window->DrawList;
    const ImVec4& clip = list->_CmdHeader.ClipRect;
    const float x0 = IM_FLOOR(pos.x);
    const float y = IM_FLOOR(pos.y);
    if (y > clip.w || y + g.FontSize < clip.y) return;

    // Only the quads inside the clip rectangle across, as the toolkit keeps them.
    int quads = 0;
    float x = x0;
    for (const ImFontGlyph* glyph : glyphs) {
        if (glyph->Visible && x + glyph->X0 * scale <= clip.z && x + glyph->X1 * scale >= clip.x) ++quads;
        x += glyph->AdvanceX * scale;
    }
    if (quads == 0) return;
    list->PrimReserve(quads * 6, quads * 4);
    ImDrawVert* vtx = list->_VtxWritePtr;
    ImDrawIdx* idx = list->_IdxWritePtr;
    unsigned int current = list->_VtxCurrentIdx;
    const ImU32 untinted = col | ~IM_COL32_A_MASK;
    x = x0;
    for (const ImFontGlyph* glyph : glyphs) {
        const float x1 = x + glyph->X0 * scale, x2 = x + glyph->X1 * scale;
        x += glyph->AdvanceX * scale;
        if (!glyph->Visible || x1 > clip.z || x2 < clip.x) continue;
        const float y1 = y + glyph->Y0 * scale, y2 = y + glyph->Y1 * scale;
        const ImU32 c = glyph->Colored ? untinted : col;
        idx[0] = static_cast<ImDrawIdx>(current);
        idx[1] = static_cast<ImDrawIdx>(current + 1);
        idx[2] = static_cast<ImDrawIdx>(current + 2);
        idx[3] = static_cast<ImDrawIdx>(current);
        idx[4] = static_cast<ImDrawIdx>(current + 2);
        idx[5] = static_cast<ImDrawIdx>(current + 3);
        vtx[0] = {ImVec2(x1, y1), ImVec2(glyph->U0, glyph->V0), c};
        vtx[1] = {ImVec2(x2, y1), ImVec2(glyph->U1, glyph->V0), c};
        vtx[2] = {ImVec2(x2, y2), ImVec2(glyph->U1, glyph->V1), c};
        vtx[3] = {ImVec2(x1, y2), ImVec2(glyph->U0, glyph->V1), c};
        vtx += 4;
        idx += 6;
        current += 4;
    }
    list->_VtxWritePtr = vtx;
    list->_IdxWritePtr = idx;
    list->_VtxCurrentIdx = current;
}

}  // namespace bvd::ui

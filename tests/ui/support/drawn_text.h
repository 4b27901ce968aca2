#pragma once
// Reads back the texts a frame drew, from its draw data alone: every glyph ImGui paints is a
// quad whose first corner carries the glyph's texture coordinates, so the font atlas tells
// which character it is. Glyphs on one baseline that follow each other make one run; the gaps
// of blanks (which paint nothing) are put back from the space's advance. Header-only, for the
// UI tests and the render program.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qv::test {

struct DrawnText {
    std::string text;    // UTF-8
    float x = 0, y = 0;  // the pen position where the run starts (top of the line)
    float size = 0;      // the font size it was painted at
    ImU32 colour = 0;    // of its first glyph
};

namespace drawn_detail {

struct GlyphInfo {
    const ImFont* font;
    const ImFontGlyph* glyph;
};

using UvKey = std::tuple<float, float, float, float>;

inline void append_utf8(std::string& out, unsigned int c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

inline std::map<UvKey, GlyphInfo> glyph_table(const ImFontAtlas& atlas) {
    std::map<UvKey, GlyphInfo> table;
    for (const ImFont* font : atlas.Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) table.emplace(UvKey{g.U0, g.V0, g.U1, g.V1}, GlyphInfo{font, &g});
    return table;
}

}  // namespace drawn_detail

// The text runs of the draw data, in painting order.
inline std::vector<DrawnText> drawn_texts(const ImDrawData* dd, const ImFontAtlas& atlas) {
    using namespace drawn_detail;
    struct Glyph {
        unsigned int codepoint;
        float gap;  // from where the glyph before it ended; 0 for the first
    };
    struct Run {
        DrawnText head;
        float blank = 0;  // the advance of a space
        std::vector<Glyph> glyphs;
    };
    std::vector<Run> runs;
    if (dd) {
        const auto table = glyph_table(atlas);
        for (int l = 0; l < dd->CmdListsCount; ++l) {
            const ImDrawList* list = dd->CmdLists[l];
            // Where the run being read expects its next glyph.
            bool open = false;
            float pen_x = 0, origin_y = 0, scale = 0;
            const ImFont* run_font = nullptr;
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
                const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
                for (unsigned int i = 0; i + 5 < cmd.ElemCount; i += 3) {
                    const unsigned int a = idx[i];
                    // A glyph quad: (a, a+1, a+2) then (a, a+2, a+3).
                    if (idx[i + 1] != a + 1 || idx[i + 2] != a + 2 || idx[i + 3] != a ||
                        idx[i + 4] != a + 2 || idx[i + 5] != a + 3)
                        continue;
                    const ImDrawVert& v0 = vtx[a];
                    const ImDrawVert& v2 = vtx[a + 2];
                    const auto it = table.find(UvKey{v0.uv.x, v0.uv.y, v2.uv.x, v2.uv.y});
                    if (it == table.end()) continue;
                    const ImFontGlyph& g = *it->second.glyph;
                    const ImFont* font = it->second.font;
                    const float s = (v2.pos.x - v0.pos.x) / (g.X1 - g.X0);
                    const float ox = v0.pos.x - g.X0 * s;
                    const float oy = v0.pos.y - g.Y0 * s;
                    const float gap = ox - pen_x;
                    const bool joined = open && font == run_font && std::fabs(s - scale) < 1e-3f &&
                                        std::fabs(oy - origin_y) < 0.5f && gap > -0.5f &&
                                        gap < 3.5f * runs.back().blank;
                    if (joined) {
                        runs.back().glyphs.push_back({g.Codepoint, gap});
                    } else {
                        const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
                        Run run;
                        run.head = DrawnText{{}, ox, oy, font->FontSize * s, v0.col};
                        run.blank = space ? space->AdvanceX * s : font->FontSize * s / 4;
                        run.glyphs.push_back({g.Codepoint, 0});
                        runs.push_back(std::move(run));
                        open = true;
                        run_font = font;
                        scale = s;
                        origin_y = oy;
                    }
                    pen_x = ox + g.AdvanceX * s;
                    i += 3;  // the quad's second triangle
                }
            }
        }
    }
    std::vector<DrawnText> out;
    out.reserve(runs.size());
    for (Run& run : runs) {
        // Letter-spaced text (captions) leaves a small gap after every glyph and a blank plus
        // two of them between words; take the small gaps' mean as the run's letter spacing.
        float spacing = 0;
        int small = 0;
        for (std::size_t k = 1; k < run.glyphs.size(); ++k)
            if (run.glyphs[k].gap < 0.6f * run.blank) spacing += run.glyphs[k].gap, ++small;
        spacing = small > 0 ? spacing / static_cast<float>(small) : 0.0f;
        for (std::size_t k = 0; k < run.glyphs.size(); ++k) {
            if (k > 0 && run.glyphs[k].gap >= 0.6f * run.blank) {
                const float blanks = (run.glyphs[k].gap - 2.0f * spacing) / (run.blank + spacing);
                for (long n = std::max(1L, std::lround(blanks)); n > 0; --n)
                    run.head.text.push_back(' ');
            }
            append_utf8(run.head.text, run.glyphs[k].codepoint);
        }
        out.push_back(std::move(run.head));
    }
    return out;
}

// The last run whose text is exactly the given one.
inline std::optional<DrawnText> find_text(const std::vector<DrawnText>& runs,
                                          const std::string& text) {
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        if (it->text == text) return *it;
    return std::nullopt;
}

// The text runs of the frame ImGui drew last.
inline std::vector<DrawnText> frame_texts() {
    return drawn_texts(ImGui::GetDrawData(), *ImGui::GetIO().Fonts);
}

// What a page test's fixture asks of the texts of the frame it drew last.
struct FrameTextChecks {
    static std::vector<DrawnText> texts() { return frame_texts(); }
    static std::optional<DrawnText> find(const std::string& text) {
        return find_text(frame_texts(), text);
    }
    static bool shows(const std::string& text) { return find(text).has_value(); }
    // How many runs have exactly this text.
    static int count(const std::string& text) {
        int n = 0;
        for (const DrawnText& t : frame_texts()) n += t.text == text;
        return n;
    }
};

// All runs joined by newlines, for messages of failed checks.
inline std::string joined_texts(const std::vector<DrawnText>& runs) {
    std::string out;
    for (const DrawnText& r : runs) out += r.text + "\n";
    return out;
}

}  // namespace qv::test

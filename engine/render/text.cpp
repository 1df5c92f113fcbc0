// Colour markup and text layout: bidirectional runs (FriBidi), per-run font fallback and
// shaping (HarfBuzz), glyphs rasterized with FreeType.
#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/core/engine.h"
#include "engine/render/render.h"
#include "engine/render/text_internal.h"

namespace engine::render {

// ---- colours and markup ------------------------------------------------------------------

namespace {
// Returns -1 for a character that is not a hex digit, so a caller must test the result before
// using it in arithmetic.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Accepts a lower-case name from the table or '#' followed by 3, 4, 6 or 8 hex digits, and leaves
// `out` untouched when it returns false. The short form repeats each digit: "#f80" gives 15*17 =
// 255, 8*17 = 136 and 0, the same as "#ff8800". Without alpha digits the colour is opaque.
bool ParseColor(std::string_view t, Color& out) {
    // The transparent comparator std::less<> lets find take the string_view without building a
    // std::string.
    static const std::map<std::string, uint32_t, std::less<>> names = {
        {"black", 0x000000}, {"white", 0xffffff},  {"red", 0xff0000},     {"green", 0x008000},
        {"blue", 0x0000ff},  {"yellow", 0xffff00}, {"orange", 0xffa500},  {"grey", 0x808080},
        {"gray", 0x808080},  {"cyan", 0x00ffff},   {"magenta", 0xff00ff}, {"purple", 0x800080},
        {"lime", 0x00ff00},  {"brown", 0xa52a2a}};
    if (t.empty()) return false;
    if (t[0] != '#') {
        auto it = names.find(t);
        if (it == names.end()) return false;
        out = Color::FromHex(it->second);
        return true;
    }
    std::string_view h = t.substr(1);
    // Every digit is checked before any is converted, so the -1 of HexDigit never reaches the sums
    // in the two lambdas below.
    for (char c : h)
        if (HexDigit(c) < 0) return false;
    auto pair = [&](size_t i) { return (HexDigit(h[i]) * 16 + HexDigit(h[i + 1])) / 255.0f; };
    auto single = [&](size_t i) { return HexDigit(h[i]) * 17 / 255.0f; };
    if (h.size() == 3 || h.size() == 4) {
        out = {single(0), single(1), single(2), h.size() == 4 ? single(3) : 1.0f};
        return true;
    }
    if (h.size() == 6 || h.size() == 8) {
        out = {pair(0), pair(2), pair(4), h.size() == 8 ? pair(6) : 1.0f};
        return true;
    }
    return false;
}

// Walks the text once, keeping the open colours on a stack and gathering characters in `current`
// until the colour changes. Tags nest: closing one returns to the colour that was in force around
// it. A '<' that starts neither tag is kept as ordinary text.
MarkupResult ParseMarkup(std::string_view text, Color base) {
    MarkupResult r;
    // The base colour sits at the bottom and is never popped, so stack.back() is valid throughout
    // and a size of 1 means that no tag is open.
    std::vector<Color> stack{base};
    std::string current;
    // Must run before the stack changes, because the pending text belongs to the colour that is
    // still on top. Text of the same colour as the last run joins it, so a redundant tag does not
    // split a run, and an empty `current` adds nothing.
    auto flush = [&] {
        if (current.empty()) return;
        if (!r.runs.empty() && r.runs.back().color == stack.back())
            r.runs.back().text += current;
        else
            r.runs.push_back({current, stack.back()});
        current.clear();
    };
    // An error drops the runs made so far and returns the whole input, tags included, as one run
    // in the base colour. The caller can therefore draw `runs` whether or not `error` is set.
    auto fail = [&](std::string why) {
        r.runs.clear();
        if (!text.empty()) r.runs.push_back({std::string(text), base});
        r.error = std::move(why);
        return r;
    };
    constexpr std::string_view open = "<color=", close = "</color>";
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, open.size(), open) == 0) {
            size_t end = text.find('>', i);
            if (end == std::string_view::npos) return fail("unterminated <color> tag");
            std::string_view value = text.substr(i + open.size(), end - i - open.size());
            // The value may stand in matching single or double quotes, as in <color="red">. The
            // size test keeps a lone quote from being taken as both the opening and the closing
            // one.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            Color c;
            if (!ParseColor(value, c)) return fail(fmt::format("bad colour '{}'", value));
            flush();
            stack.push_back(c);
            i = end + 1;
        } else if (text.compare(i, close.size(), close) == 0) {
            if (stack.size() == 1) return fail("</color> without an opening tag");
            flush();
            stack.pop_back();
            i += close.size();
        } else {
            current += text[i++];
        }
    }
    if (stack.size() > 1) return fail("<color> tag not closed");
    flush();
    return r;
}

// ---- faces ------------------------------------------------------------------------------

namespace {

// Starts FreeType once, on first use. A failed start is remembered as null, so it is logged once
// and each later LoadedFace::Open returns null.
FT_Library FreeType() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            Log::Error("font system could not start (FreeType)");
            l = nullptr;
        }
        return l;
    }();
    return lib;
}

// Coverage is one byte per pixel, rows from the top without padding. `left` runs from the pen to
// the bitmap's left edge and `top` from the baseline up to its top row. An empty bitmap stands for
// a glyph with nothing to draw, such as a space.
struct GlyphBitmap {
    int width = 0, height = 0, left = 0, top = 0;
    std::vector<uint8_t> coverage;
};

/// One opened face: FreeType draws its glyphs, HarfBuzz shapes with it (in font units).
class LoadedFace {
  public:
    // Returns null when FreeType is not running or cannot open the file. The constructor is
    // private, so make_shared cannot be used here.
    static std::shared_ptr<LoadedFace> Open(const FontFace& f) {
        FT_Library lib = FreeType();
        if (!lib) return nullptr;
        auto face = std::shared_ptr<LoadedFace>(new LoadedFace());
        if (FT_New_Face(lib, f.file.c_str(), f.index, &face->ft) != 0) {
            // Cleared so that the destructor, which runs as `face` goes out of scope, does not
            // release a face that was never opened.
            face->ft = nullptr;
            return nullptr;
        }
        hb_blob_t* blob = hb_blob_create_from_file(f.file.c_str());
        face->hbFace = hb_face_create(blob, static_cast<unsigned>(f.index));
        // The HarfBuzz face holds its own reference to the blob, so only the local one is given up
        // here.
        hb_blob_destroy(blob);
        face->hb = hb_font_create(face->hbFace);
        // At least 1, because Scale divides by it.
        face->upem = static_cast<int>(std::max(1u, hb_face_get_upem(face->hbFace)));
        // With the scale set to the units per em, shaping returns font units. One HarfBuzz font
        // then serves every pixel size, and callers multiply by Scale(px).
        hb_font_set_scale(face->hb, face->upem, face->upem);
        hb_font_extents_t ext{};
        hb_font_get_h_extents(face->hb, &ext);
        face->ascender = static_cast<float>(ext.ascender);
        // HarfBuzz gives the descender as a negative number below the baseline; it is stored as a
        // positive depth so that ascent + descent is a height.
        face->descender = static_cast<float>(-ext.descender);
        face->lineGap = static_cast<float>(ext.line_gap);
        // A font without usable vertical metrics gets typical proportions, so that its lines do
        // not collapse to zero height.
        if (face->ascender + face->descender <= 0) {
            face->ascender = face->upem * 0.9f;
            face->descender = face->upem * 0.25f;
        }
        return face;
    }
    ~LoadedFace() {
        if (hb) hb_font_destroy(hb);
        if (hbFace) hb_face_destroy(hbFace);
        if (ft) FT_Done_Face(ft);
    }
    LoadedFace(const LoadedFace&) = delete;
    LoadedFace& operator=(const LoadedFace&) = delete;

    // Glyph 0 is the font's "missing glyph" box, so a character mapped to it counts as absent and
    // the search moves on to the next face.
    bool Has(uint32_t cp) const {
        hb_codepoint_t g = 0;
        return hb_font_get_nominal_glyph(hb, cp, &g) && g != 0;
    }
    hb_font_t* Hb() const { return hb; }
    /// Pixels per font unit at a size.
    float Scale(int px) const { return static_cast<float>(px) / static_cast<float>(upem); }
    float Ascent(int px) const { return ascender * Scale(px); }
    float Descent(int px) const { return descender * Scale(px); }
    float LineGap(int px) const { return lineGap * Scale(px); }

    /// The glyph's coverage at a size, rendered on first use.
    const GlyphBitmap& Glyph(int px, uint32_t gid) {
        // The size fills the upper 32 bits and the glyph id the lower 32, so the same glyph at two
        // sizes has two entries.
        uint64_t key = (static_cast<uint64_t>(px) << 32) | gid;
        auto it = glyphs.find(key);
        if (it != glyphs.end()) return it->second;
        // The cache is emptied as a whole when it grows too large, which invalidates references
        // returned earlier. Use a returned bitmap before asking this face for another glyph, and
        // fetch it again later rather than keep it.
        if (glyphs.size() > 8192) glyphs.clear();
        // The entry is created before rendering, so a glyph that fails below stays cached as an
        // empty bitmap and is not tried again on each draw.
        GlyphBitmap& g = glyphs[key];
        // The size is a setting of the FreeType face itself, so it is changed only when it differs
        // from the last one set. A width of 0 means the same as the height.
        if (currentPx != px) {
            if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(px)) != 0) return g;
            currentPx = px;
        }
        if (FT_Load_Glyph(ft, gid, FT_LOAD_TARGET_LIGHT) != 0) return g;
        if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0) return g;
        const FT_Bitmap& bm = ft->glyph->bitmap;
        // Only 8-bit coverage can be stored here; a bitmap in another format, such as colour or
        // one bit per pixel, leaves the glyph empty.
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.left = ft->glyph->bitmap_left;
        g.top = ft->glyph->bitmap_top;
        g.coverage.resize(static_cast<size_t>(g.width) * g.height);
        // Copied row by row because FreeType's rows are `pitch` bytes apart, which may be more
        // than the glyph's width.
        for (int y = 0; y < g.height; ++y)
            std::copy_n(bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch, g.width,
                        g.coverage.begin() + static_cast<ptrdiff_t>(y) * g.width);
        return g;
    }

  private:
    LoadedFace() = default;
    FT_Face ft = nullptr;
    hb_face_t* hbFace = nullptr;
    hb_font_t* hb = nullptr;
    int upem = 1000, currentPx = 0;
    float ascender = 0, descender = 0, lineGap = 0;
    std::unordered_map<uint64_t, GlyphBitmap> glyphs;
};

using FacePtr = std::shared_ptr<LoadedFace>;

// The error_code overload reports an unreadable or malformed path as "not a file" instead of
// throwing.
bool IsFile(const std::string& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

/// A font file given by path or resource path ("Fonts/Title.ttf"); empty when it is neither.
std::string FontFilePath(const std::string& name) {
    // The name is tried as it stands first, then below the content root as given, with ".ttf" and
    // with ".otf", so a resource may be named without its extension.
    if (IsFile(name)) return name;
    std::string root = SpriteLibrary::Get().ContentRoot();
    for (const char* ext : {"", ".ttf", ".otf"}) {
        std::string p = root + "/" + name + ext;
        if (IsFile(p)) return p;
    }
    return "";
}

/// "Noto Sans Bold" -> family "Noto Sans", bold.
FontRequest RequestFor(const std::string& name, const std::string& language) {
    // The suffix must be shorter than the whole name, so a font called just " Bold" keeps its name
    // instead of ending up with an empty family. The match is case-sensitive.
    FontRequest r;
    r.family = name;
    r.language = language;
    auto endsWith = [&](std::string_view suffix) {
        return r.family.size() > suffix.size() &&
               r.family.compare(r.family.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (endsWith(" Bold")) {
        r.bold = true;
        r.family.resize(r.family.size() - 5);
    } else if (endsWith(" Regular")) {
        r.family.resize(r.family.size() - 8);
    }
    return r;
}

/// Opened faces, fallback chains and laid-out texts; reset when the provider or language
/// changes.
struct TextState {
    // A face is keyed by file and index within the file, so fonts that share a fallback share one
    // LoadedFace and its glyph cache. A null entry records a file that failed to open.
    std::map<std::pair<std::string, int>, FacePtr> faces;
    std::map<std::string, std::vector<FacePtr>> chains;
    std::unordered_map<std::string, TextLayout> layouts;
    // Problems already logged, so each appears once. The "open:" and "font:" prefixes keep a file
    // and a font of the same name apart, and Reset leaves this set alone.
    std::set<std::string> reported;
    std::string language = "en";

    /// The current engine's state: a new engine opens and lays out afresh.
    static TextState& Get() { return Engine::Current().Context<TextState>(); }

    FacePtr Face(const FontFace& f) {
        auto key = std::make_pair(f.file, f.index);
        auto it = faces.find(key);
        if (it != faces.end()) return it->second;
        FacePtr face = LoadedFace::Open(f);
        if (!face && reported.insert("open:" + f.file).second)
            Log::Errorf("font file '{}' could not be opened", f.file);
        // A null face is stored too, so a bad file is not opened again until Reset(true).
        return faces[key] = face;
    }

    /// The faces to try for a font name: the font itself, then the provider's fallbacks.
    const std::vector<FacePtr>& Chain(const std::string& name) {
        auto it = chains.find(name);
        if (it != chains.end()) return it->second;
        std::vector<FacePtr> chain;
        auto add = [&](const FontFace& f) {
            FacePtr face = Face(f);
            // Comparing pointers is enough to drop duplicates, because Face returns the same
            // object for the same file and index.
            if (face && std::find(chain.begin(), chain.end(), face) == chain.end())
                chain.push_back(face);
        };
        FontProvider& provider = text_detail::Provider();
        FontRequest request = RequestFor(name, language);
        std::string path = FontFilePath(name);
        std::optional<FontFace> own;
        if (!path.empty())
            own = FontFace{path, 0};
        else
            own = provider.Find(request);
        // A file path is no family name to look up fallbacks by, so a common sans family stands in
        // for it in the request.
        if (!path.empty()) request = RequestFor("Noto Sans", language);
        if (own) add(*own);
        // Taken before the fallbacks are added: a missing font is reported even when they can draw
        // the text. An empty chain means there is nothing to draw with, and Layout then returns
        // early.
        bool found = !chain.empty();
        for (const FontFace& f : provider.Fallbacks(request)) add(f);
        if (!found && reported.insert("font:" + name).second)
            Log::Errorf("font '{}' not found; using {}", name,
                        chain.empty() ? std::string("no font (text not drawn)")
                                      : std::string("the fallback fonts"));
        return chains[name] = chain;
    }

    // Layouts and chains depend on both language and provider. Opened faces depend only on their
    // file, so a language change can keep them along with their rendered glyphs.
    void Reset(bool forgetFaces) {
        layouts.clear();
        chains.clear();
        if (forgetFaces) faces.clear();
    }
};

// ---- characters --------------------------------------------------------------------------

/// Decodes one UTF-8 code point at `i` (advancing it); bad bytes read as U+FFFD.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the number of bytes that follow: 110 means one, 1110 two,
    // 11110 three. A continuation byte or an impossible lead gives -1. The caller must ensure i <
    // s.size().
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
        // A bad or cut-off sequence advances by a single byte, so decoding picks up again at the
        // next valid character and always makes progress.
        ++i;
        return 0xfffd;
    }
    // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for one, two or three following
    // bytes. For "é", bytes c3 a9, that leaves 3, and the loop makes (3 << 6) | 0x29 = 0xe9.
    uint32_t cp = extra == 0 ? c : (c & (0x3f >> extra));
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xc0) != 0x80) {
            ++i;
            return 0xfffd;
        }
        cp = (cp << 6) | (cc & 0x3f);
    }
    i += extra + 1;
    return cp;
}

// The inverse of NextCodePoint: 0xe9 becomes 0xc0 | 3 and 0x80 | 0x29, which are the bytes c3 a9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

hb_unicode_general_category_t Category(uint32_t cp) {
    return hb_unicode_general_category(hb_unicode_funcs_get_default(), cp);
}

/// Marks, joiners and spaces take the font of the character before them when it has them,
/// so a run is not cut where it needs to stay whole (Arabic words, accents, Vietnamese).
bool FollowsPrevious(uint32_t cp) {
    switch (Category(cp)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR:
            return true;
        default:
            return false;
    }
}

/// Chinese and Japanese lines may break between any two characters.
bool BreaksAnywhere(uint32_t c) {
    // Hangul syllables lie outside these ranges, so Korean text breaks at its spaces like Latin
    // text.
    return (c >= 0x2e80 && c <= 0x2fff) || (c >= 0x3000 && c <= 0x30ff) ||
           (c >= 0x31f0 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) ||
           (c >= 0xff00 && c <= 0xffef) || (c >= 0x20000 && c <= 0x3ffff);
}
// Closing punctuation and small kana may not begin a line. Layout asks this only for breaks
// without a space; after a space a line may start with any character other than another space.
bool NoBreakBefore(uint32_t c) {
    static const std::u32string chars =
        U"、。，．：；！？）」』】〕〉》ー・ぁぃぅぇぉっゃゅょァィゥェォッャュョ"
        U"!?,.:;)]}%";
    return chars.find(static_cast<char32_t>(c)) != std::u32string::npos;
}
// Opening brackets may not be left alone at the end of a line.
bool NoBreakAfter(uint32_t c) {
    static const std::u32string chars = U"（「『【〔〈《([{";
    return chars.find(static_cast<char32_t>(c)) != std::u32string::npos;
}

// ---- layout ------------------------------------------------------------------------------

struct Paragraph {
    // Parallel arrays: colors[i] belongs to cps[i]. A glyph's cluster is an index into both, which
    // is how colours and characters are found again after shaping.
    std::vector<uint32_t> cps;
    std::vector<Color> colors;
};

struct PlacedGlyph {
    FacePtr face;
    uint32_t gid;
    float x, y;  // pen position in pixels: x from the line's start, y below the baseline
    int cluster;
};

struct Line {
    std::vector<PlacedGlyph> glyphs;
    // Points into Layout's paragraph list, which must be complete before the first line is made,
    // since growing the list would move its elements.
    const Paragraph* paragraph;
    float width = 0;
};

/// A stretch of a paragraph with one embedding level and one face.
struct Item {
    int start, end;
    int level;
    int face;
};

class Shaper {
  public:
    // The HarfBuzz buffer is reused from call to call to save allocations, and each Shape call
    // refills it.
    Shaper() : buffer(hb_buffer_create()) {}
    ~Shaper() { hb_buffer_destroy(buffer); }
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    /// Shapes [start, end) of the text (the rest is context) in its direction; calls `glyph`
    /// with each glyph in visual order, its pen advance and offsets in font units.
    template <typename F>
    void Shape(const std::vector<uint32_t>& cps, int start, int end, bool rtl,
               const LoadedFace& face, const std::string& language, F&& glyph) {
        // Clearing also drops the direction, language and script of the previous call, so they
        // have to be set again each time.
        hb_buffer_clear_contents(buffer);
        // The whole paragraph is passed with a window on [start, end), so letters at the ends of
        // an item still join with their neighbours outside it. Cluster values are therefore
        // indices into the paragraph, not into the item.
        hb_buffer_add_codepoints(buffer, cps.data(), static_cast<int>(cps.size()),
                                 static_cast<unsigned>(start), end - start);
        hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        std::string lang = language;
        // HarfBuzz expects language tags with hyphens, so "pt_BR" is passed as "pt-BR".
        std::replace(lang.begin(), lang.end(), '_', '-');
        hb_buffer_set_language(buffer, hb_language_from_string(lang.c_str(), -1));
        // Fills in only what is still unset, here the script, so it must come after the direction
        // and language.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face.Hb(), buffer, nullptr, 0);
        unsigned count = 0;
        // Both arrays belong to the buffer, so `glyph` must not call Shape while this loop runs.
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned i = 0; i < count; ++i)
            glyph(info[i].codepoint, static_cast<int>(info[i].cluster), pos[i].x_advance,
                  pos[i].x_offset, pos[i].y_offset);
    }

  private:
    hb_buffer_t* buffer;
};

// Joins neighbouring characters that share level and face. Levels 0 0 1 1 with faces 0 0 0 1 give
// [0,2), [2,3) and [3,4).
std::vector<Item> Items(const std::vector<int>& levels, const std::vector<int>& faces, int start,
                        int end) {
    std::vector<Item> items;
    for (int i = start; i < end; ++i) {
        if (!items.empty() && items.back().level == levels[i] && items.back().face == faces[i])
            items.back().end = i + 1;
        else
            items.push_back({i, i + 1, levels[i], faces[i]});
    }
    return items;
}

/// Visual order of a line's items: from the highest level down to the lowest odd one, every
/// stretch of items at that level or above is reversed.
void Reorder(std::vector<Item>& items) {
    if (items.empty()) return;
    // With no odd level minOdd stays at 1000, the loop below never runs and left-to-right text
    // keeps its order.
    int maxLevel = 0, minOdd = 1000;
    for (const Item& it : items) {
        maxLevel = std::max(maxLevel, it.level);
        if (it.level % 2) minOdd = std::min(minOdd, it.level);
    }
    for (int level = maxLevel; level >= minOdd; --level) {
        for (size_t i = 0; i < items.size();) {
            if (items[i].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < items.size() && items[j].level >= level) ++j;
            std::reverse(items.begin() + static_cast<ptrdiff_t>(i),
                         items.begin() + static_cast<ptrdiff_t>(j));
            i = j;
        }
    }
}

// Paints one glyph over straight (not premultiplied) RGBA and skips pixels outside the target.
// `dst` must already hold dw * dh pixels.
void Blend(std::vector<uint8_t>& dst, int dw, int dh, const GlyphBitmap& g, int ox, int oy,
           Color c) {
    uint8_t col[4];
    ToBytes(c, col);
    for (int y = 0; y < g.height; ++y) {
        int ty = oy + y;
        if (ty < 0 || ty >= dh) continue;
        for (int x = 0; x < g.width; ++x) {
            int tx = ox + x;
            if (tx < 0 || tx >= dw) continue;
            float a = g.coverage[static_cast<size_t>(y) * g.width + x] / 255.0f * c.a;
            if (a <= 0) continue;
            uint8_t* d = &dst[(static_cast<size_t>(ty) * dw + tx) * 4];
            float da = d[3] / 255.0f;
            // The result's alpha, by which the mixed colour is divided again. At half coverage
            // over a clear pixel a = 0.5 and oa = 0.5, so the colour comes out as (col * 0.5) /
            // 0.5 = col: edges fade in alpha without darkening.
            float oa = a + da * (1 - a);
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<uint8_t>(
                    std::lround((col[k] * a + d[k] * da * (1 - a)) / std::max(oa, 1e-6f)));
            d[3] = static_cast<uint8_t>(std::lround(oa * 255));
        }
    }
}

// All that is needed to paint one glyph later. Holding the face by shared pointer lets a finished
// layout be painted after TextState has dropped its faces.
struct GlyphDraw {
    FacePtr face;
    int px;
    uint32_t gid;
    int x, y;
    Color color;
};

// Works in stages: runs to paragraphs, then for each paragraph levels, faces, advances, line
// ranges and placed glyphs, and last the vertical metrics and image bounds. Empty text or an empty
// font chain returns early without setting an image.
TextLayout Layout(std::string_view text, const TextStyle& style, TextState& state) {
    TextLayout out;
    out.align = style.align;
    if (text.empty()) return out;
    std::vector<TextRun> runs;
    if (style.markup) {
        MarkupResult m = ParseMarkup(text, style.color);
        if (!m.error.empty())
            Log::Warningf("text markup: {} in \"{}\"; showing it as plain text", m.error, text);
        runs = std::move(m.runs);
    } else {
        runs.push_back({std::string(text), style.color});
    }
    const std::vector<FacePtr>& chain = state.Chain(style.font);
    if (chain.empty()) return out;
    // Everything is laid out and drawn at this whole pixel size: 23.6 becomes 24, and 0.2 rounds
    // to 0 and is raised to 1.
    const int px = std::clamp(static_cast<int>(std::lround(style.sizePixels)), 1, 512);

    // Starts with one paragraph, and each newline adds another, so a trailing newline yields an
    // empty last line.
    std::vector<Paragraph> paragraphs(1);
    for (const TextRun& run : runs)
        for (size_t i = 0; i < run.text.size();) {
            uint32_t cp = NextCodePoint(run.text, i);
            if (cp == '\n') {
                paragraphs.emplace_back();
                continue;
            }
            // Replaced before the control characters are dropped, or tabs would vanish. A carriage
            // return is dropped, so "\r\n" counts as a single line break.
            if (cp == '\t') cp = ' ';
            if (cp < 0x20 || cp == 0x7f) continue;
            paragraphs.back().cps.push_back(cp);
            paragraphs.back().colors.push_back(run.color);
        }

    Shaper& shaper = Engine::Current().Context<Shaper>();
    const bool rtlLanguage = IsRightToLeftLanguage(state.language);
    std::vector<Line> lines;
    std::set<uint32_t> missing;
    std::set<const LoadedFace*> used;
    bool firstRtl = false;
    for (size_t pi = 0; pi < paragraphs.size(); ++pi) {
        const Paragraph& para = paragraphs[pi];
        const int n = static_cast<int>(para.cps.size());
        // An empty paragraph has nothing to shape but still takes up a line.
        if (n == 0) {
            lines.push_back({{}, &para, 0});
            continue;
        }
        // Directional levels of the paragraph.
        std::vector<FriBidiCharType> types(static_cast<size_t>(n));
        std::vector<FriBidiBracketType> brackets(static_cast<size_t>(n));
        std::vector<FriBidiLevel> fl(static_cast<size_t>(n));
        std::vector<FriBidiChar> chars(para.cps.begin(), para.cps.end());
        fribidi_get_bidi_types(chars.data(), n, types.data());
        fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
        // The weak base directions let the first strongly directional character decide; the
        // language counts only where a paragraph has none, such as one made of digits.
        FriBidiParType base = rtlLanguage ? FRIBIDI_PAR_WRTL : FRIBIDI_PAR_WLTR;
        std::vector<int> levels(static_cast<size_t>(n), 0);
        // FriBidi returns 0 on failure. The levels then stay 0 and the paragraph is treated as
        // left to right.
        if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base,
                                                fl.data()) != 0)
            for (int i = 0; i < n; ++i) levels[i] = fl[i];
        else
            base = FRIBIDI_PAR_LTR;
        const bool paraRtl = FRIBIDI_IS_RTL(base);
        // The first paragraph's direction stands for the whole text, both for alignment and for
        // `rightToLeft`.
        if (pi == 0) firstRtl = paraRtl;

        // The face of each character: the first of the chain that has it.
        std::vector<int> faces(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            uint32_t cp = para.cps[i];
            if (i > 0 && FollowsPrevious(cp) && chain[faces[i - 1]]->Has(cp)) {
                faces[i] = faces[i - 1];
                continue;
            }
            int f = -1;
            for (size_t k = 0; k < chain.size() && f < 0; ++k)
                if (chain[k]->Has(cp)) f = static_cast<int>(k);
            // When no face has the character it stays with the previous one's face, so it does not
            // cut the run. Its glyph will be 0, which is how it ends up in `missing`.
            faces[i] = f >= 0 ? f : (i > 0 ? faces[i - 1] : 0);
        }

        // Advance of each character, for breaking the paragraph into lines.
        std::vector<float> advance(static_cast<size_t>(n), 0);
        // The advance of a cluster is added to its first character. For an "fi" ligature f carries
        // the full width and i has 0, so the sums in breakLines stay right.
        for (const Item& it : Items(levels, faces, 0, n)) {
            const LoadedFace& face = *chain[it.face];
            shaper.Shape(para.cps, it.start, it.end, it.level % 2, face, state.language,
                         [&](uint32_t, int cluster, int adv, int, int) {
                             advance[cluster] += adv * face.Scale(px);
                         });
        }
        // Lines of at most `width`, broken at the last break opportunity before the edge.
        auto breakLines = [&](float width) {
            std::vector<std::pair<int, int>> found;
            // lastBreak is the index where a new line could start, or -1 while there is none.
            int start = 0, lastBreak = -1;
            float run = 0;
            for (int i = 0; i < n; ++i) {
                uint32_t prev = i > 0 ? para.cps[i - 1] : 0, cp = para.cps[i];
                bool canBreak = i > start && cp != ' ' &&
                                (prev == ' ' || ((BreaksAnywhere(prev) || BreaksAnywhere(cp)) &&
                                                 !NoBreakBefore(cp) && !NoBreakAfter(prev)));
                // A break lies before character i. After a space it waits for the next non-space,
                // so a wrapped line does not begin with one.
                if (canBreak) lastBreak = i;
                run += advance[i];
                // Spaces may hang over the edge, and a word with no break opportunity stays whole
                // and overflows. With "aaa bbb", 10 px per character and width 50, the second b
                // brings the sum to 60; the line [0,4) is closed and the next starts at 4 with a
                // sum of 20.
                if (cp != ' ' && run > width && lastBreak > start) {
                    found.push_back({start, lastBreak});
                    start = lastBreak;
                    lastBreak = -1;
                    run = 0;
                    for (int k = start; k <= i; ++k) run += advance[k];
                }
            }
            found.push_back({start, n});
            return found;
        };
        std::vector<std::pair<int, int>> ranges;
        if (style.wrapWidth > 0) {
            ranges = breakLines(style.wrapWidth);
            // A wrapped paragraph takes the narrowest width that keeps its number of lines, so
            // its lines come out about equally long: a short title breaks in the middle rather
            // than leaving a lone word or character on its last line.
            if (ranges.size() > 1) {
                const size_t count = ranges.size();
                float lo = 0, hi = style.wrapWidth;
                // A bisection in which `hi` is always a width that gives the wanted number of
                // lines, so the final call with it keeps that number. A wrap width of 400 takes
                // ten halvings to get under half a pixel.
                for (int step = 0; step < 16 && hi - lo > 0.5f; ++step) {
                    const float mid = (lo + hi) / 2;
                    if (breakLines(mid).size() == count)
                        hi = mid;
                    else
                        lo = mid;
                }
                ranges = breakLines(hi);
            }
        } else {
            ranges.push_back({0, n});
        }

        for (size_t ri = 0; ri < ranges.size(); ++ri) {
            auto [a, b] = ranges[ri];
            // Spaces at a wrap point are dropped so they do not shift centred or right-aligned
            // lines; the paragraph's last line keeps its own.
            if (ri + 1 < ranges.size())
                while (b > a && para.cps[b - 1] == ' ') --b;
            Line line{{}, &para, 0};
            // Spaces at the end of a line take the paragraph's direction.
            std::vector<int> lineLevels = levels;
            for (int k = b - 1; k >= a && para.cps[k] == ' '; --k) lineLevels[k] = paraRtl;
            // Items are rebuilt for this line alone, since a wrap can cut through an item, and
            // reordering has to happen line by line.
            std::vector<Item> items = Items(lineLevels, faces, a, b);
            Reorder(items);
            float pen = 0;
            for (const Item& it : items) {
                const FacePtr& face = chain[it.face];
                used.insert(face.get());
                const float scale = face->Scale(px);
                shaper.Shape(
                    para.cps, it.start, it.end, it.level % 2, *face, state.language,
                    [&](uint32_t gid, int cluster, int adv, int xo, int yo) {
                        if (gid == 0) missing.insert(para.cps[cluster]);
                        // Font offsets point up while image rows run down, hence the minus sign.
                        line.glyphs.push_back({face, gid, pen + xo * scale, -yo * scale, cluster});
                        pen += adv * scale;
                    });
            }
            line.width = pen;
            lines.push_back(std::move(line));
        }
    }

    // Vertical metrics: the tallest face in use, the line skip of the requested one.
    float ascent = chain[0]->Ascent(px), descent = chain[0]->Descent(px);
    for (const LoadedFace* f : used) {
        ascent = std::max(ascent, f->Ascent(px));
        descent = std::max(descent, f->Descent(px));
    }
    // A taller fallback face may widen the spacing but not tighten it. With ascent 18, descent 5
    // and gap 1 the skip is max(24, 23) = 24, and a line spacing of 1.2 makes it 28.8, rounded to
    // 29.
    const float primarySkip = chain[0]->Ascent(px) + chain[0]->Descent(px) + chain[0]->LineGap(px);
    const int skip =
        std::max(1, static_cast<int>(std::lround(std::max(primarySkip, ascent + descent) *
                                                 std::max(0.1f, style.lineSpacing))));
    const int lineHeight = static_cast<int>(std::ceil(ascent + descent));
    // The last line adds its height rather than a skip: three lines of height 23 and skip 29 take
    // 23 + 58 = 81. There is at least one line, because each paragraph produces one or more.
    const int boxH = lineHeight + skip * static_cast<int>(lines.size() - 1);
    float maxWidth = 0;
    for (const Line& l : lines) maxWidth = std::max(maxWidth, l.width);
    // The small allowance keeps a rounding error from adding a column: 40.004 gives 40, not 41.
    const int boxW = std::max(1, static_cast<int>(std::ceil(maxWidth - 0.01f)));

    TextAlign align = style.align;
    int col = static_cast<int>(align) % 3;  // 0 left, 1 centre, 2 right
    // Left alignment is read as "at the start of the line" and becomes right for right-to-left
    // text. Alignment values come in threes per row, so adding 2 moves from left to right within
    // the same row. Centre and right stay as they were.
    if (col == 0 && (firstRtl || rtlLanguage)) {
        align = static_cast<TextAlign>(static_cast<int>(align) + 2);
        col = 2;
    }

    std::vector<GlyphDraw> draws;
    int inkL = 0, inkT = 0, inkR = 0, inkB = 0;
    bool anyInk = false;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        if (li > 0) out.visualText += '\n';
        // Several glyphs of one cluster, such as a letter and its accent, write a single
        // character. A ligature likewise contributes only the first character of its cluster.
        int lastCluster = -1;
        for (const PlacedGlyph& g : l.glyphs)
            if (g.cluster != lastCluster) {
                AppendUtf8(out.visualText, l.paragraph->cps[g.cluster]);
                lastCluster = g.cluster;
            }
        // In a box 100 wide, a line of 60 starts at 0, 20 or 40.
        float x0 = col == 0 ? 0 : col == 1 ? (boxW - l.width) * 0.5f : boxW - l.width;
        float baseline = std::round(ascent) + static_cast<float>(li) * skip;
        for (const PlacedGlyph& g : l.glyphs) {
            // Rendered now only to learn the ink bounds. The painter asks for the bitmap again,
            // because the cache may have been emptied in the meantime.
            const GlyphBitmap& bm = g.face->Glyph(px, g.gid);
            int x = static_cast<int>(std::lround(x0 + g.x)) + bm.left;
            int y = static_cast<int>(std::lround(baseline + g.y)) - bm.top;
            if (bm.width > 0 && bm.height > 0) {
                // The first visible glyph sets the bounds, so the initial zeros do not count as
                // ink.
                if (!anyInk) inkL = x, inkT = y, inkR = x + bm.width, inkB = y + bm.height;
                inkL = std::min(inkL, x);
                inkT = std::min(inkT, y);
                inkR = std::max(inkR, x + bm.width);
                inkB = std::max(inkB, y + bm.height);
                anyInk = true;
            }
            draws.push_back({g.face, px, g.gid, x, y, l.paragraph->colors[g.cluster]});
        }
    }
    // The image covers the layout box plus any ink that sticks out of it, such as a slanted
    // letter. With inkL = -2, boxW = 50 and inkR = 49 it is 52 wide, and every glyph moves 2 to
    // the right.
    const int minX = anyInk ? std::min(0, inkL) : 0, minY = anyInk ? std::min(0, inkT) : 0;
    const int maxX = anyInk ? std::max(boxW, inkR) : boxW;
    const int maxY = anyInk ? std::max(boxH, inkB) : boxH;
    const int width = maxX - minX, height = std::max(1, maxY - minY);
    for (GlyphDraw& d : draws) d.x -= minX, d.y -= minY;
    if (anyInk) {
        out.inkLeft = inkL - minX;
        out.inkTop = inkT - minY;
        out.inkRight = inkR - minX;
        out.inkBottom = inkB - minY;
    }
    out.image = std::make_shared<TextureData>(width, height);
    out.image->SetPainter([draws = std::move(draws), width, height](std::vector<uint8_t>& pixels) {
        for (const GlyphDraw& d : draws)
            Blend(pixels, width, height, d.face->Glyph(d.px, d.gid), d.x, d.y, d.color);
    });
    out.rightToLeft = firstRtl;
    out.align = align;
    out.lines = static_cast<int>(lines.size());
    // The set holds each missing character once, in code point order.
    for (uint32_t cp : missing) {
        std::string s;
        AppendUtf8(s, cp);
        out.missing.push_back(std::move(s));
    }
    return out;
}

}  // namespace

// Returns a cached layout when text and style match. Copies of a layout share one image, so
// writing to its pixels would show wherever the same text is used.
TextLayout LayoutText(std::string_view text, const TextStyle& style) {
    TextState& state = TextState::Get();
    uint8_t c[4];
    ToBytes(style.color, c);
    // The separator keeps neighbouring fields from running together. Language and provider are not
    // part of the key; their setters clear the cache instead.
    std::string key = fmt::format(
        "{}\x1f{}\x1f{:.2f}\x1f{}.{}.{}.{}\x1f{}\x1f{:.1f}\x1f{}\x1f{:.2f}", text, style.font,
        style.sizePixels, c[0], c[1], c[2], c[3], static_cast<int>(style.align), style.wrapWidth,
        style.markup, style.lineSpacing);
    auto it = state.layouts.find(key);
    if (it != state.layouts.end()) return it->second;
    // Cleared as a whole rather than entry by entry; layouts already handed out are copies and
    // stay valid.
    if (state.layouts.size() > 1024) state.layouts.clear();
    TextLayout layout = Layout(text, style, state);
    state.layouts.emplace(std::move(key), layout);
    return layout;
}

std::shared_ptr<TextureData> RasterizeText(std::string_view text, const TextStyle& style) {
    return LayoutText(text, style).image;
}

// Follows the same order as Chain, first a file and then the provider, but opens nothing and
// ignores fallbacks. Returns an empty string when neither finds the font.
std::string FindFontFile(const std::string& name) {
    std::string path = FontFilePath(name);
    if (!path.empty()) return path;
    auto face = text_detail::Provider().Find(RequestFor(name, TextState::Get().language));
    return face ? face->file : std::string();
}

void SetFontProvider(std::unique_ptr<FontProvider> provider) {
    // The new provider goes in before the reset, so whatever is built afterwards comes from it.
    text_detail::ProviderSlot() = std::move(provider);
    TextState::Get().Reset(true);
}

// An empty language means "en". Setting the current language again returns early and keeps the
// caches.
void SetTextLanguage(std::string language) {
    TextState& state = TextState::Get();
    if (language.empty()) language = "en";
    if (language == state.language) return;
    state.language = std::move(language);
    state.Reset(false);
}

// The reference is to the stored string, so its contents change with the next SetTextLanguage;
// copy it to keep the old value.
const std::string& TextLanguage() {
    return TextState::Get().language;
}

bool IsRightToLeftLanguage(std::string_view language) {
    // Only the part before the first '_' or '-' counts, so "ar_EG" is read as "ar"; without a
    // separator the whole string is used. The comparison is case-sensitive, and "iw" is the older
    // code for Hebrew.
    std::string_view base = language.substr(0, language.find_first_of("_-"));
    return base == "ar" || base == "he" || base == "fa" || base == "ur" || base == "iw";
}

}  // namespace engine::render

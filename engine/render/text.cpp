// Fonts (SDL2_ttf with HarfBuzz shaping), colour markup and text rasterization.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "engine/render/render.h"

namespace engine {

// ---- colours and markup ------------------------------------------------------------------

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool ParseColor(std::string_view t, Color& out) {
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

MarkupResult ParseMarkup(std::string_view text, Color base) {
    MarkupResult r;
    std::vector<Color> stack{base};
    std::string current;
    auto flush = [&] {
        if (current.empty()) return;
        if (!r.runs.empty() && r.runs.back().color == stack.back())
            r.runs.back().text += current;
        else
            r.runs.push_back({current, stack.back()});
        current.clear();
    };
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

// ---- fonts -------------------------------------------------------------------------------

namespace {

std::string Normalize(std::string_view s) {
    std::string out;
    for (char c : s)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

/// Installed font files by normalised name ("notosans", "notosansregular", ...).
const std::map<std::string, std::string>& FontIndex() {
    static std::map<std::string, std::string> index = [] {
        std::map<std::string, std::string> m;
        namespace fs = std::filesystem;
#ifdef __EMSCRIPTEN__
        // The browser build packages its own (subset) fonts.
        const char* const folders[] = {"/fonts"};
#else
        const char* const folders[] = {"/usr/share/fonts", "/usr/local/share/fonts"};
#endif
        for (const char* dir : folders) {
            std::error_code ec;
            if (!fs::is_directory(dir, ec)) continue;
            for (auto it = fs::recursive_directory_iterator(dir, ec);
                 it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (ec) break;
                std::string ext = it->path().extension().string();
                if (ext != ".ttf" && ext != ".otf" && ext != ".ttc") continue;
                std::string stem = Normalize(it->path().stem().string());
                m.emplace(stem, it->path().string());
                const std::string reg = "regular";
                if (stem.size() > reg.size() &&
                    stem.compare(stem.size() - reg.size(), reg.size(), reg) == 0)
                    m.emplace(stem.substr(0, stem.size() - reg.size()), it->path().string());
            }
        }
        return m;
    }();
    return index;
}

bool IsFile(const std::string& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::string FindFontFile(const std::string& name) {
    if (IsFile(name)) return name;
    std::string root = SpriteLibrary::Get().ContentRoot();
    for (const char* ext : {"", ".ttf", ".otf"}) {
        std::string p = root + "/" + name + ext;
        if (IsFile(p)) return p;
    }
    const auto& index = FontIndex();
    std::string key = Normalize(name);
    for (const std::string& k : {key, key + "regular"}) {
        auto it = index.find(k);
        if (it != index.end()) return it->second;
    }
    return "";
}

namespace {

struct FontCache {
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    std::set<std::string> reportedMissing;
    bool initFailed = false;
    ~FontCache() {
        for (auto& [k, f] : fonts) TTF_CloseFont(f);
    }
    static FontCache& Get() {
        static FontCache c;
        return c;
    }

    /// The file for a requested font, falling back (with one log line per name) when missing.
    std::string Resolve(const std::string& name) {
        std::string file = FindFontFile(name);
        if (!file.empty()) return file;
        std::string fallback;
        for (const char* f : {"Noto Sans", "DejaVu Sans"})
            if (!(fallback = FindFontFile(f)).empty()) break;
        if (fallback.empty() && !FontIndex().empty()) fallback = FontIndex().begin()->second;
        if (reportedMissing.insert(name).second)
            Log::Errorf("font '{}' not found; using {}", name,
                        fallback.empty() ? std::string("no font (text not drawn)") : fallback);
        return fallback;
    }

    TTF_Font* Open(const std::string& file, int size) {
        if (file.empty()) return nullptr;
        if (!TTF_WasInit() && TTF_Init() != 0) {
            if (!initFailed) Log::Errorf("font system could not start: {}", TTF_GetError());
            initFailed = true;
            return nullptr;
        }
        auto key = std::make_pair(file, size);
        auto it = fonts.find(key);
        if (it != fonts.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(file.c_str(), size);
        if (!f) Log::Errorf("font file '{}' could not be opened: {}", file, TTF_GetError());
        fonts[key] = f;
        return f;
    }
};

enum class Script { Latin, Arabic, Cjk, Thai };

/// Decodes one UTF-8 code point at `i` (advancing it); bad bytes read as U+FFFD.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
        ++i;
        return 0xfffd;
    }
    uint32_t cp = extra == 0 ? c : (c & (0x3f >> extra));
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    i += extra + 1;
    return cp;
}

bool IsArabic(uint32_t c) {
    return (c >= 0x600 && c <= 0x6ff) || (c >= 0x750 && c <= 0x77f) ||
           (c >= 0xfb50 && c <= 0xfdff) || (c >= 0xfe70 && c <= 0xfeff);
}
bool IsCjk(uint32_t c) {
    return (c >= 0x1100 && c <= 0x11ff) || (c >= 0x2e80 && c <= 0x9fff) ||
           (c >= 0xac00 && c <= 0xd7af) || (c >= 0xf900 && c <= 0xfaff) ||
           (c >= 0xff00 && c <= 0xffef);
}

Script DetectScript(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        uint32_t c = NextCodePoint(s, i);
        if (IsArabic(c)) return Script::Arabic;
        if (IsCjk(c)) return Script::Cjk;
        if (c >= 0xe00 && c <= 0xe7f) return Script::Thai;
    }
    return Script::Latin;
}

struct Piece {
    std::string text;
    Color color;
    bool space;  // a breakable space
};

struct LineSeg {
    std::string text;
    Color color;
    int width;
};

void Composite(std::vector<uint8_t>& dst, int dw, int dh, SDL_Surface* src, int ox, Color c,
               int oy) {
    SDL_Surface* s = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGBA32, 0);
    if (!s) return;
    SDL_LockSurface(s);
    uint8_t col[4];
    ToBytes(c, col);
    for (int y = 0; y < s->h; ++y) {
        int ty = oy + y;
        if (ty < 0 || ty >= dh) continue;
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x) {
            int tx = ox + x;
            if (tx < 0 || tx >= dw) continue;
            float a = row[x * 4 + 3] / 255.0f * c.a;
            if (a <= 0) continue;
            uint8_t* d = &dst[(static_cast<size_t>(ty) * dw + tx) * 4];
            float da = d[3] / 255.0f;
            float oa = a + da * (1 - a);
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<uint8_t>(
                    std::lround((col[k] * a + d[k] * da * (1 - a)) / std::max(oa, 1e-6f)));
            d[3] = static_cast<uint8_t>(std::lround(oa * 255));
        }
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
}

}  // namespace

std::shared_ptr<TextureData> RasterizeText(std::string_view text, const TextStyle& style) {
    if (text.empty()) return nullptr;
    std::vector<TextRun> runs;
    if (style.markup) {
        MarkupResult m = ParseMarkup(text, style.color);
        if (!m.error.empty())
            Log::Warningf("text markup: {} in \"{}\"; showing it as plain text", m.error, text);
        runs = std::move(m.runs);
    } else {
        runs.push_back({std::string(text), style.color});
    }

    Script script = DetectScript(text);
    std::string fontName = style.font;
    if (script == Script::Arabic && Normalize(fontName).find("arabic") == std::string::npos)
        fontName = "Noto Sans Arabic";
    else if (script == Script::Cjk)
        fontName = "Droid Sans Fallback Full";
    else if (script == Script::Thai)
        fontName = "Noto Sans Thai";
    FontCache& cache = FontCache::Get();
    std::string file = FindFontFile(fontName);
    if (file.empty()) file = cache.Resolve(script == Script::Latin ? style.font : fontName);
    int size = std::clamp(static_cast<int>(std::lround(style.sizePixels)), 1, 512);
    TTF_Font* font = cache.Open(file, size);
    if (!font) return nullptr;
    bool rtl = script == Script::Arabic;
    TTF_SetFontScriptName(font, rtl ? "Arab" : script == Script::Thai ? "Thai" : "Latn");
    TTF_SetFontDirection(font, rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);

    // Break the runs into words and spaces; CJK text breaks between any two characters.
    std::vector<Piece> pieces;
    std::vector<size_t> newlines;  // piece index before which a line break stands
    for (const TextRun& run : runs) {
        std::string word;
        auto push = [&](bool space) {
            if (!word.empty()) pieces.push_back({word, run.color, space});
            word.clear();
        };
        for (size_t i = 0; i < run.text.size();) {
            size_t start = i;
            uint32_t cp = NextCodePoint(run.text, i);
            if (cp == '\n') {
                push(false);
                newlines.push_back(pieces.size());
            } else if (cp == ' ') {
                push(false);
                word = " ";
                push(true);
            } else {
                word.append(run.text, start, i - start);
                if (IsCjk(cp)) push(false);
            }
        }
        push(false);
    }

    auto measure = [&](const std::string& s) {
        int w = 0, h = 0;
        TTF_SizeUTF8(font, s.c_str(), &w, &h);
        return w;
    };

    // Greedy line filling.
    std::vector<std::vector<LineSeg>> lines(1);
    std::vector<int> widths(1, 0);
    size_t nl = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        while (nl < newlines.size() && newlines[nl] == i) {
            lines.emplace_back();
            widths.push_back(0);
            ++nl;
        }
        const Piece& p = pieces[i];
        int w = measure(p.text);
        if (style.wrapWidth > 0 && widths.back() > 0 && widths.back() + w > style.wrapWidth &&
            !p.space) {
            // Drop trailing spaces of the full line before breaking.
            while (!lines.back().empty() && lines.back().back().text == " ") {
                widths.back() -= lines.back().back().width;
                lines.back().pop_back();
            }
            lines.emplace_back();
            widths.push_back(0);
        }
        if (p.space && widths.back() == 0 && lines.size() > 1 && style.wrapWidth > 0) continue;
        lines.back().push_back({p.text, p.color, w});
        widths.back() += w;
    }
    while (nl < newlines.size()) {
        lines.emplace_back();
        widths.push_back(0);
        ++nl;
    }

    // Merge same-coloured neighbours so each is shaped as one string (joins, kerning, RTL).
    for (size_t li = 0; li < lines.size(); ++li) {
        std::vector<LineSeg> merged;
        for (LineSeg& s : lines[li]) {
            if (!merged.empty() && merged.back().color == s.color)
                merged.back().text += s.text;
            else
                merged.push_back(s);
        }
        int total = 0;
        for (LineSeg& s : merged) total += (s.width = measure(s.text));
        lines[li] = std::move(merged);
        widths[li] = total;
    }

    int lineSkip = std::max(1, static_cast<int>(std::lround(TTF_FontLineSkip(font) *
                                                            std::max(0.1f, style.lineSpacing))));
    int height = TTF_FontHeight(font) + lineSkip * static_cast<int>(lines.size() - 1);
    int width = std::max(1, *std::max_element(widths.begin(), widths.end()));
    auto img = std::make_shared<TextureData>(width, std::max(1, height));
    int col = static_cast<int>(style.align) % 3;  // 0 left, 1 centre, 2 right
    for (size_t li = 0; li < lines.size(); ++li) {
        int x = col == 0 ? 0 : col == 1 ? (width - widths[li]) / 2 : width - widths[li];
        int y = static_cast<int>(li) * lineSkip;
        std::vector<LineSeg>& segs = lines[li];
        if (rtl) std::reverse(segs.begin(), segs.end());
        for (const LineSeg& s : segs) {
            if (s.text.find_first_not_of(' ') != std::string::npos) {
                SDL_Surface* surf =
                    TTF_RenderUTF8_Blended(font, s.text.c_str(), {255, 255, 255, 255});
                if (surf) {
                    Composite(img->Pixels(), width, img->Height(), surf, x, s.color, y);
                    SDL_FreeSurface(surf);
                }
            }
            x += s.width;
        }
    }
    img->MarkChanged();
    return img;
}

}  // namespace engine

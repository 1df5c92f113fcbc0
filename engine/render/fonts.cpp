// Font providers: the installed fonts through fontconfig, or a packaged list of font files.
// The browser build has no fontconfig: its default provider is the list packaged with the
// page ("/fonts/fonts.json", written with the subset fonts by web/subset-fonts.sh).
#ifdef VELORAN_HAS_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/engine.h"
#include "engine/render/render.h"
#include "engine/render/text_internal.h"

namespace engine::render {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SameFamily(std::string_view a, std::string_view b) {
    auto squash = [](std::string_view s) {
        std::string out;
        for (char c : s)
            if (std::isalnum(static_cast<unsigned char>(c)))
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    return squash(a) == squash(b);
}

#ifdef VELORAN_HAS_FONTCONFIG
/// The language's Han and Hangul face order: regional forms of the language first.
std::vector<std::string> CjkFamilies(std::string_view language) {
    std::string lang = Lower(language);
    std::string first = "Noto Sans CJK SC";
    if (lang.rfind("ja", 0) == 0)
        first = "Noto Sans CJK JP";
    else if (lang.rfind("ko", 0) == 0)
        first = "Noto Sans CJK KR";
    else if (lang == "zh_tw" || lang == "zh-tw" || lang == "zh_hant")
        first = "Noto Sans CJK TC";
    else if (lang == "zh_hk" || lang == "zh-hk")
        first = "Noto Sans CJK HK";
    std::vector<std::string> out{first};
    for (const char* f :
         {"Noto Sans CJK SC", "Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Sans CJK TC"})
        if (first != f) out.emplace_back(f);
    return out;
}

/// The families every chain falls back to, in order, after the requested one.
std::vector<std::string> FallbackFamilies(std::string_view language) {
    std::vector<std::string> out{"Noto Sans", "Noto Sans Arabic"};
    for (std::string& f : CjkFamilies(language)) out.push_back(std::move(f));
    for (const char* f : {"Noto Sans Thai", "Noto Sans Hebrew", "Noto Sans Devanagari",
                          "Noto Sans Symbols", "Noto Sans Symbols2", "DejaVu Sans"})
        out.emplace_back(f);
    return out;
}

class SystemFontProvider : public FontProvider {
  public:
    SystemFontProvider() : config(FcInitLoadConfigAndFonts()) {}
    ~SystemFontProvider() override {
        if (config) FcConfigDestroy(config);
    }
    SystemFontProvider(const SystemFontProvider&) = delete;
    SystemFontProvider& operator=(const SystemFontProvider&) = delete;

    std::optional<FontFace> Find(const FontRequest& request) override {
        auto key = std::make_tuple(Lower(request.family), request.bold, Lower(request.language));
        auto it = found.find(key);
        if (it != found.end()) return it->second;
        return found[key] = Match(request.family, request.bold, request.language, true);
    }

    std::vector<FontFace> Fallbacks(const FontRequest& request) override {
        auto key = std::make_pair(request.bold, Lower(request.language));
        auto it = chains.find(key);
        if (it != chains.end()) return it->second;
        std::vector<FontFace> chain;
        auto add = [&](const FontFace& f) {
            if (std::find(chain.begin(), chain.end(), f) == chain.end()) chain.push_back(f);
        };
        for (const std::string& family : FallbackFamilies(request.language))
            if (auto f = Match(family, request.bold, request.language, true)) add(*f);
        // Whatever else the system has, for scripts none of the above covers.
        for (const FontFace& f : Sorted(request.bold, request.language)) add(f);
        return chains[key] = chain;
    }

  private:
    FcConfig* config;
    std::map<std::tuple<std::string, bool, std::string>, std::optional<FontFace>> found;
    std::map<std::pair<bool, std::string>, std::vector<FontFace>> chains;

    FcPattern* Pattern(const std::string& family, bool bold, const std::string& language) {
        FcPattern* p = FcPatternCreate();
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ROMAN);
        if (!language.empty()) {
            std::string lang = language;
            std::replace(lang.begin(), lang.end(), '_', '-');
            FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>(lang.c_str()));
        }
        FcConfigSubstitute(config, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        return p;
    }

    static std::optional<FontFace> FaceOf(FcPattern* font) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
            return std::nullopt;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        std::string path(reinterpret_cast<const char*>(file));
        std::string ext = Lower(std::filesystem::path(path).extension().string());
        if (ext != ".ttf" && ext != ".otf" && ext != ".ttc" && ext != ".otc") return std::nullopt;
        return FontFace{path, index};
    }

    /// The installed face of `family` nearest the weight; none when the family is not installed
    /// (fontconfig answers its closest substitute, which is not what was asked for).
    std::optional<FontFace> Match(const std::string& family, bool bold, const std::string& language,
                                  bool exactFamily) {
        if (!config) return std::nullopt;
        FcPattern* p = Pattern(family, bold, language);
        FcResult result;
        FcPattern* font = FcFontMatch(config, p, &result);
        FcPatternDestroy(p);
        if (!font) return std::nullopt;
        bool familyMatches = !exactFamily;
        FcChar8* name = nullptr;
        for (int i = 0;
             !familyMatches && FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            familyMatches = SameFamily(reinterpret_cast<const char*>(name), family);
        std::optional<FontFace> face = familyMatches ? FaceOf(font) : std::nullopt;
        FcPatternDestroy(font);
        return face;
    }

    /// The system's own fallback order for the language, trimmed to faces that add coverage.
    std::vector<FontFace> Sorted(bool bold, const std::string& language) {
        std::vector<FontFace> out;
        if (!config) return out;
        FcPattern* p = Pattern("sans-serif", bold, language);
        FcResult result;
        FcFontSet* set = FcFontSort(config, p, FcTrue, nullptr, &result);
        FcPatternDestroy(p);
        if (!set) return out;
        for (int i = 0; i < set->nfont && out.size() < 24; ++i)
            if (auto f = FaceOf(set->fonts[i])) out.push_back(*f);
        FcFontSetDestroy(set);
        return out;
    }
};

#endif

class PackagedFontProvider : public FontProvider {
  public:
    explicit PackagedFontProvider(std::vector<PackagedFont> list) : fonts(std::move(list)) {}

    std::optional<FontFace> Find(const FontRequest& request) override {
        const PackagedFont* best = nullptr;
        for (const PackagedFont& f : fonts)
            if (SameFamily(f.family, request.family) &&
                (!best || (f.bold == request.bold && best->bold != request.bold)))
                best = &f;
        if (!best) return std::nullopt;
        return FontFace{best->file, best->index};
    }

    /// Same weight before other weights; within each, fonts meant for the language first,
    /// then fonts for any language, then the rest, each group in the list's order.
    std::vector<FontFace> Fallbacks(const FontRequest& request) override {
        std::string lang = Lower(request.language);
        auto rank = [&](const PackagedFont& f) {
            int r = f.bold == request.bold ? 0 : 3;
            if (f.languages.empty()) return r + 1;
            for (const std::string& l : f.languages) {
                std::string fl = Lower(l);
                if (!lang.empty() && (lang == fl || lang.rfind(fl + "_", 0) == 0)) return r;
            }
            return r + 2;
        };
        std::vector<const PackagedFont*> order;
        for (const PackagedFont& f : fonts) order.push_back(&f);
        std::stable_sort(
            order.begin(), order.end(),
            [&](const PackagedFont* a, const PackagedFont* b) { return rank(*a) < rank(*b); });
        std::vector<FontFace> out;
        for (const PackagedFont* f : order) out.push_back({f->file, f->index});
        return out;
    }

  private:
    std::vector<PackagedFont> fonts;
};

}  // namespace

#ifndef __EMSCRIPTEN__
std::unique_ptr<FontProvider> CreateSystemFontProvider() {
#ifdef VELORAN_HAS_FONTCONFIG
    return std::make_unique<SystemFontProvider>();
#else
    Log::Warning("no system font configuration in this build: texts need a packaged font list");
    return std::make_unique<PackagedFontProvider>(std::vector<PackagedFont>{});
#endif
}
#else
std::unique_ptr<FontProvider> CreateSystemFontProvider() {
    // [{"file": "NotoSans-Regular.ttf", "family": "Noto Sans", "bold": false,
    //   "languages": ["ja"], "index": 0}, ...], files relative to the list's folder.
    const std::string folder = "/fonts";
    std::vector<PackagedFont> fonts;
    std::ifstream in(folder + "/fonts.json");
    nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
    if (!list.is_array()) {
        Log::Errorf("{}/fonts.json is missing or damaged; text is not drawn", folder);
        list = nlohmann::json::array();
    }
    for (const nlohmann::json& f : list) {
        if (!f.is_object() || !f.contains("file") || !f["file"].is_string()) continue;
        PackagedFont font;
        font.file = folder + "/" + f["file"].get<std::string>();
        font.family = f.value("family", std::string());
        font.bold = f.value("bold", false);
        font.index = f.value("index", 0);
        if (f.contains("languages") && f["languages"].is_array())
            for (const nlohmann::json& l : f["languages"])
                if (l.is_string()) font.languages.push_back(l.get<std::string>());
        fonts.push_back(std::move(font));
    }
    return CreatePackagedFontProvider(std::move(fonts));
}
#endif

std::unique_ptr<FontProvider> CreatePackagedFontProvider(std::vector<PackagedFont> fonts) {
    return std::make_unique<PackagedFontProvider>(std::move(fonts));
}

namespace text_detail {

namespace {
// The provider an engine was given (SetFontProvider); none means the system's.
struct ProviderContext {
    std::unique_ptr<FontProvider> provider;
};
}  // namespace

FontProvider& Provider() {
    if (std::unique_ptr<FontProvider>& p = ProviderSlot()) return *p;
    // The system's fonts are a fact of the machine, not of an engine: they are looked up once
    // per process (the font configuration's scan of the installed fonts is slow) and only read.
    static const std::unique_ptr<FontProvider> system = CreateSystemFontProvider();
    return *system;
}

std::unique_ptr<FontProvider>& ProviderSlot() {
    return Engine::Current().Context<ProviderContext>().provider;
}

}  // namespace text_detail

}  // namespace engine::render

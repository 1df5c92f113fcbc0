// Text layout: per-character font fallback, bidirectional lines, alignment of right-to-left
// text, wrapping without spaces, packaged font lists and the layout cache.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/render.h"

using namespace engine;
using namespace engine::render;

namespace {

/// Sets the text language for one test and restores English afterwards.
struct Language {
    explicit Language(const char* code) { SetTextLanguage(code); }
    ~Language() { SetTextLanguage("en"); }
};

TextLayout Lay(const std::string& text, float size = 32, TextAlign align = TextAlign::UpperLeft,
               float wrap = 0, const char* font = "Noto Sans") {
    TextStyle style;
    style.font = font;
    style.sizePixels = size;
    style.align = align;
    style.wrapWidth = wrap;
    return LayoutText(text, style);
}

int InkColumns(const TextureData& img, int row0, int row1, int& first, int& last) {
    first = img.Width(), last = -1;
    for (int y = row0; y < row1; ++y)
        for (int x = 0; x < img.Width(); ++x)
            if (img.PixelAt(x, y).a > 0.3f) first = std::min(first, x), last = std::max(last, x);
    return last - first;
}

TEST(TextLayout, MixedScriptsFindAGlyphForEveryCharacter) {
    Engine engine;  // fonts and laid-out texts are kept by the engine
    struct Case {
        const char* language;
        const char* text;
    } cases[] = {
        {"zh", "送达 10 辆车"},
        {"ja", "10 台の車を届けよう！"},
        {"ko", "자동차 10대를 배달하세요"},
        {"ar", "10 / 10"},
        {"ar", "أوصل 10 سيارات"},
        {"ar", "مدينة Maple Ridge الجميلة"},
        {"ru", "Харборвью: 12 / 20"},
        {"vi", "Giao 10 xe để thắng"},
        {"tr", "Şehir İğdır"},
        {"de", "Straße über Brücken"},
    };
    LogCapture log;
    for (const Case& c : cases) {
        Language lang(c.language);
        for (const char* font : {"Noto Sans", "Noto Sans Bold"}) {
            TextLayout l = Lay(c.text, 32, TextAlign::UpperLeft, 0, font);
            ASSERT_TRUE(l.image) << c.text;
            EXPECT_TRUE(l.missing.empty())
                << c.language << " " << font << ": " << c.text << " misses " << l.missing.front();
            EXPECT_GT(l.inkRight - l.inkLeft, 20) << c.text;
        }
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST(TextLayout, NumbersAndLatinReadLeftToRightInsideRightToLeftLines) {
    Engine engine;  // fonts and laid-out texts are kept by the engine
    Language lang("ar");
    TextLayout fraction = Lay("10 / 10");
    EXPECT_EQ(fraction.visualText, "10 / 10");
    TextLayout deliver = Lay("أوصل 10 سيارات");
    EXPECT_TRUE(deliver.rightToLeft);
    EXPECT_NE(deliver.visualText.find(" 10 "), std::string::npos) << deliver.visualText;
    // Logically last, the word "cars" shows on the left: its last letter first.
    EXPECT_EQ(deliver.visualText.rfind("ت", 0), 0u) << deliver.visualText;
    EXPECT_EQ(deliver.visualText.substr(deliver.visualText.size() - 2), "أ");
    // A Latin city name after an Arabic word: the name reads left to right, on the left.
    TextLayout city = Lay("مدينة Maple Ridge");
    EXPECT_EQ(city.visualText.rfind("Maple Ridge", 0), 0u) << city.visualText;
    // Two numbers of a right-to-left line: the first shows on the right.
    TextLayout count = Lay("السيارات : 12 / 20");
    EXPECT_NE(count.visualText.find("20 / 12"), std::string::npos) << count.visualText;
    // The same fraction in a left-to-right language stays as written.
    Language en("en");
    EXPECT_EQ(Lay("12 / 20").visualText, "12 / 20");
}

TEST(TextLayout, RightToLeftTextTakesTheRightWhereTheLayoutIsStartAligned) {
    Engine engine;  // fonts and laid-out texts are kept by the engine
    // An Arabic name in an English interface: its line is right to left, so it sits right.
    TextLayout name = Lay("ميناء الفضة\nب", 32, TextAlign::MiddleLeft);
    EXPECT_TRUE(name.rightToLeft);
    EXPECT_EQ(name.align, TextAlign::MiddleRight);
    int first0, last0, first1, last1;
    const int half = name.image->Height() / 2;
    InkColumns(*name.image, 0, half, first0, last0);
    InkColumns(*name.image, half, name.image->Height(), first1, last1);
    EXPECT_NEAR(last1, last0, 3);    // lines end together on the right
    EXPECT_GT(first1, first0 + 40);  // the short line starts further right
    // Centred and right-aligned layouts keep their alignment; Latin text stays left.
    EXPECT_EQ(Lay("ميناء", 32, TextAlign::MiddleCenter).align, TextAlign::MiddleCenter);
    EXPECT_EQ(Lay("Harbor", 32, TextAlign::UpperLeft).align, TextAlign::UpperLeft);
    // In a right-to-left language every start-aligned text sits right, Latin included.
    Language lang("ar");
    EXPECT_EQ(Lay("Harbor", 32, TextAlign::LowerLeft).align, TextAlign::LowerRight);
}

TEST(TextLayout, ChineseWrapsBetweenCharactersAndKeepsPunctuationOnTheLine) {
    Engine engine;  // fonts and laid-out texts are kept by the engine
    Language lang("zh");
    TextLayout one = Lay("点击信号灯一次，让一辆车通过。", 30);
    TextLayout wrapped = Lay("点击信号灯一次，让一辆车通过。", 30, TextAlign::UpperLeft, 200);
    ASSERT_TRUE(one.image && wrapped.image);
    EXPECT_GE(wrapped.lines, 2);
    EXPECT_LE(wrapped.image->Width(), 202);
    size_t pos = 0;
    while ((pos = wrapped.visualText.find('\n', pos)) != std::string::npos) {
        ++pos;
        EXPECT_NE(wrapped.visualText.compare(pos, 3, "，"), 0) << wrapped.visualText;
        EXPECT_NE(wrapped.visualText.compare(pos, 3, "。"), 0) << wrapped.visualText;
    }
}

TEST(TextLayout, WrappedLinesComeOutAboutEquallyLong) {
    Engine engine;  // fonts and laid-out texts are kept by the engine
    // Each text is wrapped a little narrower than its one-line width: two lines, the break near
    // the middle, never a lone word or character on the second line.
    struct Case {
        const char* language;
        const char* text;
    } cases[] = {
        {"ja", "アンバーコースト"},
        {"en", "Deliver twenty cars to the harbour"},
        {"de", "Liefere zwanzig Autos zum Hafen"},
        {"zh", "点击信号灯一次让车通过"},
    };
    for (const Case& c : cases) {
        Language lang(c.language);
        TextLayout one = Lay(c.text, 30);
        ASSERT_TRUE(one.image) << c.text;
        TextLayout two = Lay(c.text, 30, TextAlign::UpperLeft, one.image->Width() * 0.9f);
        ASSERT_TRUE(two.image) << c.text;
        ASSERT_EQ(two.lines, 2) << c.text;
        int first0, last0, first1, last1;
        const int half = two.image->Height() / 2;
        const int w0 = InkColumns(*two.image, 0, half, first0, last0);
        const int w1 = InkColumns(*two.image, half, two.image->Height(), first1, last1);
        EXPECT_LT(std::abs(w0 - w1), one.image->Width() / 4) << c.text << ": " << two.visualText;
    }
}

TEST(TextLayout, PackagedFontListFallsBackInItsOwnOrder) {
    Engine engine;  // fonts and laid-out texts are kept by the engine
    const std::string latin = FindFontFile("Noto Sans"), arabic = FindFontFile("Noto Sans Arabic");
    ASSERT_FALSE(latin.empty());
    ASSERT_FALSE(arabic.empty());
    LogCapture log;
    SetFontProvider(CreatePackagedFontProvider(
        {{latin, "Noto Sans", false, {}}, {arabic, "Noto Sans Arabic", false, {"ar"}}}));
    TextLayout mixed = Lay("أوصل 10 سيارات");
    EXPECT_TRUE(mixed.missing.empty());
    // Without a CJK font in the list the shaper reports the characters it has no glyph for.
    TextLayout cjk = Lay("送达 10");
    EXPECT_EQ(cjk.missing, (std::vector<std::string>{"达", "送"}));
    SetFontProvider(nullptr);
    EXPECT_TRUE(Lay("送达 10").missing.empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST(TextLayout, UnchangedTextIsLaidOutOnce) {
    Engine engine;  // fonts and laid-out texts are kept by the engine
    TextLayout a = Lay("Cached label", 24), b = Lay("Cached label", 24);
    EXPECT_EQ(a.image, b.image);
    EXPECT_NE(Lay("Cached label", 25).image, a.image);
}

}  // namespace

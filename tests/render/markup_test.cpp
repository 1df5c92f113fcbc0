// Colour markup, colour parsing and text rasterization fallbacks.
#include <gtest/gtest.h>

#include "engine/render/render.h"

using namespace engine;
using namespace engine::render;

namespace {

// Checks that ParseMarkup splits text into coloured runs, that ParseColor takes its hex forms, and
// that RasterizeText still returns an image when the markup or the font name is bad. Parser
// results are compared with this grey as the colour of untagged text. The raster tests create an
// Engine first, and those that count log lines start a LogCapture before the first text is drawn.
const Color kBase{0.5f, 0.5f, 0.5f, 1};

// Writes each run as [text|rrggbbaa], so one string comparison covers the number, order, text and
// colour of the runs. No runs give an empty string; a run "a" in kBase gives [a|808080ff].
std::string Describe(const MarkupResult& m) {
    std::string out;
    for (const TextRun& r : m.runs) {
        uint8_t c[4];
        ToBytes(r.color, c);
        out += fmt::format("[{}|{:02x}{:02x}{:02x}{:02x}]", r.text, c[0], c[1], c[2], c[3]);
    }
    return out;
}

// Closing an inner tag returns to the outer colour, neighbouring runs of equal colour merge into
// one, a tag pair around nothing leaves no run, and a bare < or a <b> stays as text.
TEST(Markup, WellFormed) {
    struct Case {
        const char* in;
        const char* runs;
    } cases[] = {
        {"plain", "[plain|808080ff]"},
        {"a<color=#0dc19e>b</color>c", "[a|808080ff][b|0dc19eff][c|808080ff]"},
        {"<color=#ff0000>r<color=#00ff00>g</color>r</color>",
         "[r|ff0000ff][g|00ff00ff][r|ff0000ff]"},
        {"<color=#f00>x</color><color=red>y</color>", "[xy|ff0000ff]"},
        {"<color=\"#0000ff80\">half</color>", "[half|0000ff80]"},
        {"3 < 4 and <b>bold</b>", "[3 < 4 and <b>bold</b>|808080ff]"},
        {"<color=#123456></color>", ""},
    };
    for (const Case& c : cases) {
        MarkupResult m = ParseMarkup(c.in, kBase);
        EXPECT_EQ(m.error, "") << c.in;
        EXPECT_EQ(Describe(m), c.runs) << c.in;
    }
}

// Parsing is all or nothing: even the last input, well formed up to its extra closing tag, comes
// back whole as one run with its tags still in the text.
TEST(Markup, MalformedGivesThePlainTextAndAReason) {
    for (const char* in : {"<color=#ff0000>open", "close</color>", "<color=#zz0000>x</color>",
                           "<color=#ff0000f>x</color>", "<color=#ff0000", "<color=>x</color>",
                           "<color=#fff>a</color></color>"}) {
        MarkupResult m = ParseMarkup(in, kBase);
        EXPECT_NE(m.error, "") << in;
        // Must stop the test on failure, because the next lines read runs[0].
        ASSERT_EQ(m.runs.size(), 1u) << in;
        EXPECT_EQ(m.runs[0].text, in);
        EXPECT_EQ(m.runs[0].color, kBase);
    }
}

TEST(Markup, ParseColorForms) {
    Color c;
    ASSERT_TRUE(ParseColor("#0dc19e", c));
    EXPECT_EQ(c, Color::FromHex(0x0dc19e));
    ASSERT_TRUE(ParseColor("#FFF", c));
    EXPECT_EQ(c, Color::White());
    ASSERT_TRUE(ParseColor("#00000000", c));
    EXPECT_EQ(c, Color::Clear());
    // Refused in turn: nothing, no digits, five digits, no hash sign, a digit that is not hex, and
    // an unknown name.
    for (const char* bad : {"", "#", "#12345", "0dc19e", "#12345g", "rouge"})
        EXPECT_FALSE(ParseColor(bad, c)) << bad;
}

TEST(TextRaster, MalformedMarkupLogsOnceAndStillDraws) {
    Engine engine;  // fonts and laid-out texts are kept by the engine
    LogCapture log;
    TextStyle style;
    style.sizePixels = 24;
    auto img = RasterizeText("<color=#nothex>Hello</color>", style);
    ASSERT_TRUE(img);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains("nothex"));
}

TEST(TextRaster, MissingFontFallsBackWithOneLogLine) {
    Engine engine;  // fonts and laid-out texts are kept by the engine
    LogCapture log;
    TextStyle style;
    style.font = "No Such Font Family";
    auto a = RasterizeText("Hello", style);
    // A different text, so it is not just a repeat of the first layout; the missing font is still
    // reported only once.
    auto b = RasterizeText("Hello again", style);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains("No Such Font Family"));
}

float CoveredShare(const TextureData& t) {
    size_t covered = 0;
    // Starts at byte 3 and steps by 4 to visit only the alpha of each RGBA pixel.
    for (size_t i = 3; i < t.Pixels().size(); i += 4) covered += t.Pixels()[i] > 128;
    return static_cast<float>(covered) / (t.Width() * t.Height());
}

TEST(TextRaster, WrapsAtTheWidthAndColoursTheTaggedRun) {
    Engine engine;  // fonts and laid-out texts are kept by the engine
    TextStyle style;
    style.sizePixels = 20;
    style.color = Color::White();
    auto one = RasterizeText("alpha beta gamma delta", style);
    style.wrapWidth = 80;
    auto wrapped = RasterizeText("alpha beta gamma delta", style);
    ASSERT_TRUE(one && wrapped);
    EXPECT_LE(wrapped->Width(), 80);
    EXPECT_GE(wrapped->Height(), one->Height() * 3);

    style.wrapWidth = 0;
    auto green = RasterizeText("<color=#00ff00>IIII</color>", style);
    ASSERT_TRUE(green);
    bool sawGreen = false;
    for (int y = 0; y < green->Height(); ++y)
        for (int x = 0; x < green->Width(); ++x) {
            Color c = green->PixelAt(x, y);
            // Glyph edges are partly transparent, so only nearly opaque pixels are judged. The
            // style is white, so an ignored tag would show as high red.
            if (c.a > 0.9f) {
                EXPECT_LT(c.r, 0.1f);
                EXPECT_GT(c.g, 0.9f);
                sawGreen = true;
            }
        }
    // Without this, an image with no opaque pixel would pass the loop unchecked.
    EXPECT_TRUE(sawGreen);
}

TEST(TextRaster, ArabicAndCjkUseFontsWithTheirGlyphs) {
    Engine engine;  // fonts and laid-out texts are kept by the engine
    TextStyle style;
    style.sizePixels = 32;
    LogCapture log;
    auto arabic = RasterizeText("مرحبا بالعالم", style);
    ASSERT_TRUE(arabic);
    EXPECT_GT(CoveredShare(*arabic), 0.03f);
    {
        auto cjk = RasterizeText("交通信号", style);
        ASSERT_TRUE(cjk);
        EXPECT_GT(CoveredShare(*cjk), 0.05f);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

}  // namespace

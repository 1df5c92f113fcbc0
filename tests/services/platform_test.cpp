/*
 * Checks the platform layer against real files, environment variables and settings: preferences,
 * data folder, command line, locale, resource lookup, atomic writes and the quit flag. The
 * preference tests write or damage the file on disk, then replace the engine so that the store
 * reads it afresh. Many settings are reached through static or free functions and not through an
 * object the test owns, so tests that change them clear them again before they end; a new test
 * here has to do the same.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "temp_folder.h"

using namespace engine;
using services_test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Writes the bytes as given, past the store and its checks, which lets tests plant damaged files.
// Binary mode keeps line endings unchanged, and the stream closes at the end of its statement, so
// the file is complete on return.
void WriteRaw(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

/// Points the data folder at a temp folder and restores the default afterwards. The store
/// belongs to an engine: a new engine reads the file again, as a new run of the app would.
class PreferencesTest : public ::testing::Test {
  protected:
    // The folder is set before the engine exists, so its store cannot pick up the preferences of
    // the default folder.
    void SetUp() override {
        platform::SetDataFolder(dir.Str());
        engine.emplace();
    }
    // The engine goes first, while the data folder still points at the temp folder.
    void TearDown() override {
        engine.reset();
        platform::SetDataFolder("");
    }
    // The old engine is destroyed before the next is built, so two never exist at once.
    void NewRun() {
        engine.reset();
        engine.emplace();
    }
    TempFolder dir;
    // Optional, so that a test can destroy and rebuild the engine and SetUp can choose the folder
    // first.
    std::optional<Engine> engine;
};

}  // namespace

TEST_F(PreferencesTest, ValuesSurviveARestartWithTheirKinds) {
    platform::Preferences::SetInt("UsingCloud", 0);
    platform::Preferences::SetFloat("Volume", 1.0f);
    platform::Preferences::SetString("Name", "Ana ~ \"quoted\"");
    platform::Preferences::SetInt("Gone", 5);
    platform::Preferences::DeleteKey("Gone");
    // Save has not been called: setting a value is enough to put the file on disk.
    EXPECT_TRUE(fs::exists(dir / "prefs.json"));
    EXPECT_FALSE(fs::exists(dir / "prefs.json.tmp"));

    NewRun();
    EXPECT_TRUE(platform::Preferences::HasKey("UsingCloud"));
    // The default differs from the stored 0, so a lost key would answer 1 and show up.
    EXPECT_EQ(platform::Preferences::GetInt("UsingCloud", 1), 0);
    EXPECT_FLOAT_EQ(platform::Preferences::GetFloat("Volume"), 1.0f);
    EXPECT_EQ(platform::Preferences::GetString("Name"), "Ana ~ \"quoted\"");
    EXPECT_FALSE(platform::Preferences::HasKey("Gone"));
    // A value of another kind answers the default instead of a converted value.
    EXPECT_EQ(platform::Preferences::GetInt("Volume", -7), -7);
    EXPECT_EQ(platform::Preferences::GetString("UsingCloud", "none"), "none");
    EXPECT_EQ(platform::Preferences::GetInt("Missing", 1), 1);
    // Nothing has changed since the restart, and Save still answers true.
    EXPECT_TRUE(platform::Preferences::Save());
}

TEST_F(PreferencesTest, TextThatIsNotUtf8IsRefusedWithALineAndTheRestIsKept) {
    platform::Preferences::SetString("City", "São Paulo 東京 🚦");
    // Each text breaks UTF-8 in its own way: a byte that does not occur in it, an overlong form, a
    // surrogate, a code point above U+10FFFF and a sequence cut short.
    const std::string bad[] = {"\xff", "ok\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                               "cut \xE2\x82"};
    for (const std::string& text : bad) {
        // Escaped, so that the trace itself can be printed as text.
        SCOPED_TRACE(EscapeNonUtf8(text));
        // A new capture in each pass starts the count at zero.
        LogCapture log;
        platform::Preferences::SetString("City", text);
        // The same text is tried as a value above and as a key here, hence two errors.
        platform::Preferences::SetInt(text, 3);
        EXPECT_EQ(log.Count(LogLevel::Error), 2u);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "not UTF-8"));
        EXPECT_EQ(platform::Preferences::GetString("City"), "São Paulo 東京 🚦");
        EXPECT_FALSE(platform::Preferences::HasKey(text));
    }
    EXPECT_TRUE(platform::Preferences::Save());
    // The reread shows that the refused texts did not reach the file either.
    NewRun();
    EXPECT_EQ(platform::Preferences::GetString("City"), "São Paulo 東京 🚦");
}

// An edited file with numbers beyond an int's or a float's range: those keys answer the default.
TEST_F(PreferencesTest, NumbersOutOfRangeAnswerTheDefault) {
    // Big is 2^32 + 1 and would wrap to 1 if cut to 32 bits; Low would become -1. Huge fits a
    // double, but a float ends near 3.4e38.
    WriteRaw(dir / "prefs.json", R"({"Big": 4294967297, "Low": -4294967297, "Huge": 1e300,
                                     "Ok": 3, "Half": 0.5})");
    NewRun();
    EXPECT_EQ(platform::Preferences::GetInt("Big", 7), 7);
    EXPECT_EQ(platform::Preferences::GetInt("Low", 7), 7);
    EXPECT_FLOAT_EQ(platform::Preferences::GetFloat("Huge", 0.25f), 0.25f);
    EXPECT_EQ(platform::Preferences::GetInt("Ok", 7), 3);
    EXPECT_FLOAT_EQ(platform::Preferences::GetFloat("Half", 0.25f), 0.5f);
}

TEST_F(PreferencesTest, DamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
    const struct {
        const char* what;
        const char* text;
    } cases[] = {{"truncated JSON", "{\"UsingCloud\": 1"},
                 {"not an object", "[1, 2, 3]"},
                 {"number too large for a double", "{\"UsingCloud\": 1e999}"},
                 {"empty file", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the next copy would get a numbered name, because an existing copy is not
        // overwritten.
        fs::remove(dir / "prefs.json.damaged");
        WriteRaw(dir / "prefs.json", c.text);
        NewRun();
        // Capturing starts after the new engine is made and still sees the warning, because the
        // file is read at the first use of the store.
        LogCapture log;
        EXPECT_EQ(platform::Preferences::GetInt("UsingCloud", 7), 7);
        EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "prefs.json"));
        // The copy holds the very bytes of the damaged file. For the empty file, the "?" tells a
        // missing copy from an empty one.
        EXPECT_EQ(platform::ReadFile(dir / "prefs.json.damaged").value_or("?"), c.text);

        // The store works normally afterwards and the damaged copy stays.
        platform::Preferences::SetInt("UsingCloud", 1);
        NewRun();
        EXPECT_EQ(platform::Preferences::GetInt("UsingCloud", 7), 1);
        EXPECT_TRUE(fs::exists(dir / "prefs.json.damaged"));
        // Still the one warning: the second engine read a good file.
        EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    }
}

TEST(DataFolder, ComesFromOverrideThenEnvironmentAndIsCreatedOnDemand) {
    TempFolder dir;
    const std::string env = dir / "from-env/nested";
    const std::string xdg = dir / "xdg";
    ::setenv("VELORAN_DATA_DIR", env.c_str(), 1);
    // An empty override leaves the choice to the environment. The call is repeated after the
    // variables change, so that the folder is worked out anew.
    platform::SetDataFolder("");
    EXPECT_EQ(platform::DataFolder(), env);
    // Neither level of this path existed before; asking for the data folder created both.
    EXPECT_TRUE(fs::is_directory(env));
    EXPECT_EQ(platform::DataPath("progress.ank"), env + "/progress.ank");

    ::unsetenv("VELORAN_DATA_DIR");
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    platform::SetDataFolder("");
    // The XDG folder is shared between programs, so a subfolder is added; VELORAN_DATA_DIR above
    // is used as it stands.
    EXPECT_EQ(platform::DataFolder(), xdg + "/veloran");

    // XDG_DATA_HOME is still set here, so this also shows that the override wins. The trailing
    // slash is dropped.
    platform::SetDataFolder(dir / "flag/");
    EXPECT_EQ(platform::DataFolder(), dir / "flag");
    platform::SetDataFolder("");
    ::unsetenv("XDG_DATA_HOME");
}

TEST(CommandLine, AppliesPlatformFlagsAndPassesTheRestOn) {
    TempFolder dir;
    const std::string data = dir / "data";
    const std::string content = dir / "content";
    // Flags take their value either after an equals sign or as the next argument; the list below
    // uses both forms.
    const std::string contentFlag = "--content-dir=" + content;
    // The last flag has no value.
    const char* args[] = {"veloran", "--data-dir",        data.c_str(), "--locale=pt_BR",
                          "level3",  contentFlag.c_str(), "--locale"};
    LogCapture log;
    auto rest = platform::ParseCommandLine(7, args);
    // Of seven arguments five are used up: --data-dir with its value, --locale=pt_BR, the content
    // flag and the bare --locale. The program name and the unknown word stay, in order.
    EXPECT_EQ(rest, (std::vector<std::string>{"veloran", "level3"}));
    EXPECT_EQ(platform::DataFolder(), data);
    EXPECT_EQ(platform::Resources::ContentRoot(), content);
    EXPECT_EQ(platform::Locale::Device().languageRegion, "pt_BR");
    // The bare flag is reported but does not undo the pt_BR set earlier on the same line.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "--locale needs a value"));

    const char* bad[] = {"veloran", "--locale", "C"};
    // Drops the error from the first call so that the count below covers the second alone.
    log.Clear();
    platform::ParseCommandLine(3, bad);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_EQ(platform::Locale::Device().languageRegion, "pt_BR");  // unchanged

    platform::SetDataFolder("");
    platform::Resources::SetContentRoot("");
    platform::Locale::ClearOverride();
}

TEST(Locale, ParsesTypicalLocaleValues) {
    // An encoding after the dot and a modifier after the @ are dropped, and pt-br becomes pt_BR. A
    // region has two letters or three digits, so es_419 passes and en_USA does not; a single
    // letter is no language.
    const struct {
        const char* value;
        const char* language;  // null: no locale
        const char* languageRegion;
    } cases[] = {
        {"pt_BR.UTF-8", "pt", "pt_BR"}, {"en_US", "en", "en_US"},      {"de", "de", "de"},
        {"sr_RS@latin", "sr", "sr_RS"}, {"pt-br", "pt", "pt_BR"},      {"es_419", "es", "es_419"},
        {"C", nullptr, nullptr},        {"C.UTF-8", nullptr, nullptr}, {"POSIX", nullptr, nullptr},
        {"", nullptr, nullptr},         {"x", nullptr, nullptr},       {"en_USA", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto l = platform::Locale::Parse(c.value);
        if (!c.language) {
            EXPECT_FALSE(l.has_value());
            continue;
        }
        // Stops the test here, since the lines below read through the optional.
        ASSERT_TRUE(l.has_value());
        EXPECT_EQ(l->language, c.language);
        EXPECT_EQ(l->languageRegion, c.languageRegion);
    }
}

TEST(Locale, DeviceFollowsTheEnvironmentWithEnglishAsDefault) {
    // An override left in place would hide the environment. LC_MESSAGES and LANG are removed too,
    // so that LC_ALL alone decides.
    platform::Locale::ClearOverride();
    ::unsetenv("LC_MESSAGES");
    ::unsetenv("LANG");
    const struct {
        const char* lcAll;
        const char* language;
        const char* languageRegion;
    } cases[] = {{"pt_BR.UTF-8", "pt", "pt_BR"}, {"C", "en", "en_US"}, {"POSIX", "en", "en_US"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lcAll);
        ::setenv("LC_ALL", c.lcAll, 1);
        platform::DeviceLocale l = platform::Locale::Device();
        EXPECT_EQ(l.language, c.language);
        EXPECT_EQ(l.languageRegion, c.languageRegion);
    }
    // The override wins over the environment until cleared.
    EXPECT_TRUE(platform::Locale::SetOverride("fi_FI"));
    EXPECT_EQ(platform::Locale::Device().languageRegion, "fi_FI");
    // A refused override leaves the earlier one standing.
    EXPECT_FALSE(platform::Locale::SetOverride("C"));
    EXPECT_EQ(platform::Locale::Device().languageRegion, "fi_FI");
    platform::Locale::ClearOverride();
    // LC_ALL still holds POSIX from the last case, which names no language, so the English default
    // returns.
    EXPECT_EQ(platform::Locale::Device().languageRegion, "en_US");
    ::unsetenv("LC_ALL");
}

TEST(Resources, FindsPathsWithAndWithoutExtensions) {
    TempFolder dir;
    WriteRaw(dir / "Localization/pt_BR.txt", "play~Jogar\r\n");
    WriteRaw(dir / "Data/LevelData/Level3.json", "{}");
    WriteRaw(dir / "Data/plain", "raw");
    platform::Resources::SetContentRoot(dir.Str());

    // The name is completed with .txt, and the text comes back with its line ending untouched.
    EXPECT_EQ(platform::Resources::LoadText("Localization/pt_BR").value_or("?"), "play~Jogar\r\n");
    EXPECT_EQ(platform::Resources::ResolvePath("Data/LevelData/Level3"),
              dir / "Data/LevelData/Level3.json");
    EXPECT_EQ(platform::Resources::ResolvePath("Data/LevelData/Level3.json"),
              dir / "Data/LevelData/Level3.json");
    // A file without an extension is found under its plain name.
    EXPECT_EQ(platform::Resources::LoadText("Data/plain").value_or("?"), "raw");
    EXPECT_FALSE(platform::Resources::Exists("Localization/xx"));
    EXPECT_FALSE(platform::Resources::LoadText("Localization/xx").has_value());
    EXPECT_FALSE(platform::Resources::Exists("Data/LevelData"));  // a folder is no resource
    EXPECT_FALSE(platform::Resources::Exists(""));
    platform::Resources::SetContentRoot("");
}

TEST_F(PreferencesTest, ASecondDamageKeepsTheFirstOnesCopy) {
    const std::string damaged[] = {"{\"UsingCloud\": 1", "[1, 2, 3]"};
    for (const std::string& text : damaged) {
        WriteRaw(dir / "prefs.json", text);
        NewRun();
        // This read is what moves the damaged file aside. Without it the next round would
        // overwrite the first text before a copy was made.
        EXPECT_EQ(platform::Preferences::GetInt("UsingCloud", 7), 7);
    }
    EXPECT_EQ(platform::ReadFile(dir / "prefs.json.damaged").value_or("?"), damaged[0]);
    EXPECT_EQ(platform::ReadFile(dir / "prefs.json.damaged.2").value_or("?"), damaged[1]);
}

TEST(AtomicWrite, ReplacesWholeFilesAndLeavesTheOldOneOnFailure) {
    TempFolder dir;
    const std::string file = dir / "sub/state.json";
    std::string error;
    // The folder sub does not exist yet; the write creates it.
    ASSERT_TRUE(platform::WriteFileAtomic(file, "first, longer text", &error)) << error;
    // Shorter than the first text, so a write over the old bytes would leave a visible tail.
    ASSERT_TRUE(platform::WriteFileAtomic(file, "second", &error)) << error;
    EXPECT_EQ(platform::ReadFile(file).value_or("?"), "second");
    EXPECT_FALSE(fs::exists(file + ".tmp"));

    // A file standing where the folder should be: the write fails and says why.
    EXPECT_FALSE(platform::WriteFileAtomic(file + "/inner", "x", &error));
    EXPECT_NE(error.find("inner"), std::string::npos);
    // The file that stood in the way is unchanged.
    EXPECT_EQ(platform::ReadFile(file).value_or("?"), "second");

    // A link is written through, also when it points at a file that is not there yet; a loop
    // of links fails.
    fs::create_symlink("sub/state.json", dir / "link.json");
    fs::create_symlink("sub/new.json", dir / "dangling.json");
    ASSERT_TRUE(platform::WriteFileAtomic(dir / "link.json", "third", &error)) << error;
    ASSERT_TRUE(platform::WriteFileAtomic(dir / "dangling.json", "fourth", &error)) << error;
    // The new contents went to the target; replacing the link itself would have left a plain file
    // here.
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(platform::ReadFile(file).value_or("?"), "third");
    EXPECT_EQ(platform::ReadFile(dir / "sub/new.json").value_or("?"), "fourth");
    // The link points at itself, so following it does not arrive at a file and the write has to
    // give up.
    fs::create_symlink("loop.json", dir / "loop.json");
    EXPECT_FALSE(platform::WriteFileAtomic(dir / "loop.json", "x", &error));
}

// A request only raises the flag, and the process runs on. The flag is shared by the whole
// process, so the first check relies on earlier tests leaving it clear, as this one does.
TEST(Quit, RequestIsAFlagUntilCleared) {
    EXPECT_FALSE(platform::QuitRequested());
    platform::RequestQuit();
    EXPECT_TRUE(platform::QuitRequested());
    platform::ClearQuitRequest();
    EXPECT_FALSE(platform::QuitRequested());
}

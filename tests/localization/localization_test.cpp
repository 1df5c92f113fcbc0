/*
 * Tests the localization tables at three levels: the parsing of one table from a string, the
 * manager's choice of language and its lookups over small tables written for each test, and the
 * real tables of the content folder. The manager is process-wide and starts itself on the first
 * lookup, reading its tables and fixing the language then. So a test resets the process state,
 * puts its files, device locale or loader in place, and only then calls GetMessage; userLanguage
 * and the log line are worth checking after that call. The fixtures reset the shared state before
 * and after each test, so no test answers from the tables of another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Localization/LocalizationManager.h"
#include "Process/ProcessState.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"

namespace fs = std::filesystem;
using Idiom = LocalizationManager::IdiomData;

namespace {

// ---- Table format ----

struct ParseCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold no
    // spaces or punctuation.
    const char* name;
    // The whole text of a table, one "key~message" entry per line.
    std::string file;
    std::string key;       // looked up with IdiomData::GetMessage
    std::string expected;  // the stored message, or "?" when the file defines nothing for it
};

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, Message) {
    const ParseCase& c = GetParam();
    Idiom idiom("en", c.file);
    EXPECT_EQ(idiom.GetMessage(c.key), c.expected);
}

// A line splits at its first tilde, so "k~a~b" stores "a~b" under "k". Stored and requested keys
// are normalised alike: "Play Again" in the table and "play again" in the call both become
// "playagain". A line without a key or a message defines nothing and leaves the key free for a
// later line, while a real definition blocks later ones. In "k~\r\nk~x\r\n" the first message is
// only a carriage return, which counts as nothing, so the second line wins with "x\r".
INSTANTIATE_TEST_SUITE_P(
    Localization, ParseTable,
    testing::Values(ParseCase{"Plain", "SuccessText~Completed!", "SuccessText", "Completed!"},
                    ParseCase{"KeyCaseAndSpacesIgnored", "play again~Again", "Play Again", "Again"},
                    ParseCase{"KeyWithoutSpaces", "play again~Again", "playagain", "Again"},
                    ParseCase{"StoredKeyWithCapitals", "Play Again~Again", "play again", "Again"},
                    ParseCase{"FirstDefinitionWins", "continue~A\nCONTINUE~B", "CONTINUE", "A"},
                    ParseCase{"OnlyFirstTildeSeparates", "k~a~b", "k", "a~b"},
                    ParseCase{"NothingAfterTilde", "k~\nother~x", "k", "?"},
                    ParseCase{"NothingBeforeTilde", "~k\n~k~x", "k", "?"},
                    ParseCase{"NoTildeAtAll", "k\nk x", "k", "?"},
                    ParseCase{"IgnoredLineDoesNotBlockLaterOne", "k~\nk~later", "k", "later"},
                    ParseCase{"EmptyLinesSkipped", "\n\na~1\n\n\nb~2\n", "b", "2"},
                    ParseCase{"LastLineWithoutNewline", "a~1\nb~2", "b", "2"},
                    ParseCase{"MessageNotTrimmed", "k~  two  spaces  ", "k", "  two  spaces  "},
                    ParseCase{"CarriageReturnKeptInTable", "a~1\r\nb~2\r\n", "a", "1\r"},
                    ParseCase{"CrlfLineWithNothingAfterTilde", "k~\r\nk~x\r\n", "k", "x\r"},
                    ParseCase{"ByteOrderMarkNotPartOfKey", "\xEF\xBB\xBFplay~Play", "play", "Play"},
                    ParseCase{"Utf8Message", "play~\xE5\xBC\x80\xE5\xA7\x8B", "PLAY",
                              "\xE5\xBC\x80\xE5\xA7\x8B"},
                    ParseCase{"MissingKey", "a~1", "b", "?"}),
    [](const testing::TestParamInfo<ParseCase>& p) { return std::string(p.param.name); });

TEST(Localization, StandarizeStringLowersAsciiAndDropsSpacesOnly) {
    EXPECT_EQ(LocalizationManager::StandarizeString(" Play  Again "), "playagain");
    EXPECT_EQ(LocalizationManager::StandarizeString("TUT_1A"), "tut_1a");
    // Tabs are not spaces; non-ASCII bytes pass through unchanged.
    EXPECT_EQ(LocalizationManager::StandarizeString("A\tB"), "a\tb");
    // C3 89 is a capital letter with an accent and C3 A9 its small form. The first is not turned
    // into the second, so keys that differ in the case of a non-ASCII letter stay different keys.
    EXPECT_EQ(LocalizationManager::StandarizeString("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");
}

// ---- The manager over real files in a temporary content root ----

class LocalizationFiles : public testing::Test {
  protected:
    // The reset comes first because a manager that an earlier test started would keep its old
    // tables and never look at the new folder.
    void SetUp() override {
        Veloran::ProcessState::Reset();
        root = fs::temp_directory_path() /
               ("veloran_loc_" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A folder left by an interrupted run could still hold tables, which would change the
        // number of languages detected.
        fs::remove_all(root);
        fs::create_directories(root / "Localization");
        engine::platform::Resources::SetContentRoot(root.string());
        // Some tests provoke error lines on purpose. LogCapture still receives them with stderr
        // off.
        engine::Log::SetStderr(false);
    }
    // Content root, locale override and stderr switch are process-wide and outlive the fixture, so
    // each is put back here, whether or not the test changed it.
    void TearDown() override {
        Veloran::ProcessState::Reset();
        engine::platform::Resources::SetContentRoot("");
        engine::platform::Locale::ClearOverride();
        engine::Log::SetStderr(true);
        fs::remove_all(root);
    }
    // Binary mode keeps "\n" and "\r\n" as given on every platform, which the line-end tests
    // depend on. The temporary stream closes at the end of the statement, so the file is complete
    // on return; a second call for the same code replaces it.
    void Write(const std::string& code, const std::string& text) {
        std::ofstream(root / "Localization" / (code + ".txt"), std::ios::binary) << text;
    }
    // A failed assertion here marks the test as failed but returns only from this helper.
    void Device(const char* locale) { ASSERT_TRUE(engine::platform::Locale::SetOverride(locale)); }

    engine::Engine engine;  // reads the tables from its content root
    fs::path root;
};

TEST_F(LocalizationFiles, ChoosesLanguageCodeThenRegionThenEnglish) {
    struct Case {
        const char* device;
        const char* chosen;
        const char* continueText;
    };
    const Case cases[] = {
        {"pt_BR", "pt_BR", "Continuar BR"},  // no "pt" table: the region identifier matches
        {"pt_PT", "pt_PT", "Continuar PT"},
        {"pt_AO", "en", "Continue"},  // Portuguese of a region without its own table
        {"zh_CN", "zh", "ZH"},        // the language code matches before the region
        {"de_DE", "en", "Continue"},  // no German table
        {"en_GB", "en", "Continue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // Without a reset in each round, the language chosen for the first case would answer all
        // the later ones.
        Veloran::ProcessState::Reset();
        Write("en", "CONTINUE~Continue\n");
        Write("pt_BR", "CONTINUE~Continuar BR\n");
        Write("pt_PT", "CONTINUE~Continuar PT\n");
        Write("zh", "CONTINUE~ZH\n");
        Device(c.device);
        // The lookup has to precede the check of userLanguage, since it is what sets it.
        EXPECT_EQ(LocalizationManager::GetMessage("continue"), c.continueText);
        EXPECT_EQ(LocalizationManager::userLanguage, c.chosen);
    }
}

// Three markers tell the failures apart: "?" for a key the table lacks, "." for a language without
// a table, "-" when no user language is set.
TEST_F(LocalizationFiles, FallbackMarkers) {
    Write("en", "play~Play\n");
    Write("fr", "play~Jouer\n");
    Device("en_US");
    EXPECT_EQ(LocalizationManager::GetMessage("nothing here"), "?");
    EXPECT_EQ(LocalizationManager::GetMessage("fr", "PLAY"), "Jouer");
    EXPECT_EQ(LocalizationManager::GetMessage("de", "play"), ".");  // language without a table
    // Cleared only after the lookups above have started the manager; start-up would otherwise fill
    // it in again.
    LocalizationManager::userLanguage.clear();
    EXPECT_EQ(LocalizationManager::GetMessage("play"), "-");
}

TEST_F(LocalizationFiles, NoTablesAtAllAnswersDot) {
    engine::LogCapture log;
    Device("fr_FR");
    EXPECT_EQ(LocalizationManager::GetMessage("play"), ".");
    // English is the last resort even when it has no table itself, which is why the lookup above
    // ends in "." and not in "-".
    EXPECT_EQ(LocalizationManager::userLanguage, "en");
    EXPECT_TRUE(
        log.Contains("localization manager initialized: 0 languages detected; "
                     "this device language is: en"));
}

TEST_F(LocalizationFiles, LookupRemovesLineEndsOfCrlfFiles) {
    Write("en", "play~Play\r\nCONTINUE~Go on\r\n");
    Device("en_US");
    EXPECT_EQ(LocalizationManager::GetMessage("play"), "Play");
    EXPECT_EQ(LocalizationManager::GetMessage("continue"), "Go on");
    // The per-language lookup hands back the table as stored.
    EXPECT_EQ(LocalizationManager::GetMessage("en", "play"), "Play\r");
}

TEST_F(LocalizationFiles, InitializesOnceOnFirstLookupAndLogsOnce) {
    Write("en", "play~Play\n");
    Write("ja", "play~\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4\n");
    Write("xx", "play~never read\n");  // not a listed language
    Device("ja_JP");
    // The capture must exist before the first lookup, because that lookup writes the line.
    engine::LogCapture log;
    EXPECT_EQ(LocalizationManager::GetMessage("play"), "\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, engine::LogLevel::Info);
    EXPECT_EQ(log.Lines()[0].text,
              "localization manager initialized: 2 languages detected; "
              "this device language is: ja");
    // The file exists, but only codes in validLanguages are loaded, so "xx" answers like a
    // language without a table and is not among the 2 detected.
    EXPECT_EQ(LocalizationManager::GetMessage("xx", "play"), ".");

    // Later changes to the files or the device language do not reach a running session.
    Write("ja", "play~changed\n");
    Device("en_US");
    EXPECT_EQ(LocalizationManager::GetMessage("play"), "\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4");
    EXPECT_EQ(LocalizationManager::userLanguage, "ja");
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(LocalizationFiles, TableLargerThanTheLimitIsLeftOutWithALine) {
    Write("en", "play~Play\n");
    // A table one byte over the limit: a real file, filled with lines of a valid table.
    {
        // The enclosing block closes the stream, so the whole file is on disk before the lookup
        // reads it.
        std::ofstream out(root / "Localization" / "fr.txt", std::ios::binary);
        const std::string line = "play~Jouer\n";
        // Here n is the size before the next line is written, so the loop stops at the first
        // multiple of the 11-byte line that exceeds the limit.
        for (size_t n = 0; n <= LocalizationManager::MaxTableBytes; n += line.size()) out << line;
    }
    Device("fr_FR");
    engine::LogCapture log;
    // The device asks for French, but a table that was left out counts as absent, so the choice
    // falls through to English.
    EXPECT_EQ(LocalizationManager::GetMessage("play"), "Play");
    EXPECT_EQ(LocalizationManager::userLanguage, "en");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Localization/fr: the table is larger than the 16 MB limit"));
    // The same limit holds for tables from an injected loader.
    Veloran::ProcessState::Reset();
    // Must be set before the next lookup, which reads every table at once.
    LocalizationManager::SetTextLoader([](std::string_view path) -> std::optional<std::string> {
        if (path == "Localization/en") return std::string("play~Play\n");
        // One byte over the limit, and newlines only: if this table were accepted it would define
        // no key and answer "?", so the "." below shows that it was refused.
        if (path == "Localization/fr")
            return std::string(LocalizationManager::MaxTableBytes + 1, '\n');
        return std::nullopt;
    });
    EXPECT_EQ(LocalizationManager::GetMessage("fr", "play"), ".");
}

TEST_F(LocalizationFiles, InjectedLoaderAndLocaleAreUsed) {
    std::vector<std::string> asked;
    // No file is written in this test, so the answer can only come from this loader. Paths arrive
    // without the ".txt" that the files on disk carry.
    LocalizationManager::SetTextLoader([&](std::string_view path) -> std::optional<std::string> {
        asked.emplace_back(path);
        if (path == "Localization/ko") return std::string("play~KO\n");
        return std::nullopt;
    });
    LocalizationManager::SetLocaleProvider([] {
        return LocalizationManager::DeviceLanguage{"ko", "ko_KR"};
    });
    EXPECT_EQ(LocalizationManager::GetMessage("play"), "KO");
    std::vector<std::string> expected;
    for (const std::string& code : LocalizationManager::validLanguages)
        expected.push_back("Localization/" + code);
    // The loader is asked exactly once per listed language, in list order, including those it has
    // no table for.
    EXPECT_EQ(asked, expected);
}

// The list decides which tables are loaded and in what order. It has no plain "pt", so Portuguese
// devices can match only by region.
TEST(Localization, ValidLanguagesInOrder) {
    const std::vector<std::string> expected = {"en", "pt_BR", "zh", "nl", "fi", "fr",
                                               "de", "id",    "it", "ja", "ko", "pt_PT",
                                               "es", "ru",    "tr", "vi", "ar"};
    EXPECT_EQ(LocalizationManager::validLanguages, expected);
}

// ---- The shipped tables ----

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        // Where char is signed, bytes from 0x80 up would be negative and miss every range below.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        // The lead byte tells how many continuation bytes follow: E5 BC 80 gives extra = 2, and i
        // then moves on by 3. C0, C1, F5 and above, and a continuation byte in lead position all
        // end in the false branch.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
        } else if (c >= 0x80) {
            return false;
        }
        // The remaining length includes the lead byte, so it must exceed extra. This keeps s[i +
        // k] in range and lets i reach s.size() at most.
        if (s.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Every key the screens and the tutorial ask for.
std::vector<std::string> GameKeys() {
    std::vector<std::string> keys = {
        "Tutorial",      "play",           "NORMAL",       "CHAOS",
        "goal1",         "goal2",          "Chaos Mode",   "Chaos Mode Description",
        "SuccessText",   "RH_SuccessText", "VIPCrashText", "FailedText",
        "EndLine1Text",  "EndLine2Text",   "EndLine3Text", "VIPInformationText",
        "VICTORY_CHAOS", "play again",     "play next",    "CONTINUE",
        "PAUSED",        "RESTART",        "LEVEL SELECT", "MAIN MENU",
        "COLOR BLIND",   "SOUND ON",       "SOUND OFF",    "POPUP_1",
        "POPUP_2",       "POPUP_3"};
    // Seven tips of three pieces each, TUT_1A to TUT_7C.
    for (int n = 1; n <= 7; ++n)
        for (const char* part : {"A", "B", "C"}) keys.push_back("TUT_" + std::to_string(n) + part);
    // Padded to two digits, City_01 to City_26, the form the level data uses for its locations.
    for (int n = 1; n <= 26; ++n) keys.push_back(fmt::format("City_{:02}", n));
    return keys;
}

// Works on the real content folder, so it writes and deletes nothing.
class ShippedTables : public testing::Test {
  protected:
    void SetUp() override {
        Veloran::ProcessState::Reset();
        engine::platform::Resources::SetContentRoot(VELORAN_CONTENT_DIR);
    }
    void TearDown() override {
        Veloran::ProcessState::Reset();
        engine::platform::Resources::SetContentRoot("");
        engine::platform::Locale::ClearOverride();
    }
    engine::Engine engine;  // reads the tables from its content root
};

TEST_F(ShippedTables, EveryLanguageIsWellFormedAndComplete) {
    std::optional<std::string> englishText =
        engine::platform::Resources::LoadText("Localization/en");
    ASSERT_TRUE(englishText);
    const Idiom english("en", *englishText);
    for (const std::string& key : GameKeys())
        EXPECT_NE(english.GetMessage(key), "?") << "English lacks " << key;

    for (const std::string& code : LocalizationManager::validLanguages) {
        SCOPED_TRACE(code);
        std::optional<std::string> text =
            engine::platform::Resources::LoadText("Localization/" + code);
        ASSERT_TRUE(text) << "no table for " << code;
        EXPECT_TRUE(ValidUtf8(*text));
        EXPECT_EQ(text->find('\r'), std::string::npos) << "CRLF line ends";

        // Every non-empty line defines a new key: no ignored lines, no shadowed duplicates.
        size_t lines = 0;
        size_t start = 0;
        // For "a~1\n\nb~2" the line ends are found at 3, 4 and, with no newline left, at the size
        // 8; the empty line at 4 is not counted, which gives 2 lines.
        while (start < text->size()) {
            size_t end = text->find('\n', start);
            if (end == std::string::npos) end = text->size();
            if (end > start) ++lines;
            start = end + 1;
        }
        const Idiom idiom(code, *text);
        // An ignored line or a repeated key adds to the line count but not to the map, so either
        // makes the two differ.
        EXPECT_EQ(idiom.messageCodesToMessages.size(), lines);

        for (const auto& [key, message] : english.messageCodesToMessages) {
            std::string translated = idiom.GetMessage(key);
            EXPECT_NE(translated, "?") << code << " lacks " << key;
            EXPECT_FALSE(translated.empty()) << key;
            EXPECT_NE(translated.find_first_not_of(' '), std::string::npos)
                << code << " " << key << " is blank";
        }
        // Together with the loop above, which finds every English key here, equal sizes mean that
        // both tables have exactly the same keys.
        EXPECT_EQ(idiom.messageCodesToMessages.size(), english.messageCodesToMessages.size())
            << code << " has keys English lacks";

        // A tip is joined from three pieces without separators: in languages written with
        // spaces the first piece carries the space before the highlighted words.
        if (code != "zh" && code != "ja") {
            for (int n = 1; n <= 7; ++n) {
                std::string first = idiom.GetMessage("TUT_" + std::to_string(n) + "A");
                // A missing key comes back as "?", so there is a last character to read and the
                // check fails for that case too.
                EXPECT_EQ(first.back(), ' ') << code << " TUT_" << n << "A lost its space";
            }
        }
    }
}

TEST_F(ShippedTables, AllLanguagesLoadAndDeviceLanguageIsChosen) {
    engine::LogCapture log;
    engine::Log::SetStderr(false);
    ASSERT_TRUE(engine::platform::Locale::SetOverride("ru_RU"));
    EXPECT_NE(LocalizationManager::GetMessage("SOUND ON"), "?");
    EXPECT_EQ(LocalizationManager::userLanguage, "ru");
    // The 17 are all entries of validLanguages, so one table that fails to load changes this line.
    EXPECT_TRUE(
        log.Contains("localization manager initialized: 17 languages detected; "
                     "this device language is: ru"));
    engine::Log::SetStderr(true);
}

}  // namespace

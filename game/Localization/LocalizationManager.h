#pragma once
// Per-language message tables and lookup by key.
//
// Every shown text is looked up by key in the device's language. The tables of all available
// languages are read from the text resources "Localization/<code>" on the first lookup; the
// language is chosen once from the device locale. Keys are forgiving: case and spaces do not
// matter. A missing language answers ".", a missing key "?", and no chosen language "-".
//
// Table format (UTF-8): one entry per line, "key~message". Only the first "~" separates; lines
// without a key or a message are ignored; the first definition of a key wins.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veloran {
struct ProcessState;
}

class LocalizationManager {
  public:
    /// One loaded language: its code, its source text and the table parsed from it.
    class IdiomData {
      public:
        /// Stores the code and the text, then parses the table.
        IdiomData(std::string lang, std::string file);

        /// The message stored under the normalized `code`; "?" when the table lacks it.
        std::string GetMessage(std::string_view code) const;

        /// Fills `messageCodesToMessages` from `textfile` (called by construction).
        void ParseFile();

        std::string language;
        std::string textfile;
        std::map<std::string, std::string> messageCodesToMessages;
    };

    /// The device locale as the tables need it: "pt" and "pt_BR".
    struct DeviceLanguage {
        std::string language;
        std::string languageRegion;
    };
    /// Reads a text resource by path ("Localization/en"); none when it does not exist.
    using TextLoader = std::function<std::optional<std::string>(std::string_view path)>;
    using LocaleProvider = std::function<DeviceLanguage()>;

    LocalizationManager() = delete;

    /// The language codes tried, in this order.
    static const std::vector<std::string> validLanguages;
    static const std::string errorCode;
    static const std::string errorLang;
    static const std::string errorInit;
    /// Largest text table read, as for scene files; a larger one is left out with a line.
    static constexpr size_t MaxTableBytes = size_t{16} << 20;
    /// The chosen language code; empty until initialized.
    static inline std::string userLanguage;

    /// Lower-cases `key` (ASCII letters) and removes every space.
    static std::string StandarizeString(std::string_view key);

    /// Loads every available table and chooses the language. Runs on the first GetMessage(code).
    static void Initialize();
    /// The message for `code` in `userLanguage`, with line feeds and carriage returns removed.
    static std::string GetMessage(std::string_view code);
    /// The message for `code` in the language `lang`; "." when no table is loaded for `lang`.
    static std::string GetMessage(std::string_view lang, std::string_view code);

    /// Where tables and the device locale come from. The defaults read the content root's
    /// resources and the platform's device locale; an empty function restores the default.
    static void SetTextLoader(TextLoader loader);
    static void SetLocaleProvider(LocaleProvider provider);

  private:
    friend struct Veloran::ProcessState;
    /// Forgets the loaded tables and the chosen language and restores the default loader and
    /// locale provider, so the next lookup initializes again (ProcessState::Reset).
    static void Forget();

    static inline const std::string defaultLanguage = "en";
    static inline bool initialized = false;
    static inline std::map<std::string, IdiomData, std::less<>> idiomsData;
    static inline TextLoader textLoader;
    static inline LocaleProvider localeProvider;
};

// The text tables: any bytes as the English and the device language's table load, and every
// lookup (keys of the table, unknown keys, other languages) answers a single line.
#include "Localization/LocalizationManager.h"
#include "Process/ProcessState.h"
#include "engine/core/core.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::AsText(data, size));
    engine::Engine engine;  // the chosen language is given to the engine's text layout
    Veloran::ProcessState::Reset();
    LocalizationManager::SetTextLoader([&](std::string_view path) -> std::optional<std::string> {
        if (path == "Localization/en" || path == "Localization/pt_BR") return text;
        return std::nullopt;
    });
    LocalizationManager::SetLocaleProvider([] {
        return LocalizationManager::DeviceLanguage{"pt", "pt_BR"};
    });

    std::vector<std::string> keys = {"", "  ", "Play", "City_Lisbon"};
    size_t start = 0;
    while (start < text.size() && keys.size() < 32) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        keys.push_back(line.substr(0, line.find('~')));
        start = end + 1;
    }
    for (const std::string& k : keys) {
        const std::string message = LocalizationManager::GetMessage(k);
        fuzz::Check(message.find_first_of("\r\n") == std::string::npos, "a message is one line");
        (void)LocalizationManager::GetMessage("en", k);
        (void)LocalizationManager::GetMessage("de", k);
    }
    fuzz::Check(!LocalizationManager::userLanguage.empty(), "a language is chosen");
    Veloran::ProcessState::Reset();
    return 0;
}

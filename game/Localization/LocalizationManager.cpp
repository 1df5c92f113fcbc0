#include "Localization/LocalizationManager.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"

const std::vector<std::string> LocalizationManager::validLanguages = {
    "en", "pt_BR", "zh",    "nl", "fi", "fr", "de", "id", "it",
    "ja", "ko",    "pt_PT", "es", "ru", "tr", "vi", "ar"};
const std::string LocalizationManager::errorCode = "--localization error: message invalid--";
const std::string LocalizationManager::errorLang = "--localization error: language invalid--";
const std::string LocalizationManager::errorInit = "--localization error: failed to initialize--";

namespace {

void ReportOversized(std::string_view path) {
    engine::Log::Errorf("{}: the table is larger than the {} MB limit; not loaded", path,
                        LocalizationManager::MaxTableBytes >> 20);
}

std::optional<std::string> LoadResourceText(std::string_view path) {
    // The size is looked at before reading, so an oversized table is never held in memory.
    const std::string file = engine::platform::Resources::ResolvePath(path);
    std::error_code ec;
    const auto size = file.empty() ? 0 : std::filesystem::file_size(file, ec);
    if (!ec && size > LocalizationManager::MaxTableBytes) {
        ReportOversized(path);
        return std::nullopt;
    }
    return engine::platform::Resources::LoadText(path);
}

LocalizationManager::DeviceLanguage DeviceLocale() {
    engine::platform::DeviceLocale locale = engine::platform::Locale::Device();
    return {std::move(locale.language), std::move(locale.languageRegion)};
}

}  // namespace

// ---- IdiomData ----

LocalizationManager::IdiomData::IdiomData(std::string lang, std::string file)
    : language(std::move(lang)), textfile(std::move(file)) {
    ParseFile();
}

void LocalizationManager::IdiomData::ParseFile() {
    // A view over textfile, so trimming it below leaves the stored text whole. Keys and messages
    // are copied into the map and do not depend on this view.
    std::string_view text = textfile;
    // A byte-order mark would otherwise become part of the first key.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());

    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line feed; then the rest of the text is consumed and the loop
        // ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        size_t tilde = line.find('~');
        if (tilde == std::string_view::npos) continue;
        std::string_view key = line.substr(0, tilde);
        std::string_view message = line.substr(tilde + 1);
        // A message that is only the carriage return of a CRLF line end is no message.
        if (key.empty() || message.empty() || message == "\r") continue;
        // Messages are kept exactly as written (a CRLF carriage return included); the lookup
        // by the screens removes line-end characters.
        messageCodesToMessages.emplace(StandarizeString(key), std::string(message));
    }
}

std::string LocalizationManager::IdiomData::GetMessage(std::string_view code) const {
    auto it = messageCodesToMessages.find(StandarizeString(code));
    return it == messageCodesToMessages.end() ? std::string("?") : it->second;
}

// ---- LocalizationManager ----

std::string LocalizationManager::StandarizeString(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    // Bytes of multi-byte UTF-8 characters lie outside A to Z and pass unchanged, as do tabs. For
    // example, "Pop Up_1" becomes "popup_1".
    for (char c : key) {
        if (c == ' ') continue;
        // ASCII only: locale-dependent case rules (a Turkish dotless i) must not change keys.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out.push_back(c);
    }
    return out;
}

void LocalizationManager::Initialize() {
    idiomsData.clear();
    const TextLoader& load = textLoader ? textLoader : TextLoader(LoadResourceText);
    for (const std::string& code : validLanguages) {
        std::optional<std::string> text = load("Localization/" + code);
        if (!text) continue;
        if (text->size() > MaxTableBytes) {
            ReportOversized("Localization/" + code);
            continue;
        }
        idiomsData.emplace(code, IdiomData(code, std::move(*text)));
    }

    DeviceLanguage device = localeProvider ? localeProvider() : DeviceLocale();
    if (idiomsData.count(device.language) != 0) {
        userLanguage = device.language;
    } else if (idiomsData.count(device.languageRegion) != 0) {
        userLanguage = device.languageRegion;
    } else {
        userLanguage = defaultLanguage;
    }
    // Texts pick their fonts' regional forms, direction and start side by the language.
    engine::render::SetTextLanguage(userLanguage);

    engine::Log::Info("localization manager initialized: " + std::to_string(idiomsData.size()) +
                      " languages detected; this device language is: " + userLanguage);
    initialized = true;
}

std::string LocalizationManager::GetMessage(std::string_view code) {
    if (!initialized) Initialize();
    if (userLanguage.empty()) return "-";
    std::string message = GetMessage(userLanguage, code);
    message.erase(std::remove(message.begin(), message.end(), '\n'), message.end());
    message.erase(std::remove(message.begin(), message.end(), '\r'), message.end());
    return message;
}

// Does not initialize, so before the first Initialize every language answers ".". The message
// comes back raw, with the carriage return of a CRLF table still at its end.
std::string LocalizationManager::GetMessage(std::string_view lang, std::string_view code) {
    auto it = idiomsData.find(lang);
    return it == idiomsData.end() ? std::string(".") : it->second.GetMessage(code);
}

// Takes effect at the next Initialize; tables already loaded stay as they are.
void LocalizationManager::SetTextLoader(TextLoader loader) {
    textLoader = std::move(loader);
}

void LocalizationManager::SetLocaleProvider(LocaleProvider provider) {
    localeProvider = std::move(provider);
}

void LocalizationManager::Forget() {
    idiomsData.clear();
    userLanguage.clear();
    initialized = false;
    textLoader = nullptr;
    localeProvider = nullptr;
    // The text language belongs to the engine: a new one starts in English on its own.
    if (engine::Engine::HasCurrent()) engine::render::SetTextLanguage("en");
}

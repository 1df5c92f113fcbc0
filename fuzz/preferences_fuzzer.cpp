// The preference store with any bytes in its file: a damaged file is kept aside and the store
// starts empty; every kind of lookup answers; values set afterwards (keys and texts cut from
// the input) are on disk and read back after a restart.
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "fuzz_support.h"
#include "utf8.h"

namespace fs = std::filesystem;
namespace Prefs = engine::platform::Preferences;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::AsText(data, size);
    const fs::path folder = fuzz::ScratchFolder() / "prefs";
    fuzz::ResetFolder(folder);
    engine::platform::SetDataFolder(folder.string());
    fuzz::WriteFile(folder / "prefs.json", input);
    // The store belongs to an engine: each one reads the file afresh, as a new run would.
    auto run = std::make_unique<engine::Engine>();

    const nlohmann::json parsed = nlohmann::json::parse(input, nullptr, false);
    std::vector<std::string> keys = {"UsingCloud", ""};
    if (parsed.is_object())
        for (auto it = parsed.begin(); it != parsed.end() && keys.size() < 16; ++it)
            keys.push_back(it.key());
    for (const std::string& k : keys) {
        (void)Prefs::GetInt(k, 7);
        fuzz::Check(std::isfinite(Prefs::GetFloat(k, 0.5f)), "a float read is a number");
        (void)Prefs::GetString(k, "none");
        (void)Prefs::HasKey(k);
    }
    if (!parsed.is_object() && !parsed.is_discarded()) {
        // Valid JSON that is no object: the store is empty and the file is kept aside.
        fuzz::Check(!Prefs::HasKey("UsingCloud"), "a damaged store starts empty");
    }
    if (!parsed.is_object()) {
        std::ifstream aside(folder / "prefs.json.damaged", std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(aside)),
                               std::istreambuf_iterator<char>());
        fuzz::Check(kept == input, "a damaged preferences file is kept aside");
    }

    // A key and a text cut from the input, and numbers.
    const size_t cut = size / 2;
    const std::string key(input.substr(0, std::min<size_t>(cut, 64)));
    const std::string text(input.substr(cut));
    Prefs::SetString(key, text);
    Prefs::SetInt("fuzz.int", static_cast<int>(size));
    Prefs::SetFloat("fuzz.float", static_cast<float>(size) / 3.0f);
    Prefs::Save();
    run.reset();
    run = std::make_unique<engine::Engine>();
    fuzz::Check(Prefs::GetInt("fuzz.int") == static_cast<int>(size), "an int reads back");
    fuzz::Check(Prefs::GetFloat("fuzz.float") == static_cast<float>(size) / 3.0f,
                "a float reads back");
    if (fuzz::IsUtf8(key) && fuzz::IsUtf8(text) && key != "fuzz.int" && key != "fuzz.float")
        fuzz::Check(Prefs::GetString(key, "\x01") == text, "a text reads back after a restart");
    Prefs::DeleteKey(key);
    fuzz::Check(!Prefs::HasKey(key), "a deleted key is gone");
    Prefs::DeleteAll();
    return 0;
}

// The cloud stand-in with any bytes in its account file: a load either reads the variables or
// fails; a save afterwards never loses a variable set here, and the account then loads them.
#include <nlohmann/json.hpp>

#include "engine/cloud/cloud.h"
#include "fuzz_support.h"
#include "utf8.h"

namespace fs = std::filesystem;

namespace {

// Runs one pending load to its end; answers what the listeners were told.
std::optional<bool> CompleteLoad(engine::cloud::FolderCloudSave& cloud) {
    // Stays empty until the listener runs, which keeps "never answered" apart from "answered
    // false". The loop below tests for presence, so a failed load ends it too, and three pumps are
    // the limit.
    std::optional<bool> result;
    const int id = cloud.AddLoadListener([&](bool ok) { result = ok; });
    cloud.Load();
    for (int i = 0; i < 3 && !result; ++i) cloud.Pump();
    // The listener holds a reference to the local result, so it must be gone before this function
    // returns.
    cloud.RemoveLoadListener(id);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::AsText(data, size);
    const fs::path folder = fuzz::ScratchFolder() / "cloud";
    fuzz::ResetFolder(folder / "account");
    fuzz::WriteFile(folder / "account" / "variables.json", input);
    engine::cloud::FolderCloudSave::Options options{(folder / "account").string(),
                                                    (folder / "session.json").string()};

    engine::cloud::FolderCloudSave cloud(options);
    cloud.SignIn();
    const std::optional<bool> loaded = CompleteLoad(cloud);
    fuzz::Check(loaded.has_value(), "a load completes within a few frames");
    fuzz::Check(*loaded, "a signed-in load succeeds, a damaged account starting empty");
    // With exceptions off, bad text gives a discarded value, for which is_object() is false, so it
    // counts as damaged.
    const nlohmann::json parsed = nlohmann::json::parse(input, nullptr, false);
    bool account =
        parsed.is_object() && parsed.contains("variables") && parsed["variables"].is_object();
    // One value that is not a string makes the whole account count as damaged: {"a":"x","b":1}
    // under "variables" must be kept aside, and "a" is not looked up. An empty "variables" object
    // still counts as good.
    if (account)
        for (const nlohmann::json& v : parsed["variables"]) account = account && v.is_string();
    if (account)
        for (auto it = parsed["variables"].begin(); it != parsed["variables"].end(); ++it)
            fuzz::Check(cloud.Get(it.key()) == it->get<std::string>(), "a loaded variable answers");
    else
        fuzz::Check(fuzz::KeptSomewhere(folder / "account", input),
                    "a damaged account file is kept aside");

    // A name and a value cut from the input.
    const size_t cut = size / 2;
    // With 7 bytes the name gets 3 and the value 4. With 200 the name stops at 64 bytes, the value
    // is the last 100, and bytes 64 to 99 go unused.
    const std::string name(input.substr(0, std::min<size_t>(cut, 64)));
    const std::string value(input.substr(cut));
    // The cut can split a multibyte character, so even valid UTF-8 input may fail here. Such texts
    // are still set and saved, but their read-back is not compared.
    const bool plainText = fuzz::IsUtf8(name) && fuzz::IsUtf8(value);
    cloud.Set(name, value);
    // Set after the input's own name, so an input that spells "Progress" is overwritten here; the
    // comparisons leave that name out.
    cloud.Set("Progress", "level states");
    if (plainText && name != "Progress")
        fuzz::Check(cloud.Get(name) == value, "a variable set here answers");
    const bool saved = cloud.Save();
    fuzz::Check(saved, "a save into a writable folder succeeds");

    // Built from the same options with no SignIn call, so its signed-in state has to come from
    // what is stored.
    engine::cloud::FolderCloudSave again(options);
    fuzz::Check(again.IsSignedIn(), "the signed-in state outlives the process");
    {
        fuzz::Check(CompleteLoad(again) == true, "a saved account loads");
        fuzz::Check(again.Get("Progress") == "level states", "a saved variable loads back");
        if (plainText && name != "Progress")
            fuzz::Check(again.Get(name) == value, "a saved text loads back as it was");
    }
    return 0;
}

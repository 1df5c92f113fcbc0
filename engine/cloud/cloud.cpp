/*
 * Keeps named text variables in a JSON account file and the sign-in state in a second file. Set
 * changes memory only, recording each change in `unsent` until Save merges it into the file. Load
 * just queues a request; a later Pump reads the account, lays the unsent changes over it and tells
 * the listeners the outcome.
 */
#include "engine/cloud/cloud.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/json.h"
#include "engine/platform/platform.h"

namespace engine::cloud {

// ---- CloudSave -------------------------------------------------------------------------------

int CloudSave::AddLoadListener(LoadListener listener) {
    listeners.emplace_back(nextListener, std::move(listener));
    // Ids count upwards, so the id of a removed listener is not handed to the next one.
    return nextListener++;
}

void CloudSave::RemoveLoadListener(int id) {
    for (auto it = listeners.begin(); it != listeners.end(); ++it)
        if (it->first == id) {
            listeners.erase(it);
            return;
        }
}

void CloudSave::NotifyLoad(bool success) {
    // Listeners may add or remove listeners while being called, which would upset a loop over the
    // list itself. With the copy, an added one waits for the next load, and the id check skips one
    // that was just removed.
    auto copy = listeners;
    for (auto& [id, listener] : copy) {
        bool stillThere = false;
        for (auto& l : listeners) stillThere = stillThere || l.first == id;
        if (stillThere) listener(success);
    }
}

// ---- FolderCloudSave -------------------------------------------------------------------------

FolderCloudSave::FolderCloudSave() : FolderCloudSave(Options{}) {}

FolderCloudSave::FolderCloudSave(Options options)
    : folder(options.folder.empty() ? platform::DataPath("cloud") : std::move(options.folder)),
      sessionFile(options.sessionFile.empty() ? platform::DataPath("cloud_session.json")
                                              : std::move(options.sessionFile)) {
    platform::RemoveLeftoverTempFiles(AccountFile());
    platform::RemoveLeftoverTempFiles(sessionFile);
    std::error_code ec;
    if (!std::filesystem::exists(sessionFile, ec)) return;
    std::optional<std::string> text = platform::ReadFile(sessionFile);
    nlohmann::json j;
    std::string jsonError;
    // A file that exists but cannot be read leaves `j` null, and so ends in the last branch
    // together with JSON of the wrong shape.
    if (text && !ParseJson(*text, j, jsonError))
        Log::Warningf("cloud session file {} is damaged ({}); signed out", sessionFile, jsonError);
    else if (j.is_object() && j.contains("signedIn") && j["signedIn"].is_boolean())
        signedIn = j["signedIn"].get<bool>();
    else
        Log::Warningf("cloud session file {} is damaged; signed out", sessionFile);
}

bool FolderCloudSave::WriteSession() {
    nlohmann::json j = {{"signedIn", signedIn}};
    std::string error;
    if (platform::WriteFileAtomic(sessionFile, j.dump() + "\n", &error)) return true;
    Log::Errorf("cloud sign-in state not stored: {}", error);
    // The flag in memory keeps its new value after a failed write, so the change holds for this
    // run only.
    return false;
}

void FolderCloudSave::SignIn() {
    if (!signedIn) {
        signedIn = true;
        WriteSession();
        Log::Infof("cloud: signed in (account folder {})", folder);
    }
    // Runs even if already signed in, so every call leads to a load result for the listeners.
    Load();
}

void FolderCloudSave::SignOut() {
    if (!signedIn) return;
    signedIn = false;
    WriteSession();
    Log::Info("cloud: signed out");
}

std::string FolderCloudSave::Get(const std::string& name) const {
    auto it = values.find(name);
    // A variable never set and one set to empty text look the same to the caller.
    return it == values.end() ? std::string() : it->second;
}

void FolderCloudSave::Set(const std::string& name, std::string value) {
    // The account is a JSON file, which holds UTF-8 text only.
    if (!IsUtf8(name) || !IsUtf8(value)) {
        Log::Errorf("cloud: variable \"{}\" not stored: its name or text is not UTF-8",
                    EscapeNonUtf8(name));
        return;
    }
    values[name] = value;
    // Get reads `values`, so it sees the change at once; `unsent` remembers what the file does not
    // have yet.
    unsent[name] = std::move(value);
}

void FolderCloudSave::Load() {
    // The frame stamp makes Pump hold the request until a later frame, so listeners are not called
    // from inside Load.
    pendingLoads.push_back(PendingLoad{CurrentFrame()});
}

// True means `out` is the whole account, also when there is no file. False means the file is
// unreadable or malformed, and `out` may be partly filled, so callers clear it.
bool FolderCloudSave::ReadAccount(std::map<std::string, std::string>& out) {
    out.clear();
    const std::string file = AccountFile();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return true;  // a fresh account: no variables
    std::optional<std::string> text = platform::ReadFile(file);
    nlohmann::json j;
    std::string jsonError;
    if (text && !ParseJson(*text, j, jsonError)) {
        Log::Warningf("cloud account file {}: {}", file, jsonError);
        return false;
    }
    if (!j.is_object() || !j.contains("variables") || !j["variables"].is_object()) return false;
    for (auto it = j["variables"].begin(); it != j["variables"].end(); ++it) {
        if (!it->is_string()) return false;
        out[it.key()] = it->get<std::string>();
    }
    return true;
}

bool FolderCloudSave::SetAsideDamagedAccount() {
    std::string error;
    // Moving the file keeps its content for recovery. If that fails, both callers give up, so Save
    // does not overwrite the damaged file.
    const std::optional<std::string> aside = platform::MoveAside(AccountFile(), ".damaged", &error);
    if (!aside) {
        Log::Errorf("cloud: account file {} is damaged and cannot be moved aside: {}",
                    AccountFile(), error);
        return false;
    }
    Log::Warningf("cloud: account file {} is damaged; kept as {}, the account starts empty",
                  AccountFile(), *aside);
    return true;
}

bool FolderCloudSave::CompleteLoad() {
    if (!signedIn) {
        Log::Info("cloud: load skipped, not signed in");
        return false;
    }
    if (failLoads) {
        Log::Warning("cloud: load failed (failure requested)");
        return false;
    }
    std::map<std::string, std::string> account;
    if (!ReadAccount(account)) {
        if (!SetAsideDamagedAccount()) return false;
        account.clear();
    }
    // Unsaved changes win over the file: with 5 stored and 7 set since, the load yields 7.
    for (auto& [name, value] : unsent) account[name] = value;
    // Replaces everything at once, and only on success; a failed load leaves the earlier values
    // readable.
    values = std::move(account);
    return true;
}

bool FolderCloudSave::Save() {
    if (!signedIn) {
        Log::Info("cloud: save skipped, not signed in");
        return false;
    }
    if (failSaves) {
        Log::Warning("cloud: save failed (failure requested)");
        return false;
    }
    std::map<std::string, std::string> account;
    // Starts from the file and not from `values`, so stored variables that were never loaded here
    // survive the save.
    if (!ReadAccount(account)) {
        if (!SetAsideDamagedAccount()) return false;
        account.clear();
    }
    for (auto& [name, value] : unsent) account[name] = value;
    nlohmann::json vars = nlohmann::json::object();
    for (auto& [name, value] : account) vars[name] = value;
    nlohmann::json j = {{"variables", vars}};
    std::string error;
    if (!platform::WriteFileAtomic(AccountFile(), j.dump(2) + "\n", &error)) {
        Log::Errorf("cloud: save failed: {}", error);
        return false;
    }
    // Cleared only after the write succeeded; until then a later Save tries the same changes
    // again.
    unsent.clear();
    return true;
}

uint64_t FolderCloudSave::CurrentFrame() const {
    // Without a current engine the number of pumps serves as the frame clock.
    return Engine::HasCurrent() ? Engine::Current().Time().frameCount : pumpCount;
}

void FolderCloudSave::Pump() {
    // Must come before CurrentFrame: without an engine, a load requested before the first Pump is
    // stamped 0, and this makes `now` 1, so it is due.
    ++pumpCount;
    const uint64_t now = CurrentFrame();
    // Requests are appended in frame order, so the due ones form a prefix and the scan can stop at
    // the first that is not.
    size_t due = 0;
    while (due < pendingLoads.size() && pendingLoads[due].frame < now) ++due;
    // Loads that the listeners below request land behind these and wait for a later frame.
    std::vector<PendingLoad> ready(pendingLoads.begin(),
                                   pendingLoads.begin() + static_cast<long>(due));
    // Taken off before any listener runs, since a listener calling Load appends to this same list.
    pendingLoads.erase(pendingLoads.begin(), pendingLoads.begin() + static_cast<long>(due));
    // Each request gets its own read and its own notification, even when several fall due
    // together.
    for (size_t i = 0; i < ready.size(); ++i) NotifyLoad(CompleteLoad());
}

// ---- CloudSystem -----------------------------------------------------------------------------

CloudSystem::CloudSystem(std::unique_ptr<CloudSave> p)
    : provider(p ? std::move(p) : std::make_unique<FolderCloudSave>()) {}

}  // namespace engine::cloud

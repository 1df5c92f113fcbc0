/*
 * Gives the engine its file storage, preferences, device locale and content lookup, on POSIX
 * systems and in the browser. Facts of the process sit in one static state, while preferences and
 * the content root live in the current engine's context; folders are resolved on first use and
 * then cached. Preferences are read whole from one JSON file, and a change that alters them writes
 * the file back through WriteFileAtomic, which ends with PersistDataFolder. In the browser the
 * data folder is a copy in memory, so LoadDataFolder has to finish before saved data is read.
 */
#include "engine/platform/platform.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "engine/core/log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace fs = std::filesystem;

namespace engine::platform {

namespace {

// An unset variable and an empty one give the same answer, and callers treat both as not set.
std::string EnvOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Facts of the process and the machine: where the data folder is, the quit request, the locale
// and content flags. What belongs to one engine (the preferences, the content root it reads
// from) is kept in the engine (Engine::Context) below.
struct PlatformState {
    std::string dataOverride;
    std::string dataFolder;  // resolved, empty until first use
    bool quitRequested = false;
    std::string contentOverride;
    std::string contentRoot;
    std::optional<DeviceLocale> localeOverride;
};
// Created on the first call, so code that runs during static initialisation can use it too.
PlatformState& State() {
    static PlatformState s;
    return s;
}

std::string DefaultDataFolder() {
#ifdef __EMSCRIPTEN__
    // The browser's persistent storage is mounted here (LoadDataFolder).
    return "/data";
#endif
    // The first usable setting wins: the game's own variable is taken as it stands, then the XDG
    // folder, then the home folder. With XDG_DATA_HOME=/x the result is /x/veloran. Without any of
    // them a folder relative to the working directory is used.
    std::string env = EnvOr("VELORAN_DATA_DIR");
    if (!env.empty()) return env;
    std::string xdg = EnvOr("XDG_DATA_HOME");
    // Relative values are invalid by the XDG rules and are ignored.
    if (!xdg.empty() && xdg[0] == '/') return xdg + "/veloran";
    std::string home = EnvOr("HOME");
    if (!home.empty()) return home + "/.local/share/veloran";
    return "veloran-data";
}

// Declared here because SetDataFolder needs it before the preference store is defined.
void ForgetLoadedPreferences();

}  // namespace

// ---- Platform --------------------------------------------------------------------------------

const std::string& DataFolder() {
    PlatformState& s = State();
    if (s.dataFolder.empty()) {
        // The trailing slashes are trimmed so that DataPath can add its own: /tmp/save// becomes
        // /tmp/save, while a plain / stays.
        s.dataFolder = s.dataOverride.empty() ? DefaultDataFolder() : s.dataOverride;
        while (s.dataFolder.size() > 1 && s.dataFolder.back() == '/') s.dataFolder.pop_back();
        std::error_code ec;
        fs::create_directories(s.dataFolder, ec);
        // A failure is logged and the path is returned all the same; later writes to the folder
        // report their own errors.
        if (ec) Log::Errorf("cannot create the data folder {}: {}", s.dataFolder, ec.message());
    }
    return s.dataFolder;
}

// Nothing is created yet, since the next DataFolder call resolves the new value. An empty string
// goes back to the default folder.
void SetDataFolder(std::string folder) {
    PlatformState& s = State();
    s.dataOverride = std::move(folder);
    s.dataFolder.clear();
    // The current engine's preferences came from the old folder: read them again from the new.
    ForgetLoadedPreferences();
}

std::string DataPath(std::string_view name) {
    return DataFolder() + "/" + std::string(name);
}

namespace {

// The file a write of `path` replaces: `path` itself, or the end of the chain of symbolic links
// that starts there (the link may dangle: its target is then created). None after too many
// links (a loop).
std::optional<fs::path> WriteTarget(const fs::path& path) {
    fs::path target = path;
    // The limit ends the walk when links point at each other.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        // A path that does not exist is not a link either, so a new file and the missing target of
        // a dangling link both end the walk here.
        if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
        const fs::path link = fs::read_symlink(target, ec);
        if (ec) return target;
        // A relative link is read from the folder that holds it. A link /a/p.json pointing to
        // ../b/p.json gives /a/../b/p.json.
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return std::nullopt;
}

// Compares sizes first, so the file is read only when they match. A symbolic link does not count
// as a regular file here, so it is not taken for a kept copy.
bool SameBytes(const fs::path& file, std::string_view contents) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return false;
    if (fs::file_size(file, ec) != contents.size() || ec) return false;
    const std::optional<std::string> bytes = ReadFile(file.string());
    return bytes && *bytes == contents;
}

// The first of "<path><suffix>", "<path><suffix>.2", ... that is free or holds `contents`
// (when given). None when all of them are taken.
std::optional<fs::path> AsideName(const std::string& path, std::string_view suffix,
                                  const std::string_view* contents, bool* same) {
    constexpr int MaxKept = 999;
    // Numbering starts at .2 for the second copy. With the suffix .damaged the names are
    // prefs.json.damaged, prefs.json.damaged.2 and so on up to 999.
    for (int n = 1; n <= MaxKept; ++n) {
        fs::path name = path + std::string(suffix) + (n == 1 ? "" : "." + std::to_string(n));
        std::error_code ec;
        // The status of the name itself is asked for, not that of a link's target, so a dangling
        // link counts as taken.
        const fs::file_status status = fs::symlink_status(name, ec);
        if (status.type() == fs::file_type::not_found) {
            *same = false;
            return name;
        }
        if (contents && SameBytes(name, *contents)) {
            *same = true;
            return name;
        }
    }
    return std::nullopt;
}

}  // namespace

// Writes the new contents to a temporary file, flushes it and renames it over the target. A reader
// or a crash thus meets either the whole old file or the whole new one. On failure the old file
// stays as it was, and the reason goes to error if the caller passed one.
bool WriteFileAtomic(const std::string& path, std::string_view contents, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // Renaming over a symbolic link would replace the link itself, so the file at its end is found
    // first.
    const std::optional<fs::path> resolved = WriteTarget(path);
    if (!resolved) return fail(fmt::format("cannot write {}: too many symbolic links", path));
    const fs::path& target = *resolved;
    std::error_code ec;
    // The error is not examined here: if the folder is missing, the open below fails and reports
    // it.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // The temporary file lies beside the target because rename works only within one file system.
    const std::string temp = target.string() + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(fmt::format("cannot write {}: {}", temp, std::strerror(errno)));
    size_t done = 0;
    while (done < contents.size()) {
        // write may accept only part of the data, so the loop goes on from where it stopped. An
        // interruption by a signal is no failure and is tried again.
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string why = fmt::format("cannot write {}: {}", temp, std::strerror(errno));
            ::close(fd);
            ::unlink(temp.c_str());
            return fail(why);
        }
        done += static_cast<size_t>(n);
    }
    // The data has to reach the disk before the rename. Otherwise a power loss could leave the
    // final name on a file whose contents were not yet stored.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string why = fmt::format("cannot flush {}: {}", temp, std::strerror(errno));
        ::unlink(temp.c_str());
        return fail(why);
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::string why =
            fmt::format("cannot replace {}: {}", target.string(), std::strerror(errno));
        ::unlink(temp.c_str());
        return fail(why);
    }
    // Make the rename itself durable.
    std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open the folder does not fail the write, since the new contents are already in
    // place.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    PersistDataFolder();
    return true;
}

// Returns nothing when the file cannot be read and an empty string when it is empty. For an empty
// file the insertion marks a failure on ss and not on in, so the test of in.bad() still passes.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(ss).str();
}

void RemoveLeftoverTempFiles(const std::string& path) {
    // WriteFileAtomic puts its temporary file beside the end of a link chain, so that folder is
    // searched as well as the one holding the path.
    std::vector<fs::path> files{fs::path(path)};
    if (std::optional<fs::path> target = WriteTarget(path); target && *target != files[0])
        files.push_back(*target);
    for (const fs::path& file : files) {
        const std::string prefix = file.filename().string();
        const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
        std::error_code ec;
        // A folder that cannot be opened sets ec, and the loop ends before its first turn.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // The name must start with the file's name and have at least four characters more, so
            // that .tmp lies fully behind the prefix. prefs.json.tmp has 14 characters against 10
            // + 3 and passes. Names with something in between, such as prefs.json.damaged.tmp,
            // match too.
            if (name.size() <= prefix.size() + 3 || name.rfind(prefix, 0) != 0 ||
                !name.ends_with(".tmp"))
                continue;
            std::error_code statusError;
            if (!fs::is_regular_file(it->symlink_status(statusError))) continue;
            std::error_code removeError;
            if (fs::remove(it->path(), removeError)) {
                Log::Infof("removed {}, left by an interrupted write", it->path().string());
                PersistDataFolder();
            }
        }
    }
}

std::optional<std::string> CopyAside(const std::string& path, std::string_view suffix,
                                     std::string_view contents, std::string* error) {
    // Keeps a copy and leaves the file at path alone. If a copy with the same contents exists, its
    // name is returned and nothing is written, so repeated calls do not pile up files.
    bool same = false;
    const std::optional<fs::path> name = AsideName(path, suffix, &contents, &same);
    if (!name) {
        if (error) *error = fmt::format("too many kept copies of {}", path);
        return std::nullopt;
    }
    if (!same && !WriteFileAtomic(name->string(), contents, error)) return std::nullopt;
    return name->string();
}

std::optional<std::string> MoveAside(const std::string& path, std::string_view suffix,
                                     std::string* error) {
    std::error_code ec;
    std::optional<std::string> bytes;
    // When the path is no regular file or cannot be read, there are no bytes to compare. AsideName
    // then gets a null pointer and looks for a free name only.
    if (fs::is_regular_file(fs::symlink_status(path, ec))) bytes = ReadFile(path);
    // The view points into bytes, which has to stay unchanged until AsideName has returned.
    const std::string_view contents = bytes ? std::string_view(*bytes) : std::string_view();
    bool same = false;
    const std::optional<fs::path> name =
        AsideName(path, suffix, bytes ? &contents : nullptr, &same);
    if (!name) {
        if (error) *error = fmt::format("too many kept copies of {}", path);
        return std::nullopt;
    }
    // A copy with the same bytes is kept already: the file only has to leave its place.
    if (same)
        fs::remove(path, ec);
    else
        fs::rename(path, *name, ec);
    if (ec) {
        if (error)
            *error = fmt::format("cannot move {} to {}: {}", path, name->string(), ec.message());
        return std::nullopt;
    }
    PersistDataFolder();
    return name->string();
}

// Takes out the options handled here and returns the remaining arguments in their order, with the
// program name still first. Options are applied as they are met, so the last of several equal ones
// wins.
std::vector<std::string> ParseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> rest;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        std::string flag = arg, value;
        bool known = false, hasValue = false;
        // Both spellings are accepted: --locale pt_BR uses up two arguments, --locale=pt_BR one.
        for (const char* name : {"--data-dir", "--content-dir", "--locale"}) {
            std::string n(name);
            if (arg == n) {
                known = true;
                flag = n;
                if (i + 1 < argc) {
                    value = argv[++i];
                    hasValue = true;
                }
            } else if (arg.rfind(n + "=", 0) == 0) {
                known = true;
                flag = n;
                value = arg.substr(n.size() + 1);
                hasValue = true;
            }
        }
        if (!known || i == 0) {
            rest.push_back(arg);
            continue;
        }
        // An option without a value is reported and dropped. It does not go into the remaining
        // arguments.
        if (!hasValue || value.empty()) {
            Log::Errorf("{} needs a value; ignored", flag);
            continue;
        }
        if (flag == "--data-dir") {
            SetDataFolder(value);
        } else if (flag == "--content-dir") {
            Resources::SetContentRoot(value);
        } else if (!Locale::SetOverride(value)) {
            Log::Errorf("--locale {}: not a locale such as pt_BR; ignored", value);
        }
    }
    return rest;
}

#ifdef __EMSCRIPTEN__

namespace {
// Keeps the caller's function until the browser reports that loading has ended.
std::function<void()> dataReady;
// persisting is set while a store to the browser is running. persistAgain records that the folder
// changed in the meantime and needs one more.
bool persisting = false, persistAgain = false;
}  // namespace

// The browser's IndexedDB holds the folder; the page's file system is a copy in memory.
EM_JS(void, VeloranMountDataFolder, (const char* folder), {
    var dir = UTF8ToString(folder);
    try {
        if (!FS.analyzePath(dir).exists) FS.mkdirTree(dir);
        FS.mount(IDBFS, {}, dir);
    } catch (e) {
        // A failed mount reports through the same function as a finished load, so the waiting
        // caller is still continued.
        _VeloranDataFolderLoaded(0);
        return;
    }
    FS.syncfs(
        true, function(err) { _VeloranDataFolderLoaded(err ? 0 : 1); });
});
// With false, syncfs copies from memory to the browser's storage; with true, as in the mount
// above, it copies the other way.
EM_JS(void, VeloranSyncDataFolder, (), {
    FS.syncfs(
        false, function(err) { _VeloranDataFolderPersisted(err ? 0 : 1); });
});
EM_JS(void, VeloranVibrate, (int ms), {
    // Before the first tap the browser refuses (and complains); a crash comes after taps anyway.
    if (navigator.vibrate && (!navigator.userActivation || navigator.userActivation.hasBeenActive))
        navigator.vibrate(ms);
});

// Returns before the data is there; ready runs later from VeloranDataFolderLoaded. It has to be
// stored before the mount, because a mount error calls back at once.
void LoadDataFolder(std::function<void()> ready) {
    dataReady = std::move(ready);
    VeloranMountDataFolder(DataFolder().c_str());
}

void PersistDataFolder() {
    // Requests that arrive during a store are merged. Five writes in that time cause one further
    // store when the current one ends.
    if (persisting) {
        persistAgain = true;
        return;
    }
    persisting = true;
    VeloranSyncDataFolder();
}

void Vibrate(int milliseconds) {
    if (milliseconds > 0) VeloranVibrate(milliseconds);
}

#else

// The folder is on disk already, so the caller continues immediately, before this function
// returns.
void LoadDataFolder(std::function<void()> ready) {
    if (ready) ready();
}
// Nothing to do here: file writes go straight to the disk.
void PersistDataFolder() {}
void Vibrate(int) {}

#endif

void RequestQuit() {
    State().quitRequested = true;
}
bool QuitRequested() {
    return State().quitRequested;
}
void ClearQuitRequest() {
    State().quitRequested = false;
}

// ---- Preferences -----------------------------------------------------------------------------

namespace {

// The preferences of one engine, read from the data folder on first use and written back
// through the platform's file functions.
struct PrefStore {
    bool loaded = false;
    // Set while the values in memory differ from the file because a write has not succeeded; Save
    // uses it to try again.
    bool dirty = false;
    nlohmann::json values = nlohmann::json::object();
};
PrefStore& Prefs() {
    return Engine::Current().Context<PrefStore>();
}

void ForgetLoadedPreferences() {
    // With no current engine there is no store to reset. Otherwise the fresh store has loaded set
    // to false, so the next access reads the file.
    if (Engine::HasCurrent()) Prefs() = PrefStore{};
}

const char* kPrefsFile = "prefs.json";

PrefStore& LoadedPrefs() {
    PrefStore& p = Prefs();
    if (p.loaded) return p;
    // Set before the file is read, so a missing or damaged file is dealt with once and not at each
    // access.
    p.loaded = true;
    const std::string path = DataPath(kPrefsFile);
    RemoveLeftoverTempFiles(path);
    // No file yet is the normal first start, so the store stays empty without a warning.
    if (!fs::exists(path)) return p;
    std::optional<std::string> text = ReadFile(path);
    nlohmann::json parsed;
    std::string problem;
    if (!text) {
        problem = "cannot be read";
    } else {
        std::string jsonError;
        if (!ParseJson(*text, parsed, jsonError))
            problem = "has " + jsonError;
        else if (!parsed.is_object())
            problem = "does not hold an object";
    }
    if (problem.empty()) {
        p.values = std::move(parsed);
        return p;
    }
    std::string error;
    // The damaged file is moved away because the next change writes prefs.json anew and would
    // destroy whatever could still be recovered from it.
    const std::optional<std::string> aside = MoveAside(path, ".damaged", &error);
    Log::Warningf("preferences file {} {}; starting with empty preferences ({})", path, problem,
                  aside ? "kept as " + *aside : "could not move it aside: " + error);
    return p;
}

void WritePrefs(PrefStore& p) {
    // Marked first and cleared only after a successful write, so a failure leaves the change in
    // memory and marked for Save.
    p.dirty = true;
    std::string error;
    if (WriteFileAtomic(DataPath(kPrefsFile), p.values.dump(2) + "\n", &error))
        p.dirty = false;
    else
        Log::Errorf("preferences not saved: {}", error);
}

// Shared by the three setters. A new value is stored and the whole file written at once; storing
// an equal value again costs no write.
template <typename T>
void SetValue(std::string_view key, T value) {
    // The store is a JSON file, which holds UTF-8 text only; anything else is refused here
    // rather than lost with the whole file when it is written.
    bool text = IsUtf8(key);
    if constexpr (std::is_same_v<T, std::string>) text = text && IsUtf8(value);
    if (!text) {
        Log::Errorf("preference \"{}\" not stored: its name or text is not UTF-8",
                    EscapeNonUtf8(key));
        return;
    }
    PrefStore& p = LoadedPrefs();
    std::string k(key);
    auto it = p.values.find(k);
    // The types are compared too, because the JSON library holds 1 and 1.0 to be equal. Without
    // that test SetFloat of 1 over an integer 1 would change nothing, and GetFloat would go on
    // answering its default.
    if (it != p.values.end() && *it == nlohmann::json(value) &&
        it->type() == nlohmann::json(value).type())
        return;
    p.values[k] = value;
    WritePrefs(p);
}

}  // namespace

namespace Preferences {

int GetInt(std::string_view key, int defaultValue) {
    PrefStore& p = LoadedPrefs();
    auto it = p.values.find(std::string(key));
    // The types are strict: a stored 3.0 or a text answers the default and is not converted.
    if (it == p.values.end() || !it->is_number_integer()) return defaultValue;
    // A number the file holds beyond an int's range answers the default, not a wrapped value.
    if (it->is_number_unsigned()) {
        // The parser stores non-negative numbers as unsigned, so they need a branch of their own.
        // A value of 4000000000 is above INT_MAX and answers the default.
        const auto u = it->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT_MAX) ? defaultValue : static_cast<int>(u);
    }
    const auto v = it->get<std::int64_t>();
    return v < INT_MIN || v > INT_MAX ? defaultValue : static_cast<int>(v);
}
float GetFloat(std::string_view key, float defaultValue) {
    PrefStore& p = LoadedPrefs();
    auto it = p.values.find(std::string(key));
    // A number written without a fraction is an integer in JSON and answers the default here.
    if (it == p.values.end() || !it->is_number_float()) return defaultValue;
    // Beyond a float's range the conversion is undefined: the default instead.
    const double v = it->get<double>();
    return std::fabs(v) > FLT_MAX ? defaultValue : static_cast<float>(v);
}
std::string GetString(std::string_view key, std::string_view defaultValue) {
    PrefStore& p = LoadedPrefs();
    auto it = p.values.find(std::string(key));
    if (it == p.values.end() || !it->is_string()) return std::string(defaultValue);
    return it->get<std::string>();
}
void SetInt(std::string_view key, int value) {
    SetValue(key, value);
}
void SetFloat(std::string_view key, float value) {
    // Stored as a double so that the file keeps a float literal ("1.0", never "1").
    SetValue(key, static_cast<double>(value));
}
void SetString(std::string_view key, std::string_view value) {
    SetValue(key, std::string(value));
}
bool HasKey(std::string_view key) {
    return LoadedPrefs().values.contains(std::string(key));
}
void DeleteKey(std::string_view key) {
    PrefStore& p = LoadedPrefs();
    // erase returns how many entries it removed, so deleting an unknown key does not touch the
    // file.
    if (p.values.erase(std::string(key)) > 0) WritePrefs(p);
}
void DeleteAll() {
    PrefStore& p = LoadedPrefs();
    if (p.values.empty()) return;
    p.values = nlohmann::json::object();
    WritePrefs(p);
}
// Changes are written as they are made, so this only repeats a write that failed. It returns true
// when nothing is left unsaved.
bool Save() {
    PrefStore& p = LoadedPrefs();
    if (p.dirty) WritePrefs(p);
    return !p.dirty;
}

}  // namespace Preferences

// ---- Locale ----------------------------------------------------------------------------------

namespace {

// The cast matters, because the character functions are undefined for negative values, which a
// plain char can hold. An empty text passes, so callers check the length themselves.
bool AllOf(std::string_view s, int (*pred)(int)) {
    for (char c : s)
        if (!pred(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Checks both parts and puts them into one spelling: PT and br give the language pt and the
// languageRegion pt_BR. Without a region languageRegion is just the language.
std::optional<DeviceLocale> FromParts(std::string_view language, std::string_view region) {
    if (language.size() < 2 || language.size() > 3 || !AllOf(language, std::isalpha))
        return std::nullopt;
    DeviceLocale l;
    l.language = Lower(language);
    l.languageRegion = l.language;
    if (!region.empty()) {
        // A region is two letters, such as BR, or three digits, such as 419. Anything else rejects
        // the whole locale and does not fall back to the bare language.
        bool letters = region.size() == 2 && AllOf(region, std::isalpha);
        bool digits = region.size() == 3 && AllOf(region, std::isdigit);
        if (!letters && !digits) return std::nullopt;
        l.languageRegion += "_" + Upper(region);
    }
    return l;
}

std::optional<DeviceLocale> FromSystem() {
    SDL_Locale* list = SDL_GetPreferredLocales();
    if (!list) return std::nullopt;
    std::optional<DeviceLocale> out;
    // Only the first, most preferred entry is used. FromParts copies the texts, so the list can be
    // freed afterwards.
    if (list[0].language) out = FromParts(list[0].language, list[0].country ? list[0].country : "");
    SDL_free(list);
    return out;
}

}  // namespace

namespace Locale {

std::optional<DeviceLocale> Parse(std::string_view value) {
    // Drop ".codeset" and "@modifier".
    size_t cut = value.find_first_of(".@");
    // pt_BR.UTF-8 becomes pt_BR here, and a value such as C.UTF-8 becomes C, which the next test
    // turns away.
    if (cut != std::string_view::npos) value = value.substr(0, cut);
    if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
    // Splits at the first separator, so pt_BR and pt-BR give the same result.
    size_t sep = value.find_first_of("_-");
    if (sep == std::string_view::npos) return FromParts(value, "");
    return FromParts(value.substr(0, sep), value.substr(sep + 1));
}

// Asks in order: the override, the system's preferred locales, the environment variables, and last
// en_US, so there is an answer in all cases.
DeviceLocale Device() {
    PlatformState& s = State();
    if (s.localeOverride) return *s.localeOverride;
    if (std::optional<DeviceLocale> sys = FromSystem()) return *sys;
    // POSIX precedence: the first variable that is set decides, even when it says "C".
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string v = EnvOr(var);
        if (v.empty()) continue;
        if (std::optional<DeviceLocale> l = Parse(v)) return *l;
        break;
    }
    return DeviceLocale{"en", "en_US"};
}

bool SetOverride(std::string_view value) {
    std::optional<DeviceLocale> l = Parse(value);
    // A value that cannot be parsed leaves an earlier override in force.
    if (!l) return false;
    State().localeOverride = *l;
    return true;
}
void ClearOverride() {
    State().localeOverride.reset();
}

}  // namespace Locale

// ---- Resources -------------------------------------------------------------------------------

namespace {

// Resolves links in both paths and then looks at the way from the folder to the file. From /b to
// /b/bin/game it is bin/game, inside; from /b to /c/x it starts with .., outside. An error counts
// as outside.
bool InsideFolder(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(file, ec);
    if (ec) return false;
    const fs::path d = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const fs::path rel = f.lexically_relative(d);
    return !rel.empty() && *rel.begin() != "..";
}

std::string DefaultContentRoot() {
#ifdef __EMSCRIPTEN__
    // The page's packaged files hold the content folder here.
    return "/content";
#endif
    std::string env = EnvOr("VELORAN_CONTENT_DIR");
    if (!env.empty()) return env;
    std::error_code ec;
    // On Linux this link names the running program, so the search does not depend on the working
    // directory. If it cannot be read, a relative folder is used.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "content";
    const fs::path bin = exe.parent_path();
    // An installed game keeps its content in <prefix>/share/veloran beside <prefix>/bin.
    const fs::path installed = bin.parent_path() / "share" / "veloran";
    for (const fs::path& candidate : {bin / "content", bin.parent_path() / "content", installed})
        if (fs::is_directory(candidate, ec)) return candidate.string();
    // Programs run from the build tree read the source tree's content; installed copies never
    // do, so a missing install shows as missing instead of quietly using a development tree.
    if (InsideFolder(exe, VELORAN_BUILD_DIR)) return VELORAN_SOURCE_CONTENT_DIR;
    // Returned even though no such folder was found, so later lookups fail under the path where an
    // installation would be.
    return installed.string();
}

// The content root an engine reads from: the platform's when the engine first asks, or what
// start-up set on it.
struct EngineContentRoot {
    std::string root;
};

std::string Trimmed(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

const std::string& PlatformContentRoot() {
    PlatformState& s = State();
    // An empty string means not resolved yet; SetContentRoot relies on this when it clears the
    // value.
    if (s.contentRoot.empty())
        s.contentRoot =
            Trimmed(s.contentOverride.empty() ? DefaultContentRoot() : s.contentOverride);
    return s.contentRoot;
}

}  // namespace

namespace Resources {

const std::string& ContentRoot() {
    if (!Engine::HasCurrent()) return PlatformContentRoot();
    EngineContentRoot& c = Engine::Current().Context<EngineContentRoot>();
    // The engine takes its copy on the first request. A later change of the platform's root does
    // not reach an engine that already has one.
    if (c.root.empty()) c.root = PlatformContentRoot();
    return c.root;
}

// With a current engine the change applies to that engine alone, and an empty value gives it the
// platform's root. Without one it sets the override from which engines take their root later.
void SetContentRoot(std::string root) {
    if (Engine::HasCurrent()) {
        Engine::Current().Context<EngineContentRoot>().root =
            root.empty() ? PlatformContentRoot() : Trimmed(std::move(root));
        return;
    }
    PlatformState& s = State();
    s.contentOverride = std::move(root);
    s.contentRoot.clear();
}

std::string ResolvePath(std::string_view path) {
    if (path.empty()) return {};
    const std::string base = ContentRoot() + "/" + std::string(path);
    std::error_code ec;
    for (const char* ext : {"", ".txt", ".json"}) {
        std::string candidate = base + ext;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

bool Exists(std::string_view path) {
    return !ResolvePath(path).empty();
}

// Returns nothing when the resource is missing or unreadable, which a caller can tell from an
// empty file.
std::optional<std::string> LoadText(std::string_view path) {
    std::string file = ResolvePath(path);
    if (file.empty()) return std::nullopt;
    return ReadFile(file);
}

}  // namespace Resources

}  // namespace engine::platform

#ifdef __EMSCRIPTEN__
extern "C" {
// Called from the page's script, so it is exported by its plain C name and kept although no C++
// code calls it. The waiting function runs after a failure too, so start-up goes on with an empty
// folder.
EMSCRIPTEN_KEEPALIVE void VeloranDataFolderLoaded(int ok) {
    using namespace engine;
    if (!ok)
        Log::Errorf(
            "the saved data in the browser's storage could not be read; starting without it");
    if (auto ready = std::move(engine::platform::dataReady)) ready();
}
EMSCRIPTEN_KEEPALIVE void VeloranDataFolderPersisted(int ok) {
    using namespace engine::platform;
    if (!ok) engine::Log::Errorf("the data folder could not be stored in the browser's storage");
    // Has to be cleared before PersistDataFolder is called again, which would otherwise only set
    // persistAgain and start nothing. It is cleared after a failure as well, so later writes can
    // still be stored.
    persisting = false;
    if (persistAgain) {
        persistAgain = false;
        PersistDataFolder();
    }
}
}
#endif

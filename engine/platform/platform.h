#pragma once
// The platform services the game reads besides the scene engine (namespace engine::platform):
//   (itself)     persistent data folder, atomic file writes, command-line flags, quit request,
//                vibration
//   Preferences  key-value preference store (int, float, string) kept in "prefs.json"
//   Locale       the device language ("pt") and language_region ("pt_BR"), with an override
//   Resources    packaged text resources under the content root, looked up by path
// The platform sits on the core: the facts of the process and the machine (the data folder, the
// quit request, the locale, the --content-dir choice, file I/O) are kept here for the whole
// process; the preference store and the content root an engine reads from belong to that engine
// (Engine::Context), so a new engine starts with neither.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::platform {

/// The persistent data folder, created on demand. Chosen, first that applies: SetDataFolder
/// (the --data-dir flag), $VELORAN_DATA_DIR, $XDG_DATA_HOME/veloran, ~/.local/share/veloran.
const std::string& DataFolder();
/// Points the data folder elsewhere (flag, tests); an empty value goes back to the default.
/// The current engine's preference store is reread from the new folder on its next use.
void SetDataFolder(std::string folder);
/// The data folder, "/" and `name`.
std::string DataPath(std::string_view name);

/// Writes `contents` to `path` so that a crash leaves either the old or the new file: a temp
/// file ("<file>.tmp") beside it, flushed to disk, then renamed over. A symbolic link at `path`
/// is written through: the file it points to is replaced and the link stays. Creates missing
/// parent folders. On failure returns false and sets `error` to a one-line reason (the old
/// file is untouched).
bool WriteFileAtomic(const std::string& path, std::string_view contents, std::string* error);
/// Makes the data folder's saved files readable, then calls `ready`: at once on the desktop; in
/// the browser (where the folder is kept in the browser's persistent storage) once its files
/// have been copied in. Nothing may read the data folder before `ready` runs. A folder that
/// cannot be loaded logs one line and starts empty; `ready` runs either way.
void LoadDataFolder(std::function<void()> ready);
/// A file in the data folder was written. The browser build copies the folder to persistent
/// storage (in one transaction, so a closed tab keeps either the old or the new files); one
/// copy runs at a time and writes made meanwhile are copied after it. Nothing on the desktop.
/// WriteFileAtomic, MoveAside and RemoveLeftoverTempFiles call it.
void PersistDataFolder();
/// A short vibration where the device has a motor and the platform offers it (phone
/// browsers); nothing elsewhere.
void Vibrate(int milliseconds);

/// Reads a whole file; none when it cannot be opened or read.
std::optional<std::string> ReadFile(const std::string& path);
/// Removes the temp files a write of `path` left behind when the app was killed in the middle
/// of it: every regular file beside `path` (and beside the file a link at `path` points to)
/// whose name starts with the file's name and ends with ".tmp". Call it before the file is
/// first used, never while a write of it may be under way.
void RemoveLeftoverTempFiles(const std::string& path);

/// Keeps a damaged file for later inspection under the first free name of "<path><suffix>",
/// "<path><suffix>.2", "<path><suffix>.3", ...: a file kept earlier is never replaced, and one
/// that holds the same bytes already is reused. CopyAside writes `contents` (the file's bytes)
/// under that name, crash-safe, and leaves the file in place; MoveAside renames the file (or
/// whatever stands at `path`, a folder included) to it. Both return the name kept under, or
/// none with `error` set to a one-line reason.
std::optional<std::string> CopyAside(const std::string& path, std::string_view suffix,
                                     std::string_view contents, std::string* error);
std::optional<std::string> MoveAside(const std::string& path, std::string_view suffix,
                                     std::string* error);

/// Applies the flags the platform understands and returns the other arguments (argv[0]
/// first) for the app:
///   --data-dir DIR | --data-dir=DIR        persistent data folder
///   --content-dir DIR | --content-dir=DIR  content root of Resources
///   --locale ll_RR | --locale=ll_RR        device locale override
/// A flag without a value, or a malformed locale, gets a one-line error and is ignored.
std::vector<std::string> ParseCommandLine(int argc, const char* const* argv);

/// Asks the app to quit; the window loop and the simulator stop after the current frame.
void RequestQuit();
bool QuitRequested();
/// Clears the request (tests, an app that runs several sessions).
void ClearQuitRequest();

/// The current engine's key-value preference store: a small JSON object in "prefs.json" in the
/// data folder, read on the engine's first use (a new engine reads the file again). Every change is
/// written at once (atomically), so nothing set is lost when the app is killed; Save writes again
/// when an earlier write failed. A damaged file is moved aside to "prefs.json.damaged" (numbered
/// when that name is taken, see MoveAside) with one warning, and the store starts empty. Values
/// keep their kind: GetInt on a float or string key answers the default.
namespace Preferences {
int GetInt(std::string_view key, int defaultValue = 0);
float GetFloat(std::string_view key, float defaultValue = 0);
std::string GetString(std::string_view key, std::string_view defaultValue = "");
void SetInt(std::string_view key, int value);
void SetFloat(std::string_view key, float value);
void SetString(std::string_view key, std::string_view value);
bool HasKey(std::string_view key);
void DeleteKey(std::string_view key);
void DeleteAll();
/// Writes the store if a change is not on disk yet; false when the write failed.
bool Save();
}  // namespace Preferences

/// A device locale as the text tables want it.
struct DeviceLocale {
    std::string language;        // "pt"
    std::string languageRegion;  // "pt_BR"; the language alone when no region is known
};

namespace Locale {
/// The device locale: the override if set, else the system's preferred locale, else
/// LC_ALL / LC_MESSAGES / LANG; "en" / "en_US" when none of them names a language.
DeviceLocale Device();
/// Parses a locale value such as "pt_BR.UTF-8", "pt-BR", "de", "sr_RS@latin". Answers none for
/// "C", "POSIX", empty or malformed values.
std::optional<DeviceLocale> Parse(std::string_view value);
/// Fixes the device locale (the --locale flag, tests); false when `value` does not parse.
bool SetOverride(std::string_view value);
void ClearOverride();
}  // namespace Locale

/// Packaged resources under the content root. A resource path has no extension
/// ("Localization/pt_BR", "Data/LevelData/Level3"); the file may carry ".txt" or ".json".
namespace Resources {
/// The content root every loader of the current engine reads from: what start-up set on the
/// engine, else the platform's choice, taken when the engine first asks. The platform's choice
/// (also the answer while no engine exists), first that applies: SetContentRoot before any
/// engine exists (the --content-dir flag), $VELORAN_CONTENT_DIR, the content/ folder next to
/// the executable (or one level up), the installed share/veloran/ folder one level up, and for
/// programs inside the build tree the source tree's content/ folder. When none exists it is
/// the share/veloran/ folder an installed game would use (which the caller reports as missing).
const std::string& ContentRoot();
/// Sets the current engine's content root, or the platform's choice while no engine exists; an
/// empty value goes back to the platform's choice (the default, when set with no engine).
void SetContentRoot(std::string root);
/// The file a resource path names: the path as given, then with ".txt", then ".json". Empty
/// when none exists.
std::string ResolvePath(std::string_view path);
bool Exists(std::string_view path);
/// The resource's bytes; none when it does not exist or cannot be read.
std::optional<std::string> LoadText(std::string_view path);
}  // namespace Resources

}  // namespace engine::platform

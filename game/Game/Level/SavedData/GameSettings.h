#pragma once
// The one saved setting, the colour-blind mode, kept in "setting.ank" in the persistent data
// folder. The file is read once per run of the app, on first use.
#include <string_view>

namespace Veloran::SavedData {

class GameSettings {
  public:
    static constexpr std::string_view FileName = "setting.ank";

    /// The setting; reads the file on first use (off when there is none).
    static bool ColorBlindMode();
    /// Stores the setting and writes the file at once.
    static void SetColorBlindMode(bool value);

    /// Reads the file; a missing or unusable file gives colour-blind mode off.
    static void Load();
    /// Writes the file. Returns whether it was written.
    static bool Save();
    /// Forgets what was read, so the next use reads the file again (a new run of the app).
    static void Unload();

  private:
    static inline bool _fileLoaded = false;
    static inline bool _colorBlindMode = false;
};

}  // namespace Veloran::SavedData

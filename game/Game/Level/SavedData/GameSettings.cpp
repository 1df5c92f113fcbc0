/*
 * Keeps one flag in memory in step with its save file: the getter reads the file on first use and
 * the setter writes it at once. A loaded mark decides whether the flag in memory stands or the
 * file must be read first.
 */
#include "Game/Level/SavedData/GameSettings.h"

#include "Game/Level/SavedData/LevelState.h"
#include "ViruVeveva/FileUtils/GameSaveFile.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"

namespace Veloran::SavedData {

using ViruVeveva::FileUtils::GameSaveArray;
using ViruVeveva::FileUtils::GameSaveFile;
using ViruVeveva::FileUtils::SaveValue;

bool GameSettings::ColorBlindMode() {
    if (!_fileLoaded) Load();
    return _colorBlindMode;
}

void GameSettings::SetColorBlindMode(bool value) {
    _colorBlindMode = value;
    // A value set before the file was read is the newer one: do not let a later read undo it.
    _fileLoaded = true;
    Save();
}

void GameSettings::Load() {
    _colorBlindMode = false;
    if (auto record = GameSaveFile::Load(engine::platform::DataFolder(), FileName, SaveFileNames)) {
        if (auto flag = record->GetBool(0)) {
            _colorBlindMode = *flag;
        } else {
            engine::Log::Errorf("\"{}\" holds no setting; colour-blind mode stays off", FileName);
        }
    }
    // Set even when the file was missing or held no flag, so the getter does not go back to the
    // disk on each call.
    _fileLoaded = true;
}

bool GameSettings::Save() {
    return GameSaveFile::Save(engine::platform::DataFolder(), FileName,
                              GameSaveArray({SaveValue(_colorBlindMode)}), SaveFileNames);
}

void GameSettings::Unload() {
    _fileLoaded = false;
    _colorBlindMode = false;
}

}  // namespace Veloran::SavedData

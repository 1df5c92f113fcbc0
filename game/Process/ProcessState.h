#pragma once
// What the game keeps for the whole run of the process, outside any scene: the saved stores
// in memory (progress, its cloud copy, the settings), the requests to the menu scene, the
// music slots, the title animation's once-per-run flag and the text tables. Reset forgets all
// of it at once, as a new run of the app would start: tests call it before they boot a game.
namespace Veloran {

struct ProcessState {
    static void Reset();
};

}  // namespace Veloran

#pragma once
// What the game's page in the browser sees of the running game. Nothing on the desktop.
//   - `Module.veloranReady()` once the game is built; the page's next frame is its first.
//   - With `Module.veloranTestHooks` set by the page, every game event (the lines
//     `veloran-sim --events` writes: kind, name, fields, stamped with the clocks and the frame)
//     is appended to the array `Module.veloranEvents` as a parsed object. The page's tests read it.
//     The exported VeloranLocate(name), VeloranLocateWorld(x, y) and VeloranGameTime() tell
//     the tests where to touch (CSS pixels from the page's top left) and the game clock.
//   - When the game ends (its quit), `Module.onGameEnded()` is called if the page has it.
#include "engine/core/core.h"

namespace WebHooks {
void Install(engine::Engine& engine);
/// Stops reporting; before the engine goes.
void Remove();
void Ended();
}  // namespace WebHooks

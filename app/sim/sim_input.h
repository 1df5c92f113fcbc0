#pragma once
// Scripted input of `veloran-sim run --input`, and the one pointer that the script and the bot
// drive. Actions go through engine::Input exactly as a touch would: world positions become
// screen pixels through the main camera, UI objects are pressed at the centre of their rect.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "sim_events.h"

namespace sim {

struct Action {
    enum class Kind { Press, Hold, PressObject, Click, Back };
    Kind kind = Kind::Press;
    double time = 0;         // headless-clock seconds
    engine::Vec2 world;      // Press, Hold
    double holdSeconds = 0;  // Hold
    std::string target;      // PressObject (path or name), Click (UI object name)
    std::string source = "script";
};

/// Reads a script: one action a line, "#" starts a comment. False with `error` naming the file,
/// the line and the problem.
bool ReadScript(const std::string& path, std::vector<Action>& out, std::string& error);
bool ParseScript(const std::string& text, const std::string& name, std::vector<Action>& out,
                 std::string& error);

/// An object by its path from the root ("a/b/c"), else the first of that name, inactive ones
/// included; null when there is none.
engine::GameObject* FindObject(engine::Engine& e, const std::string& pathOrName);
/// The object's path as `list` prints it.
std::string ObjectPath(const engine::GameObject& o);

/// The primary pointer, one action at a time: an action that comes while the pointer is down
/// waits for the release.
class Pointer {
  public:
    Pointer(engine::Engine& e, EventLog& log, double fps) : engine(e), log(log), fps(fps) {}

    /// Queues in time order, after the actions of the same time queued before.
    void Queue(Action a);
    /// Whether `source` may start something now: the pointer is up, none of that source's
    /// actions are waiting and no other action is due by `now`. The script and the bot share
    /// the pointer this way: each acts in the other's pauses.
    bool FreeFor(const std::string& source, double now) const;
    bool Down() const { return down; }
    /// Queues this frame's input events; call before each frame with its index.
    void BeforeFrame(uint64_t frame);

  private:
    engine::Engine& engine;
    EventLog& log;
    double fps;
    std::deque<Action> queue;
    bool down = false;
    uint64_t releaseFrame = 0;
    engine::Vec2 screen;

    uint64_t FrameOf(double t) const;
    void Start(const Action& a, uint64_t frame);
};

}  // namespace sim

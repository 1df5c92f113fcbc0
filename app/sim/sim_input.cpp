/*
 * Turns input scripts into timed actions and plays them into the engine as pointer and back
 * events. ParseScript builds a list of Action, Pointer::Queue keeps waiting actions sorted by
 * time, and BeforeFrame hands the front one to Start once its frame has come. Start finds the
 * screen pixel, logs the action and queues the press. The fields down, releaseFrame and screen
 * carry that press to the later BeforeFrame call that releases it, so the frame indices passed in
 * must rise.
 */
#include "sim_input.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "sim_options.h"

namespace sim {

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    std::string s;
    while (in >> s) w.push_back(s);
    return w;
}

bool Coordinate(const std::string& s, float& out) {
    const auto v = ParseNumber(s);
    if (!v) return false;
    out = static_cast<float>(*v);
    return true;
}

engine::Vec2 WorldToScreen(engine::Vec2 world) {
    if (const engine::render::Camera* cam = engine::render::Camera::Main())
        return cam->WorldToScreen(world);
    return world;
}

engine::Vec2 ScreenToWorld(engine::Vec2 screen) {
    if (const engine::render::Camera* cam = engine::render::Camera::Main())
        return cam->ScreenToWorld(screen);
    return screen;
}

const char* KindName(Action::Kind k) {
    switch (k) {
        case Action::Kind::Press:
            return "press";
        case Action::Kind::Hold:
            return "hold";
        case Action::Kind::PressObject:
            return "press-object";
        case Action::Kind::Click:
            return "click";
        case Action::Kind::Back:
            return "back";
    }
    return "?";
}

}  // namespace

// Appends to out in script order, whatever the times are. On failure the actions of the earlier
// lines stay in out. Text holding only blank lines and comments succeeds and adds nothing.
bool ParseScript(const std::string& text, const std::string& name, std::vector<Action>& out,
                 std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        // The comment is cut before the line is split, so an object name cannot hold "#": "2 click
        // A#1" targets "A".
        if (hash != std::string::npos) line.erase(hash);
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = fmt::format("{}:{}: {}", name, number, why);
            return false;
        };
        Action a;
        const auto t = ParseNumber(w[0]);
        if (!t || *t < 0) return fail(fmt::format("\"{}\" is not a time in seconds", w[0]));
        a.time = *t;
        if (w.size() < 2) return fail("an action is missing after the time");
        const std::string& verb = w[1];
        if (verb == "press") {
            if (w.size() != 4 || !Coordinate(w[2], a.world.x) || !Coordinate(w[3], a.world.y))
                return fail("press wants <t> press <x> <y>");
            a.kind = Action::Kind::Press;
        } else if (verb == "hold") {
            const auto s = w.size() == 5 ? ParseNumber(w[4]) : std::nullopt;
            if (w.size() != 5 || !Coordinate(w[2], a.world.x) || !Coordinate(w[3], a.world.y) ||
                !s || *s <= 0)
                return fail("hold wants <t> hold <x> <y> <seconds> (seconds > 0)");
            a.kind = Action::Kind::Hold;
            a.holdSeconds = *s;
        } else if (verb == "press-object" || verb == "click") {
            if (w.size() < 3) return fail(fmt::format("{} wants an object name", verb));
            // Names may hold spaces: the rest of the line is the name.
            const size_t at = line.find(verb) + verb.size();
            // The search cannot stop inside the time word, since ParseNumber lets through only
            // digits, signs, "." and "e" or "E". Cutting from the line instead of joining words
            // keeps the spacing inside a name; trimming the ends also drops the "\r" of a CRLF
            // line.
            std::string target = line.substr(at);
            const size_t first = target.find_first_not_of(" \t\r");
            const size_t last = target.find_last_not_of(" \t\r");
            a.target = target.substr(first, last - first + 1);
            a.kind = verb == "click" ? Action::Kind::Click : Action::Kind::PressObject;
        } else if (verb == "back") {
            if (w.size() != 2) return fail("back takes nothing after it");
            a.kind = Action::Kind::Back;
        } else {
            return fail(fmt::format(
                "unknown action \"{}\" (press, hold, press-object, click or back)", verb));
        }
        out.push_back(std::move(a));
    }
    return true;
}

bool ReadScript(const std::string& path, std::vector<Action>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("cannot read the input script \"{}\"", path);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = fmt::format("cannot read the input script \"{}\"", path);
        return false;
    }
    return ParseScript(text.str(), path, out, error);
}

std::string ObjectPath(const engine::GameObject& o) {
    std::string path = o.Name();
    for (const engine::GameObject* p = o.Parent(); p; p = p->Parent())
        path = p->Name() + "/" + path;
    return path;
}

// One depth-first walk serves both lookups. A full path match ends it at once, while the first
// plain name match is only remembered and returned if no path matches. So "Play" finds a root
// object called Play even when "Menu/Play" was visited earlier.
engine::GameObject* FindObject(engine::Engine& e, const std::string& pathOrName) {
    engine::GameObject* byName = nullptr;
    std::function<engine::GameObject*(engine::GameObject*, const std::string&)> walk =
        [&](engine::GameObject* o, const std::string& prefix) -> engine::GameObject* {
        const std::string path = prefix.empty() ? o->Name() : prefix + "/" + o->Name();
        if (path == pathOrName) return o;
        if (!byName && o->Name() == pathOrName) byName = o;
        for (engine::GameObject* c : o->Children())
            if (engine::GameObject* hit = walk(c, path)) return hit;
        return nullptr;
    };
    for (engine::GameObject* root : e.Roots())
        if (!root->IsDestroyed())
            if (engine::GameObject* hit = walk(root, "")) return hit;
    return byName;
}

namespace {
// A whole number of frames as a frame counter holds it: none below zero, and the counter's
// last value for anything it cannot reach (a plain conversion would wrap to an early frame).
uint64_t ToFrames(double whole) {
    // Written as a negated test so that NaN also gives 0. The bound below is 2^64, which a double
    // holds exactly; the counter's maximum itself would round up to it.
    if (!(whole > 0)) return 0;
    if (!(whole < 18446744073709551616.0)) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(whole);
}
}  // namespace

void Pointer::Queue(Action a) {
    // upper_bound places the action behind those of equal time: a new 2 s action in a queue of 1,
    // 2, 3 goes just before the 3. BeforeFrame looks only at the front and relies on this order.
    auto at = std::upper_bound(queue.begin(), queue.end(), a.time,
                               [](double t, const Action& q) { return t < q.time; });
    queue.insert(at, std::move(a));
}

// A source is blocked by its own waiting actions however far ahead they are, but by another's only
// once due. Due is compared in frames, not seconds: at 60 fps, 0.995 s and 1.0 s both fall on
// frame 60, so an action at 1.0 already blocks at 0.995.
bool Pointer::FreeFor(const std::string& source, double now) const {
    if (down) return false;
    for (const Action& a : queue)
        if (a.source == source || FrameOf(a.time) <= FrameOf(now)) return false;
    return true;
}

// At 60 fps, 0.5 s gives frame 30 and 0.51 s (30.6) gives 31. The small subtraction keeps a
// product that rounding left just above 30 from moving to frame 31.
uint64_t Pointer::FrameOf(double t) const {
    // The first frame whose clock reading is at or after t.
    return ToFrames(std::ceil(t * fps - 1e-6));
}

void Pointer::BeforeFrame(uint64_t frame) {
    // A press started on frame 10 for one frame is released on frame 11, and the next can start on
    // frame 12. An action that came due meanwhile is not lost; it starts late, as its frame is no
    // longer ahead.
    if (down && frame >= releaseFrame) {
        engine.Input().QueuePointerUp(screen);
        down = false;
        return;  // a new press waits for the frame after the release
    }
    if (down || queue.empty() || FrameOf(queue.front().time) > frame) return;
    Action a = std::move(queue.front());
    queue.pop_front();
    Start(a, frame);
}

void Pointer::Start(const Action& a, uint64_t frame) {
    EventLog::Fields f = EventLog::Fields::object();
    f["source"] = a.source;
    engine::Vec2 world = a.world;
    uint64_t frames = 1;
    bool found = true;
    switch (a.kind) {
        case Action::Kind::Back:
            engine.Input().QueueBack();
            log.Write("input", KindName(a.kind), f);
            return;
        case Action::Kind::Press:
            screen = WorldToScreen(world);
            break;
        case Action::Kind::Hold:
            screen = WorldToScreen(world);
            // Rounds to whole frames with a minimum of one: at 60 fps, 0.25 s is 15 frames, and
            // 0.001 s would round to 0 but still lasts one.
            frames = std::max<uint64_t>(1, ToFrames(std::round(a.holdSeconds * fps)));
            f["seconds"] = a.holdSeconds;
            break;
        case Action::Kind::PressObject: {
            f["target"] = a.target;
            // The object is looked up when the action starts, not when it is queued, so the press
            // lands where the object is now.
            engine::GameObject* o = FindObject(engine, a.target);
            found = o != nullptr;
            if (o) {
                world = o->Position().XY();
                screen = WorldToScreen(world);
            }
            break;
        }
        case Action::Kind::Click: {
            f["target"] = a.target;
            engine::GameObject* o = FindObject(engine, a.target);
            engine::ui::UIRect rect;
            const engine::ui::RectTransform* rt =
                o ? o->GetComponent<engine::ui::RectTransform>() : nullptr;
            found = rt && rt->ScreenRect(rect);
            if (found) {
                screen = rect.Center();
                world = ScreenToWorld(screen);
                f["screen"] = {screen.x, screen.y};
            }
            break;
        }
    }
    // A missing target is logged and dropped. Like Back, it returns before down is set, so the
    // next waiting action can start on the following frame.
    if (!found) {
        f["missing"] = true;
        log.Write("input", KindName(a.kind), f);
        return;
    }
    f["position"] = {world.x, world.y};
    log.Write("input", KindName(a.kind), f);
    // The lines follow the grammar ParseScript reads. Rounding the time down matters: frame 100 at
    // 60 fps is written as 1.6666, which FrameOf maps back to 100, while 1.6667 would give 101.
    if (record && (a.kind == Action::Kind::Press || a.kind == Action::Kind::Hold)) {
        // Four decimals, rounded down: the time read back falls on this same frame.
        const double t = std::floor(static_cast<double>(frame) / fps * 1e4) / 1e4;
        if (a.kind == Action::Kind::Press)
            *record << fmt::format("{:.4f} press {:.4f} {:.4f}\n", t, world.x, world.y);
        else
            *record << fmt::format("{:.4f} hold {:.4f} {:.4f} {:.4f}\n", t, world.x, world.y,
                                   static_cast<double>(frames) / fps);
    }
    // BeforeFrame releases at this same stored pixel, even if the camera or the object has moved
    // by then.
    engine.Input().QueuePointerDown(screen);
    down = true;
    // A hold longer than the counter reaches lasts to the end of the run.
    releaseFrame = frames > std::numeric_limits<uint64_t>::max() - frame
                       ? std::numeric_limits<uint64_t>::max()
                       : frame + frames;
}

}  // namespace sim

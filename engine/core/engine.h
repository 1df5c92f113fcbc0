#pragma once
// The engine instance: object and component tables, time, random numbers, input state, scene
// management, routines and the frame loop.
//
// One frame (Engine::Frame):
//   1. input (the driver has queued this frame's pointer and key events)
//   2. pending Start calls
//   3. as many fixed steps as game time allows; each: FixedUpdate callbacks, then each
//      system's FixedStep (physics step, then its trigger/contact callbacks), then the
//      routines waiting for the next fixed step
//   4. pending Start calls again (objects created during the fixed steps)
//   5. Update callbacks
//   6. routines waiting on time, the next frame or a condition
//   7. each system's LateFrame (tweens, animation)
//   8. each system's Render
//   9. routines waiting for the end of the frame
//  10. the destroy queue (OnDestroy, then the objects are freed)
//  11. a pending scene switch (old scene destroyed, new one built, notifications)
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

/// A subsystem owned by the engine (physics world, renderer, audio, tweens ...). The engine calls
/// its hooks in the frame order above; systems run in the order they were added.
class EngineSystem {
  public:
    virtual ~EngineSystem() = default;
    virtual void FixedStep(float dt) { (void)dt; }
    virtual void LateFrame(float dt) { (void)dt; }
    virtual void Render() {}
    virtual void EndOfFrame() {}
    /// Called before the objects of the outgoing scene are destroyed.
    virtual void BeforeSceneSwitch() {}
    /// The system's engine is being torn down (objects still exist).
    virtual void Shutdown() {}
};

/// Something that builds a copy of an authored object hierarchy ("prefab"). The engine calls
/// Build inside an open creation batch, so no callbacks run until the whole copy exists.
class Template {
  public:
    virtual ~Template() = default;
    /// Creates the hierarchy under `parent` (null: scene root) and returns its root.
    virtual GameObject* Build(Engine& engine, GameObject* parent) const = 0;
    virtual const std::string& Name() const = 0;
};

struct PointerEvent {
    Vec2 screenPosition;
};

/// Input state as the game reads it. Touch and mouse both drive the primary pointer.
class Input {
  public:
    /// Pressed this frame.
    bool PointerDown() const { return down; }
    /// Held now (or pressed this frame).
    bool PointerHeld() const { return held || down; }
    /// Released this frame.
    bool PointerUp() const { return up; }
    /// Screen position in pixels, origin at the bottom left, y up.
    Vec2 PointerPosition() const { return position; }
    /// The back key (Escape on desktops) was pressed this frame.
    bool BackPressed() const { return back; }

    // Driver side: queue events; they take effect at the start of the next frame.
    void QueuePointerDown(Vec2 screen);
    void QueuePointerMove(Vec2 screen);
    void QueuePointerUp(Vec2 screen);
    void QueueBack();
    /// Applies the queued events (the engine calls this first in each frame).
    void BeginFrame();

  private:
    struct Event {
        enum Kind { Down, Move, Up, Back } kind;
        Vec2 pos;
    };
    std::vector<Event> queue;
    bool down = false, held = false, up = false, back = false;
    Vec2 position;
};

/// Game and real time of the engine.
struct TimeState {
    float deltaTime = 0;          // scaled, clamped; the fixed step inside FixedUpdate
    float unscaledDeltaTime = 0;  // real frame delta
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    float timeScale = 1;
    double time = 0;          // game seconds since start
    double unscaledTime = 0;  // real seconds since start
    double fixedTime = 0;     // game time reached by the fixed steps
    uint64_t frameCount = 0;
    uint64_t fixedStepCount = 0;
    int targetFrameRate = 60;
    bool inFixedStep = false;
};

/// Seeded pseudo-random numbers (xoshiro128**), identical on every platform.
class RandomGenerator {
  public:
    explicit RandomGenerator(uint32_t seed = 1) { Seed(seed); }
    void Seed(uint32_t seed);
    uint32_t NextU32();
    /// Uniform in [0, 1], both ends included.
    float Value();
    /// Uniform float in [min, max], both ends included.
    float Range(float min, float max);
    /// Uniform integer in [min, max], both ends included.
    int RangeInclusive(int min, int max);

  private:
    uint32_t s[4];
};

/// A background scene load. Progress stops at 0.9 until activation is allowed; the completion
/// notification comes after the switch.
class AsyncLoad {
  public:
    float Progress() const { return progress; }
    bool IsDone() const { return done; }
    bool AllowActivation() const { return allowActivation; }
    void SetAllowActivation(bool allow) { allowActivation = allow; }
    /// Called once after the switch (at once if already done).
    void OnCompleted(std::function<void()> callback);
    int SceneIndex() const { return sceneIndex; }

  private:
    friend class Engine;
    int sceneIndex = -1;
    float progress = 0;
    bool done = false;
    bool allowActivation = true;
    uint64_t requestFrame = 0;
    std::vector<std::function<void()>> completed;
};

/// Builds a scene's objects from its file. Called inside an open creation batch; answers false
/// (after logging why) when the file could not be loaded, leaving an empty scene.
using SceneLoaderFn = std::function<bool(Engine& engine, int buildIndex, const std::string& path)>;

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The engine that handles and the static-style helpers refer to (the last one created).
    static Engine& Current();
    static bool HasCurrent();

    // ---- objects ----
    /// Creates an object (active unless told otherwise) under `parent` or at the scene root.
    GameObject* CreateObject(std::string name, GameObject* parent = nullptr, bool active = true);
    /// Copies a template at a world position and rotation, optionally under a parent. The
    /// copy's creation and enable callbacks run inside this call.
    GameObject* Instantiate(const Template& t, Vec3 position, float rotation,
                            GameObject* parent = nullptr);
    GameObject* Instantiate(const Template& t, GameObject* parent = nullptr);
    /// Marks the object (with its subtree) destroyed: OnDisable at once, handles read as none,
    /// OnDestroy and freeing at the end of the frame.
    void Destroy(GameObject* obj);
    void Destroy(Component* c);
    /// Keeps the object's root (and its children) alive across scene loads.
    void KeepAcrossScenes(GameObject* obj);

    /// Opens a creation batch: objects and components made until the matching EndBatch exist
    /// with their flags but get no callbacks; EndBatch runs OnCreate/OnEnable in creation order.
    void BeginBatch();
    void EndBatch();

    /// Roots of the loaded scene followed by the roots kept across scenes.
    std::vector<GameObject*> Roots() const;
    /// First object of that name (active ones, hierarchy order), or a path "a/b/c" from a root.
    GameObject* Find(std::string_view nameOrPath) const;
    /// Every component of kind T on active objects of the loaded scene (and the kept objects),
    /// in hierarchy order.
    template <typename T>
    std::vector<T*> FindAll(bool includeInactive = false) const;
    template <typename T>
    T* FindFirst(bool includeInactive = false) const;
    size_t LiveObjectCount() const { return liveObjects; }

    // ---- time, random, input ----
    TimeState& Time() { return time; }
    const TimeState& Time() const { return time; }
    void SetTimeScale(float s) { time.timeScale = s < 0 ? 0 : s; }
    RandomGenerator& Random() { return random; }
    engine::Input& Input() { return input; }

    // ---- scenes ----
    void SetBuildList(std::vector<std::string> scenePaths);
    void SetSceneLoader(SceneLoaderFn loader);
    int SceneCount() const { return static_cast<int>(buildList.size()); }
    int ActiveSceneIndex() const { return activeScene; }
    /// False when the loader of the active scene reported that its file could not be loaded
    /// (the scene is then empty); true before the first load.
    bool ActiveSceneLoaded() const { return activeSceneLoaded; }
    /// File path of the active scene ("" before the first load).
    const std::string& ActiveScenePath() const;
    const std::string& ScenePath(int buildIndex) const;
    /// Replaces the scene at the end of this frame.
    void LoadScene(int buildIndex);
    /// Loads in the background; the switch happens at the end of the first frame in which the
    /// load has reached 0.9 and activation is allowed.
    std::shared_ptr<AsyncLoad> LoadSceneAsync(int buildIndex);
    /// Loads a scene at once, outside the frame loop (tests and start-up).
    void LoadSceneNow(int buildIndex);
    /// Notification after every active-scene change: (previous index, new index).
    int AddSceneChangedListener(std::function<void(int, int)> listener);
    void RemoveSceneChangedListener(int id);

    // ---- the application in the background ----
    /// The app went to the background (window hidden or minimized, browser tab hidden) or came
    /// back. Listeners hear each change once, in the order they were added.
    void SetApplicationPaused(bool paused);
    bool ApplicationPaused() const;
    int AddApplicationPauseListener(std::function<void(bool)> listener);
    void RemoveApplicationPauseListener(int id);

    // ---- systems ----
    template <typename S, typename... Args>
    S& AddSystem(Args&&... args);
    template <typename S>
    S* FindSystem() const;
    /// The system of kind S, which start-up added (engine::AddSystems); an engine without one
    /// is a programming fault: logged, then the process stops. Nothing adds a system on use.
    template <typename S>
    S& RequireSystem() const;

    /// State that a subsystem keeps for this engine rather than for the whole process (the
    /// UI's canvas list, ...): one default-constructed T, made on first use and destroyed with
    /// the engine, so a new engine starts clean.
    template <typename T>
    T& Context();

    // ---- frame ----
    /// Runs one frame with the given real time since the previous one.
    void Frame(float realDelta);

    // ---- routines (Component::StartRoutine and friends forward here) ----
    RoutineHandle StartRoutine(Component* host, Routine routine);
    void StopRoutine(uint64_t id);
    void StopRoutinesOf(Component* host);
    bool RoutineRunning(uint64_t id) const;
    size_t RoutineCount() const;
    void SuspendCurrentRoutine(coro::coroutine_handle<> h, const WaitFor& w);

    /// A fresh unique 32-bit instance id (objects, components and clips draw from one counter).
    int32_t NextInstanceId() { return nextInstanceId++; }

    // Engine-internal, used by GameObject and Component.
    void OnActiveChanged(GameObject* obj);
    void RefreshComponent(Component* c);
    void RegisterComponent(GameObject* obj, Component* c);
    void OnTransformSet(GameObject* obj);

  private:
    friend class GameObject;
    struct Impl;
    std::unique_ptr<Impl> impl;
    TimeState time;
    RandomGenerator random;
    engine::Input input;
    std::vector<std::string> buildList;
    SceneLoaderFn sceneLoader;
    int activeScene = -1;
    bool activeSceneLoaded = true;
    size_t liveObjects = 0;
    int32_t nextInstanceId = 1;
    Engine* previousEngine = nullptr;
    std::vector<std::unique_ptr<EngineSystem>> systems;
    std::unordered_map<std::type_index, EngineSystem*> systemIndex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> contexts;

    [[noreturn]] static void MissingSystem(const std::type_info& type);
    void Collect(const GameObject* o, bool includeInactive,
                 const std::function<void(Component*)>& f) const;
    void RunStarts();
    void FixedStep();
    void FlushDestroyed();
    void SwitchScene(int buildIndex);
};

template <typename T>
std::vector<T*> Engine::FindAll(bool includeInactive) const {
    std::vector<T*> out;
    for (GameObject* root : Roots())
        Collect(root, includeInactive, [&](Component* c) {
            if (T* t = dynamic_cast<T*>(c)) out.push_back(t);
        });
    return out;
}

template <typename T>
T* Engine::FindFirst(bool includeInactive) const {
    auto all = FindAll<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
}

template <typename S, typename... Args>
S& Engine::AddSystem(Args&&... args) {
    auto sys = std::make_unique<S>(std::forward<Args>(args)...);
    S& ref = *sys;
    systemIndex[std::type_index(typeid(S))] = sys.get();
    systems.push_back(std::move(sys));
    return ref;
}

template <typename T>
T& Engine::Context() {
    std::shared_ptr<void>& slot = contexts[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
}

template <typename S>
S* Engine::FindSystem() const {
    auto it = systemIndex.find(std::type_index(typeid(S)));
    return it == systemIndex.end() ? nullptr : static_cast<S*>(it->second);
}

template <typename S>
S& Engine::RequireSystem() const {
    if (S* s = FindSystem<S>()) return *s;
    MissingSystem(typeid(S));
}

// Static-style access to the current engine's clock and random numbers.
namespace Time {
inline float DeltaTime() {
    return Engine::Current().Time().deltaTime;
}
inline float UnscaledDeltaTime() {
    return Engine::Current().Time().unscaledDeltaTime;
}
inline float FixedDeltaTime() {
    return Engine::Current().Time().fixedDeltaTime;
}
inline float TimeScale() {
    return Engine::Current().Time().timeScale;
}
inline void SetTimeScale(float s) {
    Engine::Current().SetTimeScale(s);
}
inline double Now() {
    return Engine::Current().Time().time;
}
inline double RealNow() {
    return Engine::Current().Time().unscaledTime;
}
inline uint64_t FrameCount() {
    return Engine::Current().Time().frameCount;
}
}  // namespace Time

namespace Random {
inline float Value() {
    return Engine::Current().Random().Value();
}
inline float Range(float min, float max) {
    return Engine::Current().Random().Range(min, max);
}
inline int RangeInclusive(int min, int max) {
    return Engine::Current().Random().RangeInclusive(min, max);
}
inline void Seed(uint32_t seed) {
    Engine::Current().Random().Seed(seed);
}
}  // namespace Random

/// Steps an engine one frame at a time at a fixed delta (tests, the simulator, benchmarks).
class HeadlessDriver {
  public:
    explicit HeadlessDriver(Engine& e, float fps = 60) : engine(e), delta(1.0f / fps) {}
    void Step(int frames = 1);
    /// Steps until `seconds` of driver time have passed.
    void RunFor(double seconds);
    /// Pointer down at a screen position at the start of the next frame, up one frame later.
    void Tap(Vec2 screen);
    void PointerDown(Vec2 screen) { engine.Input().QueuePointerDown(screen); }
    void PointerUp(Vec2 screen) { engine.Input().QueuePointerUp(screen); }
    void Back() { engine.Input().QueueBack(); }
    float Delta() const { return delta; }
    uint64_t Frames() const { return frames; }
    double Seconds() const { return static_cast<double>(frames) * delta; }

  private:
    Engine& engine;
    float delta;
    uint64_t frames = 0;
    bool pendingUp = false;
    Vec2 pendingUpPos;
};

/// Measures real time between frames for a window's loop.
class RealtimeClock {
  public:
    RealtimeClock();
    /// Seconds since the previous call (the first call gives 0).
    float Tick();

  private:
    int64_t last = 0;
};

}  // namespace engine

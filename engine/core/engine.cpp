/*
 * Runs the object world of an engine: objects and components with their callbacks, routines,
 * scenes, time, input, random numbers and the drivers that call Frame. New and reactivated
 * components go through RefreshComponent, which fires OnCreate, OnEnable and OnDisable and queues
 * Start for RunStarts. Objects built inside a batch get these callbacks when the outermost batch
 * ends. Destroy disables objects and retires their handles at once, while FlushDestroyed calls
 * OnDestroy and frees the memory later, at the end of a frame or during a scene switch. Handles
 * are resolved through slot tables that the current engine publishes in a process-wide global.
 */
#include "engine/core/engine.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unordered_map>

#include "engine/core/log.h"

namespace engine {

namespace {
Engine* gCurrent = nullptr;
// Generations are unique for the whole process, so a handle kept from an earlier engine (a
// static instance field in a test run, say) can never resolve to an object of a later one.
uint32_t gGeneration = 1;
// Used both when a slot is filled and when it is retired, so a slot's generation changes on each
// of these events and not just on reuse.
uint32_t NextGeneration() {
    return ++gGeneration;
}
}  // namespace

namespace detail {
// Scheduler state of one started routine. Records are held by unique_ptr, so the raw pointers in
// routineById and currentRoutine stay valid when the routines vector grows.
struct RoutineRecord {
    uint64_t id = 0;
    Component* host = nullptr;
    coro::coroutine_handle<Routine::promise_type> root;
    // None means the routine has not suspended through a WaitFor since its last resume; Pass skips
    // such a record.
    WaitKind kind = WaitKind::None;
    double wakeTime = 0;
    std::function<bool()> condition;
    // frame and fixedStep hold the counters at the moment of waiting, which lets a pass tell a
    // wait begun just now from an older one.
    uint64_t frame = 0;
    uint64_t fixedStep = 0;
    // True while the routine's code is on the call stack. Its coroutine frame must not be
    // destroyed then, so Kill just sets dead.
    bool running = false;
    bool dead = false;
};
}  // namespace detail

struct Engine::Impl {
    Engine& self;
    // Entry 0 of each slot table is a placeholder, so AllocSlot hands out indexes from 1 upward.
    std::vector<detail::Slot> objectSlots{detail::Slot{}};
    std::vector<uint32_t> freeObjectSlots;
    std::vector<detail::Slot> componentSlots{detail::Slot{}};
    std::vector<uint32_t> freeComponentSlots;

    // Objects without a parent. sceneRoots go away at a scene switch, keptRoots stay; RootListOf
    // picks the list from sceneIndex, where -1 means kept.
    std::vector<GameObject*> sceneRoots;
    std::vector<GameObject*> keptRoots;

    // Destroy writes null into these lists instead of erasing, so the index loops in Frame and
    // FixedStep keep their positions; FlushDestroyed closes the gaps when listsDirty is set.
    std::vector<Component*> updateList;
    std::vector<Component*> fixedList;
    bool listsDirty = false;
    std::vector<Ref<Component>> startQueue;

    int batchDepth = 0;
    // Handles rather than pointers, because a callback in EndBatch may destroy an object that is
    // still waiting in the batch.
    std::vector<ObjectRef> batchObjects;

    std::vector<GameObject*> destroyQueue;
    std::vector<ObjectRef> spareBatch;
    std::vector<GameObject*> destroyScratch;
    int destroyDepth = 0;
    std::vector<Component*> componentDestroyQueue;

    std::vector<std::unique_ptr<detail::RoutineRecord>> routines;
    std::unordered_map<uint64_t, detail::RoutineRecord*> routineById;
    detail::RoutineRecord* currentRoutine = nullptr;
    uint64_t nextRoutineId = 1;
    bool routinesDirty = false;

    int pendingScene = -1;
    std::vector<std::shared_ptr<AsyncLoad>> asyncLoads;
    std::vector<std::pair<int, std::function<void(int, int)>>> sceneListeners;
    std::vector<std::pair<int, std::function<void(bool)>>> pauseListeners;
    bool applicationPaused = false;
    int nextListenerId = 1;
    bool shuttingDown = false;

    explicit Impl(Engine& e) : self(e) {}

    // Must run after each change that can move the slot vectors, since handles read the raw data
    // pointers. An engine that is not current leaves the global alone, so it cannot replace the
    // tables of a nested one.
    void Publish() {
        if (gCurrent != &self) return;
        detail::gSlots.objects = objectSlots.data();
        detail::gSlots.objectCount = static_cast<uint32_t>(objectSlots.size());
        detail::gSlots.components = componentSlots.data();
        detail::gSlots.componentCount = static_cast<uint32_t>(componentSlots.size());
    }
    // Reuses the most recently freed slot before growing the table. The new generation keeps
    // handles to the slot's former occupant from matching the new one.
    uint32_t AllocSlot(std::vector<detail::Slot>& slots, std::vector<uint32_t>& freeList,
                       void* ptr) {
        uint32_t index;
        if (!freeList.empty()) {
            index = freeList.back();
            freeList.pop_back();
        } else {
            index = static_cast<uint32_t>(slots.size());
            slots.push_back({});
        }
        slots[index].ptr = ptr;
        slots[index].generation = NextGeneration();
        Publish();
        return index;
    }
    // The slot does not go on the free list here: the object's memory still exists, and
    // FlushDestroyed releases both.
    static void Retire(std::vector<detail::Slot>& slots, uint32_t index) {
        slots[index].ptr = nullptr;
        slots[index].generation = NextGeneration();
    }

    std::vector<GameObject*>& RootListOf(const GameObject* o) {
        return o->sceneIndex == -1 ? keptRoots : sceneRoots;
    }
    static void SetSceneRecursive(GameObject* o, int scene) {
        o->sceneIndex = scene;
        for (GameObject* c : o->children) SetSceneRecursive(c, scene);
    }
    // Lists a parent before its children, with siblings in order. FlushDestroyed reads the result
    // backwards to free children first.
    static void Preorder(GameObject* o, std::vector<GameObject*>& out) {
        out.push_back(o);
        for (GameObject* c : o->children) Preorder(c, out);
    }

    // Routines --------------------------------------------------------------
    void Resume(detail::RoutineRecord* r) {
        // Resumes can nest: a routine's body may call StartRoutine, which resumes the new one on
        // the same stack. The outer routine is restored afterwards so that its next wait is
        // recorded on the right record.
        detail::RoutineRecord* previous = currentRoutine;
        currentRoutine = r;
        r->running = true;
        // Cleared before running; SuspendCurrentRoutine sets it again if the routine reaches
        // another wait.
        r->kind = WaitKind::None;
        // The innermost suspended frame is what the awaiter stored; resuming the root's chain
        // goes through it.
        coro::coroutine_handle<> h = resumePoint[r->id];
        h.resume();
        r->running = false;
        currentRoutine = previous;
        // dead covers a routine that was stopped while its own code was running; done covers one
        // that ran to its end.
        if (r->dead || r->root.done()) Finish(r);
    }
    std::unordered_map<uint64_t, coro::coroutine_handle<>> resumePoint;

    // Destroys the coroutine frame, and with it the locals of the routine, and takes the routine
    // off its host's count. The record itself stays in the vector, marked dead, until
    // CompactRoutines drops it.
    void Finish(detail::RoutineRecord* r) {
        if (r->root) r->root.destroy();
        r->root = {};
        r->dead = true;
        if (r->host) --r->host->routineCount;
        r->host = nullptr;
        routineById.erase(r->id);
        resumePoint.erase(r->id);
        routinesDirty = true;
    }
    // Ends a suspended routine at once. A running one goes on until its next suspension or its
    // end, where Resume sees the mark and finishes it.
    void Kill(detail::RoutineRecord* r) {
        if (r->dead) return;
        if (r->running) {
            r->dead = true;  // destroyed when control comes back to the scheduler
            return;
        }
        Finish(r);
    }
    void CompactRoutines() {
        if (!routinesDirty) return;
        routines.erase(std::remove_if(routines.begin(), routines.end(),
                                      [](const auto& r) { return r->dead && !r->running; }),
                       routines.end());
        routinesDirty = false;
    }
    template <typename Pred>
    void Pass(Pred ready) {
        // Resumes the routines for which ready returns true. The predicate looks at a wait that is
        // already recorded, so what decides between frame, fixed step and end-of-frame waits is
        // which pass runs with which predicate.
        size_t n = routines.size();
        for (size_t i = 0; i < n; ++i) {
            detail::RoutineRecord* r = routines[i].get();
            if (r->dead || r->running || r->kind == WaitKind::None) continue;
            if (ready(*r)) Resume(r);
        }
        CompactRoutines();
    }
};

Engine::Engine() : impl(std::make_unique<Impl>(*this)) {
    // Remembered so that the destructor can hand the role of current engine back to the outer one.
    previousEngine = gCurrent;
    gCurrent = this;
    impl->Publish();
}

Engine::~Engine() {
    impl->shuttingDown = true;
    // Routines end first, while the objects and systems that their locals may refer to still
    // exist.
    for (auto& r : impl->routines)
        if (!r->dead) impl->Kill(r.get());
    impl->CompactRoutines();
    impl->asyncLoads.clear();
    auto roots = Roots();
    // Objects go before the systems, so OnDisable and OnDestroy can still reach a system.
    for (GameObject* r : roots) Destroy(r);
    FlushDestroyed();
    // Every system is shut down before the first is freed, so a Shutdown may still use another
    // system.
    for (size_t i = 0; i < systems.size(); ++i) systems[i]->Shutdown();
    systems.clear();
    if (gCurrent == this) {
        // Engines nest (a test may make one inside another): the outer one becomes current again.
        gCurrent = previousEngine;
        // The global points into this engine's slot vectors, which are about to be freed. Without
        // an outer engine it stays empty.
        detail::gSlots = {};
        if (gCurrent) gCurrent->impl->Publish();
    }
}

Engine& Engine::Current() {
    if (!gCurrent) [[unlikely]] {
        // Code that keeps engine state (sprites, clips, preferences, ...) runs inside an engine.
        Log::Error("no engine exists: make an engine::Engine before using engine state");
        std::abort();
    }
    return *gCurrent;
}
bool Engine::HasCurrent() {
    return gCurrent != nullptr;
}

// Ends the process after logging the type's readable name; if demangling fails, the raw type name
// is printed instead.
void Engine::MissingSystem(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    Log::Errorf("the engine has no {}: start it with engine::AddSystems",
                status == 0 && name ? name : type.name());
    // __cxa_demangle returns malloc memory that the caller must free; free accepts the null of a
    // failed call.
    std::free(name);
    std::abort();
}

// ---- objects ---------------------------------------------------------------

GameObject* Engine::CreateObject(std::string name, GameObject* parent, bool active) {
    // A destroyed parent counts as none, so the new object becomes a root of the active scene
    // instead of joining a subtree that is about to be freed.
    if (parent && parent->destroyed) parent = nullptr;
    auto* o = new GameObject();
    o->components.reserve(4);  // most objects carry a few components: one allocation
    o->name = std::move(name);
    o->instanceId = NextInstanceId();
    o->slot = impl->AllocSlot(impl->objectSlots, impl->freeObjectSlots, o);
    o->slotGeneration = impl->objectSlots[o->slot].generation;
    o->activeSelf = active;
    // Set before the object is listed, because RootListOf chooses the list by sceneIndex. A child
    // of a kept object is therefore kept as well.
    o->sceneIndex = parent ? parent->sceneIndex : activeScene;
    o->parent = parent;
    if (parent)
        parent->children.push_back(o);
    else
        impl->RootListOf(o).push_back(o);
    // Written directly without callbacks: the object has no components yet that could need one.
    o->activeInHierarchy = active && (!parent || parent->activeInHierarchy);
    ++liveObjects;
    if (impl->batchDepth > 0) {
        // Holds back the component callbacks until EndBatch, so a half-built hierarchy does not
        // run code.
        o->pendingCreation = true;
        impl->batchObjects.push_back(o->Handle());
    }
    return o;
}

// Gives the component its handle before any callback can ask for it. Outside a batch, OnCreate and
// OnEnable run inside this call when the object is active.
void Engine::RegisterComponent(GameObject* obj, Component* c) {
    c->instanceId = NextInstanceId();
    c->slot = impl->AllocSlot(impl->componentSlots, impl->freeComponentSlots, c);
    c->slotGeneration = impl->componentSlots[c->slot].generation;
    if (!obj->pendingCreation) RefreshComponent(c);
}

// Brings a component in line with its object's state and can be called at any time: it acts on
// differences alone, so a second call with nothing changed does nothing. Each flag is set before
// its callback, which keeps a callback that leads back here from firing it twice.
void Engine::RefreshComponent(Component* c) {
    GameObject* o = c->owner;
    if (c->destroyed || o->pendingCreation) return;
    if (o->activeInHierarchy && !c->created) {
        c->created = true;
        // Every created component enters both lists, whatever it wants; the loops test wantsUpdate
        // and wantsFixedUpdate on each pass. The stored indexes let Destroy blank the entries
        // without a search.
        c->updateIndex = static_cast<int32_t>(impl->updateList.size());
        impl->updateList.push_back(c);
        c->fixedIndex = static_cast<int32_t>(impl->fixedList.size());
        impl->fixedList.push_back(c);
        c->OnCreate();
        // OnCreate may have destroyed the component, and then it must not be enabled.
        if (c->destroyed || o->pendingCreation) return;
    }
    // Worked out after OnCreate, since that callback may have changed enabled or the object's
    // active state.
    bool want = c->created && c->enabled && o->activeInHierarchy && !o->destroyed;
    if (want && !c->live) {
        c->live = true;
        // Start runs once in a component's life. Disabling and enabling again before RunStarts
        // leaves startQueued true, so the component is not queued twice.
        if (!c->started && !c->startQueued) {
            c->startQueued = true;
            impl->startQueue.emplace_back(c);
        }
        c->OnEnable();
    } else if (!want && c->live) {
        c->live = false;
        c->OnDisable();
    }
}

void Engine::OnActiveChanged(GameObject* obj) {
    // Update the flags of the whole subtree first, then run callbacks in hierarchy order.
    std::vector<GameObject*> changed;
    // Collects just the objects whose effective state flips. If A is switched off and its child B
    // was already off by itself, A is recorded and B is not, so B's components hear nothing.
    std::function<void(GameObject*, bool)> walk = [&](GameObject* o, bool parentActive) {
        bool now = parentActive && o->activeSelf && !o->destroyed;
        if (now != o->activeInHierarchy) {
            o->activeInHierarchy = now;
            changed.push_back(o);
        }
        for (GameObject* c : o->children) walk(c, now);
    };
    walk(obj, !obj->parent || obj->parent->activeInHierarchy);
    for (GameObject* o : changed) {
        // An earlier callback in this loop may have destroyed the object. One that is still in a
        // batch is refreshed by EndBatch with the flags set above.
        if (o->pendingCreation || o->destroyed) continue;
        // Components may be added while callbacks run: iterate by index.
        for (size_t i = 0; i < o->components.size(); ++i) {
            Component* c = o->components[i].get();
            RefreshComponent(c);
            // Deactivation ends routines rather than pausing them; activating the object again
            // does not bring them back.
            if (!o->activeInHierarchy && c->routineCount > 0) StopRoutinesOf(c);
        }
    }
}

// Parents hear before their children. The index loops stay valid if a callback adds a component or
// a child, where vector growth would break iterators.
void Engine::OnTransformSet(GameObject* obj) {
    // Children move with their parent: their components (colliders, say) hear of it too.
    for (size_t i = 0; i < obj->components.size(); ++i) {
        Component* c = obj->components[i].get();
        if (!c->destroyed) c->OnTransformSet();
    }
    for (size_t i = 0; i < obj->children.size(); ++i) OnTransformSet(obj->children[i]);
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == parent || destroyed) return;
    if (newParent && (newParent == this || newParent->IsChildOf(this))) return;  // no cycles
    if (newParent && newParent->destroyed) return;
    Engine& e = Engine::Current();
    // Read before relinking, because the world pose depends on the old parent.
    Vec3 worldPos = Position();
    float worldRot = Rotation();
    if (parent) {
        auto& v = parent->children;
        v.erase(std::find(v.begin(), v.end(), this));
    } else {
        // The object must leave its list while sceneIndex still names that list, so this comes
        // before SetSceneRecursive.
        auto& v = e.impl->RootListOf(this);
        v.erase(std::find(v.begin(), v.end(), this));
    }
    parent = newParent;
    if (parent) {
        parent->children.push_back(this);
        // The whole subtree joins the new parent's scene: a scene object put under a kept one
        // survives scene switches from now on.
        Engine::Impl::SetSceneRecursive(this, parent->sceneIndex);
    } else {
        // A detached object keeps its sceneIndex, so a child taken out of a kept tree becomes a
        // kept root.
        e.impl->RootListOf(this).push_back(this);
    }
    // Turns the saved world pose into local values. A world rotation of 90 under a parent at 30 is
    // stored as 60. When the flag is false the local values stay, and the object moves with its
    // new parent.
    if (worldPositionStays) {
        localPosition = parent ? parent->InverseTransformPoint(worldPos) : worldPos;
        localRotation = Mathf::WrapAngle(parent ? worldRot - parent->Rotation() : worldRot);
    }
    MarkTransformChanged();
    // The new ancestors may be active where the old ones were not, or the reverse, so the
    // callbacks for that run before components hear of the move.
    e.OnActiveChanged(this);
    e.OnTransformSet(this);
}

GameObject* Engine::Instantiate(const Template& t, Vec3 position, float rotation,
                                GameObject* parent) {
    BeginBatch();
    GameObject* root = t.Build(*this, parent);
    // Placed before EndBatch, so OnCreate and OnEnable already see the final pose.
    if (root) root->SetPositionAndRotation(position, rotation);
    EndBatch();
    // A callback run by EndBatch may have destroyed the new root; the caller then gets null.
    return root && !root->destroyed ? root : nullptr;
}

GameObject* Engine::Instantiate(const Template& t, GameObject* parent) {
    BeginBatch();
    GameObject* root = t.Build(*this, parent);
    EndBatch();
    return root && !root->destroyed ? root : nullptr;
}

void Engine::BeginBatch() {
    ++impl->batchDepth;
}

void Engine::EndBatch() {
    // An EndBatch without a matching BeginBatch is ignored.
    if (impl->batchDepth == 0) return;
    if (--impl->batchDepth > 0) return;
    // Takes the list away first, because callbacks below may open a batch of their own and fill
    // batchObjects again. The spare vector swaps in so its memory is reused.
    std::vector<ObjectRef> batch = std::move(impl->batchObjects);
    impl->batchObjects = std::move(impl->spareBatch);
    impl->batchObjects.clear();
    // All flags are cleared before the first callback, so a callback that touches another object
    // of the batch finds it ready. If A's OnCreate destroys B, B's handle reads as none below and
    // B is skipped.
    for (const ObjectRef& r : batch)
        if (GameObject* o = r.Get()) o->pendingCreation = false;
    for (const ObjectRef& r : batch) {
        GameObject* o = r.Get();
        if (!o) continue;
        for (size_t i = 0; i < o->components.size(); ++i) RefreshComponent(o->components[i].get());
    }
    batch.clear();
    // Keeps the larger buffer for the next batch; a nested batch may have used the spare
    // meanwhile.
    if (batch.capacity() > impl->spareBatch.capacity()) impl->spareBatch = std::move(batch);
}

void Engine::Destroy(GameObject* obj) {
    if (!obj || obj->destroyed) return;
    // The outermost Destroy reuses one list; a Destroy from inside an OnDisable gets its own.
    std::vector<GameObject*> local;
    std::vector<GameObject*>& subtree = impl->destroyDepth == 0 ? impl->destroyScratch : local;
    ++impl->destroyDepth;
    subtree.clear();
    Impl::Preorder(obj, subtree);
    // Disable first, while handles still resolve (the objects already read as inactive), then
    // retire every handle.
    for (GameObject* o : subtree) o->activeInHierarchy = false;
    for (GameObject* o : subtree) {
        // An OnDisable above may have destroyed part of this subtree through a nested call.
        if (o->destroyed) continue;
        for (size_t i = 0; i < o->components.size(); ++i) {
            Component* c = o->components[i].get();
            if (c->routineCount > 0) StopRoutinesOf(c);
            if (c->live) {
                // Cleared before the callback, so a nested Destroy or refresh does not call
                // OnDisable a second time.
                c->live = false;
                c->OnDisable();
            }
        }
    }
    for (GameObject* o : subtree) {
        // Objects taken by a nested Destroy are already retired and counted; going on would lower
        // liveObjects twice.
        if (o->destroyed) continue;
        o->destroyed = true;
        o->activeInHierarchy = false;
        --liveObjects;
        Impl::Retire(impl->objectSlots, o->slot);
        for (auto& c : o->components) {
            if (c->routineCount > 0) StopRoutinesOf(c.get());
            if (c->destroyed) continue;
            c->destroyed = true;
            c->live = false;
            Impl::Retire(impl->componentSlots, c->slot);
            // Blanked, not erased: an Update or FixedUpdate loop may be walking this list right
            // now.
            if (c->updateIndex >= 0) impl->updateList[c->updateIndex] = nullptr;
            if (c->fixedIndex >= 0) impl->fixedList[c->fixedIndex] = nullptr;
            impl->listsDirty = true;
        }
    }
    impl->destroyQueue.push_back(obj);
    --impl->destroyDepth;
}

// Same order as for objects: routines stop, OnDisable runs while handles still resolve, then the
// handle is retired. The memory stays until FlushDestroyed, so a component can destroy itself from
// its own method.
void Engine::Destroy(Component* c) {
    if (!c || c->destroyed) return;
    if (c->routineCount > 0) StopRoutinesOf(c);
    if (c->live) {
        c->live = false;
        c->OnDisable();
    }
    // OnDisable may have destroyed this component or its whole object; queuing it again would free
    // it twice.
    if (c->destroyed) return;
    c->destroyed = true;
    Impl::Retire(impl->componentSlots, c->slot);
    if (c->updateIndex >= 0) impl->updateList[c->updateIndex] = nullptr;
    if (c->fixedIndex >= 0) impl->fixedList[c->fixedIndex] = nullptr;
    impl->listsDirty = true;
    impl->componentDestroyQueue.push_back(c);
}

void Engine::FlushDestroyed() {
    // Loops because an OnDestroy may destroy further objects or components, which land in the
    // queues swapped out below. OnDestroy goes to components that had their OnCreate; the others
    // are freed silently.
    while (!impl->destroyQueue.empty() || !impl->componentDestroyQueue.empty()) {
        std::vector<Component*> comps;
        comps.swap(impl->componentDestroyQueue);
        for (Component* c : comps) {
            if (c->created) c->OnDestroy();
            GameObject* o = c->owner;
            auto& v = o->components;
            auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == c; });
            if (it != v.end()) {
                impl->freeComponentSlots.push_back(c->slot);
                // Objects already queued for destruction free their components themselves.
                if (!o->destroyed) v.erase(it);
            }
        }
        std::vector<GameObject*> objs;
        objs.swap(impl->destroyQueue);
        std::vector<GameObject*> subtree;
        // Runs the callbacks for every queued subtree before the first object is deleted, so an
        // OnDestroy can still look at other objects dying in the same round.
        for (GameObject* root : objs) {
            subtree.clear();
            Impl::Preorder(root, subtree);
            for (GameObject* o : subtree)
                for (auto& c : o->components)
                    if (c->created && !c->destroyedCallbackDone) {
                        c->destroyedCallbackDone = true;
                        c->OnDestroy();
                    }
        }
        // Detach every destroyed root in one sweep per list (many cars die in one frame), then
        // free the subtrees, deepest first.
        bool rootsDirty = false;
        std::vector<GameObject*> dirtyParents;
        for (GameObject* root : objs) {
            if (root->parent && !root->parent->destroyed) {
                // The mark puts each parent on the list once. Fifty dying children of one parent
                // cost one sweep of its child list, not fifty erases.
                if (!root->parent->childrenDirty) {
                    root->parent->childrenDirty = true;
                    dirtyParents.push_back(root->parent);
                }
            } else if (!root->parent) {
                rootsDirty = true;
            }
        }
        auto gone = [](const GameObject* o) { return o->destroyed; };
        for (GameObject* p : dirtyParents) {
            auto& v = p->children;
            v.erase(std::remove_if(v.begin(), v.end(), gone), v.end());
            p->childrenDirty = false;
        }
        if (rootsDirty) {
            for (auto* list : {&impl->sceneRoots, &impl->keptRoots})
                list->erase(std::remove_if(list->begin(), list->end(), gone), list->end());
        }
        for (GameObject* root : objs) {
            // A root whose parent is also being destroyed is freed with that parent's subtree.
            if (root->parent && root->parent->destroyed) {
                // Example: a child is destroyed, then its parent in the same frame, so both are
                // queued. The child is skipped here and freed with the parent's subtree; freeing
                // it now would leave the parent a dangling child pointer.
                bool parentQueued = false;
                for (GameObject* q = root->parent; q; q = q->parent)
                    if (std::find(objs.begin(), objs.end(), q) != objs.end()) parentQueued = true;
                if (parentQueued) continue;
            }
            subtree.clear();
            Impl::Preorder(root, subtree);
            // For A with children B and D, and C under B, the preorder is A B C D, so deletion
            // goes D C B A and no object outlives its parent.
            for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
                GameObject* o = *it;
                for (auto& c : o->components)
                    if (!c->slotFreed) {
                        c->slotFreed = true;
                        impl->freeComponentSlots.push_back(c->slot);
                    }
                impl->freeObjectSlots.push_back(o->slot);
                delete o;
            }
        }
    }
    if (impl->listsDirty) {
        // Closes the gaps in place, keeps the update order and rewrites each stored index: [a,
        // null, b] becomes [a, b], and b's index drops from 2 to 1. Stale indexes would make
        // Destroy blank the wrong component.
        auto compact = [](std::vector<Component*>& list, int32_t Component::*index) {
            size_t w = 0;
            for (Component* c : list)
                if (c) {
                    c->*index = static_cast<int32_t>(w);
                    list[w++] = c;
                }
            list.resize(w);
        };
        compact(impl->updateList, &Component::updateIndex);
        compact(impl->fixedList, &Component::fixedIndex);
        impl->listsDirty = false;
    }
}

// Works on the root, so naming any child keeps the entire tree, siblings included.
void Engine::KeepAcrossScenes(GameObject* obj) {
    if (!obj || obj->destroyed) return;
    GameObject* root = obj->Root();
    if (root->sceneIndex == -1) return;
    auto& v = impl->sceneRoots;
    // SwitchScene destroys whatever sceneRoots holds, so the root has to leave that list as well
    // as change its index.
    v.erase(std::find(v.begin(), v.end(), root));
    Impl::SetSceneRecursive(root, -1);
    impl->keptRoots.push_back(root);
}

// Returns a copy, so the caller may destroy or reparent objects while looping over it.
std::vector<GameObject*> Engine::Roots() const {
    std::vector<GameObject*> out;
    out.reserve(impl->sceneRoots.size() + impl->keptRoots.size());
    for (GameObject* r : impl->sceneRoots)
        if (!r->destroyed) out.push_back(r);
    for (GameObject* r : impl->keptRoots)
        if (!r->destroyed) out.push_back(r);
    return out;
}

void Engine::Collect(const GameObject* o, bool includeInactive,
                     const std::function<void(Component*)>& f) const {
    // An inactive object ends the descent, since everything below it is inactive too.
    if (o->destroyed || (!includeInactive && !o->activeInHierarchy)) return;
    for (const auto& c : o->components)
        if (!c->destroyed) f(c.get());
    for (const GameObject* child : o->children) Collect(child, includeInactive, f);
}

GameObject* Engine::Find(std::string_view nameOrPath) const {
    // With a slash, "Car/Body/Wheel" looks for roots named "Car" and asks each for "Body/Wheel",
    // going on to the next root of that name if the first has no such child.
    if (nameOrPath.find('/') != std::string_view::npos) {
        size_t slash = nameOrPath.find('/');
        std::string_view first = nameOrPath.substr(0, slash);
        for (GameObject* r : Roots())
            if (r->name == first)
                if (GameObject* g = r->Find(nameOrPath.substr(slash + 1))) return g;
        return nullptr;
    }
    // A plain name is searched depth first among active objects, so the first match in hierarchy
    // order wins.
    std::function<GameObject*(GameObject*)> walk = [&](GameObject* o) -> GameObject* {
        if (o->destroyed || !o->activeInHierarchy) return nullptr;
        if (o->name == nameOrPath) return o;
        for (GameObject* c : o->children)
            if (GameObject* g = walk(c)) return g;
        return nullptr;
    };
    for (GameObject* r : Roots())
        if (GameObject* g = walk(r)) return g;
    return nullptr;
}

// ---- routines --------------------------------------------------------------

RoutineHandle Engine::StartRoutine(Component* host, Routine routine) {
    if (!host || host->destroyed || !routine) return {};
    if (!host->owner->activeInHierarchy) {
        Log::Errorf("Routine could not be started because the object \"{}\" is inactive.",
                    host->owner->name);
        return {};
    }
    auto rec = std::make_unique<detail::RoutineRecord>();
    rec->id = impl->nextRoutineId++;
    rec->host = host;
    // Takes the coroutine frame over from the Routine object; Finish destroys it.
    rec->root = routine.Release();
    ++host->routineCount;
    detail::RoutineRecord* r = rec.get();
    impl->routines.push_back(std::move(rec));
    impl->routineById[r->id] = r;
    // The first resume enters the root itself. Later waits replace this with whichever nested
    // frame is suspended.
    impl->resumePoint[r->id] = r->root;
    // Copied before resuming, because the routine can finish in that call and its record may be
    // gone afterwards.
    uint64_t id = r->id;
    // The body runs here up to its first wait, before StartRoutine returns, so the returned handle
    // may already name a finished routine.
    impl->Resume(r);
    return RoutineHandle(id);
}

// Called when a routine awaits a WaitFor. h is the frame that awaits, which may lie deep inside
// nested routines, while the wait is recorded on the routine the scheduler knows.
void Engine::SuspendCurrentRoutine(coro::coroutine_handle<> h, const WaitFor& w) {
    detail::RoutineRecord* r = impl->currentRoutine;
    if (!r) {
        Log::Error("A routine waited outside the routine scheduler; it will not resume.");
        return;
    }
    r->kind = w.kind;
    r->frame = time.frameCount;
    r->fixedStep = time.fixedStepCount;
    r->condition = w.condition;
    // A wait of 0.5 started at time 2.0 is due at 2.5 game time. The real-time kind below uses the
    // unscaled clock, so it still elapses while timeScale is 0.
    if (w.kind == WaitKind::GameSeconds) r->wakeTime = time.time + w.seconds;
    if (w.kind == WaitKind::RealSeconds) r->wakeTime = time.unscaledTime + w.seconds;
    impl->resumePoint[r->id] = h;
}

void WaitFor::await_suspend(coro::coroutine_handle<> h) {
    Engine::Current().SuspendCurrentRoutine(h, *this);
}

// An id that has finished or was not issued is ignored. A routine may stop itself; it then runs on
// to its next wait and ends there.
void Engine::StopRoutine(uint64_t id) {
    auto it = impl->routineById.find(id);
    if (it != impl->routineById.end()) impl->Kill(it->second);
    impl->CompactRoutines();
}

// Leaves dead records in the vector, as erasing them would break the loop running over it.
void Engine::StopRoutinesOf(Component* host) {
    if (!host || host->routineCount == 0) return;
    for (auto& r : impl->routines)
        if (!r->dead && r->host == host) impl->Kill(r.get());
}

// A routine that stopped itself stays in the map until it suspends, hence the test for dead.
bool Engine::RoutineRunning(uint64_t id) const {
    auto it = impl->routineById.find(id);
    return it != impl->routineById.end() && !it->second->dead;
}

size_t Engine::RoutineCount() const {
    return impl->routineById.size();
}

// ---- scenes ----------------------------------------------------------------

void Engine::SetBuildList(std::vector<std::string> scenePaths) {
    buildList = std::move(scenePaths);
}
void Engine::SetSceneLoader(SceneLoaderFn loader) {
    sceneLoader = std::move(loader);
}

const std::string& Engine::ScenePath(int buildIndex) const {
    // The function returns a reference, so the answer for a bad index needs storage that outlives
    // the call.
    static const std::string empty;
    if (buildIndex < 0 || buildIndex >= SceneCount()) return empty;
    return buildList[buildIndex];
}
const std::string& Engine::ActiveScenePath() const {
    return ScenePath(activeScene);
}

void Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        Log::Errorf("Scene with build index {} cannot be loaded: the build has {} scenes.",
                    buildIndex, SceneCount());
        return;
    }
    // The switch waits for the end of the frame, so the caller's objects stay alive until then. A
    // second request in the same frame replaces the first.
    impl->pendingScene = buildIndex;
}

std::shared_ptr<AsyncLoad> Engine::LoadSceneAsync(int buildIndex) {
    auto op = std::make_shared<AsyncLoad>();
    op->sceneIndex = buildIndex;
    // Frame completes a load at the earliest in a later frame than this one, which gives the
    // caller time to add callbacks or clear allowActivation.
    op->requestFrame = time.frameCount;
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        Log::Errorf("Scene with build index {} cannot be loaded: the build has {} scenes.",
                    buildIndex, SceneCount());
        // A bad index returns a finished operation, so code waiting for done does not hang.
        op->done = true;
        op->progress = 1;
        return op;
    }
    impl->asyncLoads.push_back(op);
    return op;
}

void AsyncLoad::OnCompleted(std::function<void()> callback) {
    // A callback added after completion runs immediately, so late callers are not lost.
    if (done)
        callback();
    else
        completed.push_back(std::move(callback));
}

// Unlike LoadScene this switches before it returns: pointers to objects of the old scene are
// dangling afterwards, and kept objects remain.
void Engine::LoadSceneNow(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        Log::Errorf("Scene with build index {} cannot be loaded: the build has {} scenes.",
                    buildIndex, SceneCount());
        return;
    }
    SwitchScene(buildIndex);
}

void Engine::SwitchScene(int buildIndex) {
    // Systems are told while the old scene's objects still exist.
    for (size_t i = 0; i < systems.size(); ++i) systems[i]->BeforeSceneSwitch();
    // A copy, because OnDisable callbacks may change the root list during the loop.
    std::vector<GameObject*> old = impl->sceneRoots;
    for (GameObject* r : old) Destroy(r);
    // The old objects are freed before the loader runs, so their OnDestroy cannot interfere with
    // the new scene.
    FlushDestroyed();
    int previous = activeScene;
    // Set before loading, since CreateObject stamps this index on new roots.
    activeScene = buildIndex;
    // The batch lets the loader build the full scene first; OnCreate can then find any object in
    // it.
    BeginBatch();
    if (sceneLoader) {
        activeSceneLoaded = sceneLoader(*this, buildIndex, buildList[buildIndex]);
    } else {
        activeSceneLoaded = true;
        Log::Warningf("No scene loader is set; scene {} is empty.", buildIndex);
    }
    EndBatch();
    // Listeners hear of the switch after the new scene's OnCreate and OnEnable, but its queued
    // Starts wait for the next RunStarts. The copy lets a listener add or remove listeners.
    auto listeners = impl->sceneListeners;
    for (auto& [id, l] : listeners) l(previous, buildIndex);
}

// Scene and pause listeners draw ids from one counter, so an id is unique across both lists.
int Engine::AddSceneChangedListener(std::function<void(int, int)> listener) {
    impl->sceneListeners.emplace_back(impl->nextListenerId, std::move(listener));
    return impl->nextListenerId++;
}
void Engine::RemoveSceneChangedListener(int id) {
    auto& v = impl->sceneListeners;
    v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.first == id; }), v.end());
}

void Engine::SetApplicationPaused(bool paused) {
    // Repeating the current state notifies nobody, so a host may report it more than once.
    if (impl->applicationPaused == paused) return;
    impl->applicationPaused = paused;
    // A copy: a listener may add or remove listeners.
    auto listeners = impl->pauseListeners;
    for (auto& [id, fn] : listeners) fn(paused);
}
bool Engine::ApplicationPaused() const {
    return impl->applicationPaused;
}
int Engine::AddApplicationPauseListener(std::function<void(bool)> listener) {
    impl->pauseListeners.emplace_back(impl->nextListenerId, std::move(listener));
    return impl->nextListenerId++;
}
void Engine::RemoveApplicationPauseListener(int id) {
    auto& v = impl->pauseListeners;
    v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.first == id; }), v.end());
}

// ---- frame -----------------------------------------------------------------

void Engine::RunStarts() {
    // Starts queued while this runs (objects made in a Start) run in the same pass.
    for (size_t i = 0; i < impl->startQueue.size(); ++i) {
        // A component destroyed while it waited in the queue reads as none.
        Component* c = impl->startQueue[i].Get();
        if (!c) continue;
        // Cleared even if Start does not run now; otherwise the next enable would not queue the
        // component again.
        c->startQueued = false;
        if (c->started) continue;
        if (!c->live) continue;  // queued again on its next enable
        c->started = true;
        c->Start();
    }
    impl->startQueue.clear();
}

void Engine::FixedStep() {
    RunStarts();
    time.inFixedStep = true;
    // Within a step deltaTime equals the fixed step, so code shared by Update and FixedUpdate can
    // read the same field. The frame's value is put back at the end.
    float savedDelta = time.deltaTime;
    time.deltaTime = time.fixedDeltaTime;
    // Taken before the loop, so components added during this step first take part in the next one.
    size_t n = impl->fixedList.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = impl->fixedList[i];
        if (c && c->live && c->started && c->wantsFixedUpdate) c->FixedUpdate();
    }
    // By index: a hook may add a system (it joins from the next pass).
    for (size_t i = 0; i < systems.size(); ++i) systems[i]->FixedStep(time.fixedDeltaTime);
    time.fixedTime += time.fixedDeltaTime;
    ++time.fixedStepCount;
    uint64_t step = time.fixedStepCount;
    // A routine that waited during step 7 recorded 7; the counter is now 8, so it resumes at the
    // end of that same step. If it waits again here it records 8 and has to wait for the next
    // step.
    impl->Pass([step](const detail::RoutineRecord& r) {
        return r.kind == WaitKind::NextFixedStep && r.fixedStep < step;
    });
    time.deltaTime = savedDelta;
    time.inFixedStep = false;
}

void Engine::Frame(float realDelta) {
    if (realDelta < 0) realDelta = 0;
    ++time.frameCount;
    time.unscaledDeltaTime = realDelta;
    time.unscaledTime += realDelta;
    // The real delta is capped first and scaled afterwards: a hitch of 0.5 with a maximum of 0.1
    // and a timeScale of 2 advances the game by 0.2. unscaledTime takes the full 0.5.
    time.deltaTime = std::min(realDelta, time.maximumDeltaTime) * time.timeScale;
    time.time += time.deltaTime;

    input.BeginFrame();
    RunStarts();
    // Fixed time catches up with game time in whole steps. With fixed time at 0.04, steps of 0.02
    // and game time at 0.07, one step runs to 0.06 and the remaining 0.01 carries over to a later
    // frame.
    if (time.timeScale > 0) {
        // A small tolerance keeps float drift from dropping a step (0.02 in binary is inexact).
        while (time.fixedTime + time.fixedDeltaTime <= time.time + 1e-7) FixedStep();
    }
    // Starts whatever the fixed steps created or enabled, so it can get its first Update in this
    // frame.
    RunStarts();

    size_t n = impl->updateList.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = impl->updateList[i];
        // Checked for each entry at its turn, because an earlier Update may have destroyed or
        // disabled this component.
        if (c && c->live && c->started && c->wantsUpdate) c->Update();
    }

    const uint64_t frame = time.frameCount;
    const double now = time.time, realNow = time.unscaledTime;
    impl->Pass([&](detail::RoutineRecord& r) {
        // A wait begun in this frame is not resumed in it. A NextFrame wait from an Update in
        // frame 5 is refused by the pass of frame 5 and resumed by that of frame 6; a wait of zero
        // seconds takes a frame as well.
        if (r.frame >= frame) return false;
        switch (r.kind) {
            case WaitKind::GameSeconds:
                // The tolerance stops rounding in the summed times from delaying a due wait by a
                // frame.
                return now + 1e-6 >= r.wakeTime;
            case WaitKind::RealSeconds:
                return realNow + 1e-6 >= r.wakeTime;
            case WaitKind::NextFrame:
                return true;
            case WaitKind::Until:
                // Until without a condition resumes on the next frame instead of waiting forever;
                // so does While.
                return !r.condition || r.condition();
            case WaitKind::While:
                return !r.condition || !r.condition();
            default:
                // Fixed-step and end-of-frame waits are served by their own passes.
                return false;
        }
    });

    for (size_t i = 0; i < systems.size(); ++i) systems[i]->LateFrame(time.deltaTime);
    for (size_t i = 0; i < systems.size(); ++i) systems[i]->Render();
    // Has no frame test, so a wait for the end of the frame begun in this frame's Update resumes
    // in the same frame, after Render.
    impl->Pass([](const detail::RoutineRecord& r) { return r.kind == WaitKind::EndOfFrame; });
    for (size_t i = 0; i < systems.size(); ++i) systems[i]->EndOfFrame();
    // Comes after the update loops and system hooks, so compacting the lists cannot shift entries
    // under them.
    FlushDestroyed();

    // Scene switches come last.
    if (impl->pendingScene >= 0) {
        int index = impl->pendingScene;
        // Cleared before the switch, so a LoadScene called by the new scene's callbacks is kept
        // for the next frame.
        impl->pendingScene = -1;
        SwitchScene(index);
    }
    if (!impl->asyncLoads.empty()) {
        // A copy, since completion callbacks may request more loads; those are looked at in the
        // next frame.
        auto loads = impl->asyncLoads;
        for (auto& op : loads) {
            // A load requested in frame 10 is passed over at the end of that frame and reaches 0.9
            // in frame 11. It stays there until allowActivation is true, then the scene switches.
            if (time.frameCount > op->requestFrame) op->progress = 0.9f;
            if (op->progress < 0.9f || !op->allowActivation) continue;
            auto& v = impl->asyncLoads;
            v.erase(std::find(v.begin(), v.end(), op));
            SwitchScene(op->sceneIndex);
            op->progress = 1;
            // Set before the callbacks run, so they see a completed load, and an OnCompleted
            // called from inside one fires at once.
            op->done = true;
            auto callbacks = std::move(op->completed);
            for (auto& cb : callbacks) cb();
        }
    }
}

// ---- input -----------------------------------------------------------------

void Input::QueuePointerDown(Vec2 s) {
    queue.push_back({Event::Down, s});
}
void Input::QueuePointerMove(Vec2 s) {
    queue.push_back({Event::Move, s});
}
void Input::QueuePointerUp(Vec2 s) {
    queue.push_back({Event::Up, s});
}
void Input::QueueBack() {
    queue.push_back({Event::Back, {}});
}

// Applies the events queued since the last frame. down, up and back last for one frame, while held
// and position carry over.
void Input::BeginFrame() {
    down = up = back = false;
    // A press and release queued between two frames leave both down and up true with held false,
    // so a quick tap is not lost. The last event decides the position.
    for (const Event& e : queue) {
        switch (e.kind) {
            case Event::Down:
                down = true;
                held = true;
                position = e.pos;
                break;
            case Event::Move:
                position = e.pos;
                break;
            case Event::Up:
                up = true;
                held = false;
                position = e.pos;
                break;
            case Event::Back:
                back = true;
                break;
        }
    }
    queue.clear();
}

// ---- random ----------------------------------------------------------------

namespace {
// One step of the splitmix64 generator, keeping the upper 32 bits. x advances through the
// reference, so successive calls give different words.
uint32_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}
// k must be 1 to 31: a shift by 32 is undefined for a 32-bit value.
uint32_t Rotl(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}
}  // namespace

// Spreads one 32-bit seed over the whole state, so even seed 0 gives a mixed start. A state of all
// zeros would produce zeros forever. The same seed repeats the same sequence.
void RandomGenerator::Seed(uint32_t seed) {
    uint64_t x = seed;
    for (auto& v : s) v = SplitMix(x);
}
// The xoshiro128** step. The result comes from the state before the update, and the order of the
// xors is part of the algorithm: swapping lines changes every later number.
uint32_t RandomGenerator::NextU32() {
    uint32_t result = Rotl(s[1] * 5, 7) * 9;
    uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 11);
    return result;
}
float RandomGenerator::Value() {
    // 24 random bits over 2^24 - 1 steps: both 0 and 1 are reachable.
    return static_cast<float>(NextU32() >> 8) / 16777215.0f;
}
// Either order of the bounds works, as max - min may be negative.
float RandomGenerator::Range(float min, float max) {
    return min + (max - min) * Value();
}
int RandomGenerator::RangeInclusive(int min, int max) {
    // Swapped bounds are accepted and put in order.
    if (max < min) std::swap(min, max);
    // Computed in 64 bits: the full int range has 2^32 values, which 32 bits cannot hold.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min) + 1;
    // Rejection keeps every value equally likely.
    uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    // For 1 to 6 the span is 6 and 2^32 leaves a remainder of 4, so the four highest draws are
    // thrown away and the rest divide evenly by 6. Without that, some results would come up
    // slightly more often.
    uint64_t v;
    do v = NextU32();
    while (v >= limit);
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(v % span));
}

// ---- drivers ---------------------------------------------------------------

void HeadlessDriver::Step(int count) {
    for (int i = 0; i < count; ++i) {
        engine.Frame(delta);
        ++frames;
        // Queued after the frame, so a Tap shows as down in one frame and as up in the next, with
        // held true in between.
        if (pendingUp) {
            engine.Input().QueuePointerUp(pendingUpPos);
            pendingUp = false;
        }
    }
}
void HeadlessDriver::RunFor(double seconds) {
    // Rounds to the nearest whole number of frames: one second at a delta of 0.02 adds 50 frames
    // to the current count.
    uint64_t target = frames + static_cast<uint64_t>(seconds / delta + 0.5);
    while (frames < target) Step();
}
// The press takes effect at the next Step and the release one frame later, so a full tap needs two
// steps. A second Tap before stepping queues another press but replaces the pending release.
void HeadlessDriver::Tap(Vec2 screen) {
    engine.Input().QueuePointerDown(screen);
    pendingUp = true;
    pendingUpPos = screen;
}

RealtimeClock::RealtimeClock() {}
float RealtimeClock::Tick() {
    int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    // A last of 0 means there is no earlier reading, so the first Tick returns 0 rather than the
    // time since the clock's epoch. The subtraction is done in whole microseconds, before the
    // conversion to float could lose precision.
    float dt = last == 0 ? 0.0f : static_cast<float>(now - last) * 1e-6f;
    last = now;
    return dt;
}

}  // namespace engine

/*
 * Pins down when components are created, enabled, started, updated and destroyed, and checks
 * handles, ids, templates, transforms and random numbers beside that. The ordering cases form a
 * table: each runs against a new World, whose Recorders append tagged words to one Journal, and
 * the joined text must equal the expected string. A "|" written by a case separates what happened
 * before a step from what happened after it. Tests that need their own component types or a look
 * at live objects stand alone below the table. Where recorders are still alive at the end, the
 * journal has to be declared before the engine.
 */
#include <gtest/gtest.h>

#include <functional>

#include "recorder.h"

using namespace engine;
using testing_support::Journal;
using testing_support::Recorder;

namespace {

struct World {
    Journal journal;  // outlives the engine, whose teardown still records
    Engine engine;
    // With logUpdates off, fixed and ordinary updates leave no trace, which keeps the expected
    // strings short. Setting it after AddComponent is early enough, because updates first run in a
    // later Frame.
    Recorder* Add(GameObject* o, const std::string& tag, bool logUpdates = false) {
        auto* r = o->AddComponent<Recorder>(journal, tag);
        r->logUpdates = logUpdates;
        return r;
    }
};

// One row of the table: act drives the world, and expected is the whole journal joined with
// spaces, so an extra callback fails the case just as a missing one does.
struct LifecycleCase {
    const char* name;
    std::function<void(World&)> act;
    const char* expected;
};

class LifecycleOrder : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(LifecycleOrder, RecordsCallbacksInOrder) {
    World w;
    GetParam().act(w);
    EXPECT_EQ(w.journal.Joined(), GetParam().expected);
}

const LifecycleCase kCases[] = {
    {"CreateActive_StartBeforeFirstUpdate",
     [](World& w) {
         auto* o = w.engine.CreateObject("a");
         w.Add(o, "a", true);
         // A frame of 1/60 s, about 0.0167 s, is too short for a fixed step, so no a.fixed
         // appears.
         w.engine.Frame(1.0f / 60);
     },
     "a.create a.enable a.start a.update"},
    {"FixedUpdateAfterStart",
     [](World& w) {
         auto* o = w.engine.CreateObject("a");
         w.Add(o, "a", true);
         // 0.02 s is enough for one fixed step, which runs after the start and before the ordinary
         // update.
         w.engine.Frame(0.02f);
     },
     "a.create a.enable a.start a.fixed a.update"},
    {"CreateInactive_CreatedWhenFirstActivated",
     [](World& w) {
         auto* o = w.engine.CreateObject("a", nullptr, false);
         w.Add(o, "a");
         // This frame passes over the inactive object without a single callback, as the leading
         // "|" in the expected text shows.
         w.engine.Frame(1.0f / 60);
         w.journal.Add("|");
         o->SetActive(true);
         w.engine.Frame(1.0f / 60);
     },
     "| a.create a.enable a.start"},
    {"DeactivateParent_DisablesChildrenToo",
     [](World& w) {
         auto* p = w.engine.CreateObject("p");
         auto* c = w.engine.CreateObject("c", p);
         w.Add(p, "p");
         w.Add(c, "c");
         w.engine.Frame(1.0f / 60);
         w.journal.Clear();
         p->SetActive(false);
         w.journal.Add("|");
         // Reactivation brings enable alone: create and start run once in a component's life. The
         // parent comes before the child in both directions.
         p->SetActive(true);
     },
     "p.disable c.disable | p.enable c.enable"},
    {"InactiveChildStaysUncreatedWhenParentActivates",
     [](World& w) {
         auto* p = w.engine.CreateObject("p", nullptr, false);
         auto* c = w.engine.CreateObject("c", p, false);
         w.Add(p, "p");
         w.Add(c, "c");
         // The child was made inactive itself, so an active parent is not enough to create it; it
         // waits for its own SetActive.
         p->SetActive(true);
         w.journal.Add("|");
         c->SetActive(true);
     },
     "p.create p.enable | c.create c.enable"},
    {"DisableBeforeFirstFrame_DefersStart",
     [](World& w) {
         auto* o = w.engine.CreateObject("a");
         auto* r = w.Add(o, "a", true);
         r->SetEnabled(false);
         w.engine.Frame(1.0f / 60);
         w.journal.Add("|");
         r->SetEnabled(true);
         // The start held back by the disable happens here. Time from the first frame still
         // counts: 2/60 s is about 0.033 s, past one fixed step, hence a.fixed although this frame
         // alone is too short.
         w.engine.Frame(1.0f / 60);
     },
     "a.create a.enable a.disable | a.enable a.start a.fixed a.update"},
    {"DisabledComponentIsCreatedButNotEnabled",
     [](World& w) {
         auto* o = w.engine.CreateObject("a", nullptr, false);
         auto* r = w.Add(o, "a");
         // Disabled before the object was ever active: activation still creates the component, but
         // neither enable nor start follows.
         r->SetEnabled(false);
         o->SetActive(true);
         w.engine.Frame(1.0f / 60);
     },
     "a.create"},
    {"DestroyRunsDisableAtOnceAndDestroyAtFrameEnd",
     [](World& w) {
         auto* o = w.engine.CreateObject("a");
         w.Add(o, "a");
         w.engine.Frame(1.0f / 60);
         w.journal.Clear();
         w.engine.Destroy(o);
         w.journal.Add("|");
         w.engine.Frame(1.0f / 60);
     },
     "a.disable | a.destroy"},
    {"DestroyDuringUpdate_OthersStillRunThisFrame",
     [](World& w) {
         struct Killer : Component {
             ObjectRef victim;
             void Update() override {
                 // The handle reads none once the victim is destroyed, so the second frame does
                 // not destroy it again.
                 if (victim) Engine::Current().Destroy(victim.Get());
             }
         };
         auto* killer = w.engine.CreateObject("k")->AddComponent<Killer>();
         auto* v = w.engine.CreateObject("v");
         w.Add(v, "v", true);
         killer->victim = v;
         // Starts come before the first update, so v.start is recorded although v is destroyed in
         // this same frame.
         w.engine.Frame(1.0f / 60);
         w.engine.Frame(1.0f / 60);
     },
     // the killer runs first: v is disabled before its own update
     "v.create v.enable v.start v.disable v.destroy"},
    {"BatchCreatesAllBeforeAnyCallback_InFileOrder",
     [](World& w) {
         w.engine.BeginBatch();
         auto* a = w.engine.CreateObject("a");
         auto* b = w.engine.CreateObject("b");
         auto* c = w.engine.CreateObject("c", nullptr, false);
         w.Add(a, "a");
         w.Add(b, "b");
         w.Add(c, "c");
         w.journal.Add("|");
         // Callbacks held back since BeginBatch run now, create and enable together for one object
         // before the next one's turn. c is inactive and gets none.
         w.engine.EndBatch();
     },
     "| a.create a.enable b.create b.enable"},
};

// The case name becomes part of the test name, so gtest needs it to be unique and free of spaces
// and hyphens.
INSTANTIATE_TEST_SUITE_P(Core, LifecycleOrder, ::testing::ValuesIn(kCases),
                         [](const auto& pi) { return std::string(pi.param.name); });

TEST(Lifecycle, CreationCallbackSeesWholeBatch) {
    // A scene-wide lookup in the first object's OnCreate finds components whose own
    // creation has not run yet.
    struct Marker : Component {
        bool created = false;
        void OnCreate() override { created = true; }
    };
    struct First : Component {
        size_t seen = 0, seenCreated = 0;
        void OnCreate() override {
            for (Marker* m : Engine::Current().FindAll<Marker>()) {
                ++seen;
                seenCreated += m->created;
            }
        }
    };
    Engine e;
    e.BeginBatch();
    First* first = e.CreateObject("manager")->AddComponent<First>();
    for (int i = 0; i < 3; ++i) e.CreateObject("m")->AddComponent<Marker>();
    // Inactive, so FindAll passes over it: 3 of the 4 markers are seen.
    e.CreateObject("hidden", nullptr, false)->AddComponent<Marker>();
    e.EndBatch();
    EXPECT_EQ(first->seen, 3u);
    EXPECT_EQ(first->seenCreated, 0u);
}

TEST(Lifecycle, ObjectDeactivatedBeforeItsCreationIsCreatedOnNextActivation) {
    Journal j;
    Engine e;
    struct Hider : Component {
        ObjectRef target;
        // Runs while the batch is being finished and before t has had its turn, since h was made
        // first; t is then skipped.
        void OnCreate() override { target->SetActive(false); }
    };
    e.BeginBatch();
    auto* h = e.CreateObject("h")->AddComponent<Hider>();
    auto* t = e.CreateObject("t");
    t->AddComponent<Recorder>(j, "t");
    // Has to be set before EndBatch, because OnCreate reads it there.
    h->target = t;
    e.EndBatch();
    EXPECT_EQ(j.Joined(), "");
    t->SetActive(true);
    EXPECT_EQ(j.Joined(), "t.create t.enable");
}

TEST(Lifecycle, HandlesReadNoneAfterDestroy) {
    Engine e;
    GameObject* o = e.CreateObject("a");
    GameObject* child = e.CreateObject("child", o);
    // Declaring the journal after the engine works here because the recorder is destroyed by the
    // frame below; one still alive at the end would record into a journal that is already gone.
    Journal j;
    Ref<Recorder> r = child->AddComponent<Recorder>(j, "r");
    ObjectRef ref = o, childRef = child;
    EXPECT_TRUE(ref && childRef && r);
    // Takes the child and its component along, and all three handles read none at once, before the
    // frame that frees the objects.
    e.Destroy(o);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(r);
    e.Frame(0.016f);
    // A new object may reuse the slot; the old handle must still read as none.
    GameObject* fresh = e.CreateObject("fresh");
    EXPECT_FALSE(ref);
    EXPECT_EQ(ObjectRef(fresh).Get(), fresh);
    EXPECT_EQ(e.LiveObjectCount(), 1u);
}

TEST(Lifecycle, InstanceIdsAreUnique) {
    Engine e;
    std::set<int32_t> ids;
    for (int i = 0; i < 100; ++i) {
        auto* o = e.CreateObject("o");
        ids.insert(o->InstanceId());
        // Objects and components draw from one id space, so 100 of each must give 200 different
        // values.
        ids.insert(o->AddComponent<Component>()->InstanceId());
    }
    EXPECT_EQ(ids.size(), 200u);
}

TEST(Lifecycle, TemplateCopyRunsCreateAndEnableInsideTheCall) {
    // A template written in code. The "built" entry marks the end of Build, so the journal shows
    // whether callbacks ran during building or after it.
    struct Tpl : Template {
        Journal& j;
        std::string name = "car";
        explicit Tpl(Journal& jj) : j(jj) {}
        GameObject* Build(Engine& e, GameObject* parent) const override {
            GameObject* root = e.CreateObject("car", parent);
            root->AddComponent<Recorder>(j, "car")->logUpdates = false;
            GameObject* icon = e.CreateObject("icon", root);
            icon->AddComponent<Recorder>(j, "icon")->logUpdates = false;
            j.Add("built");
            return root;
        }
        const std::string& Name() const override { return name; }
    };
    Journal j;
    Engine e;
    Tpl t(j);
    GameObject* parent = e.CreateObject("lane");
    parent->SetPosition(Vec3(10, 0, 0));
    // Position and angle are in world space: with the parent at x = 10, the car still ends up at x
    // = 1, not 11.
    GameObject* car = e.Instantiate(t, Vec3(1, 2, 0), 90.0f, parent);
    EXPECT_EQ(j.Joined(), "built car.create car.enable icon.create icon.enable");
    EXPECT_NEAR(car->Position().x, 1, 1e-5);
    EXPECT_NEAR(car->Position().y, 2, 1e-5);
    EXPECT_NEAR(car->Rotation(), 90, 1e-4);
    EXPECT_EQ(car->Parent(), parent);
    // Create and enable were done when Instantiate returned; the start waits for this frame.
    e.Frame(0.016f);
    EXPECT_EQ(j.Joined(),
              "built car.create car.enable icon.create icon.enable car.start icon.start");
}

TEST(Transform, WorldAndLocalConversionsRoundTrip) {
    Engine e;
    auto* p = e.CreateObject("p");
    p->SetLocalPosition(Vec3(5, 0, 0));
    p->SetLocalRotation(90);
    p->SetLocalScale(Vec3(2, 2, 1));
    auto* c = e.CreateObject("c", p);
    c->SetLocalPosition(Vec3(1, 0, 0));
    // Scale, then rotation, then offset: (1, 0) becomes (2, 0), turned by 90 degrees (0, 2), moved
    // by 5 (5, 2).
    EXPECT_NEAR(c->Position().x, 5, 1e-5);
    EXPECT_NEAR(c->Position().y, 2, 1e-5);
    Vec3 back = p->InverseTransformPoint(c->Position());
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 0, 1e-5);
    Vec2 d = c->TransformDirection(Vec2(1, 0));
    // Directions turn with the object but ignore position and scale, so the result is (0, 1) and
    // not (0, 2).
    EXPECT_NEAR(d.x, 0, 1e-5);
    EXPECT_NEAR(d.y, 1, 1e-5);
    // Reparenting keeps the world pose.
    c->SetParent(nullptr);
    EXPECT_NEAR(c->Position().y, 2, 1e-5);
    EXPECT_NEAR(c->Rotation(), 90, 1e-4);
}

TEST(Transform, NlerpTakesTheShortWayAndClampsTheFactor) {
    // From 170 to -170 the short way is 20 degrees across 180, so halfway is 180 and not 0.
    EXPECT_NEAR(Mathf::NlerpAngle(170, -170, 0.5f), 180, 1e-3);
    EXPECT_NEAR(Mathf::NlerpAngle(0, 90, 2.0f), 90, 1e-3);
    EXPECT_NEAR(Mathf::NlerpAngle(0, 90, 0.5f), 45, 1e-3);
    // A quaternion lerp is not a slerp: it moves slower near its ends.
    EXPECT_NEAR(Mathf::NlerpAngle(0, 90, 0.25f), 21.598f, 1e-2);
}

TEST(Random, RangesAreInclusiveAndSeeded) {
    RandomGenerator a(7), b(7);
    bool sawMin = false, sawMax = false;
    for (int i = 0; i < 20000; ++i) {
        int v = a.RangeInclusive(1, 3);
        EXPECT_EQ(v, b.RangeInclusive(1, 3));
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 3);
        sawMin |= v == 1;
        sawMax |= v == 3;
        float f = a.Range(2.0f, 4.0f);
        // The result is dropped, but b must make the same draws as a; leaving this out would put
        // the two sequences out of step and break the comparison above.
        b.Range(2.0f, 4.0f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LE(f, 4.0f);
    }
    EXPECT_TRUE(sawMin && sawMax);
    // An empty range returns its bound exactly.
    EXPECT_EQ(a.Range(5.0f, 5.0f), 5.0f);
}

}  // namespace

/*
 * Records lifecycle callbacks in a Journal to check the order in which scenes are replaced, and
 * compares lookups with a small hand-built hierarchy. Scene requests are made between frames and
 * take effect while Frame runs, except LoadSceneNow, which the tests use to set up a first scene.
 */
#include <gtest/gtest.h>

#include "recorder.h"

using namespace engine;
using testing_support::Journal;
using testing_support::Recorder;

namespace {

// A loader that builds scenes in code: scene i has objects "s<i>-a" and "s<i>-b".
struct Scenes {
    // Declared before the engine and so destroyed after it, which keeps the journal valid for
    // recorders that write while the engine goes down.
    Journal j;
    Engine e;
    Scenes() {
        e.SetBuildList({"0.scene", "1.scene", "2.scene"});
        e.SetSceneLoader([this](Engine& eng, int index, const std::string&) {
            for (const char* n : {"a", "b"}) {
                std::string name = "s" + std::to_string(index) + "-" + n;
                eng.CreateObject(name)->AddComponent<Recorder>(j, name)->logUpdates = false;
            }
            return true;
        });
    }
};

TEST(SceneLoading, SwitchHappensAtFrameEndAndNotifiesAfterCreation) {
    Scenes s;
    s.e.LoadSceneNow(0);
    std::vector<std::pair<int, int>> changes;
    s.e.AddSceneChangedListener([&](int a, int b) {
        changes.push_back({a, b});
        s.j.Add("changed");
    });
    s.j.Clear();
    s.e.LoadScene(1);
    EXPECT_EQ(s.e.ActiveSceneIndex(), 0);
    s.e.Frame(0.016f);
    EXPECT_EQ(s.e.ActiveSceneIndex(), 1);
    EXPECT_EQ(s.e.ActiveScenePath(), "1.scene");
    // Objects of the old scene still get their Start in this frame before they are torn down. The
    // new ones are created and enabled, with no Start yet, and the listener runs last.
    EXPECT_EQ(s.j.Joined(),
              "s0-a.start s0-b.start s0-a.disable s0-b.disable s0-a.destroy s0-b.destroy "
              "s1-a.create s1-a.enable s1-b.create s1-b.enable changed");
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(s.e.SceneCount(), 3);
}

TEST(SceneLoading, BackgroundLoadHoldsAtNinetyPercentUntilAllowed) {
    Scenes s;
    s.e.LoadSceneNow(0);
    auto op = s.e.LoadSceneAsync(2);
    op->SetAllowActivation(false);
    bool completed = false;
    op->OnCompleted([&] {
        completed = true;
        EXPECT_EQ(Engine::Current().ActiveSceneIndex(), 2);  // after the switch
    });
    // Five frames without permission leave the load at 0.9 with the old scene active; the first
    // frame after permission completes it.
    for (int i = 0; i < 5; ++i) s.e.Frame(0.016f);
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(s.e.ActiveSceneIndex(), 0);
    op->SetAllowActivation(true);
    s.e.Frame(0.016f);
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(completed);
    EXPECT_EQ(s.e.ActiveSceneIndex(), 2);
}

TEST(SceneLoading, SurvivorsKeepTheirChildrenAcrossLoads) {
    Scenes s;
    s.e.LoadSceneNow(0);
    GameObject* music = s.e.CreateObject("music");
    GameObject* child = s.e.CreateObject("track", music);
    s.e.KeepAcrossScenes(child);  // keeps the root with it
    ObjectRef m = music, c = child;
    s.e.LoadScene(1);
    s.e.Frame(0.016f);
    EXPECT_TRUE(m && c);
    EXPECT_FALSE(s.e.Find("s0-a"));
    EXPECT_TRUE(s.e.Find("s1-a"));
    EXPECT_EQ(s.e.Find("music/track"), child);
}

TEST(SceneLoading, BadIndexIsRefusedWithALogLine) {
    Scenes s;
    LogCapture log;
    s.e.LoadScene(7);
    s.e.Frame(0.016f);
    // No scene was loaded before, so the refused request leaves the index at -1.
    EXPECT_EQ(s.e.ActiveSceneIndex(), -1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "build index 7"));
}

TEST(Lookup, SceneWideAndHierarchyLookupsFollowHierarchyOrder) {
    Journal j;
    Engine e;
    auto* a = e.CreateObject("a");
    auto* a1 = e.CreateObject("a1", a);
    // Created inactive, so the lookups over many objects skip it unless they are called with true.
    auto* a2 = e.CreateObject("a2", a, false);
    auto* b = e.CreateObject("b");
    Recorder* ra = a->AddComponent<Recorder>(j, "a");
    Recorder* ra1 = a1->AddComponent<Recorder>(j, "a1");
    Recorder* ra2 = a2->AddComponent<Recorder>(j, "a2");
    Recorder* rb = b->AddComponent<Recorder>(j, "b");
    EXPECT_EQ(e.FindAll<Recorder>(), (std::vector<Recorder*>{ra, ra1, rb}));
    EXPECT_EQ(e.FindAll<Recorder>(true), (std::vector<Recorder*>{ra, ra1, ra2, rb}));
    EXPECT_EQ(a->GetComponentsInChildren<Recorder>(), (std::vector<Recorder*>{ra, ra1}));
    EXPECT_EQ(a->GetComponentsInChildren<Recorder>(true), (std::vector<Recorder*>{ra, ra1, ra2}));
    // The search upwards begins at the object itself, and here it finds a component on an inactive
    // one.
    EXPECT_EQ(a2->GetComponentInParent<Recorder>(), ra2);
    EXPECT_EQ(a1->GetComponentInParent<Component>(), ra1);
    // The move puts a2 first among the children; the path lookup goes by name and still finds a1.
    a1->SetSiblingIndex(1);
    EXPECT_EQ(a->Child(0), a2);
    EXPECT_EQ(e.Find("a/a1"), a1);
}

}  // namespace

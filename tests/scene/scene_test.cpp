// Scene files load as written; template copies resolve their references to their own objects;
// build list and scene numbering.
#include "test_components.h"

namespace scenetest {
namespace {

// Object 1 refers to object 2, which is written after it, so references can only be resolved once
// the later objects are known. "Loose" has no id, which is allowed because nothing refers to it.
const char* kRoundTripScene = R"({
  "name": "RoundTrip",
  "objects": [
    {"id": 1, "name": "Junction", "tag": "TrafficLight", "layer": "Ground",
     "transform": {"position": [1, 2, 3], "rotation": 90, "scale": [2, 2]},
     "components": [
       {"type": "Light", "count": 7, "speed": 2.5, "on": true, "label": "north", "mode": "Blink",
        "offset": [0.5, -1], "point": [1, 2, 3], "color": "#ff000080",
        "delay": {"min": 1, "max": 20}, "layer": "Car1", "mask": ["Car1", "Car2"],
        "target": {"ref": 2}, "partner": {"ref": 2, "component": "Light"},
        "probes": [{"offset": [1, 0]}, {"offset": [2, 0], "radius": 1.5}],
        "targets": [{"ref": 2}, null, {"ref": 1}],
        "sprite": "Art/light"}
     ]},
    {"id": 2, "name": "Other", "parent": 1, "active": false,
     "components": [
       {"type": "Light", "enabled": false, "color": [0, 0.5, 1, 1], "tuned": 9},
       {"type": "Marker", "order": 3}
     ]},
    {"name": "Loose"}
  ]
})";

TEST(SceneFile, LoadsObjectsAndFieldsAsWritten) {
    TempContent content;
    content.Write("Scenes/0.scene.json", kRoundTripScene);
    content.Write("Art/light.json", "{}");
    scene::Content c(content.Root());
    Engine e;
    scene::ProblemList problems;
    ASSERT_TRUE(c.LoadScene(e, "Scenes/0.scene.json", &problems));
    EXPECT_TRUE(problems.empty()) << Lines(problems);

    // "Other" names object 1 as its parent and hangs below it, so three objects in the file leave
    // two roots, in file order.
    ASSERT_EQ(e.Roots().size(), 2u);
    GameObject* junction = e.Roots()[0];
    EXPECT_EQ(junction->Name(), "Junction");
    EXPECT_EQ(junction->Tag(), "TrafficLight");
    // Layers are written by name and stored as an index. The numbers expected here come from the
    // project settings that TempContent copies in, not from this scene.
    EXPECT_EQ(junction->Layer(), 1);
    EXPECT_EQ(junction->LocalPosition(), Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(junction->LocalRotation(), 90);
    // A scale with two numbers gets a z of 1, unlike a position or point, where the missing z is
    // 0. A z scale of 0 would flatten the object.
    EXPECT_EQ(junction->LocalScale(), Vec3(2, 2, 1));
    EXPECT_EQ(e.Roots()[1]->Name(), "Loose");
    ASSERT_EQ(junction->ChildCount(), 1u);
    GameObject* other = junction->Child(0);
    EXPECT_FALSE(other->ActiveSelf());

    Light* a = junction->GetComponent<Light>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 7);
    EXPECT_FLOAT_EQ(a->speed, 2.5f);
    EXPECT_TRUE(a->on);
    EXPECT_EQ(a->label, "north");
    EXPECT_EQ(a->mode, Mode::Blink);
    EXPECT_EQ(a->offset, Vec2(0.5f, -1));
    EXPECT_EQ(a->point, Vec3(1, 2, 3));
    // With eight hex digits the last pair is the alpha: 0x80 is 128, so the alpha is 128 / 255,
    // about 0.502.
    EXPECT_EQ(a->color, Color(1, 0, 0, 128 / 255.0f));
    EXPECT_EQ(a->delay.Minimum, 1);
    EXPECT_EQ(a->delay.Maximum, 20);
    EXPECT_EQ(a->layer, 3);
    // Car1 is layer 3 and Car2 is layer 4, so the mask has bits 8 and 16 set, which makes 24.
    EXPECT_EQ(a->mask, (1u << 3) | (1u << 4));
    // The member initialiser of tuned is 0 and its declared default is 2.5, so this value proves
    // that the declaration in Describe was applied.
    EXPECT_FLOAT_EQ(a->tuned, 2.5f) << "declared default applies when the field is left out";
    EXPECT_EQ(a->target.Get(), other);
    Light* b = other->GetComponent<Light>();
    // The reference names an object and a component type, and it must lead to the Light on object
    // 2 and not to the one holding the reference.
    EXPECT_EQ(a->partner.Get(), b);
    ASSERT_EQ(a->probes.size(), 2u);
    EXPECT_EQ(a->probes[0].offset, Vec2(1, 0));
    // The first probe leaves radius out and keeps the struct's own 0.5. The second sets 1.5, so
    // list elements do not share values.
    EXPECT_FLOAT_EQ(a->probes[0].radius, 0.5f);
    EXPECT_FLOAT_EQ(a->probes[1].radius, 1.5f);
    ASSERT_EQ(a->targets.size(), 3u);
    EXPECT_EQ(a->targets[0].Get(), other);
    // A null entry keeps its place in the list as an empty reference. Dropping it would shift the
    // entries after it and make the size 2.
    EXPECT_FALSE(a->targets[1]);
    EXPECT_EQ(a->targets[2].Get(), junction);
    ASSERT_TRUE(a->sprite);
    // The scene names the asset without an extension and the loader finds the .json file. Only
    // part of the path is compared because the temporary root differs on each run.
    EXPECT_NE(a->sprite->file.find("Art/light.json"), std::string::npos);

    EXPECT_FALSE(b->Enabled());
    EXPECT_EQ(b->color, Color(0, 0.5f, 1, 1));
    EXPECT_FLOAT_EQ(b->tuned, 9);
    EXPECT_EQ(other->GetComponent<Marker>()->order, 3);
    EXPECT_EQ(other->GetComponent<Marker>()->created, 0) << "inactive object: not created yet";
}

TEST(SceneFile, CallbacksRunAfterTheWholeSceneExists) {
    TempContent content;
    content.Write("s.json", R"({"objects": [
        {"id": 1, "name": "A", "components": [{"type": "Marker", "order": 1}]},
        {"id": 2, "name": "B", "components": [{"type": "Marker", "order": 2}]}]})");
    scene::Content c(content.Root());
    Engine e;
    // The open batch holds back OnCreate while the scene loads, which makes the moment between
    // "objects exist" and "callbacks run" visible to the test.
    e.BeginBatch();
    ASSERT_TRUE(c.LoadScene(e, "s.json"));
    // The component can already be found here but its counter is still 0. A callback that ran
    // during loading could look for an object that has not been built yet.
    EXPECT_EQ(e.Find("A")->GetComponent<Marker>()->created, 0);
    e.EndBatch();
    // Exactly 1 for both objects: closing the batch runs each held callback once, neither skipping
    // nor repeating it.
    EXPECT_EQ(e.Find("A")->GetComponent<Marker>()->created, 1);
    EXPECT_EQ(e.Find("B")->GetComponent<Marker>()->created, 1);
}

// A car-like template: the root's references point into its own copy.
const char* kCarTemplate = R"({
  "name": "Car",
  "objects": [
    {"id": 1, "name": "Car", "tag": "Vehicle", "layer": "Vehicle",
     "components": [{"type": "Light", "enabled": false, "target": {"ref": 2},
                     "partner": {"ref": 2}}]},
    {"id": 2, "name": "Icon", "parent": 1, "transform": {"position": [0, 1, 0]},
     "components": [{"type": "BlinkingLight"}]}
  ]
})";

TEST(Templates, CopiesResolveReferencesToTheirOwnObjects) {
    TempContent content;
    content.Write("Templates/Car.json", kCarTemplate);
    scene::Content c(content.Root());
    Engine e;
    auto t = c.LoadTemplate("Templates/Car");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Name(), "Car");
    // The path with and without its extension must give the same pointer, so both spellings have
    // to reach one cache entry.
    EXPECT_EQ(c.LoadTemplate("Templates/Car.json"), t) << "parsed once, cached";

    GameObject* first = e.Instantiate(*t, Vec3(5, 0, 0), 90);
    GameObject* second = e.Instantiate(*t, Vec3(-5, 0, 0), 0);
    ASSERT_TRUE(first && second);
    // The same checks run on both copies. If references were bound once in the template, at least
    // one copy would point into something other than its own child.
    for (GameObject* copy : {first, second}) {
        Light* l = copy->GetComponent<Light>();
        ASSERT_NE(l, nullptr);
        EXPECT_FALSE(l->Enabled());
        EXPECT_EQ(copy->Tag(), "Vehicle");
        EXPECT_EQ(copy->Layer(), 2);
        EXPECT_EQ(l->target.Get(), copy->Child(0));
        // The file gives only an object id for partner, so the component is picked by the type of
        // the reference. Object 2 has a BlinkingLight, which is accepted because it derives from
        // Light.
        EXPECT_EQ(l->partner.Get(), copy->Child(0)->GetComponent<BlinkingLight>());
    }
    EXPECT_EQ(first->Position(), Vec3(5, 0, 0));
    // The child sits at (0, 1) below a root turned by 90 degrees. The turn carries it to (-1, 0),
    // and the root's x of 5 makes that 4. The tolerance absorbs rounding in the sine and cosine.
    EXPECT_NEAR(first->Child(0)->Position().x, 4, 1e-5);
    // Destroying one copy's child empties the reference in that copy at once, without a frame in
    // between, and leaves the other copy's reference intact.
    e.Destroy(second->Child(0));
    EXPECT_FALSE(second->GetComponent<Light>()->target);
    EXPECT_TRUE(first->GetComponent<Light>()->target);
}

TEST(Templates, NestedCopiesTakeOverridesAndOuterReferences) {
    TempContent content;
    content.Write("Templates/Car.json", kCarTemplate);
    // Ids count per file: both this file and the car template use id 1. The outer Light points at
    // id 5, the nested copy itself, while references inside the car keep using the car's own ids.
    content.Write("Templates/Lane.json", R"({"objects": [
        {"id": 1, "name": "Lane", "components": [{"type": "Light", "target": {"ref": 5},
                                                  "spawn": "Templates/Car"}]},
        {"id": 5, "template": "Templates/Car", "parent": 1, "name": "ParkedCar",
         "active": false, "transform": {"position": [3, 0, 0]},
         "components": [{"type": "Light", "enabled": true, "speed": 4},
                        {"type": "Marker", "order": 8}]}]})");
    scene::Content c(content.Root());
    Engine e;
    scene::ProblemList problems;
    auto lane = c.LoadTemplate("Templates/Lane", &problems);
    ASSERT_TRUE(lane) << Lines(problems);
    EXPECT_TRUE(problems.empty()) << Lines(problems);
    GameObject* root = e.Instantiate(*lane);
    ASSERT_TRUE(root);
    GameObject* parked = root->Child(0);
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(parked->Name(), "ParkedCar");
    EXPECT_FALSE(parked->ActiveSelf());
    EXPECT_EQ(parked->LocalPosition(), Vec3(3, 0, 0));
    // The override names a component type the template already has, so its fields are merged into
    // the existing Light. Enabled and speed change, while target, which the override leaves out,
    // keeps the template's value.
    Light* car = parked->GetComponent<Light>();
    EXPECT_TRUE(car->Enabled());
    EXPECT_FLOAT_EQ(car->speed, 4);
    EXPECT_EQ(car->target.Get(), parked->Child(0)) << "the template's own reference survives";
    EXPECT_EQ(parked->GetComponent<Marker>()->order, 8) << "an override can add a component";
    Light* laneLight = root->GetComponent<Light>();
    EXPECT_EQ(laneLight->target.Get(), parked);
    ASSERT_TRUE(laneLight->spawn);
    // A template held in a field comes from the same cache as a direct LoadTemplate call, so the
    // two pointers are equal.
    EXPECT_EQ(laneLight->spawn, c.LoadTemplate("Templates/Car"));
}

TEST(BuildList, SceneFilesAreNamedByTheirNumber) {
    struct Case {
        const char* path;
        int number;
    } cases[] = {
        {"Scenes/7.scene.json", 7},
        {"Scenes/12.scene.json", 12},
        {"3.json", 3},
        {"a/b/0.scene.json", 0},
        {"Scenes/Level7.scene.json", -1},
        {"Scenes/.scene.json", -1},
        {"Scenes/7a.json", -1},
        {"", -1},
        {"x.7/12.scene.json", 12},
    };
    // Only the file name counts, and the part before its first dot must be a whole number.
    // "x.7/12.scene.json" gives 12 because the folder is ignored, while "Level7" and "7a" give -1
    // because letters remain.
    for (const Case& c : cases) EXPECT_EQ(scene::SceneNumber(c.path), c.number) << c.path;
}

TEST(BuildList, InstallsScenesInBuildOrder) {
    TempContent content;
    content.Write(
        "build.json",
        R"({"scenes": ["Scenes/0.scene.json", "Scenes/1.scene.json", "Scenes/2.scene.json"]})");
    // The raw strings are cut around the number, so i = 2 writes an object called "Scene2" to
    // Scenes/2.scene.json. The object's name later tells which file was loaded.
    for (int i = 0; i < 3; ++i)
        content.Write("Scenes/" + std::to_string(i) + ".scene.json",
                      R"({"objects": [{"name": "Scene)" + std::to_string(i) + R"("}]})");
    auto c = std::make_shared<scene::Content>(content.Root());
    Engine e;
    // The build list and the scene files are written before this call, which takes the scene count
    // and order from build.json.
    scene::InstallScenes(e, c);
    ASSERT_EQ(e.SceneCount(), 3);
    e.LoadSceneNow(2);
    EXPECT_EQ(e.ActiveSceneIndex(), 2);
    EXPECT_EQ(e.ActiveScenePath(), "Scenes/2.scene.json");
    EXPECT_EQ(scene::SceneNumber(e.ActiveScenePath()), 2);
    ASSERT_NE(e.Find("Scene2"), nullptr);
    EXPECT_EQ(e.Find("Scene2")->SceneIndex(), 2);
    e.LoadSceneNow(1);
    // Loading scene 1 must remove the objects of scene 2 and not add to them.
    EXPECT_EQ(e.Find("Scene2"), nullptr);
    EXPECT_NE(e.Find("Scene1"), nullptr);
}

TEST(SceneReloader, ReloadsTheActiveSceneWhenItsFileChanges) {
    TempContent content;
    content.Write("build.json", R"({"scenes": ["Scenes/0.scene.json"]})");
    content.Write("Scenes/0.scene.json", R"({"objects": [{"name": "Before"}]})");
    auto c = std::make_shared<scene::Content>(content.Root());
    Engine e;
    scene::InstallScenes(e, c);
    auto& reloader = e.AddSystem<scene::SceneReloader>(e, c, 0.0f);
    e.LoadSceneNow(0);
    HeadlessDriver d(e);
    // These steps run with an unchanged file, so they show that the reloader does not take its
    // first sight of the file for a change.
    d.Step(2);
    EXPECT_EQ(reloader.ReloadCount(), 0);
    content.Write("Scenes/0.scene.json", R"({"objects": [{"name": "After"}]})");
    auto file = std::filesystem::path(content.Root()) / "Scenes/0.scene.json";
    // Both writes can fall within one tick of the file system's clock and leave equal times.
    // Moving the time 5 seconds ahead makes the change certain to be seen.
    std::filesystem::last_write_time(
        file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    d.Step(1);
    EXPECT_EQ(reloader.ReloadCount(), 1);
    EXPECT_EQ(e.Find("Before"), nullptr);
    EXPECT_NE(e.Find("After"), nullptr);
    // The new file time must be remembered after the reload. Otherwise these two steps would
    // reload again and raise the count.
    d.Step(2);
    EXPECT_EQ(reloader.ReloadCount(), 1);
}

TEST(BuildList, ProjectContentFollowsTheNaming) {
    auto scenes = scene::LoadBuildList(VELORAN_CONTENT_DIR);
    // The size is asserted first because the loop below would pass without checking anything on an
    // empty list.
    ASSERT_GE(scenes.size(), 3u);
    for (size_t i = 0; i < scenes.size(); ++i)
        EXPECT_EQ(scenes[i], "Scenes/" + std::to_string(i) + ".scene.json");
}

TEST(Resources, LoadTextStaysInsideTheContentFolder) {
    TempContent content;
    content.Write("Localization/pt_BR.txt", "play~Jogar\n");
    content.Write("Data/LevelData/Level3.json", "{\"Location\": \"Lisbon\"}");
    scene::Content c(content.Root());
    EXPECT_EQ(c.LoadText("Localization/pt_BR"), "play~Jogar\n");
    EXPECT_EQ(c.LoadText("Data/LevelData/Level3"), "{\"Location\": \"Lisbon\"}");
    // A missing text gives an empty result, which callers can tell apart from a file that exists
    // but has no content.
    EXPECT_FALSE(c.LoadText("Localization/xx"));
    // This path leaves the content folder and comes back in, so it names a file that does exist
    // there. It is still refused: a path that climbs out is rejected even when it ends inside.
    EXPECT_FALSE(c.LoadText("../" + std::filesystem::path(content.Root()).filename().string() +
                            "/Localization/pt_BR"));
    EXPECT_FALSE(c.LoadText("/etc/passwd"));
}

}  // namespace
}  // namespace scenetest

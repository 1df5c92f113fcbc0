// Engine components written in scene files: fields behind setters, sprites and colliders.
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/spline/spline.h"
#include "test_components.h"

namespace scenetest {
namespace {

using namespace engine::physics;
using namespace engine::render;

// Most of these components keep their values private, so the test reads them back through getters
// and thereby checks that the described fields reach the setters. The sprite renderer and the
// spline are read through public members.
TEST(BuiltinComponents, LoadThroughFieldsAndSetters) {
    // Puts the engine's own component types into the registry, which the loader needs before it
    // meets their names. Several tests in this program make the same call, so it has to bear
    // repetition.
    scene::RegisterBuiltinComponents();
    TempContent content;
    // The points mix two and three numbers on purpose: a pair such as [2, 1] is read as a 3D point
    // with z 0, which is checked on the last one.
    content.Write("u.json", R"({"objects": [
        {"id": 1, "name": "Car", "components": [
           {"type": "Rigidbody2D", "bodyType": "Kinematic", "mass": 2.5,
            "freezeRotation": true},
           {"type": "BoxCollider2D", "isTrigger": true, "size": [2, 1], "offset": [0, 0.5]},
           {"type": "CircleCollider2D", "radius": 0.25},
           {"type": "SpriteRenderer", "sortingOrder": 12, "color": "#336699"},
           {"type": "Spline", "Points": [[0, 0], [1, 0, 0], [2, 1]], "IsClosed": true}]}]})");
    scene::Content c(content.Root());
    Engine e;
    // Added before the load, so the physics system is already there when the body and the
    // colliders are created.
    e.AddSystem<PhysicsWorld>(e);
    scene::ProblemList problems;
    ASSERT_TRUE(c.LoadScene(e, "u.json", &problems));
    EXPECT_TRUE(problems.empty()) << Lines(problems);
    GameObject* car = e.Find("Car");
    ASSERT_NE(car, nullptr);
    EXPECT_FLOAT_EQ(car->GetComponent<Rigidbody2D>()->Mass(), 2.5f);
    EXPECT_TRUE(car->GetComponent<Rigidbody2D>()->FreezeRotation());
    EXPECT_EQ(car->GetComponent<Rigidbody2D>()->Type(), BodyType::Kinematic);
    auto* box = car->GetComponent<BoxCollider2D>();
    EXPECT_TRUE(box->IsTrigger());
    EXPECT_EQ(box->Size(), Vec2(2, 1));
    EXPECT_EQ(box->Offset(), Vec2(0, 0.5f));
    EXPECT_FLOAT_EQ(car->GetComponent<CircleCollider2D>()->Radius(), 0.25f);
    // The circle does not write isTrigger and stays solid, although the box on the same object is
    // a trigger: the setting belongs to the single collider.
    EXPECT_FALSE(car->GetComponent<CircleCollider2D>()->IsTrigger());
    auto* sprite = car->GetComponent<SpriteRenderer>();
    EXPECT_EQ(sprite->sortingOrder, 12);
    // Each pair of hex digits is divided by 255: 0x33 is 51 and gives 0.2, 0x66 gives 0.4 and 0x99
    // gives 0.6. Six digits leave alpha at 1.
    EXPECT_EQ(sprite->color, Color(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1));
    auto* spline = car->GetComponent<spline::Spline>();
    ASSERT_EQ(spline->Points.size(), 3u);
    EXPECT_EQ(spline->Points[2], Vec3(2, 1, 0));
    EXPECT_TRUE(spline->IsClosed);
}

// An asset that cannot be found costs one problem line, and the load still returns true. Comparing
// the whole joined text also rules out any second line.
TEST(BuiltinComponents, MissingSpriteIsReported) {
    scene::RegisterBuiltinComponents();
    TempContent content;
    content.Write("s.json", R"({"objects": [{"name": "A", "components": [
        {"type": "SpriteRenderer", "sprite": "Sprites/none"}]}]})");
    scene::Content c(content.Root());
    Engine e;
    e.AddSystem<PhysicsWorld>(e);
    scene::ProblemList problems;
    ASSERT_TRUE(c.LoadScene(e, "s.json", &problems));
    EXPECT_EQ(Lines(problems),
              "s.json: A: SpriteRenderer.sprite: missing Sprite asset \"Sprites/none\" (no such "
              "file)\n");
}

// Here the sprite files exist and parse, but their numbers are out of bounds. A size that cannot
// be used replaces the whole sprite, while a density that is too high is only brought back to a
// default.
TEST(BuiltinComponents, SpritesOutOfBoundsAreReportedAndLoadSafely) {
    scene::RegisterBuiltinComponents();
    TempContent content;
    content.Write("Art/huge.json", R"({"size": [1e6, 1], "shapes": []})");
    // 1e300 fits a double but not a float, so it gets a different message from 1e6, which is a
    // valid float that is merely too large for a sprite.
    content.Write("Art/float.json", R"({"size": [1e300, 1], "shapes": []})");
    content.Write("Art/dense.json", R"({"size": [1, 1], "pixelsPerUnit": 1e9, "shapes": []})");
    content.Write("s.json", R"({"objects": [
        {"name": "A", "components": [{"type": "SpriteRenderer", "sprite": "Art/huge"}]},
        {"name": "B", "components": [{"type": "SpriteRenderer", "sprite": "Art/float"}]},
        {"name": "C", "components": [{"type": "SpriteRenderer", "sprite": "Art/dense"}]}]})");
    Engine e;
    e.AddSystem<PhysicsWorld>(e);
    // A static setting, not one of `e`, and sprites are read through it, so it must point at the
    // temporary folder before the scene is loaded.
    engine::platform::Resources::SetContentRoot(
        content.Root());  // this engine's loaders read from it
    scene::Content loader(content.Root());
    scene::ProblemList problems;
    EXPECT_TRUE(loader.LoadScene(e, "s.json", &problems));
    const std::string lines = Lines(problems);
    // Each text is searched in the joined lines, so a message may go on after the part given here.
    // The numbers are expected written out, 1e6 as 1000000.
    for (const char* want : {"s.json: A: SpriteRenderer.sprite: Sprite asset \"Art/huge\": 'size' "
                             "[1000000, 1] is larger than "
                             "1000 world units",
                             "s.json: B: SpriteRenderer.sprite: Sprite asset \"Art/float\": 'size' "
                             "must be a number of "
                             "sensible size",
                             "s.json: C: SpriteRenderer.sprite: Sprite asset \"Art/dense\": "
                             "'pixelsPerUnit' 1000000000 is above "
                             "1024; drawn at 64"})
        EXPECT_NE(lines.find(want), std::string::npos) << want << "\ngot:\n" << lines;
    // The broken ones draw as the placeholder, the dense one at the default density.
    auto sprite = [&](const char* name) {
        // The result is dereferenced below without a null check, so a broken sprite file must
        // still leave a sprite on the renderer.
        return e.Find(name)->GetComponent<SpriteRenderer>()->sprite;
    };
    EXPECT_TRUE(sprite("A")->placeholder);
    EXPECT_TRUE(sprite("B")->placeholder);
    EXPECT_FALSE(sprite("C")->placeholder);
}

}  // namespace
}  // namespace scenetest

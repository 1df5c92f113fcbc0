// The authored cars: every car template loads without problems, builds a car the code can
// drive (disabled Cars, "Vehicle" body on "CarCollisionLayer1", status icon with the status
// state machine, shadow), its pictures exist, and a level made of them spawns and drives.
#include "Game/Constant.h"
#include "traffic_fixture.h"

namespace traffic_test {
namespace {

using engine::anim::NameToId;

// Paths are relative to the content root and have no file extension. A new car template is covered
// by the build test only once it is listed here.
const char* const kCarTemplates[] = {"Templates/CarSedan", "Templates/CarHatch",
                                     "Templates/CarTaxi", "Templates/CarVan",
                                     "Templates/PoliceCar"};

// Adds the real content folder to the traffic scene. Component types and the sprite root are set
// up before any test loads a template, so stored components and pictures can be resolved.
class AuthoredCars : public TrafficScene {
  protected:
    void SetUp() override {
        TrafficScene::SetUp();
        engine::scene::RegisterBuiltinComponents();
        engine::SpriteLibrary::Get().SetContentRoot(VELORAN_CONTENT_DIR);
        content = std::make_unique<engine::scene::Content>(VELORAN_CONTENT_DIR);
    }
    std::unique_ptr<engine::scene::Content> content;
};

TEST_F(AuthoredCars, TemplatesBuildDrivableCars) {
    for (const char* path : kCarTemplates) {
        // Adds the template's path to every failure in this turn of the loop.
        SCOPED_TRACE(path);
        engine::scene::ProblemList problems;
        auto t = content->LoadTemplate(path, &problems);
        // Ends the whole test, so templates after a missing one are not looked at.
        ASSERT_NE(t, nullptr);
        // A template can load and still report problems, so each one becomes a failure of its own.
        for (const auto& p : problems) ADD_FAILURE() << p.ToString();
        // Created before the car is built, so errors logged while building are counted at the end
        // of this turn.
        engine::LogCapture log;
        GameObject* car = e.Instantiate(*t, {0, 0, 0}, 0);
        ASSERT_NE(car, nullptr);
        Cars* c = car->GetComponent<Cars>();
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->Enabled()) << "stored disabled: the reset runs at spawn";
        EXPECT_TRUE(car->CompareTag("Vehicle"));
        EXPECT_EQ(car->Layer(), engine::NameToLayer("CarCollisionLayer1"));
        ASSERT_NE(c->Body(), nullptr);
        EXPECT_EQ(c->Body()->Type(), engine::BodyType::Dynamic);
        EXPECT_EQ(c->Body()->LinearDrag(), 0.0f) << "a coasting car must reach its end area";
        ASSERT_NE(c->BodyCollider(), nullptr);
        // Half the collider's length plus a margin of 0.1: a collider 1.0 long gives 0.6.
        EXPECT_NEAR(c->Size(), c->BodyCollider()->Size().x * 0.5f + 0.1f, 1e-6f);
        ASSERT_NE(c->BodySprite(), nullptr);
        ASSERT_NE(c->BodySprite()->sprite, nullptr);
        // A non-null sprite is not enough, because a placeholder would pass that check too.
        EXPECT_FALSE(c->BodySprite()->sprite->placeholder);
        EXPECT_EQ(c->BodySprite()->sortingOrder, Veloran::Constant::LayerOrder::Car_Road);
        ASSERT_NE(c->StatusAnimator(), nullptr);
        // The status icon is found by position, so it has to stay the first child of each
        // template.
        EXPECT_EQ(car->Child(0)->LocalScale(), Vec3(3, 3, 3));
        EXPECT_EQ(car->Child(0)->GetComponent<engine::SpriteRenderer>()->sortingOrder,
                  Veloran::Constant::LayerOrder::Status_Road);
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
        // Every car is built at the origin, so each is removed before the next one appears.
        e.Destroy(car);
    }
}

TEST_F(AuthoredCars, StatusStateMachineHasEveryNameTheCodeUses) {
    auto controller = engine::anim::LoadController(std::string(VELORAN_CONTENT_DIR) +
                                                   "/Animations/CarStatus.json");
    ASSERT_NE(controller, nullptr);
    const engine::anim::Layer& layer = controller->Layers().at(0);
    // FindState gives an index, and a negative one means the state does not exist.
    for (const char* state : {"Null", "Moving", "Waiting", "VIP", "NearEnd", "Status_Crash_Start",
                              "Crashed", "Status_Breakdown_Start", "Status_Breakdown_Tag"})
        EXPECT_GE(layer.FindState(NameToId(state)), 0) << state;
    // Triggers are a separate set from the states, even where names coincide. They are matched
    // exactly as spelled, "Breadown" included, so the animation file and this list must agree
    // letter for letter.
    for (const char* trigger : {"Moving", "Waiting", "VIP", "NearEnd", "Breadown", "Crashed"})
        EXPECT_TRUE(controller->HasTrigger(NameToId(trigger))) << trigger;
    // defaultState is an index into states. Starting in Null means a new car shows no icon until a
    // trigger arrives.
    EXPECT_EQ(layer.states.at(static_cast<size_t>(layer.defaultState)).name, "Null");
    // Every picture the icon shows exists.
    for (const std::string& sprite : controller->SpriteNames()) {
        // The controller stores bare picture names, so the folder is added here.
        auto s = engine::SpriteLibrary::Get().Load("Sprites/Cars/" + sprite);
        EXPECT_FALSE(s->placeholder) << sprite;
    }
}

TEST_F(AuthoredCars, LevelOfAuthoredCarsSpawnsDrivesAndShowsItsIcons) {
    EnterLevel(3);
    std::string error;
    // On failure the result is null and the reason is in error, which the assertion prints. The
    // keys are matched as spelled, "Probabilty" included.
    auto data = Veloran::LevelData::Parse(*content,
                                          R"({"Location": "City_Test", "CarNeeded": 5,
            "SpawnData": {"Main": "Templates/CarSedan",
                          "otherCars": [{"Template": "Templates/CarTaxi", "Probabilty": 0.5},
                                        {"Template": "Templates/CarVan", "Probabilty": 0.3}]}})",
                                          "authored", error);
    ASSERT_NE(data, nullptr) << error;
    // Created inactive so that the level data and both masks are in place before the manager
    // becomes active.
    GameObject* o = e.CreateObject("GameManager", nullptr, false);
    gm = o->AddComponent<GameManager>();
    gm->levelData = data;
    gm->VehicleMask = engine::LayerMaskFromNames({"CarCollisionLayer1", "CarCollisionLayer2"});
    gm->TrafficLightMask = engine::LayerMaskFromNames({"TrafficLight"});
    o->AddComponent<Veloran::RandomiseCarType>();
    o->SetActive(true);
    Path& lane = ChildLane({0, 0}, Vec2(1, 0), {.probe = false, .length = 30, .controlled = true});
    // Lets the new lane start before a car is asked of it.
    Step();
    Cars* car = lane.CreateCar();
    ASSERT_NE(car, nullptr);
    // The checks that follow do not depend on which of the three templates was picked.
    RunFor(1.0);
    EXPECT_GT(car->Object().Position().x, 2.0f);
    EXPECT_EQ(car->Object().Child(0)->GetComponent<engine::SpriteRenderer>()->color.a, 0.0f)
        << "the Null state hides the icon";
    car->StartWaiting();
    car->ToggleQuickAngry(true);
    // Gives the state machine time to take the trigger and the icon time to show its picture.
    Step(2);
    const engine::SpriteRenderer* icon =
        car->Object().Child(0)->GetComponent<engine::SpriteRenderer>();
    ASSERT_NE(icon->sprite, nullptr);
    EXPECT_EQ(icon->sprite->name, "Sprites/Cars/Status_Waiting");
    EXPECT_GT(icon->color.a, 0.5f);
}

}  // namespace
}  // namespace traffic_test

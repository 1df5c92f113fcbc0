// The authored cars: every car template loads without problems, builds a car the code can
// drive (disabled Cars, "Vehicle" body on "CarCollisionLayer1", status icon with the status
// state machine, shadow), its pictures exist, and a level made of them spawns and drives.
#include <cmath>
#include <cstdlib>

#include "Game/Constant.h"
#include "engine/platform/platform.h"
#include "traffic_fixture.h"

namespace traffic_test {
namespace {

using engine::anim::NameToId;

// Paths are relative to the content directory and carry no extension. A template is covered by the
// build test only when it is listed here.
const char* const kCarTemplates[] = {
    "Templates/CarSedan",   "Templates/CarHatch",  "Templates/CarTaxi",
    "Templates/CarVan",     "Templates/CarPickup", "Templates/CarCoupe",
    "Templates/CarMinibus", "Templates/CarMicro",  "Templates/PoliceCar"};

// Adds access to the authored content to the shared traffic scene, so these tests use the shipped
// templates and not the one built in code.
class AuthoredCars : public TrafficScene {
  protected:
    void SetUp() override {
        TrafficScene::SetUp();
        // Component registration and the resource root are set before the test body loads its
        // first template; pictures and templates both resolve against the same directory.
        engine::scene::RegisterBuiltinComponents();
        engine::platform::Resources::SetContentRoot(VELORAN_CONTENT_DIR);
        content = std::make_unique<engine::scene::Content>(VELORAN_CONTENT_DIR);
    }
    std::unique_ptr<engine::scene::Content> content;
};

// Builds the templates one at a time. A failed ASSERT leaves the whole test, so the templates
// after it in the list go unchecked, while a failed EXPECT lets the loop go on.
TEST_F(AuthoredCars, TemplatesBuildDrivableCars) {
    for (const char* path : kCarTemplates) {
        SCOPED_TRACE(path);
        engine::scene::ProblemList problems;
        // A template can load and still report problems, so a non-null result is not enough; each
        // reported problem becomes a failure of its own.
        auto t = content->LoadTemplate(path, &problems);
        ASSERT_NE(t, nullptr);
        for (const auto& p : problems) ADD_FAILURE() << p.ToString();
        // Opened before the car is built, so that errors logged during instantiation are counted
        // at the end of the pass.
        engine::LogCapture log;
        GameObject* car = e.Instantiate(*t, {0, 0, 0}, 0);
        ASSERT_NE(car, nullptr);
        Cars* c = car->GetComponent<Cars>();
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->Enabled()) << "stored disabled: the reset runs at spawn";
        EXPECT_TRUE(car->CompareTag("Vehicle"));
        EXPECT_EQ(car->Layer(), engine::physics::NameToLayer("CarCollisionLayer1"));
        ASSERT_NE(c->Body(), nullptr);
        EXPECT_EQ(c->Body()->Type(), engine::physics::BodyType::Dynamic);
        EXPECT_EQ(c->Body()->LinearDrag(), 0.0f) << "a coasting car must reach its end area";
        ASSERT_NE(c->BodyCollider(), nullptr);
        // The size reaches from the car's centre to slightly beyond its nose: a collider 1.0 long
        // gives 0.5 + 0.1 = 0.6.
        EXPECT_NEAR(c->Size(), c->BodyCollider()->Size().x * 0.5f + 0.1f, 1e-6f);
        ASSERT_NE(c->BodySprite(), nullptr);
        ASSERT_NE(c->BodySprite()->sprite, nullptr);
        // A sprite pointer can be set and still refer to a placeholder, so the flag is checked as
        // well as the pointer.
        EXPECT_FALSE(c->BodySprite()->sprite->placeholder);
        EXPECT_EQ(c->BodySprite()->sortingOrder, Veloran::Constant::LayerOrder::Car_Road);
        ASSERT_NE(c->StatusAnimator(), nullptr);
        // The icon is found by position, as child 0, so a template has to keep it as the car's
        // first child.
        EXPECT_EQ(car->Child(0)->LocalScale(), Vec3(3, 3, 3));
        EXPECT_EQ(car->Child(0)->GetComponent<engine::render::SpriteRenderer>()->sortingOrder,
                  Veloran::Constant::LayerOrder::Status_Road);
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
        // All the cars are built at the origin; removing each one keeps it from overlapping the
        // next.
        e.Destroy(car);
    }
}

// States and triggers are separate sets: "VIP" is in both, while "Status_Crash_Start" is required
// only as a state. FindState gives a negative index for an unknown name.
TEST_F(AuthoredCars, StatusStateMachineHasEveryNameTheCodeUses) {
    auto controller = engine::anim::LoadController(std::string(VELORAN_CONTENT_DIR) +
                                                   "/Animations/CarStatus.json");
    ASSERT_NE(controller, nullptr);
    const engine::anim::Layer& layer = controller->Layers().at(0);
    for (const char* state : {"Null", "Moving", "Waiting", "VIP", "NearEnd", "Status_Crash_Start",
                              "Crashed", "Status_Breakdown_Start", "Status_Breakdown_Tag", "Angry"})
        EXPECT_GE(layer.FindState(NameToId(state)), 0) << state;
    for (const char* trigger :
         {"Moving", "Waiting", "VIP", "NearEnd", "Breadown", "Crashed", "Angry"})
        EXPECT_TRUE(controller->HasTrigger(NameToId(trigger))) << trigger;
    EXPECT_EQ(layer.states.at(static_cast<size_t>(layer.defaultState)).name, "Null");
    // Every picture the icon shows exists.
    for (const std::string& sprite : controller->SpriteNames()) {
        // The controller stores bare sprite names, so the folder is put in front before the
        // lookup.
        auto s = engine::render::SpriteLibrary::Get().Load("Sprites/Cars/" + sprite);
        EXPECT_FALSE(s->placeholder) << sprite;
    }
}

// The icons over real cars, drawn at the size a phone shows them (a 1280 x 720 screen of a
// level, 45 pixels per unit): waiting, angry, VIP (both flashes), crashed and the finish tick
// are each told apart at a glance, by colour and shape.
TEST_F(AuthoredCars, StatusPicturesAreToldApartAtPhoneSize) {
    // One square cell of 36 pixels per icon, side by side, makes an image of 216 x 36 pixels. At
    // 45 pixels per unit a cell covers 0.8 units.
    constexpr int kCell = 36, kStates = 6;
    engine::render::Renderer& r = e.AddSystem<engine::render::Renderer>(
        engine::render::CreateHeadlessBackend(kCell * kStates, kCell));
    GameObject* camObj = e.CreateObject("Main Camera");
    camObj->SetTag("MainCamera");
    auto* cam = camObj->AddComponent<engine::render::Camera>();
    // Half the view height: 36 / 45 * 0.5 = 0.4 units, so the view is exactly one cell high.
    cam->orthographicSize = kCell / 45.0f * 0.5f;
    cam->backgroundColor = engine::Color(0.25f, 0.26f, 0.28f, 1);  // asphalt
    // The cars stand at x = 0, 0.8 and so on to 4.0, so the camera goes to their middle, 2.0. The
    // view then starts at -0.4, which centres each car in its own cell; changing only one of the
    // two spacings would mix the icons.
    camObj->SetPosition({(kStates - 1) * 0.5f * kCell / 45.0f, 0, -10});

    EnterLevel(3);
    MakeManager();
    auto sedan = content->LoadTemplate("Templates/CarSedan");
    ASSERT_NE(sedan, nullptr);
    const char* names[kStates] = {"waiting", "angry", "VIP blue", "VIP red", "crashed", "tick"};
    std::vector<Cars*> cars;
    for (int i = 0; i < kStates; ++i) {
        GameObject* o = e.Instantiate(*sedan, {i * kCell / 45.0f, 0, 0}, 0);
        Cars* c = o->GetComponent<Cars>();
        c->SetEnabled(true);
        c->BodySprite()->color.a = 0;  // the icon alone
        // The cars are only 0.8 apart; kinematic bodies are not pushed out of their cells by
        // contact.
        c->Body()->SetType(engine::physics::BodyType::Kinematic);
        cars.push_back(c);
    }
    Step();
    cars[0]->StartWaiting();
    cars[0]->ToggleQuickAngry(true);
    cars[1]->SetCurrentCarStatus(CarStatus::Angry);
    cars[2]->SetVIP();
    cars[3]->SetVIP();
    cars[4]->SetCurrentCarStatus(CarStatus::Damaged);
    RunFor(0.6);
    // Each icon at a moment the player sees it: the VIP flashes alternate every quarter second,
    // the tick shows for a moment at the finish.
    cars[3]->StatusAnimator()->Play(NameToId("VIP"), 0, 0.6f);
    cars[5]->StatusAnimator()->SetTrigger(Veloran::Constant::Animations::CarStatus::Tick());
    RunFor(0.25);
    EXPECT_TRUE(cars[1]->StatusAnimator()->IsInState(NameToId("Angry")));
    // Done after the last step, because another step would let the animators change the scale
    // again. Equal scales keep the comparison from passing on size alone.
    for (Cars* c : cars) c->Object().Child(0)->SetLocalScale({3, 3, 3});  // no throb
    auto frame = r.CaptureFrame();
    ASSERT_TRUE(frame);
    // Writes the picture only when the variable is set; a normal run leaves no file behind.
    if (const char* dir = std::getenv("VELORAN_SCREENSHOT_DIR"))
        engine::render::SavePng(*frame, std::string(dir) + "/status_icons.png");

    // Mean over the cell's 1296 pixels of the summed red, green and blue differences: 0 for equal
    // cells, 3 for black against white. Background shared by both cells adds nothing. To pass
    // 0.12, for example, 156 pixels must differ by 1.0 in total (156 / 1296 = 0.1204).
    auto difference = [&](int a, int b) {
        double sum = 0;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                engine::Color p = frame->PixelAt(a * kCell + x, y),
                              q = frame->PixelAt(b * kCell + x, y);
                sum += std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b);
            }
        return sum / (kCell * kCell);
    };
    // Visits each unordered pair once: 15 pairs, of which 14 are compared.
    for (int a = 0; a < kStates; ++a)
        for (int b = a + 1; b < kStates; ++b) {
            if (a == 2 && b == 3) continue;  // the two flashes of one icon
            EXPECT_GT(difference(a, b), 0.12) << names[a] << " and " << names[b] << " look alike";
        }
}

// The level may hand out any of its three templates, so the checks below hold for whichever car is
// drawn and name none of them.
TEST_F(AuthoredCars, LevelOfAuthoredCarsSpawnsDrivesAndShowsItsIcons) {
    EnterLevel(3);
    std::string error;
    auto data = Veloran::LevelData::Parse(*content,
                                          R"({"Location": "City_Test", "CarNeeded": 5,
            "SpawnData": {"Main": "Templates/CarSedan",
                          "otherCars": [{"Template": "Templates/CarTaxi", "Probabilty": 0.5},
                                        {"Template": "Templates/CarVan", "Probabilty": 0.3}]}})",
                                          "authored", error);
    ASSERT_NE(data, nullptr) << error;
    // Created inactive so that the level data, the masks and the car picker are in place before
    // SetActive lets the manager start.
    GameObject* o = e.CreateObject("GameManager", nullptr, false);
    gm = o->AddComponent<GameManager>();
    gm->levelData = data;
    gm->VehicleMask =
        engine::physics::LayerMaskFromNames({"CarCollisionLayer1", "CarCollisionLayer2"});
    gm->TrafficLightMask = engine::physics::LayerMaskFromNames({"TrafficLight"});
    o->AddComponent<Veloran::RandomiseCarType>();
    o->SetActive(true);
    Path& lane = ChildLane({0, 0}, Vec2(1, 0), {.probe = false, .length = 30, .controlled = true});
    Step();
    Cars* car = lane.CreateCar();
    ASSERT_NE(car, nullptr);
    RunFor(1.0);
    EXPECT_GT(car->Object().Position().x, 2.0f);
    EXPECT_EQ(car->Object().Child(0)->GetComponent<engine::render::SpriteRenderer>()->color.a, 0.0f)
        << "the Null state hides the icon";
    car->StartWaiting();
    car->ToggleQuickAngry(true);
    // Gives the animator time to act on the waiting state. The icon had alpha 0 before, so the
    // picture and the opacity both have to follow the state.
    Step(2);
    const engine::render::SpriteRenderer* icon =
        car->Object().Child(0)->GetComponent<engine::render::SpriteRenderer>();
    ASSERT_NE(icon->sprite, nullptr);
    EXPECT_EQ(icon->sprite->name, "Sprites/Cars/Status_Waiting");
    EXPECT_GT(icon->color.a, 0.5f);
}

}  // namespace
}  // namespace traffic_test

// Lanes, lane groups and car creation: the weighted template choice, the VIP rule, the lane's
// spawn chain and fullness test, the group's turn passing, and the level data file.
#include <fstream>

#include "traffic_fixture.h"

namespace traffic_test {
namespace {

using Veloran::CarsSpawnData;

// ---- the template choice of a draw ------------------------------------------------------------

struct DrawCase {
    // One entry per other car, in list order; an empty list leaves just the main template.
    std::vector<float> probabilities;
    // Counted from 1. The cases go up to 100 for the main template plus 100 for each other car.
    int draw;
    // 0 stands for the main template, 1 for otherCars[0], 2 for otherCars[1].
    int expectedIndex;
};

// Draws fall into blocks of 100: the main template owns 1..100, the first other car 101..200, the
// second 201..300. The expected values follow from comparing draw % 100 with the owner's
// probability times 100. With {0.3, 0.5}, draw 250 leaves 50, which is not above 50, so index 2
// wins; 251 leaves 51 and falls back to main. A multiple of 100 leaves 0 and so goes to its
// block's owner at any probability.
TEST(TemplateChoice, EachDrawPicksTheBlockOwnerOrFallsBackToMain) {
    const DrawCase cases[] = {
        {{}, 1, 0},
        {{}, 100, 0},
        {{0.5f}, 100, 0},
        {{0.5f}, 101, 1},
        {{0.5f}, 150, 1},
        {{0.5f}, 151, 0},
        {{0.5f}, 199, 0},
        {{0.5f}, 200, 1},
        {{0.0f}, 101, 0},
        {{0.0f}, 200, 1},
        {{1.0f}, 199, 1},
        {{0.3f, 0.5f}, 130, 1},
        {{0.3f, 0.5f}, 131, 0},
        {{0.3f, 0.5f}, 200, 1},
        {{0.3f, 0.5f}, 250, 2},
        {{0.3f, 0.5f}, 251, 0},
        {{0.3f, 0.5f}, 300, 2},
    };
    for (const DrawCase& c : cases) {
        CarsSpawnData data;
        // The choice yields an index, so null templates are enough here.
        for (float p : c.probabilities) data.otherCars.push_back({nullptr, p});
        EXPECT_EQ(data.TemplateIndexForDraw(c.draw), c.expectedIndex)
            << "draw " << c.draw << " with " << c.probabilities.size() << " other cars";
    }
}

// The 51 winning draws are 101..150, which is 50 of them, plus 200, whose remainder is 0.
TEST(TemplateChoice, OneOtherCarAtHalfOwns51Of200Draws) {
    CarsSpawnData data;
    data.otherCars.push_back({nullptr, 0.5f});
    int other = 0;
    for (int a = 1; a <= 200; ++a) other += data.TemplateIndexForDraw(a) == 1;
    EXPECT_EQ(other, 51);

    data.otherCars[0].Probabilty = 0;
    other = 0;
    for (int a = 1; a <= 200; ++a) other += data.TemplateIndexForDraw(a) == 1;
    EXPECT_EQ(other, 1) << "probability 0 still wins the multiple of 100";
}

// ---- car creation through the controller ------------------------------------------------------

class Spawning : public TrafficScene {};

// The lane points along (0, 1), which is 90 degrees counted from the x axis. The car must take its
// position, rotation and driving direction from the lane, and its condition from a full reset.
TEST_F(Spawning, MadeCarFacesAlongItsLaneAndStartsReset) {
    EnterLevel(3);
    MakeManager();
    Path& lane = ChildLane({2, 3}, Vec2(0, 1), {.controlled = true});
    Step();
    Cars* car = lane.CreateCar();
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(car->Enabled());
    EXPECT_EQ(car->CurrentPath(), &lane);
    EXPECT_EQ(car->Object().Position(), Vec3(2, 3, 0));
    EXPECT_NEAR(car->Object().Rotation(), 90.0f, 1e-3f);
    EXPECT_EQ(car->CurrentCarStatus(), CarStatus::Normal);
    EXPECT_TRUE(car->IsCountPoint());
    EXPECT_TRUE(car->CanBeVIP) << "Main-template cars may become VIPs";
    EXPECT_NEAR(car->GetDirection().y, 1.0f, 1e-5f);
    EXPECT_EQ(car->BodySprite()->color, engine::Color::White());
}

TEST_F(Spawning, BackgroundLaneTintsItsCarsAndDestroyReturnsThemToThePool) {
    EnterLevel(3);
    MakeManager();
    Path& lane = ChildLane({0, 0}, Vec2(1, 0), {.countPoint = false, .controlled = true});
    Step();
    Cars* car = lane.CreateCar();
    ASSERT_NE(car, nullptr);
    EXPECT_FALSE(car->IsCountPoint());
    EXPECT_EQ(car->BodySprite()->color, gm->BlackCarsColor);

    // The object is kept so that its address can be compared after reuse. The car may still be
    // read after DestroyCar because the object goes inactive into the pool instead of being
    // deleted.
    GameObject* obj = &car->Object();
    gm->DestroyCar(*car);
    EXPECT_FALSE(car->Enabled());
    EXPECT_FALSE(obj->ActiveSelf());
    EXPECT_EQ(engine::pool::ObjectPool::Get().AvailableCount(*main), 1u);

    Cars* again = lane.CreateCar();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(&again->Object(), obj) << "the pooled car is reused";
    EXPECT_TRUE(again->Enabled());
}

// Level 25 is one where VIPs can turn up by chance, so the check on the other template's cars has
// something to catch. Probability 1 gives the other car all of the draws 101..200.
TEST_F(Spawning, OtherTemplatesAreDrawnAndNeverBecomeVips) {
    EnterLevel(25);
    MakeManager(1, 1.0f);
    Path& lane = ChildLane({0, 0}, Vec2(1, 0), {.controlled = true});
    Step();
    int mains = 0, others = 0;
    for (int i = 0; i < 200; ++i) {
        Cars* car = lane.CreateCar();
        ASSERT_NE(car, nullptr);
        bool isOther = car->Object().Name() == "CarOther";
        (isOther ? others : mains)++;
        EXPECT_EQ(car->CanBeVIP, !isOther);
        if (isOther) {
            EXPECT_NE(car->CurrentCarStatus(), CarStatus::VIP);
        }
        // Giving the car back each time makes the next one come from the pool, so CanBeVIP must
        // also be right on a reused car.
        gm->DestroyCar(*car);
    }
    // With probability 1 the other car wins 100 of its 100 draws: about half of all cars.
    EXPECT_GT(others, 70);
    // About 100 of 200 cars are expected per template, with a standard deviation near 7, so a
    // bound of 70 lies more than four deviations away. The fixture seeds the random generator,
    // which keeps the result repeatable.
    EXPECT_GT(mains, 70);
}

struct VipCase {
    const char* name;
    int level;
    bool chaos;
    // False makes a background lane, whose cars never become VIPs in these cases, not even in
    // chaos mode.
    bool countPoint;
    // Holds for the very first car of the lane; anyVip covers all 100 cars.
    bool firstIsVip;
    bool anyVip;
};

class VipRule : public TrafficScene, public ::testing::WithParamInterface<VipCase> {};

TEST_P(VipRule, ByLevelChaosModeAndLane) {
    const VipCase& c = GetParam();
    EnterLevel(c.level);
    MakeManager();
    Path& lane = ChildLane({0, 0}, Vec2(1, 0), {.countPoint = c.countPoint, .controlled = true});
    Step();
    // Read before chaos mode is switched on, so this depends on the level alone: level 20 promises
    // that its first car is a VIP.
    EXPECT_EQ(randomiser->FirstVIP(), c.level == 20);
    if (c.chaos) gm->ActivateChaosMode();

    int vips = 0;
    for (int i = 0; i < 100; ++i) {
        Cars* car = lane.CreateCar();
        ASSERT_NE(car, nullptr);
        bool vip = car->CurrentCarStatus() == CarStatus::VIP;
        if (i == 0) {
            EXPECT_EQ(vip, c.firstIsVip);
        }
        if (vip) {
            ++vips;
            EXPECT_EQ(AudioProbe::LoopsOn(audio.Police, car->Object()), !c.chaos)
                << "the siren only outside chaos mode";
            if (!c.chaos) {
                EXPECT_TRUE(car->IsNoAngry()) << "the VIP test sets NoAngry";
            }
        }
        gm->DestroyCar(*car);
    }
    EXPECT_EQ(vips > 0, c.anyVip);
    if (c.chaos && c.countPoint) {
        // In chaos mode each car of a scoring lane is a VIP, so no chance is involved.
        EXPECT_EQ(vips, 100);
    }
    if (!c.chaos && c.anyVip) {
        // At level 20 the first car is certain and about 11 more follow, so 12 are expected; 30
        // leaves wide room for chance.
        EXPECT_LT(vips, 30) << "about 11 in 100 after the first";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, VipRule,
    ::testing::Values(VipCase{"Level19", 19, false, true, false, false},
                      VipCase{"Level20", 20, false, true, true, true},
                      VipCase{"Level20Background", 20, false, false, false, false},
                      VipCase{"Level25", 25, false, true, false, true},
                      VipCase{"Level5Chaos", 5, true, true, true, true},
                      VipCase{"Level5ChaosBackground", 5, true, false, false, false}),
    [](const ::testing::TestParamInfo<VipCase>& tpi) { return std::string(tpi.param.name); });

// ---- the lane's own spawn chain ------------------------------------------------------------

TEST_F(Spawning, LaneSpawnsAtRandomIntervalsUntilTheLevelEnds) {
    // The lane has no probe, so it cannot be full and skip a spawn, and it is long enough to keep
    // its cars on the road during the count.
    EnterLevel(3);
    MakeManager();
    ChildLane({0, 0}, Vec2(1, 0), {.probe = false, .length = 300, .delay = {1, 2}});
    // Every car made stays a root object of the scene (active or back in the pool).
    auto made = [&] {
        size_t n = 0;
        for (GameObject* o : e.Roots()) n += o->Name() == "CarMain";
        return n;
    };
    Step();  // first frame: the chain starts
    Step();  // the 0 s wait ends the next frame: the first car
    EXPECT_EQ(made(), 1u);
    RunFor(10.0);
    EXPECT_GE(made(), 1u + 5u);  // one every 1..2 s
    EXPECT_LE(made(), 1u + 10u);

    gm->LevelCompleted();
    EXPECT_FALSE(gm->LevelActive());
    // Taken right after the level ends. The following 5 s are longer than the largest delay of 2
    // s, so a chain that was still alive would show up as an extra car.
    size_t atEnd = made();
    RunFor(5.0);
    EXPECT_EQ(made(), atEnd) << "every pending step ends its chain";
}

// The probe is a circle of radius 0.4 at 0.6 along the lane, covering x from 0.2 to 1.0. The
// parked box is 1.0 long around the same point, so the two overlap.
TEST_F(Spawning, AStandingCarOnTheProbeSkipsTheSpawn) {
    EnterLevel(3);
    MakeManager();
    Path& lane = ChildLane({0, 0}, Vec2(1, 0), {.controlled = true});
    Step();
    EXPECT_FALSE(lane.IsFull());
    GameObject* parked = ParkedVehicle({0.6f, 0});
    EXPECT_TRUE(lane.IsFull());
    e.Destroy(parked);
    // A frame passes first so that the destroyed car is gone when the lane looks again.
    Step();
    EXPECT_FALSE(lane.IsFull());

    Path& background = ChildLane({0, 5}, Vec2(1, 0), {.countPoint = false, .controlled = true});
    Step();
    ParkedVehicle({0.6f, 5});
    EXPECT_FALSE(background.IsFull()) << "a background lane is never full";
}

TEST_F(Spawning, ProbeAtTheLaneOriginIsReported) {
    EnterLevel(3);
    MakeManager();
    engine::LogCapture log;
    GameObject* lane = e.CreateObject("Lane", nullptr, false);
    e.CreateObject("Direction", lane)->SetPosition({1, 0, 0});
    // Local (0, 0) puts the probe right on the spawn point, which the lane reports when it starts.
    // The lane is built inactive so that the probe, its name and the mode are in place by then.
    AddProbe(*lane, {0, 0});
    lane->Find("Probe")->SetName("BadProbe");
    Path* p = lane->AddComponent<Path>();
    p->Mode = Path::FollowMode::Child;
    p->SetIsControlled(true);
    lane->SetActive(true);
    Step();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Lane Check : BadProbe May pose a Spawn Error. Please Check it."));
    EXPECT_EQ(p->LaneCheck().size(), 1u) << "the lane still works";
}

// An uncontrolled lane would have made its first car by the second frame, so the empty second
// shows that the chain is held. After the hand-back two frames are needed again, one to start the
// chain and one to end its 0 s wait. The default delay of 100 s keeps a second car away.
TEST_F(Spawning, HandingBackAControlledLaneRestartsItsChain) {
    EnterLevel(3);
    MakeManager();
    Path& lane = ChildLane({0, 0}, Vec2(1, 0), {.probe = false, .length = 300, .controlled = true});
    RunFor(1.0);
    EXPECT_TRUE(LiveCars().empty());
    lane.SetIsControlled(false);
    Step(2);
    EXPECT_EQ(LiveCars().size(), 1u);
}

// ---- lane groups --------------------------------------------------------------------------------

TEST_F(Spawning, GroupPassesItsTurnAcrossFullLanesThenWaits) {
    EnterLevel(3);
    MakeManager();
    // Built inactive so that both lanes are children before the group starts and takes control of
    // them.
    GameObject* groupObj = e.CreateObject("Group", nullptr, false);
    auto* group = groupObj->AddComponent<Veloran::PathGroup>();
    group->SpawnDelay = {3, 3};
    Path& a = ChildLane({0, 0}, Vec2(1, 0), {.length = 300}, groupObj);
    Path& b = ChildLane({0, 4}, Vec2(1, 0), {.length = 300}, groupObj);
    GameObject* blockA = ParkedVehicle({0.6f, 0});
    GameObject* blockB = ParkedVehicle({0.6f, 4});
    groupObj->SetActive(true);
    EXPECT_TRUE(a.IsControlled());
    EXPECT_TRUE(b.IsControlled());

    Step();  // first frame: CreateCar(0, 0) is scheduled
    std::vector<int> counts;
    // Each frame is one try: a full lane hands its turn to the next in the following frame, and
    // PathTestCount holds how many have been tried in this round.
    for (int i = 0; i < 4; ++i) {
        Step();
        counts.push_back(group->PathTestCount());
    }
    // Lane 0 full (1), lane 1 full (2), lane 0 again: every lane tried, the count resets.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 0, 0}));
    EXPECT_TRUE(LiveCars().empty());

    // The next step comes after the group's 3 s delay; lane 1 is free by then.
    e.Destroy(blockB);
    // The wait began with the third of the four steps, so 2.8 s ends just short of the 3 s delay
    // and the next 0.4 s passes it.
    RunFor(2.8);
    EXPECT_TRUE(LiveCars().empty());
    RunFor(0.4);
    // A random lane is tried: lane 1 spawns at once, or lane 0 passes its turn to lane 1.
    Step(2);
    ASSERT_EQ(LiveCars().size(), 1u);
    EXPECT_EQ(LiveCars()[0]->CurrentPath(), &b);
    e.Destroy(blockA);
}

// The delay belongs to the group, not to the lane: 10 s at 2 s each give 5 cars after the first, 6
// in all, although there are two lanes. The extra 0.1 s leaves room for the frames on which the
// steps fire.
TEST_F(Spawning, GroupMakesOneCarPerDelay) {
    EnterLevel(3);
    MakeManager();
    GameObject* groupObj = e.CreateObject("Group", nullptr, false);
    auto* group = groupObj->AddComponent<Veloran::PathGroup>();
    group->SpawnDelay = {2, 2};
    ChildLane({0, 0}, Vec2(1, 0), {.probe = false, .length = 300}, groupObj);
    ChildLane({0, 4}, Vec2(1, 0), {.probe = false, .length = 300}, groupObj);
    groupObj->SetActive(true);
    Step(2);
    EXPECT_EQ(LiveCars().size(), 1u);
    RunFor(2.0 * 5 + 0.1);
    EXPECT_EQ(LiveCars().size(), 6u);
}

// ---- level data ----------------------------------------------------------------------------

TEST_F(Spawning, LevelDataFileIsReadAndBadFieldsFallBack) {
    engine::scene::Content content(VELORAN_CONTENT_DIR);
    std::string error;
    auto good = Veloran::LevelData::Parse(content,
                                          R"({"Location": "City_Lisbon", "CarNeeded": 12,
            "SpawnData": {"Main": "Templates/CarSedan",
                          "otherCars": [{"Template": "Templates/CarTaxi", "Probabilty": 0.3}]}})",
                                          "good", error);
    ASSERT_NE(good, nullptr) << error;
    EXPECT_EQ(good->Location, "City_Lisbon");
    EXPECT_EQ(good->CarNeeded, 12);
    EXPECT_EQ(good->Goal(), "Safely guide 12 cars to their destination.");
    ASSERT_EQ(good->SpawnData.otherCars.size(), 1u);
    EXPECT_FLOAT_EQ(good->SpawnData.otherCars[0].Probabilty, 0.3f);

    engine::LogCapture log;
    auto bad = Veloran::LevelData::Parse(
        content, R"({"CarNeeded": -4, "SpawnData": {"otherCars": [{"Probabilty": 7}]}})", "bad",
        error);
    ASSERT_NE(bad, nullptr);
    // A value out of range does not reject the file: it is logged and replaced, here -4 by 20 and
    // the probability 7 by 0, and the list entry itself is kept.
    EXPECT_EQ(bad->CarNeeded, 20);
    EXPECT_FLOAT_EQ(bad->SpawnData.otherCars[0].Probabilty, 0.0f);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "bad: CarNeeded"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Probabilty"));

    // Text that is not complete JSON gives null, and the error carries the name passed in, so the
    // caller can tell which file failed.
    EXPECT_EQ(Veloran::LevelData::Parse(content, "{\"Location\": ", "damaged", error), nullptr);
    EXPECT_NE(error.find("damaged"), std::string::npos);
    // 1e999 is too large for a double. It counts as malformed text and yields null, unlike -4,
    // which parses and then falls back.
    EXPECT_EQ(Veloran::LevelData::Parse(content, "{\"CarNeeded\": 1e999}", "huge", error), nullptr);
    EXPECT_NE(error.find("huge: malformed JSON at line 1"), std::string::npos) << error;
    EXPECT_EQ(Veloran::LevelData::ResourcePath(7), "Data/LevelData/Level7");
}

}  // namespace
}  // namespace traffic_test

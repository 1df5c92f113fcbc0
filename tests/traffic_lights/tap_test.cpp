// The light's own behaviour: tap timing in both modes (including the double-tap window that an
// earlier arming ends), input acceptance and its highlight, switching off at the end, the
// colour-blind picture swap that keeps the state, and a lane of cars through a light made from
// the light template.
#include <algorithm>

#include "Game/Level/GameManager.h"
#include "lights_fixture.h"

namespace lights_test {
namespace {

enum class Act { Tap, CarPass };
// The time counts seconds from the start of the case, not from the previous entry, so entries must
// be listed in rising order. One whose moment has already passed runs at once.
struct At {
    double time;
    Act act;
};
// The table below fills this by position, so reordering fields or adding one in the middle shifts
// the values of each row. The three play counts are the sounds added during the case, not running
// totals.
struct TimingCase {
    const char* name;
    bool onlyDoubleTap;
    std::vector<At> script;
    State final;
    // Armed is checked apart from the state because the two can differ. In double-tap mode a
    // single tap leaves the light Red yet armed, and the script with taps at 0, 0.3, 1.0 and 1.5
    // ends the same way: armed, green, closed with one red sound, armed again.
    bool armed;
    size_t redPlays, yellowPlays, greenPlays;
};

class LightTaps : public LightScene {};

TEST_F(LightTaps, TapTimingTable) {
    // The rows bracket the double-tap window: a second tap 0.3 s after the first counts, one 0.7 s
    // after it does not. In the earlier-arming row the tap at 0.6 comes only 0.3 s after the tap
    // at 0.3, yet it closes the light, because the window opened at 0 has run out by then and
    // takes the later one with it. The same script with its last tap at 0.45 still turns green.
    const std::vector<TimingCase> cases = {
        {"single tap opens for one car", false, {{0, Act::Tap}}, State::Yellow, true, 0, 1, 0},
        {"first car closes the armed light",
         false,
         {{0, Act::Tap}, {1.0, Act::CarPass}},
         State::Red,
         false,
         1,
         1,
         0},
        {"second tap in the window turns green; cars do not close it",
         false,
         {{0, Act::Tap}, {0.3, Act::Tap}, {1.0, Act::CarPass}},
         State::Green,
         true,
         0,
         1,
         1},
        {"second tap after the window closes",
         false,
         {{0, Act::Tap}, {0.7, Act::Tap}},
         State::Red,
         false,
         1,
         1,
         0},
        {"tap on green after the window closes",
         false,
         {{0, Act::Tap}, {0.3, Act::Tap}, {1.2, Act::Tap}},
         State::Red,
         false,
         1,
         1,
         1},
        {"an earlier arming ends the window of a later one",
         false,
         {{0, Act::Tap}, {0.2, Act::CarPass}, {0.3, Act::Tap}, {0.6, Act::Tap}},
         State::Red,
         false,
         2,
         2,
         0},
        {"a window still open gives green",
         false,
         {{0, Act::Tap}, {0.2, Act::CarPass}, {0.3, Act::Tap}, {0.45, Act::Tap}},
         State::Green,
         true,
         1,
         2,
         1},
        {"double-tap mode: one tap only arms", true, {{0, Act::Tap}}, State::Red, true, 0, 0, 0},
        {"double-tap mode: two taps in the window turn green",
         true,
         {{0, Act::Tap}, {0.3, Act::Tap}},
         State::Green,
         true,
         0,
         0,
         1},
        {"double-tap mode: a late second tap closes silently",
         true,
         {{0, Act::Tap}, {0.7, Act::Tap}},
         State::Red,
         false,
         0,
         0,
         0},
        {"double-tap mode: green, a late tap closes, the next tap arms again",
         true,
         {{0, Act::Tap}, {0.3, Act::Tap}, {1.0, Act::Tap}, {1.5, Act::Tap}},
         State::Red,
         true,
         1,
         0,
         1},
        {"double-tap mode: cars never close it",
         true,
         {{0, Act::Tap}, {0.3, Act::Tap}, {1.0, Act::CarPass}},
         State::Green,
         true,
         0,
         0,
         1},
    };
    // Lights stand 5 units apart in a row at y = 20, so the twelve cases use x from -40 to 15.
    float x = -40;
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a light of its own, so no state or arming carries over from the row
        // before. The mode is set before the first step and the first tap.
        TrafficLight& light = Light({x, 20});
        x += 5;
        light.SetOnlyDoubleTapMode(c.onlyDoubleTap);
        Step();
        // The play counters run on across the cases, so their values are noted here and subtracted
        // below. They must be read before the script starts, or its first sound would be missed.
        const size_t r0 = Plays(red), y0 = Plays(yellow), g0 = Plays(green);
        const double start = driver.Seconds();
        for (const At& a : c.script) {
            // The wait is measured against the case's start rather than the previous entry, so
            // rounding to whole frames does not add up. For entries at 0.3 and 1.0 the last wait
            // is whatever is left until start + 1.0, about 0.7 s.
            const double wait = start + a.time - driver.Seconds();
            if (wait > 0) RunFor(wait);
            if (a.act == Act::Tap)
                light.OnTapDown();
            else
                light.OnCarPass();
        }
        Step();
        EXPECT_EQ(light.CurrentState(), c.final);
        // The lower-case isGreen answers true for Yellow as well, since it means that cars may
        // pass. IsGreen, which differs only in its first letter, is true for Green alone.
        EXPECT_EQ(light.isGreen(), c.final != State::Red);
        EXPECT_EQ(light.IsArmed(), c.armed);
        EXPECT_EQ(Plays(red) - r0, c.redPlays);
        EXPECT_EQ(Plays(yellow) - y0, c.yellowPlays);
        EXPECT_EQ(Plays(green) - g0, c.greenPlays);
        // Settle every window before the next case.
        RunFor(0.6);
        // Some cases end with the light open and armed, so it is switched off before the next one
        // is created.
        light.Object().SetActive(false);
    }
}

TEST_F(LightTaps, YellowIsOpenButNotGreenAndThePictureFollowsTheState) {
    TrafficLight& light = Light({0, 3});
    Step();
    // The renderer sits on the animator's object and is kept for the whole test, while its sprite
    // is read afresh after each step because the animation replaces it.
    auto* picture = light.Light->Object().GetComponent<engine::render::SpriteRenderer>();
    EXPECT_EQ(light.CurrentState(), State::Red);
    EXPECT_EQ(picture->sprite->name, "Sprites/TrafficLight/TrafficLight_Red");
    EXPECT_FALSE(picture->sprite->placeholder);

    light.OnTapDown();
    Step();
    EXPECT_TRUE(light.isGreen());
    EXPECT_FALSE(light.IsGreen());
    EXPECT_EQ(light.Light->CurrentStateName(), "Yellow");
    EXPECT_EQ(picture->sprite->name, "Sprites/TrafficLight/TrafficLight_Yellow");
    // This tap follows one step after the first, well inside the window, so it turns Yellow into
    // Green instead of closing the light.
    light.OnTapDown();
    Step();
    EXPECT_TRUE(light.IsGreen());
    EXPECT_EQ(picture->sprite->name, "Sprites/TrafficLight/TrafficLight_Green");
}

TEST_F(LightTaps, PictureAssignedAfterCreationStillShowsTheState) {
    GameObject* o = e.CreateObject("Late light");
    auto* light = o->AddComponent<TrafficLight>();
    GameObject* picture = e.CreateObject("Picture", o);
    auto* sprite = picture->AddComponent<engine::render::SpriteRenderer>();
    // The order is the point here: the light component exists before it has a picture, and the
    // animator is handed over only afterwards, before the first step.
    light->Light = picture->AddComponent<engine::anim::Animator>(
        engine::anim::LoadController("Animations/TrafficLight.json"));
    Step();
    light->OnTapDown();
    Step();
    ASSERT_TRUE(sprite->sprite);
    EXPECT_EQ(sprite->sprite->name, "Sprites/TrafficLight/TrafficLight_Yellow");
}

TEST_F(LightTaps, InputAcceptanceShowsTheWaveAndGatesTaps) {
    TrafficLight& light = Light({0, 3});
    Step();
    GameObject& wave = light.ActiveWave->Object();
    EXPECT_TRUE(wave.ActiveSelf());
    light.SetTakeInput(false);
    EXPECT_FALSE(wave.ActiveSelf());
    light.OnTapDown();
    // Time passes before the checks so that a delayed reaction to the refused tap would show up
    // too. The tap must leave no trace: no state change, no arming and no sound.
    RunFor(0.1);
    EXPECT_EQ(light.CurrentState(), State::Red);
    EXPECT_FALSE(light.IsArmed());
    EXPECT_EQ(Plays(yellow), 0u);

    // Acceptance was withdrawn through SetTakeInput and comes back through SetProcessInput, so
    // either setter must update both the wave and the tap gate.
    light.SetProcessInput(true);
    EXPECT_TRUE(wave.ActiveSelf());
    light.OnTapDown();
    EXPECT_EQ(light.CurrentState(), State::Yellow);
    // The state does not depend on input acceptance.
    light.SetTakeInput(false);
    EXPECT_EQ(light.CurrentState(), State::Yellow);
}

TEST_F(LightTaps, DeactivateClosesAnOpenLightWithItsSoundAndStopsInput) {
    TrafficLight& open = Light({0, 3});
    // The second light stays Red throughout. Without it the single red sound below could not show
    // that closing an already closed light is silent.
    TrafficLight& closed = Light({5, 3});
    Step();
    open.OnTapDown();
    gm->DeactivateAllTrafficLights();
    EXPECT_EQ(open.CurrentState(), State::Red);
    EXPECT_EQ(closed.CurrentState(), State::Red);
    EXPECT_EQ(Plays(red), 1u) << "only the open light sounds";
    for (TrafficLight* l : {&open, &closed}) {
        EXPECT_FALSE(l->TakePlayerInput());
        EXPECT_FALSE(l->ActiveWave->Object().ActiveSelf());
    }
    // Switching off must outlast the call: a later tap may not open the light again.
    open.OnTapDown();
    EXPECT_EQ(open.CurrentState(), State::Red);
}

TEST_F(LightTaps, ColourBlindSwapKeepsStateAndTimeAndShowsTheShapeSet) {
    gm->Normal_TL_Controller = engine::anim::LoadController("Animations/TrafficLight.json");
    gm->ColorBlind_TL_Controller =
        engine::anim::LoadController("Animations/TrafficLight_ColorBlind.json");
    ASSERT_TRUE(gm->Normal_TL_Controller && gm->ColorBlind_TL_Controller);
    TrafficLight& light = Light({0, 3});
    TrafficLight& other = Light({5, 3});
    Step();
    light.OnTapDown();
    RunFor(0.25);
    const float before = light.Light->NormalizedTime();
    // If the time were still near zero, a swap that restarted the animation would look the same as
    // one that kept its place, so the comparison below would prove nothing.
    ASSERT_GT(before, 0.1f);

    gm->SetColorBlindMode(true);
    EXPECT_EQ(light.Light->GetController(), gm->ColorBlind_TL_Controller);
    EXPECT_EQ(other.Light->GetController(), gm->ColorBlind_TL_Controller);
    EXPECT_EQ(light.Light->CurrentStateName(), "Yellow");
    // No step runs between reading the time and this check, so the value must be carried over
    // unchanged rather than merely come close.
    EXPECT_FLOAT_EQ(light.Light->NormalizedTime(), before);
    // The untouched light guards against a swap that gives both lights the same state.
    EXPECT_EQ(other.Light->CurrentStateName(), "Red");
    EXPECT_EQ(light.CurrentState(), State::Yellow);
    EXPECT_TRUE(light.IsArmed()) << "the light's own state is untouched";
    Step();
    auto* picture = light.Light->Object().GetComponent<engine::render::SpriteRenderer>();
    EXPECT_EQ(picture->sprite->name, "Sprites/TrafficLight/TrafficLight_Yellow_CB");
    EXPECT_FALSE(picture->sprite->placeholder);

    // The light keeps working with the new picture; switching the mode off restores the set.
    light.OnCarPass();
    Step();
    EXPECT_EQ(picture->sprite->name, "Sprites/TrafficLight/TrafficLight_Red_CB");
    gm->SetColorBlindMode(false);
    Step();
    EXPECT_EQ(light.Light->GetController(), gm->Normal_TL_Controller);
    EXPECT_EQ(picture->sprite->name, "Sprites/TrafficLight/TrafficLight_Red");

    // A missing controller is refused; the picture stays as it is.
    engine::LogCapture log;
    // The log capture begins just before this call, so the single warning counted below belongs to
    // it.
    light.SetAnimationController(nullptr);
    EXPECT_EQ(light.Light->GetController(), gm->Normal_TL_Controller);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
}

TEST_F(LightTaps, ColourBlindPicturesDifferInShapeNotOnlyInColour) {
    // Each colour-blind picture, reduced to "lit or not" per pixel (bright and saturated or
    // white), must differ from the others: the lit lamp's shape and place tell them apart.
    auto litMask = [](const char* name) {
        auto s =
            engine::render::SpriteLibrary::Get().Load(std::string("Sprites/TrafficLight/") + name);
        EXPECT_FALSE(s->placeholder) << name;
        std::vector<bool> mask;
        const auto& t = *s->texture;
        for (int y = 0; y < t.Height(); ++y)
            for (int x = 0; x < t.Width(); ++x) {
                engine::Color c = t.PixelAt(x, y);
                float hi = std::max({c.r, c.g, c.b});
                // Only the brightest channel counts, which takes the hue out of the comparison:
                // pure red and pure green both reach 1.0 and are lit, while an opaque grey of 0.3
                // is not. Pixels with alpha of 0.5 or less are never lit.
                mask.push_back(c.a > 0.5f && hi > 0.7f);
            }
        return mask;
    };
    auto r = litMask("TrafficLight_Red_CB");
    auto y = litMask("TrafficLight_Yellow_CB");
    auto g = litMask("TrafficLight_Green_CB");
    auto differ = [](const std::vector<bool>& a, const std::vector<bool>& b) {
        size_t n = 0;
        // Adds one for each position where the masks disagree. The loop stops at the shorter mask,
        // so extra pixels of a larger picture are not counted.
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
        return n;
    };
    // Each pair is compared, since two pictures could differ from the third and still look alike.
    // The margin of 200 pixels keeps a few stray edge pixels from passing as a different shape.
    EXPECT_GT(differ(r, y), 200u);
    EXPECT_GT(differ(y, g), 200u);
    EXPECT_GT(differ(r, g), 200u);
}

// ---- cars through a light made from the template ----------------------------------------------

TEST_F(LightTaps, TemplateLightStopsTheLaneAndOneTapLetsOneCarThrough) {
    TrafficLight& light = TemplateLight({8, 0});
    // The lane runs along y = 0 from x = 0 to x = 30 and meets the light at x = 8. Its two cars
    // are created by hand below, 1.5 s apart.
    Path& lane = ChildLane({0, 0}, Vec2(1, 0), {.probe = false, .length = 30, .controlled = true});
    Step();
    EXPECT_EQ(light.Light->Object().GetComponent<engine::render::SpriteRenderer>()->sortingOrder,
              10);
    EXPECT_EQ(
        light.ActiveWave->Object().GetComponent<engine::render::SpriteRenderer>()->sortingOrder, 9);
    StartPlaying();
    Cars* first = lane.CreateCar();
    RunFor(1.5);
    Cars* second = lane.CreateCar();
    RunFor(4.0);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->IsWaiting());
    EXPECT_FALSE(first->IsMoving());
    EXPECT_NEAR(first->GetStopPosition().x, light.StopPosition->Position().x, 1e-4f);
    // The front of the car, not its centre, must stay behind the stop position; the small
    // tolerance only absorbs float error.
    EXPECT_LE(first->CarFront().x, light.StopPosition->Position().x + 1e-3f);
    EXPECT_TRUE(second->IsWaiting()) << "queued behind the first";

    // A tap on the picture beside the lane opens the light for one car.
    TapAt(light.Light->Object().Position().XY());
    EXPECT_EQ(light.CurrentState(), State::Yellow);
    EXPECT_EQ(Plays(yellow), 1u);
    RunFor(3.0);
    // Past x = 9 the first car has left the light at x = 8 behind, while the second must still
    // have its front before the light: one tap lets exactly one car through.
    EXPECT_GT(first->Object().Position().x, 9.0f);
    EXPECT_EQ(light.CurrentState(), State::Red) << "closed behind the first car";
    EXPECT_EQ(Plays(red), 1u);
    EXPECT_LT(second->CarFront().x, light.Object().Position().x);
    EXPECT_TRUE(second->IsWaiting());
}

}  // namespace
}  // namespace lights_test

// The engine's own renderers as animation targets: a SpriteRenderer (its sprite names under its
// folder), a UI Image and a Text take colour, alpha and sprite tracks without an adapter, and
// a UI graphic its material's floats from tweens.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <type_traits>

#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace {

using namespace engine;
using namespace engine::render;
using namespace engine::ui;
using engine::anim::AnimationSystem;
using engine::anim::Animator;
using engine::anim::Controller;

// Colour at once; half a second later the named sprite and an alpha of 0.25.
std::string ControllerWith(const std::string& sprite) {
    // The colour key's alpha of 1 matches the first alpha key, so the two tracks agree at t = 0
    // and only the alpha track moves afterwards.
    std::string tracks =
        R"({"path": "", "property": "color", "keys": [{"t": 0, "value": [0, 1, 0, 1]}]},
           {"path": "", "property": "alpha", "keys": [{"t": 0, "value": 1}, {"t": 0.5, "value": 0.25}]})";
    // An empty name leaves the track out altogether; a track with an empty value would instead ask
    // the target to clear its sprite.
    if (!sprite.empty())
        tracks += R"(, {"path": "", "property": "sprite", "keys": [{"t": 0.5, "value": ")" +
                  sprite + R"("}]})";
    return R"({"layers": [{"states": [{"name": "Show", "length": 1, "tracks": [)" + tracks +
           "]}]}]}";
}

// One renderer kind with its sprite names. `what` is the test's label and also selects the
// component in the test body.
struct Case {
    const char* what;
    std::string trackSprite;   // the name the sprite track gives ("" = no sprite track)
    std::string loadedSprite;  // the resource it stands for
};

class RendererTargets : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        Log::SetStderr(false);
        platform::Resources::SetContentRoot(VELORAN_CONTENT_DIR);
        e.AddSystem<AnimationSystem>();
    }

    /// The object's colour and sprite as the animation left them.
    template <typename R>
    void Check(R* r, GameObject* o, const Case& c) {
        o->AddComponent<Animator>(Controller::Parse(ControllerWith(c.trackSprite), "t.json"));
        // One frame must show the t = 0 keys, with alpha still exactly 1.
        d.Step(1);
        EXPECT_EQ(r->color, Color(0, 1, 0, 1));
        // About 0.6 s in, the time is past the keys at 0.5 and short of the state's length of 1,
        // so the last values are held.
        d.RunFor(0.6);
        EXPECT_FLOAT_EQ(r->color.a, 0.25f);
        // Decided at compile time, so Check also builds for Text, which then needs no sprite
        // member.
        if constexpr (!std::is_same_v<R, Text>) {
            ASSERT_NE(r->sprite, nullptr);
            // Compares the sprite references, not names: loading the same resource again must
            // yield the same sprite.
            EXPECT_EQ(r->sprite, SpriteLibrary::Get().Load(c.loadedSprite));
        }
        // The message is evaluated only on failure, when there is at least one line, so front() is
        // never called on an empty list.
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
    }

    Engine e;
    HeadlessDriver d{e, 60};
    LogCapture log;
};

TEST_P(RendererTargets, TakeColourAlphaAndSpriteTracks) {
    const Case& c = GetParam();
    GameObject* o = e.CreateObject("Target");
    // These strings must match the labels in the instantiation below; any other label ends up in
    // the Text branch.
    if (std::string(c.what) == "sprite renderer") {
        auto* r = o->AddComponent<SpriteRenderer>();
        // Folder plus track name gives the resource: "Sprites/TrafficLight/" +
        // "TrafficLight_Green".
        r->spriteFolder = "Sprites/TrafficLight/";
        Check(r, o, c);
    } else if (std::string(c.what) == "sprite renderer, whole paths") {
        Check(o->AddComponent<SpriteRenderer>(), o, c);
    } else if (std::string(c.what) == "image") {
        Check(o->AddComponent<Image>(), o, c);
    } else {
        Check(o->AddComponent<Text>(), o, c);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RendererTargets,
    ::testing::Values(Case{"sprite renderer", "TrafficLight_Green",
                           "Sprites/TrafficLight/TrafficLight_Green"},
                      Case{"sprite renderer, whole paths", "Sprites/TrafficLight/TrafficLight_Red",
                           "Sprites/TrafficLight/TrafficLight_Red"},
                      Case{"image", "Sprites/UI/Diamond", "Sprites/UI/Diamond"},
                      Case{"text", "", ""}),
    [](const auto& param) {
        // GoogleTest accepts only letters, digits and underscores here, and names must stay
        // unique: "sprite renderer, whole paths" becomes "sprite_renderer__whole_paths". The cast
        // keeps isalnum defined for negative char values.
        std::string n = param.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(RendererTargetsSprite, AnEmptyNameClearsTheSprite) {
    platform::Resources::SetContentRoot(VELORAN_CONTENT_DIR);
    Engine e;
    GameObject* o = e.CreateObject("Target");
    auto* r = o->AddComponent<SpriteRenderer>();
    auto* im = o->AddComponent<Image>();
    r->SetSprite("Sprites/UI/Diamond");
    im->SetSprite("Sprites/UI/Diamond");
    // Both must hold a sprite first, otherwise the null checks at the end would prove nothing.
    ASSERT_NE(r->sprite, nullptr);
    ASSERT_NE(im->sprite, nullptr);
    r->SetSprite("");
    im->SetSprite("");
    EXPECT_EQ(r->sprite, nullptr);
    EXPECT_EQ(im->sprite, nullptr);
}

TEST(RendererTargetsMaterial, TweensMoveTheGraphicsOwnMaterialFloat) {
    Log::SetStderr(false);
    Engine e;
    HeadlessDriver d{e, 60};
    auto& tweens = e.AddSystem<tween::TweenSystem>();
    auto shared = std::make_shared<Material>();
    shared->SetFloat("_Blur", 1);
    GameObject* o = e.CreateObject("Overlay");
    auto* image = o->AddComponent<Image>();
    image->material = shared;
    // Before any write, the graphic reads the value through the shared material.
    EXPECT_FLOAT_EQ(image->GetFloat("_Blur"), 1);
    tweens.MaterialFloat(*image, "_Blur", 3, 0.5f, {.ease = tween::Ease::Linear});
    // Runs past the tween's 0.5 s so that the end value is reached.
    d.RunFor(0.6);
    EXPECT_FLOAT_EQ(image->GetFloat("_Blur"), 3);
    EXPECT_FLOAT_EQ(shared->GetFloat("_Blur"), 1);  // the shared material stays as it was
    // Writing the float gave the image a material of its own in place of the shared one.
    EXPECT_NE(image->material, shared);
    EXPECT_FLOAT_EQ(o->AddComponent<Text>()->GetFloat("_Blur"), 0);  // no material: 0
}

}  // namespace

// What an engine loads and sets belongs to it: an engine made after another one has gone starts
// with none of the first one's sprites, clips, laid-out texts, preferences, layer table,
// content root, text language or master volume.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "temp_folder.h"

using namespace engine;
using namespace engine::render;
using services_test::TempFolder;
namespace fs = std::filesystem;

namespace {

struct Leftovers {
    SpritePtr sprite;
    audio::ClipRef clip;
    std::shared_ptr<TextureData> text;
    uint64_t rank = 0;
};

/// Loads, lays out and sets everything an engine keeps; answers what it got.
Leftovers UseEverything(const std::string& content, const std::string& settings) {
    platform::Resources::SetContentRoot(content);
    Leftovers got;
    got.sprite = SpriteLibrary::Get().Load("Sprites/Effects/PulseRed");
    EXPECT_FALSE(got.sprite->placeholder);
    got.clip = audio::AudioClips::Get("Audio/click");
    EXPECT_TRUE(got.clip);
    TextStyle style;
    style.sizePixels = 24;
    got.text = LayoutText("Lisbon", style).image;
    EXPECT_EQ(LayoutText("Lisbon", style).image, got.text) << "a text is laid out once";
    EXPECT_TRUE(physics::PhysicsSettings::Load(settings));
    platform::Preferences::SetInt("UsingCloud", 1);
    SetTextLanguage("ar");
    audio::AudioListener::SetVolume(0.25f);
    got.rank =
        Engine::Current().CreateObject("Car")->AddComponent<SpriteRenderer>()->CreationRank();
    return got;
}

}  // namespace

TEST(FreshEngine, SeesNothingOfTheEngineBeforeIt) {
    TempFolder dir;
    const fs::path content = dir / "content", data = dir / "data";
    fs::create_directories(content / "Sprites/Effects");
    fs::create_directories(content / "Audio/Recipes");
    fs::copy_file(fs::path(VELORAN_CONTENT_DIR) / "Sprites/Effects/PulseRed.json",
                  content / "Sprites/Effects/PulseRed.json");
    fs::copy_file(fs::path(VELORAN_CONTENT_DIR) / "Audio/Recipes/click.json",
                  content / "Audio/Recipes/click.json");
    const std::string settings = dir / "physics.json";
    std::ofstream(settings) << R"({"layers": ["Default", "Sky"]})";
    platform::SetDataFolder(data.string());
    const std::string platformRoot = platform::Resources::ContentRoot();
    ASSERT_NE(platformRoot, content.string());

    Leftovers first;
    {
        Engine e;
        first = UseEverything(content.string(), settings);
        EXPECT_EQ(physics::PhysicsSettings::FindLayer("Sky"), 1);
        EXPECT_EQ(platform::Preferences::GetInt("UsingCloud"), 1);
    }
    // Only the file could hand the preference on now; without it nothing may.
    fs::remove(data / "prefs.json");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the engine after the first" : "one after a second use");
        Engine e;
        EXPECT_EQ(platform::Resources::ContentRoot(), platformRoot);
        EXPECT_FALSE(platform::Preferences::HasKey("UsingCloud"));
        EXPECT_EQ(physics::PhysicsSettings::FindLayer("Sky"), -1) << "the built-in table again";
        EXPECT_EQ(physics::PhysicsSettings::FindLayer("CarCollisionLayer1"), 8);
        EXPECT_EQ(TextLanguage(), "en");
        EXPECT_EQ(audio::AudioListener::Volume(), 1.0f);

        // The same paths and text are loaded and laid out again, not handed over.
        const Leftovers again = UseEverything(content.string(), settings);
        EXPECT_NE(again.sprite, first.sprite);
        EXPECT_NE(again.clip, first.clip);
        EXPECT_NE(again.text, first.text);
        EXPECT_EQ(again.rank, first.rank) << "renderers are ranked from the start in each engine";
        fs::remove(data / "prefs.json");
    }
    platform::SetDataFolder("");
}

// Level numbering and scene loads of the build order.
#include <gtest/gtest.h>

#include "Game/Level/SceneLoader.h"
#include "level_fixture.h"

using namespace level_test;
using Veloran::SceneLoader;

namespace {

TEST(SceneLoaderTest, LevelIndexAndLastLevelAlongTheBuildOrder) {
    DataFolder data;
    World world(5);  // logo, menu, tutorial, levels 1 and 2
    struct Case {
        int scene, level;
        bool last;
    };
    // The level is the scene index minus 2, which makes logo and menu negative. With five scenes,
    // only index 4 is the last.
    const Case cases[] = {
        {0, -2, false}, {1, -1, false}, {2, 0, false}, {3, 1, false}, {4, 2, true}};
    for (const Case& c : cases) {
        world.engine.LoadSceneNow(c.scene);
        EXPECT_EQ(SceneLoader::CurrentSceneIndex(), c.scene);
        EXPECT_EQ(SceneLoader::CurrentLevelIndex(), c.level);
        EXPECT_EQ(SceneLoader::IsLastLevel(), c.last);
    }
    EXPECT_EQ(SceneLoader::TotalScenes(), 5);
    // There is no scene 5 in this world: the conversion is plain arithmetic and does not check the
    // range.
    EXPECT_EQ(SceneLoader::FromLevelToScene(3), 5);
    EXPECT_EQ(SceneLoader::FromSceneToLevel(SceneLoader::MainMenuIndex), -1);
}

TEST(SceneLoaderTest, NextFromTheLastSceneIsTheLogoAndRestartReloads) {
    DataFolder data;
    World world(5);
    int builds = 0;
    // Replaces the builder with a counter, as only the number of scene builds matters here.
    world.build = [&](engine::Engine&, int) { ++builds; };

    world.engine.LoadSceneNow(3);
    auto next = SceneLoader::NextLevelAsync();
    EXPECT_EQ(next->SceneIndex(), 4);
    world.driver.Step(3);
    ASSERT_TRUE(next->IsDone());

    // Scene 4 is active by now, so the next index would be 5, which wraps to 0.
    auto wrap = SceneLoader::NextLevelAsync();
    EXPECT_EQ(wrap->SceneIndex(), 0);
    world.driver.Step(3);
    EXPECT_TRUE(wrap->IsDone());
    EXPECT_EQ(SceneLoader::CurrentSceneIndex(), 0);

    // The scene index is 0 both before and after the restart, so only a higher build count can
    // prove the reload.
    const int before = builds;
    auto again = SceneLoader::RestartLevelAsync();
    world.driver.Step(3);
    EXPECT_TRUE(again->IsDone());
    EXPECT_EQ(SceneLoader::CurrentSceneIndex(), 0);
    EXPECT_EQ(builds, before + 1) << "the active scene is built anew";
}

}  // namespace

// The content validator over small content folders with known problems.
#include "test_components.h"

namespace scenetest {
namespace {

// Only builds the path and does not check it, which lets a test ask for a folder that is not
// there.
std::string Fixture(const char* name) {
    return std::string(VELORAN_TEST_DIR) + "/scene/fixtures/" + name;
}

TEST(Validate, ReportsEveryProblemWithFileObjectAndField) {
    scene::ValidationReport r = scene::ValidateContent(Fixture("broken"));
    // Files that fail are counted as well: the scene that cannot be opened is among the three, and
    // the template with malformed JSON is among the two.
    EXPECT_EQ(r.scenes, 3);
    EXPECT_EQ(r.templates, 2);
    // The whole text is compared, so the order is part of the test: templates first, then scenes,
    // then the build list. Entry 1 of that list must be named 1.scene.json, so
    // "Scenes/5.scene.json" is reported there.
    EXPECT_EQ(Lines(r.problems),
              "Templates/Broken.json: malformed JSON at line 2, column 25: syntax error while "
              "parsing object - unexpected string literal; expected '}'\n"
              "Templates/Car.json: Car: Light.sprite: missing Sprite asset \"Sprites/none\" (no "
              "such file)\n"
              "Templates/Car.json: Car: Light.speed: must not be negative\n"
              "Scenes/0.scene.json: Level: GameManager: unknown component type; component "
              "skipped\n"
              "Scenes/0.scene.json: Level/Light: Light.target: reference to object id 7, which "
              "is not in this file\n"
              "Scenes/0.scene.json: Level/Light: Light.speed: must not be negative\n"
              "Scenes/0.scene.json: Level/Parked: Light.speed: must not be negative\n"
              "build.json: scenes[1]: \"Scenes/5.scene.json\": a scene file is named by its build "
              "index (1.scene.json)\n"
              "build.json: scenes[2]: \"Scenes/missing.scene.json\": a scene file is named by its "
              "build index (2.scene.json)\n"
              "Scenes/missing.scene.json: cannot open the file\n");
}

TEST(Validate, CleanContentHasNoProblemsAndRunsNoCallbacks) {
    scene::ValidationReport r = scene::ValidateContent(Fixture("good"));
    EXPECT_EQ(r.scenes, 2);
    EXPECT_EQ(r.templates, 1);
    EXPECT_TRUE(r.problems.empty()) << Lines(r.problems);
}

// Object 2 fills both references and gives no line. Object 3 leaves both empty and has height -1,
// which gives three lines: the required fields in the order of Describe, then the one from
// Validate. Object 4 shows that a written null counts as empty.
TEST(Validate, RequiredFieldsLeftEmptyAreReportedBeforeTheOwnCheck) {
    TempContent content;
    content.Write("build.json", R"({"scenes": ["Scenes/0.scene.json"]})");
    content.Write("Scenes/0.scene.json", R"({"objects": [
        {"id": 1, "name": "Light", "components": [{"type": "Light"}]},
        {"id": 2, "name": "Complete", "components": [
            {"type": "Signpost", "light": {"ref": 1, "component": "Light"}, "anchor": {"ref": 1}}]},
        {"id": 3, "name": "Bare", "components": [{"type": "Signpost", "height": -1}]},
        {"id": 4, "name": "Dangling", "components": [
            {"type": "Signpost", "light": {"ref": 1, "component": "Light"}, "anchor": null}]}]})");
    EXPECT_EQ(Lines(scene::ValidateContent(content.Root()).problems),
              "Scenes/0.scene.json: Bare: Signpost.light: a signpost points at a light\n"
              "Scenes/0.scene.json: Bare: Signpost.anchor: missing\n"
              "Scenes/0.scene.json: Bare: Signpost.height: must not be negative\n"
              "Scenes/0.scene.json: Dangling: Signpost.anchor: missing\n");
}

TEST(Validate, MissingFolderAndSettingsAreProblems) {
    // A folder that is not there gives this one line and no follow-up errors for the files it
    // would hold.
    EXPECT_EQ(Lines(scene::ValidateContent(Fixture("none")).problems),
              Fixture("none") + ": not a content folder\n");
    TempContent content;
    // The temporary folder starts with the base settings, so removing one file leaves that as the
    // only problem.
    std::filesystem::remove(std::filesystem::path(content.Root()) / "ProjectSettings/tags.json");
    // An empty scene list is valid and adds no line of its own.
    content.Write("build.json", "{\"scenes\": []}");
    EXPECT_EQ(Lines(scene::ValidateContent(content.Root()).problems),
              "ProjectSettings/tags.json: missing; only the tag Untagged exists\n");
}

}  // namespace
}  // namespace scenetest

// Broken scene files: each gives a clear problem line with file and location, the rest of the
// file still loads, and nothing crashes.
#include "test_components.h"

namespace scenetest {
namespace {

// One row of the table below. A row passes when at least one reported problem, turned into text by
// ToString, equals `expected` or, with `fragment` set, contains it; further problems in the same
// file do not fail the row.
struct BadCase {
    const char* what;
    std::string text;
    std::string expected;  // the whole problem line, or a fragment when `fragment`
    bool fragment = false;
};

// Every case carries a good object "Good" that must still be built (when the file parses).
std::vector<BadCase> BadCases() {
    const std::string good = R"({"name": "Good", "components": [{"type": "Marker"}]})";
    // Puts `good` first and joins the rest after a comma, so `objects` must hold at least one
    // object; an empty string would leave a trailing comma and turn the case into a JSON error.
    // Several objects go in as one string with their own commas, as in the duplicate id and parent
    // cycle rows.
    auto scene = [&](const std::string& objects) {
        return R"({"objects": [)" + good + ", " + objects + "]}";
    };
    // Columns count from 1. In the first row the second line has its comma at column 15 and the
    // stray brace at 16; in the second row the number 1e999 fills columns 22 to 26 and is reported
    // at its last character. In the row about a child of a skipped object, "A" names its own id as
    // parent, a cycle of one, and that is what gets it skipped.
    return {
        {"malformed JSON", "{\"objects\": [\n  {\"name\": \"A\",}\n]}",
         "s.json: malformed JSON at line 2, column 16", true},
        {"number too large for a double", "{\"objects\": [\n  {\"name\": \"A\", \"x\": 1e999}\n]}",
         "s.json: malformed JSON at line 2, column 26: number overflow parsing '1e999'"},
        {"top level is not an object", "[1, 2]",
         "s.json: expected a JSON object at the top, got an array"},
        {"unknown component", scene(R"({"name": "A", "components": [{"type": "Nope"}]})"),
         "s.json: A: Nope: unknown component type; component skipped"},
        {"component without a type", scene(R"({"name": "A", "components": [{"count": 1}]})"),
         "s.json: A: components[0]: a component needs a \"type\" name; component skipped"},
        {"unknown field", scene(R"({"name": "A", "components": [{"type": "Light", "cuont": 1}]})"),
         "s.json: A: Light.cuont: no such field"},
        {"wrong field type",
         scene(R"({"name": "A", "components": [{"type": "Light", "count": "seven"}]})"),
         "s.json: A: Light.count: expected an integer, got a string"},
        {"integer out of range",
         scene(R"({"name": "A", "components": [{"type": "Light", "count": 3000000000}]})"),
         "s.json: A: Light.count: 3000000000 is out of range (-2147483648 to 2147483647)"},
        {"number too large for a float",
         scene(R"({"name": "A", "components": [{"type": "Light", "speed": 1e300}]})"),
         "s.json: A: Light.speed: 1e+300 is out of range for a float"},
        {"wrong type inside an array of structs",
         scene(R"({"name": "A", "components": [{"type": "Light", "probes": [{"radius": true}]}]})"),
         "s.json: A: Light.probes[0].radius: expected a number, got a bool"},
        {"unknown enum value",
         scene(R"({"name": "A", "components": [{"type": "Light", "mode": "Strobe"}]})"),
         "s.json: A: Light.mode: unknown Mode value \"Strobe\" (one of: Off, Blink, Steady)"},
        {"bad colour",
         scene(R"({"name": "A", "components": [{"type": "Light", "color": "#ff00"}]})"),
         "Light.color: expected a colour", true},
        {"dangling reference",
         scene(R"({"name": "A", "components": [{"type": "Light", "target": {"ref": 99}}]})"),
         "s.json: A: Light.target: reference to object id 99, which is not in this file"},
        {"reference to a component the object lacks",
         scene(R"({"id": 4, "name": "A", "components": [{"type": "Light", "partner": {"ref": 5}}]},
                  {"id": 5, "name": "B"})"),
         "s.json: A: Light.partner: object id 5 (\"B\") has no component for a reference to Light"},
        {"reference naming the wrong kind", scene(R"({"id": 4, "name": "A", "components": [
                     {"type": "Light", "partner": {"ref": 4, "component": "Marker"}}]})"),
         "s.json: A: Light.partner: a Marker does not fit a reference to Light"},
        {"missing asset",
         scene(R"({"name": "A", "components": [{"type": "Light", "sprite": "Art/none"}]})"),
         "s.json: A: Light.sprite: missing Sprite asset \"Art/none\" (no such file)"},
        {"missing template copy", scene(R"({"name": "A", "template": "Templates/None"})"),
         "s.json: A: template: missing Template asset \"Templates/None\" (no such file); object "
         "skipped"},
        {"duplicate id", scene(R"({"id": 3, "name": "A"}, {"id": 3, "name": "B"})"),
         "s.json: B: id: duplicate object id 3 (also used by \"A\"); object skipped"},
        {"parent cycle",
         scene(R"({"id": 1, "name": "A", "parent": 2}, {"id": 2, "name": "B", "parent": 1})"),
         "s.json: A: parent: parent cycle A -> B -> A; object skipped"},
        {"child of a skipped object",
         scene(R"({"id": 1, "name": "A", "parent": 1}, {"id": 2, "name": "C", "parent": 1})"),
         "s.json: C: its parent \"A\" was skipped; object skipped"},
        {"dangling parent", scene(R"({"name": "A", "parent": 42})"),
         "s.json: A: parent: parent id 42 is not in this file; placed at the root"},
        {"unknown tag", scene(R"({"name": "A", "tag": "Boat"})"),
         "s.json: A: tag: unknown tag \"Boat\" (not in ProjectSettings/tags.json)"},
        {"unknown layer", scene(R"({"name": "A", "layer": "Sky"})"),
         "s.json: A: layer: unknown layer \"Sky\" (not in ProjectSettings/physics.json)"},
        {"unknown layer in a mask",
         scene(R"({"name": "A", "components": [{"type": "Light", "mask": ["Car1", "Sky"]}]})"),
         "s.json: A: Light.mask: unknown layer \"Sky\""},
        {"misspelt object key", scene(R"({"name": "A", "actve": false})"),
         "s.json: A: actve: unknown key"},
        {"deep nesting", "{\"objects\": " + std::string(200, '[') + std::string(200, ']') + "}",
         "s.json: nesting deeper than 64 levels"},
    };
}

// Gives each row its own folder, loader and engine, so the objects, ids and problems of one row
// cannot reach the next.
TEST(BadInput, EachProblemIsReportedAndTheRestLoads) {
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.what);
        TempContent content;
        content.Write("s.json", c.text);
        scene::Content loader(content.Root());
        Engine e;
        scene::ProblemList problems;
        bool parsed = loader.LoadScene(e, "s.json", &problems);
        bool found = false;
        // The result is ORed over the whole list, so the position of the line does not matter and
        // later lines cannot undo a match.
        for (const auto& p : problems)
            found |= c.fragment ? p.ToString().find(c.expected) != std::string::npos
                                : p.ToString() == c.expected;
        EXPECT_TRUE(found) << "expected: " << c.expected << "\ngot:\n" << Lines(problems);
        // Four rows are written without scene() and hold no "Good": the two JSON errors, the array
        // at the top and the deep nesting. In the others the good object must have its Marker
        // although its neighbour was broken.
        if (parsed && c.text.find("Good") != std::string::npos) {
            GameObject* g = e.Find("Good");
            // ASSERT leaves the whole test, not just this round of the loop, so the rows after a
            // failure here do not run.
            ASSERT_NE(g, nullptr);
            EXPECT_NE(g->GetComponent<Marker>(), nullptr);
        }
    }
}

// Two values of the wrong type stand around a good one, which shows that loading goes on with the
// next field after a failure.
TEST(BadInput, BadFieldKeepsTheComponentAndItsOtherFields) {
    TempContent content;
    content.Write("s.json", R"({"objects": [{"name": "A", "components": [
        {"type": "Light", "count": "x", "speed": 3, "tuned": "y"}]}]})");
    scene::Content loader(content.Root());
    Engine e;
    scene::ProblemList problems;
    ASSERT_TRUE(loader.LoadScene(e, "s.json", &problems));
    // One line for `count` and one for `tuned`; the integer 3 for the float `speed` is accepted
    // without a problem.
    EXPECT_EQ(problems.size(), 2u) << Lines(problems);
    Light* l = e.Find("A")->GetComponent<Light>();
    ASSERT_NE(l, nullptr);
    // Ends at 0, the value of the member initializer, since Describe names no default for `count`.
    // `tuned` also starts at 0 in the class, but Describe gives it 2.5, so the check on it tells
    // the two sources apart.
    EXPECT_EQ(l->count, 0);
    EXPECT_FLOAT_EQ(l->speed, 3);
    EXPECT_FLOAT_EQ(l->tuned, 2.5f) << "a field that failed still gets its declared default";
}

TEST(BadInput, OversizedAndMissingFilesAreRefused) {
    TempContent content;
    // One byte past the limit. The text is only spaces, which is not valid JSON either, so the
    // message about the size shows that the size is judged before the content is parsed.
    content.Write("big.json", std::string(scene::kMaxFileBytes + 1, ' '));
    scene::Content loader(content.Root());
    Engine e;
    scene::ProblemList problems;
    EXPECT_FALSE(loader.LoadScene(e, "big.json", &problems));
    EXPECT_FALSE(loader.LoadScene(e, "none.json", &problems));
    // A path that climbs out of the content folder is refused like the others and adds one
    // problem; its wording is left open here.
    EXPECT_FALSE(loader.LoadScene(e, "../escape.json", &problems));
    // The three calls share one list and each adds a single line, so the index below is the order
    // of the calls.
    ASSERT_EQ(problems.size(), 3u) << Lines(problems);
    EXPECT_EQ(problems[0].ToString(), "big.json: file is larger than the 16 MB limit");
    EXPECT_EQ(problems[1].ToString(), "none.json: cannot open the file");
    // A refused load must leave the engine without objects.
    EXPECT_EQ(e.Roots().size(), 0u);
}

TEST(BadInput, TemplateThatContainsItselfIsRefused) {
    TempContent content;
    // Object 2 asks for a copy of the very template being loaded. It has no name, so its problem
    // line shows it as "GameObject" below its parent "Loop".
    content.Write("Templates/Loop.json", R"({"objects": [
        {"id": 1, "name": "Loop"},
        {"id": 2, "template": "Templates/Loop", "parent": 1}]})");
    scene::Content loader(content.Root());
    Engine e;
    scene::ProblemList problems;
    auto t = loader.LoadTemplate("Templates/Loop", &problems);
    ASSERT_TRUE(t) << "the template still loads without the bad copy";
    EXPECT_EQ(Lines(problems),
              "Templates/Loop.json: Loop/GameObject: template: missing Template asset "
              "\"Templates/Loop\" (the template contains a copy of itself); object skipped\n");
    // Instantiating shows that the loaded template is usable: the root is built, and it has no
    // child because the copy inside it was dropped.
    GameObject* root = e.Instantiate(*t);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ChildCount(), 0u);
}

TEST(BadInput, DeepParentChainsStayBounded) {
    // A long chain of parents written by id (no JSON nesting) loads without recursion.
    std::string objects;
    // Far more than the 128 parents an object may have above it, so most of the chain has to be
    // refused.
    const int n = 3000;
    // Object 0 has no parent and each later one names the id before it: the text runs {"id":
    // 0},{"id": 1, "parent": 0},{"id": 2, "parent": 1} and so on.
    for (int i = 0; i < n; ++i)
        objects += (i ? "," : "") + std::string(R"({"id": )") + std::to_string(i) +
                   (i ? R"(, "parent": )" + std::to_string(i - 1) : "") + "}";
    TempContent content;
    content.Write("s.json", "{\"objects\": [" + objects + "]}");
    scene::Content loader(content.Root());
    Engine e;
    scene::ProblemList problems;
    ASSERT_TRUE(loader.LoadScene(e, "s.json", &problems));
    // Refused objects are dropped, not moved to the root as a child with an unknown parent id is,
    // so object 0 stays the only root.
    ASSERT_EQ(e.Roots().size(), 1u);
    int depth = 0;
    // Counts the steps down from the root, not the objects. With a limit of 128 the ids 0 to 128
    // are kept, which is 129 objects and a depth of 128.
    for (GameObject* o = e.Roots()[0]; o->ChildCount() > 0; o = o->Child(0)) ++depth;
    EXPECT_EQ(depth, scene::kMaxHierarchyDepth);
    ASSERT_FALSE(problems.empty());
    // The first object past the limit is reported for its depth; the next one is reported because
    // its parent was skipped.
    EXPECT_NE(problems[0].message.find("more than 128 parents above; object skipped"),
              std::string::npos);
    EXPECT_NE(problems[1].message.find("was skipped; object skipped"), std::string::npos);
}

}  // namespace
}  // namespace scenetest

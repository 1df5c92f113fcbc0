/*
 * Registers a small set of component types, an enum and a sprite loader with the engine's scene
 * registry and gives tests a throwaway content folder to load from. A component's static Describe
 * ties the keys of a scene file to its members, and its Validate, where present, reports values
 * that are well formed but not allowed. Registration happens during static initialization, before
 * a test body runs. A test then writes files through TempContent, loads or validates its Root()
 * and compares the text that Lines makes of the problems.
 */
#pragma once
// Components, a struct, an enum and an asset type used by the scene tests, plus a temporary
// content folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace scenetest {

using namespace engine;
using engine::scene::FieldList;

enum class Mode { Off, Blink, Steady };
// The names here are the ones scene files use, and the message for an unknown value lists them in
// this order.
ENGINE_ENUM(Mode, Off, Blink, Steady)

struct Probe {
    Vec2 offset;
    float radius = 0.5f;
    // Makes Probe usable as a nested value: `probes` in Light is an array of these, and a problem
    // inside it is reported with its index, as in Light.probes[0].radius.
    static void Describe(FieldList<Probe>& f) {
        f.Field("offset", &Probe::offset);
        f.Field("radius", &Probe::radius);
    }
};

struct Span {
    float Minimum = 0, Maximum = 0;
};

/// A sprite-like asset: the resource file it came from.
struct TestSprite {
    std::string file;
};

class Light : public Component {
  public:
    int count = 0;
    float speed = 1;
    bool on = false;
    std::string label;
    Mode mode = Mode::Off;
    Vec2 offset;
    Vec3 point;
    Color color;
    Span delay;
    int layer = 0;
    uint32_t mask = 0;
    // Differs from the 2.5 given in Describe, so a test can see whether the declared default was
    // applied.
    float tuned = 0;
    ObjectRef target;
    Ref<Light> partner;
    std::vector<Probe> probes;
    std::vector<ObjectRef> targets;
    std::shared_ptr<const TestSprite> sprite;
    std::shared_ptr<const Template> spawn;
    // Loading and copying go by this list, so a member added to the class without a line here
    // stays out of both.
    static void Describe(FieldList<Light>& f) {
        f.Field("count", &Light::count);
        f.Field("speed", &Light::speed);
        f.Field("on", &Light::on);
        f.Field("label", &Light::label);
        f.Field("mode", &Light::mode);
        f.Field("offset", &Light::offset);
        f.Field("point", &Light::point);
        f.Field("color", &Light::color);
        f.Field("delay", &Light::delay);
        // Layers are written by name in scene files, so these two are not described as plain
        // numbers; a mask takes a list of names and an unknown one is reported.
        f.Layer("layer", &Light::layer);
        f.LayerMask("mask", &Light::mask);
        f.Field("tuned", &Light::tuned, 2.5f);
        f.Field("target", &Light::target);
        f.Field("partner", &Light::partner);
        f.Field("probes", &Light::probes);
        f.Field("targets", &Light::targets);
        f.Field("sprite", &Light::sprite);
        f.Field("spawn", &Light::spawn);
    }
    // Only values below zero are reported; a speed of 0 passes.
    void Validate(scene::ValidationContext& ctx) const {
        if (speed < 0) ctx.Report("speed", "must not be negative");
    }
};
ENGINE_COMPONENT(Light);

/// Needs its light and its anchor: both required fields, one with its own message.
class Signpost : public Component {
  public:
    Ref<Light> light;
    ObjectRef anchor;
    int height = 0;
    static void Describe(FieldList<Signpost>& f) {
        // When the reference is empty the validator prints the text given here; `anchor` gives
        // none and gets "missing".
        f.Required("light", &Signpost::light, "a signpost points at a light");
        f.Required("anchor", &Signpost::anchor);
        f.Field("height", &Signpost::height);
    }
    void Validate(scene::ValidationContext& ctx) const {
        if (height < 0) ctx.Report("height", "must not be negative");
    }
};
ENGINE_COMPONENT(Signpost);

/// A light with a different behaviour; references to Light accept it.
class BlinkingLight : public Light {};
ENGINE_COMPONENT(BlinkingLight);

class Marker : public Component {
  public:
    int order = 0;
    // Not described, so files and copies cannot set it; it counts how often OnCreate ran on this
    // very object.
    int created = 0;
    static void Describe(FieldList<Marker>& f) { f.Field("order", &Marker::order); }
    void OnCreate() override { ++created; }
};
ENGINE_COMPONENT(Marker);

// The lambda runs while the variable is initialized, which registers the loader without a call
// from the tests. `inline` makes it one variable for all files that include this header, so it
// runs once per program.
inline const bool kSpriteLoader = [] {
    scene::RegisterAssetLoader<TestSprite>(
        "Sprite", [](scene::Content& c, const std::string& path, std::string& error) {
            std::string file = c.ResolveResource(path);
            // An empty path means that nothing was found. The error text ends up in brackets in
            // the problem line, as in: missing Sprite asset "Art/none" (no such file).
            if (file.empty()) {
                error = "no such file";
                // Written as a typed empty pointer because both returns of the lambda must have
                // the same type; a bare nullptr would not compile.
                return std::shared_ptr<TestSprite>();
            }
            return std::make_shared<TestSprite>(TestSprite{file});
        });
    return true;
}();

/// A fresh content folder with the base project settings; removed at the end of the test.
class TempContent {
  public:
    TempContent() {
        std::random_device rd;
        // Two random numbers in the name keep tests that run at the same time out of each other's
        // folders.
        root = std::filesystem::temp_directory_path() /
               ("veloran-scene-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root);
        std::filesystem::copy(std::string(VELORAN_TEST_DIR) + "/scene/fixtures/base", root,
                              std::filesystem::copy_options::recursive);
    }
    ~TempContent() {
        // The overload with an error code does not throw on a file system error; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    void Write(const std::string& rel, const std::string& text) const {
        std::filesystem::path p = root / rel;
        // `rel` may name subfolders, such as "Templates/Loop.json", and opening a stream does not
        // create them.
        std::filesystem::create_directories(p.parent_path());
        // Binary mode keeps newlines and the byte count exactly as given, which the size test
        // relies on. The temporary stream is closed at the end of this statement, so the file is
        // complete when a loader opens it.
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string Root() const { return root.string(); }

  private:
    std::filesystem::path root;
};

/// Every problem line, joined, for failure messages.
inline std::string Lines(const scene::ProblemList& list) {
    std::string s;
    // Each problem ends with a newline, the last one too, and an empty list gives an empty string.
    for (const auto& p : list) s += p.ToString() + "\n";
    return s;
}

}  // namespace scenetest

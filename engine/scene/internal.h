#pragma once
// Private to engine/scene: the compiled form of scene and template files. A file is parsed and
// checked once into a Hierarchy; building a copy only creates objects and assigns values that
// are already decoded, so template copies stay cheap.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene/scene.h"

namespace engine::scene::detail {
const ErasedLoader* FindLoader(std::type_index type);
}  // namespace engine::scene::detail

namespace engine::scene::internal {

struct CField;

/// A decoded field value. References keep the index of their target object in the hierarchy.
struct CValue {
    Value value;
    int refIndex = -1;                       // ObjectRef / ComponentRef target, -1 = none
    const ComponentType* refType = nullptr;  // component kind named in the reference
    std::vector<CValue> items;               // Array
    std::vector<CField> fields;              // Struct
    std::vector<const FieldDesc*> defaults;  // Struct fields left out
};

/// A field named in a file with its decoded value (a component's field or a struct's member).
struct CField {
    const FieldDesc* desc = nullptr;
    CValue value;
};

struct CComponent {
    const ComponentType* type = nullptr;
    bool enabled = true;
    bool hasEnabled = false;
    std::vector<CField> fields;
    std::vector<const FieldDesc*> defaults;
};

struct Hierarchy;

struct CObject {
    int id = -1;
    std::string name = "GameObject";
    std::string path;  // for messages
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    int parent = -1;  // index into Hierarchy::objects (always an earlier one)
    Vec3 position;
    float rotation = 0;
    Vec3 scale{1, 1, 1};
    bool hasName = false, hasTag = false, hasLayer = false, hasActive = false;
    bool hasPosition = false, hasRotation = false, hasScale = false;
    std::vector<CComponent> components;
    std::shared_ptr<const Hierarchy> nested;  // a template copy; components are overrides
};

struct Hierarchy {
    std::string file;
    std::string name;
    std::vector<CObject> objects;  // parents before children; objects[0] is the first root
};

/// Builds a copy under `parent` (call inside a creation batch); returns the first root.
GameObject* Build(const Hierarchy& h, Engine& e, GameObject* parent);

class SceneTemplate final : public Template {
  public:
    SceneTemplate(std::shared_ptr<const Hierarchy> h, std::string n)
        : hierarchy(std::move(h)), name(std::move(n)) {}
    GameObject* Build(Engine& engine, GameObject* parent) const override;
    const std::string& Name() const override { return name; }
    const Hierarchy& Data() const { return *hierarchy; }
    std::shared_ptr<const Hierarchy> Shared() const { return hierarchy; }

  private:
    std::shared_ptr<const Hierarchy> hierarchy;
    std::string name;
};

/// Reads a file under the size cap and parses it as JSON within the nesting limit.
/// On failure returns false and sets `error` (with line and column where known).
bool ReadJsonFile(const std::string& fullPath, nlohmann::json& doc, std::string& error);

/// Checks the nesting depth of JSON text without parsing it (strings are skipped).
bool NestingWithin(std::string_view text, int maxDepth);

/// Compiles a parsed scene or template file. `isTemplate` requires a single root.
std::shared_ptr<Hierarchy> Compile(Content& content, const nlohmann::json& doc,
                                   const std::string& file, bool isTemplate, ProblemList& problems);

/// A template's compiled form by resource path, through the content's cache. Null (with
/// `error` set) when it cannot be used.
std::shared_ptr<const Hierarchy> LoadTemplateHierarchy(Content& content, std::string_view path,
                                                       ProblemList& problems, std::string& error);

/// Name chain of an object built from a hierarchy ("Root/Child").
std::string ObjectPath(const GameObject& o);

/// Adds a problem either to `list` or, when null, to the log as an error line.
void Emit(ProblemList* list, Problem p);

}  // namespace engine::scene::internal

// The component registry, enum tables, asset loader table, problems and validation contexts.
#include <cxxabi.h>

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/scene/scene.h"

namespace engine::scene {

// Joins the non-empty parts in a fixed order, with the separator added only once something has
// been written. File "a.json", no object, field "Light" and message "missing" give "a.json: Light:
// missing".
std::string Problem::ToString() const {
    std::string s;
    for (const std::string* part : {&file, &object, &field, &message}) {
        if (part->empty()) continue;
        if (!s.empty()) s += ": ";
        s += *part;
    }
    return s;
}

// Exact, case-sensitive search in declaration order. The result points into `values`, so it lasts
// only as long as that vector is left unchanged.
const std::pair<std::string, int64_t>* EnumTable::Find(std::string_view name) const {
    for (const auto& v : values)
        if (v.first == name) return &v;
    return nullptr;
}

namespace detail {

// Blank pieces are kept as empty strings, because MakeEnumTable pairs names with values by
// position and a dropped piece would shift every later name.
std::vector<std::string> SplitEnumNames(const char* list) {
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        size_t b = cur.find_first_not_of(" \t\n");
        size_t e = cur.find_last_not_of(" \t\n");
        // A piece of only whitespace has no first character to start from; substr would throw on
        // npos, so it becomes an empty string.
        out.push_back(b == std::string::npos ? std::string() : cur.substr(b, e - b + 1));
        cur.clear();
    };
    for (const char* p = list; *p; ++p) {
        if (*p == ',')
            flush();
        else
            cur += *p;
    }
    // The last name has no comma after it, so it is stored here. An empty list therefore yields
    // one empty name.
    flush();
    return out;
}

std::string TypeName(const std::type_info& t) {
    int status = 0;
    // The demangled text is allocated with malloc, hence the std::free below, which also accepts
    // the null returned on failure. On failure the raw type name is used.
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && d) ? d : t.name();
    std::free(d);
    // Show the class name without its namespaces: "Veloran::TrafficLight" -> "TrafficLight".
    size_t lt = name.find('<');
    // Searching backwards from the first "<" ignores any "::" inside template arguments:
    // "a::Box<b::C>" is cut at index 1 and gives "Box<b::C>", not "C>".
    size_t cut = name.rfind("::", lt == std::string::npos ? std::string::npos : lt);
    if (cut != std::string::npos) name = name.substr(cut + 2);
    return name;
}

namespace {
struct LoaderEntry {
    std::string typeName;
    ErasedLoader loader;
};
// The map is created on first call, so loaders can be registered during static initialisation in
// any order.
std::map<std::type_index, LoaderEntry>& Loaders() {
    static std::map<std::type_index, LoaderEntry> loaders;
    return loaders;
}
}  // namespace

// Registering the same asset type again replaces its entry in place.
void RegisterErasedLoader(std::type_index type, std::string typeName, ErasedLoader loader) {
    Loaders()[type] = LoaderEntry{std::move(typeName), std::move(loader)};
}

// The pointer refers into the map; map nodes do not move, so it stays valid while other loaders
// are added.
const ErasedLoader* FindLoader(std::type_index type) {
    auto it = Loaders().find(type);
    return it == Loaders().end() ? nullptr : &it->second.loader;
}

// Prefers the name given at registration. The fallback keeps its namespaces, unlike TypeName.
std::string AssetTypeName(std::type_index t) {
    auto it = Loaders().find(t);
    if (it != Loaders().end()) return it->second.typeName;
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && d) ? d : t.name();
    std::free(d);
    return name;
}

}  // namespace detail

// ---- registry -------------------------------------------------------------------------------

ComponentRegistry& ComponentRegistry::Global() {
    static ComponentRegistry registry;
    return registry;
}

// The class is checked before the name: a class already known returns its first entry, even under
// a different name, and the new description is discarded.
const ComponentType& ComponentRegistry::Add(std::unique_ptr<ComponentType> t) {
    auto byT = byType.find(t->type);
    if (byT != byType.end()) return *byT->second;
    auto it = byName.find(t->name);
    if (it != byName.end()) {
        Log::Errorf("Component name \"{}\" is registered twice; the second class keeps no name.",
                    t->name);
        // Callers keep the returned reference, so the rejected description must stay alive. It
        // enters neither map, so neither Find nor TypeOfComponent returns it.
        static std::vector<std::unique_ptr<ComponentType>> orphans;
        orphans.push_back(std::move(t));
        return *orphans.back();
    }
    // Only logs; the component is still registered with all its fields.
    for (const FieldDesc& f : t->fields)
        if (f.name == "type" || f.name == "enabled")
            Log::Errorf(
                "Component {} declares a field named \"{}\", which scene files use for "
                "the component itself; the field cannot be written.",
                t->name, f.name);
    // Taken before the unique_ptr is moved into byName, which owns the description; byType only
    // points at it.
    const ComponentType* raw = t.get();
    byType[raw->type] = raw;
    byName.emplace(raw->name, std::move(t));
    return *raw;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second.get();
}

// typeid gives the object's dynamic class, so an unregistered subclass of a registered component
// yields null, not its base's entry.
const ComponentType* ComponentRegistry::TypeOfComponent(const Component& c) const {
    auto it = byType.find(std::type_index(typeid(c)));
    return it == byType.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> ComponentRegistry::All() const {
    std::vector<const ComponentType*> out;
    for (const auto& [name, t] : byName) out.push_back(t.get());
    return out;
}

const FieldDesc* ComponentType::FindField(std::string_view fieldName) const {
    for (const FieldDesc& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

// Stays null when the type has no `create`. The instance belongs to this ComponentType, so callers
// must not delete it.
const Component* ComponentType::Prototype() const {
    if (!prototype && create) prototype = create();
    return prototype.get();
}

// ---- validation context ---------------------------------------------------------------------

ValidationContext::ValidationContext(Engine& e, GameObject& o, std::string file_,
                                     std::string objectPath_, std::string component_,
                                     ProblemList& out_)
    : engine(e),
      object(o),
      file(std::move(file_)),
      objectPath(std::move(objectPath_)),
      component(std::move(component_)),
      out(out_) {}

// Component "Body" with field "mass" is reported as "Body.mass", with an empty field as "Body".
// `count` covers this context alone, while `out` may already hold problems from elsewhere.
void ValidationContext::Report(std::string_view field, std::string message) {
    ++count;
    std::string where = component;
    if (!field.empty()) where += "." + std::string(field);
    out.push_back(Problem{file, objectPath, where, std::move(message)});
}

// ---- copies of live objects ----------------------------------------------------------------

namespace {

struct CopyPair {
    const Component* from;
    Component* to;
    const ComponentType* type;
};

// First pass of CopyObject: creates objects and default-constructed components, parents before
// children, and records each original with its copy. Authored fields are left for the second pass.
GameObject* CopyTree(Engine& e, const GameObject& s, GameObject* parent,
                     std::vector<std::pair<const GameObject*, GameObject*>>& objects,
                     std::vector<CopyPair>& components) {
    GameObject* o = e.CreateObject(s.Name(), parent, s.ActiveSelf());
    o->SetTag(s.Tag());
    o->SetLayer(s.Layer());
    o->SetLocalPosition(s.LocalPosition());
    o->SetLocalRotation(s.LocalRotation());
    o->SetLocalScale(s.LocalScale());
    objects.emplace_back(&s, o);
    for (const auto& c : s.Components()) {
        if (c->IsDestroyed()) continue;
        const ComponentType* type = ComponentRegistry::Global().TypeOfComponent(*c);
        if (!type || !type->create) {
            Log::Warningf("Copy of \"{}\": a component of an unregistered type is left out",
                          s.Name());
            continue;
        }
        Component* n = o->AddComponent(type->create());
        n->SetEnabled(c->Enabled());
        components.push_back({c.get(), n, type});
    }
    for (const GameObject* child : s.Children())
        if (!child->IsDestroyed()) CopyTree(e, *child, o, objects, components);
    return o;
}

}  // namespace

// Fields are filled only after the whole tree exists. If a parent refers to its child, the child's
// copy has not been made when the parent's is, so a single pass could not redirect that reference.
GameObject* CopyObject(Engine& e, const GameObject& source, GameObject* parent) {
    std::vector<std::pair<const GameObject*, GameObject*>> objects;
    std::vector<CopyPair> components;
    e.BeginBatch();
    GameObject* root = CopyTree(e, source, parent, objects, components);
    auto copyOfObject = [&](const GameObject* o) -> GameObject* {
        for (const auto& [from, to] : objects)
            if (from == o) return to;
        return nullptr;
    };
    auto copyOfComponent = [&](const Component* c) -> Component* {
        for (const CopyPair& p : components)
            if (p.from == c) return p.to;
        return nullptr;
    };
    for (const CopyPair& p : components) {
        // Field accessors cast their void* straight to the exact class, so the Component pointer
        // must first go through `self`, which adjusts the address where the base lies at an
        // offset.
        void* to = p.type->self(p.to);
        void* from = p.type->self(const_cast<Component*>(p.from));
        for (const FieldDesc& f : p.type->fields) {
            // Fields behind a getter and setter have no member address, so they take their own
            // route and skip the reference redirection below.
            if (f.copyProperty) {
                f.copyProperty(from, to);
                continue;
            }
            const TypeDesc& t = *f.type;
            if (!f.access || !t.copy) continue;
            void* dst = f.access(to);
            const void* src = f.access(from);
            if (t.kind == FieldKind::ComponentRef && t.referenced) {
                if (Component* inside = copyOfComponent(t.referenced(src))) {
                    // The alternative is named explicitly because `assign` reads the value with
                    // std::get<Component*>, which throws if the variant holds anything else.
                    t.assign(dst, Value(std::in_place_type<Component*>, inside));
                    continue;
                }
            } else if (t.kind == FieldKind::ObjectRef) {
                if (GameObject* inside = copyOfObject(static_cast<const ObjectRef*>(src)->Get())) {
                    t.assign(dst, Value(ObjectRef(inside)));
                    continue;
                }
            }
            // Reached by plain values, and by references that are null or lead outside the copied
            // tree, which keep their target.
            t.copy(dst, src);
        }
    }
    e.EndBatch();
    return root;
}

}  // namespace engine::scene

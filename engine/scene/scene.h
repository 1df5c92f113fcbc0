#pragma once
// Scene files, templates and the component registry.
//
//   Problem, ProblemList    one authoring problem: "file: object path: Component.field: text"
//   FieldList<T>            declares the authored fields of a component or of a plain struct
//                           (members, getter/setter properties, layers, layer masks)
//   TypeOf<M>()             the field type description the loader uses for a member of type M
//   ENGINE_ENUM             names the values of an enum so files can write them by name
//   ComponentRegistry       component types by name; ENGINE_COMPONENT registers one
//   ValidationContext       what a component's own `Validate(ValidationContext&)` check sees
//   RegisterAssetLoader     pluggable loaders for asset types referenced by resource path
//   Content                 one content folder: project settings (layers, tags), packaged
//                           resources, cached templates, scene loading, the build list
//   SceneNumber, InstallScenes, ValidateContent, SceneReloader
//
// A component declares its fields once, next to its class:
//
//   class TrafficLight : public engine::Behaviour {
//     public:
//       float DoubleTapWindow = 0.5f;
//       engine::Ref<TrafficLight> Partner;
//       static void Describe(engine::scene::FieldList<TrafficLight>& f) {
//           f.Field("DoubleTapWindow", &TrafficLight::DoubleTapWindow);
//           f.Field("Partner", &TrafficLight::Partner);
//       }
//       void Validate(engine::scene::ValidationContext& ctx) const;  // optional: ctx.Report(...)
//   };
//   ENGINE_COMPONENT(TrafficLight);
//
// Scene and template files are JSON: {"name": ..., "objects": [ {object}, ... ]} where an object is
//   {"id": 3, "name": "Light", "tag": "TrafficLight", "layer": "Default", "active": true,
//    "parent": 1, "transform": {"position": [x, y, z], "rotation": deg, "scale": [x, y, z]},
//    "components": [{"type": "TrafficLight", "enabled": true, "DoubleTapWindow": 0.4,
//                    "Partner": {"ref": 4, "component": "TrafficLight"}}]}
// or a template copy {"template": "Templates/Car", "id": 9, ...overrides of the copy's root}.
// Component entries of a copy override the fields of the root's component of that type (or add
// it). "type" and "enabled" are the entry's own keys, so no field can carry those names.
// Values: numbers, bools, strings, enum names, [x, y] / [x, y, z], colours "#rrggbb(aa)" or
// [r, g, b, a] in 0..1, ranges {"min": a, "max": b}, layer names, lists of layer names for
// masks, {"ref": id} / {"ref": id, "component": "Type"} / null, asset paths, arrays, objects
// for nested structs.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::scene {

// ---- problems -------------------------------------------------------------------------------

/// One authoring problem. Empty parts are left out of the printed line.
struct Problem {
    std::string file;     // content-relative file
    std::string object;   // object path "Root/Child" (or a location such as "line 3, column 7")
    std::string field;    // "Component.field" or "Component"
    std::string message;  // what is wrong
    std::string ToString() const;
};
using ProblemList = std::vector<Problem>;

// ---- field types ----------------------------------------------------------------------------

enum class FieldKind {
    Bool,
    Int,
    Float,
    String,
    Enum,
    Vec2,
    Vec3,
    Color,
    Range,
    Layer,
    LayerMask,
    ObjectRef,
    ComponentRef,
    Asset,
    Array,
    Struct
};

/// The names and values of an enum (see ENGINE_ENUM).
struct EnumTable {
    std::vector<std::pair<std::string, int64_t>> values;
    const std::pair<std::string, int64_t>* Find(std::string_view name) const;
};

/// A decoded field value as the loader hands it to a member. Ranges travel as Vec2 (min, max),
/// enums, layers and layer masks as int64_t, assets as type-erased shared pointers.
using Value = std::variant<std::monostate, bool, int64_t, double, std::string, Vec2, Vec3, Color,
                           ObjectRef, Component*, std::shared_ptr<void>>;

struct FieldDesc;

/// How the loader reads and writes one C++ type.
struct TypeDesc {
    FieldKind kind = FieldKind::Int;
    std::string name;                                     // shown in messages and editors
    void (*assign)(void* dst, const Value& v) = nullptr;  // scalar, reference and asset kinds
    int64_t intMin = INT64_MIN, intMax = INT64_MAX;       // Int: the member type's range
    const EnumTable* enumTable = nullptr;                 // Enum
    bool (*accepts)(const Component*) = nullptr;          // ComponentRef: the target kind
    std::type_index assetType = typeid(void);             // Asset
    const TypeDesc* element = nullptr;                    // Array
    void (*resize)(void* dst, size_t n) = nullptr;        // Array
    void* (*at)(void* dst, size_t i) = nullptr;           // Array
    std::vector<FieldDesc> fields;                        // Struct
    void (*copy)(void* dst, const void* src) = nullptr;   // every kind: the member's own copy
    Component* (*referenced)(const void* src) = nullptr;  // ComponentRef: the target, or null
};

/// One authored field: its name in the file, its type and the way to its member.
struct FieldDesc {
    std::string name;
    const TypeDesc* type = nullptr;
    std::function<void*(void*)> access;     // owner (the exact class) -> member
    std::function<void(void*)> setDefault;  // applied when the file leaves the field out
    /// For a field behind a getter and a setter (instead of `access`): reads the current value
    /// into a temporary, lets `write(ctx, &temporary)` change it, and sets it back.
    std::function<void(void* owner, void (*write)(void* ctx, void* dst), void* ctx)> property;
    /// For a field behind a getter and a setter: sets `to`'s value to `from`'s (both owners are
    /// the exact class); used by CopyObject.
    std::function<void(const void* from, void* to)> copyProperty;
    /// A required field (FieldList::Required): whether the member is set (a reference or an
    /// asset that is not null), and what the validator reports when it is not.
    bool (*isSet)(const void* member) = nullptr;
    std::string missingMessage;
};

template <typename M>
const TypeDesc& TypeOf();

template <typename T>
class FieldList;
namespace detail {
/// Runs T's field declaration: its own Describe, or the one it inherits from a base class.
template <typename T>
void DescribeFields(FieldList<T>& f);
}  // namespace detail

/// Collects the authored fields of T (a component or a plain struct with a static Describe).
template <typename T>
class FieldList {
  public:
    explicit FieldList(std::vector<FieldDesc>& out_) : out(out_) {}

    /// A field read with the member's own type; keeps the member's initial value when absent.
    template <typename M, typename C>
    requires std::is_base_of_v<C, T> FieldList& Field(std::string name, M C::*member) {
        return Add(std::move(name), &TypeOf<M>(), member, nullptr);
    }
    /// A field with a declared default, applied when the file leaves it out.
    template <typename M, typename C, typename D>
    requires std::is_base_of_v<C, T> FieldList& Field(std::string name, M C::*member, D def) {
        M value = static_cast<M>(def);
        return Add(std::move(name), &TypeOf<M>(), member,
                   [member, value](void* o) { static_cast<T*>(o)->*member = value; });
    }
    /// A reference or an asset the component cannot work without: the validator reports
    /// `missingMessage` for this field when it is left empty (before the component's own
    /// Validate runs).
    template <typename M, typename C>
    requires std::is_base_of_v<C, T> FieldList& Required(std::string name, M C::*member,
                                                         std::string missingMessage = "missing") {
        static_assert(std::is_constructible_v<bool, const M&>,
                      "only references and assets can be required");
        Add(std::move(name), &TypeOf<M>(), member, nullptr);
        out.back().isSet = [](const void* m) {
            return static_cast<bool>(*static_cast<const M*>(m));
        };
        out.back().missingMessage = std::move(missingMessage);
        return *this;
    }
    /// One physics layer, written by name (or number); stored as its number.
    template <typename M, typename C>
    requires(std::is_base_of_v<C, T>&& std::is_integral_v<M>) FieldList& Layer(std::string name,
                                                                               M C::*member) {
        return Add(std::move(name), &LayerType<M>(FieldKind::Layer), member, nullptr);
    }
    /// A set of physics layers, written as a list of names (or a number); stored as bits.
    template <typename M, typename C>
    requires(std::is_base_of_v<C, T>&& std::is_integral_v<M>) FieldList& LayerMask(std::string name,
                                                                                   M C::*member) {
        return Add(std::move(name), &LayerType<M>(FieldKind::LayerMask), member, nullptr);
    }

    /// A field behind a getter and a setter (member functions or callables taking the object),
    /// for components whose state is private: `f.Property("mass", &Body::Mass, &Body::SetMass)`.
    template <typename G, typename S>
    FieldList& Property(std::string name, G getter, S setter) {
        using M = std::decay_t<std::invoke_result_t<G, const T&>>;
        FieldDesc d;
        d.name = std::move(name);
        d.type = &TypeOf<M>();
        d.property = [getter, setter](void* o, void (*write)(void*, void*), void* ctx) {
            T& self = *static_cast<T*>(o);
            M value = std::invoke(getter, std::as_const(self));
            write(ctx, &value);
            std::invoke(setter, self, std::move(value));
        };
        d.copyProperty = [getter, setter](const void* from, void* to) {
            M value = std::invoke(getter, *static_cast<const T*>(from));
            std::invoke(setter, *static_cast<T*>(to), std::move(value));
        };
        out.push_back(std::move(d));
        return *this;
    }

    /// The fields a base class declares, for a derived class that declares more of its own.
    template <typename B>
    requires(std::is_base_of_v<B, T> && !std::is_same_v<B, T>) FieldList& Inherit() {
        std::vector<FieldDesc> base;
        FieldList<B> bf(base);
        detail::DescribeFields(bf);
        for (FieldDesc& d : base) {
            if (d.access) {
                auto access = std::move(d.access);
                d.access = [access](void* o) {
                    return access(static_cast<B*>(static_cast<T*>(o)));
                };
            }
            if (d.property) {
                auto prop = std::move(d.property);
                d.property = [prop](void* o, void (*write)(void*, void*), void* ctx) {
                    prop(static_cast<B*>(static_cast<T*>(o)), write, ctx);
                };
            }
            if (d.copyProperty) {
                auto copy = std::move(d.copyProperty);
                d.copyProperty = [copy](const void* from, void* to) {
                    copy(static_cast<const B*>(static_cast<const T*>(from)),
                         static_cast<B*>(static_cast<T*>(to)));
                };
            }
            if (d.setDefault) {
                auto def = std::move(d.setDefault);
                d.setDefault = [def](void* o) { def(static_cast<B*>(static_cast<T*>(o))); };
            }
            out.push_back(std::move(d));
        }
        return *this;
    }

  private:
    template <typename M, typename C>
    FieldList& Add(std::string name, const TypeDesc* type, M C::*member,
                   std::function<void(void*)> def) {
        FieldDesc d;
        d.name = std::move(name);
        d.type = type;
        d.access = [member](void* o) -> void* { return &(static_cast<T*>(o)->*member); };
        d.setDefault = std::move(def);
        out.push_back(std::move(d));
        return *this;
    }
    template <typename M>
    static const TypeDesc& LayerType(FieldKind kind) {
        static const TypeDesc layer = Make<M>(FieldKind::Layer, "layer");
        static const TypeDesc mask = Make<M>(FieldKind::LayerMask, "layer mask");
        return kind == FieldKind::Layer ? layer : mask;
    }
    template <typename M>
    static TypeDesc Make(FieldKind kind, const char* n) {
        TypeDesc t;
        t.kind = kind;
        t.name = n;
        t.assign = [](void* dst, const Value& v) {
            *static_cast<M*>(dst) = static_cast<M>(std::get<int64_t>(v));
        };
        t.copy = [](void* d, const void* s) { *static_cast<M*>(d) = *static_cast<const M*>(s); };
        return t;
    }
    std::vector<FieldDesc>& out;
};

namespace detail {
template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
    using Target = T;
};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {
    using Element = T;
};
template <typename B>
B* DescribeTarget(void (*)(FieldList<B>&));
/// T (or a base it inherits from) has `static void Describe(FieldList<X>&)`.
template <typename T>
concept HasDescribe = requires {
    DescribeTarget(&T::Describe);
};
template <typename T>
void DescribeFields(FieldList<T>& f) {
    if constexpr (HasDescribe<T>) {
        using B = std::remove_pointer_t<decltype(DescribeTarget(&T::Describe))>;
        if constexpr (std::is_same_v<B, T>)
            T::Describe(f);
        else
            f.template Inherit<B>();
    }
}
template <typename T>
concept MinimumMaximum = requires(T t) {
    t.Minimum = 1.0f;
    t.Maximum = 1.0f;
};
template <typename T>
concept MinMax = requires(T t) {
    t.min = 1.0f;
    t.max = 1.0f;
};
// A layer-mask value (engine::physics::LayerMask): authored as a list of layer names, stored in its
// 32-bit `value`. The type marks itself with `using AuthoredAsLayerMask = void;`.
template <typename T>
concept LayerMaskValue = requires(T t) {
    typename T::AuthoredAsLayerMask;
    t.value = 1u;
};
template <typename T>
concept NamedEnum = std::is_enum_v<T> && requires(T* p) {
    { EngineEnumTable(p) } -> std::convertible_to<const EnumTable&>;
};
/// Splits "A, B = 2, C" into the enumerator names.
std::vector<std::string> SplitEnumNames(const char* list);
/// Type name for messages (demangled where possible).
std::string TypeName(const std::type_info& t);
std::string AssetTypeName(std::type_index t);

template <typename M>
TypeDesc MakeTypeDesc() {
    TypeDesc t;
    if constexpr (std::is_same_v<M, bool>) {
        t.kind = FieldKind::Bool;
        t.name = "bool";
        t.assign = [](void* d, const Value& v) { *static_cast<M*>(d) = std::get<bool>(v); };
    } else if constexpr (std::is_integral_v<M>) {
        t.kind = FieldKind::Int;
        t.name = "integer";
        if constexpr (sizeof(M) < sizeof(int64_t) || std::is_signed_v<M>) {
            t.intMin = static_cast<int64_t>(std::numeric_limits<M>::min());
            t.intMax = static_cast<int64_t>(std::numeric_limits<M>::max());
        } else {
            t.intMin = 0;
        }
        t.assign = [](void* d, const Value& v) {
            *static_cast<M*>(d) = static_cast<M>(std::get<int64_t>(v));
        };
    } else if constexpr (std::is_floating_point_v<M>) {
        t.kind = FieldKind::Float;
        t.name = "number";
        t.assign = [](void* d, const Value& v) {
            *static_cast<M*>(d) = static_cast<M>(std::get<double>(v));
        };
    } else if constexpr (std::is_same_v<M, std::string>) {
        t.kind = FieldKind::String;
        t.name = "string";
        t.assign = [](void* d, const Value& v) { *static_cast<M*>(d) = std::get<std::string>(v); };
    } else if constexpr (std::is_enum_v<M>) {
        static_assert(NamedEnum<M>, "name the enum's values with ENGINE_ENUM");
        t.kind = FieldKind::Enum;
        t.name = TypeName(typeid(M));
        t.enumTable = &EngineEnumTable(static_cast<M*>(nullptr));
        t.assign = [](void* d, const Value& v) {
            *static_cast<M*>(d) = static_cast<M>(std::get<int64_t>(v));
        };
    } else if constexpr (std::is_same_v<M, Vec2>) {
        t.kind = FieldKind::Vec2;
        t.name = "Vec2";
        t.assign = [](void* d, const Value& v) { *static_cast<M*>(d) = std::get<Vec2>(v); };
    } else if constexpr (std::is_same_v<M, Vec3>) {
        t.kind = FieldKind::Vec3;
        t.name = "Vec3";
        t.assign = [](void* d, const Value& v) { *static_cast<M*>(d) = std::get<Vec3>(v); };
    } else if constexpr (std::is_same_v<M, Color>) {
        t.kind = FieldKind::Color;
        t.name = "colour";
        t.assign = [](void* d, const Value& v) { *static_cast<M*>(d) = std::get<Color>(v); };
    } else if constexpr (std::is_same_v<M, ObjectRef>) {
        t.kind = FieldKind::ObjectRef;
        t.name = "object reference";
        t.assign = [](void* d, const Value& v) { *static_cast<M*>(d) = std::get<ObjectRef>(v); };
    } else if constexpr (IsRef<M>::value) {
        using U = typename IsRef<M>::Target;
        t.kind = FieldKind::ComponentRef;
        t.name = "reference to " + TypeName(typeid(U));
        t.accepts = [](const Component* c) { return dynamic_cast<const U*>(c) != nullptr; };
        t.assign = [](void* d, const Value& v) {
            *static_cast<M*>(d) = M(dynamic_cast<U*>(std::get<Component*>(v)));
        };
    } else if constexpr (IsSharedPtr<M>::value) {
        using A = std::remove_const_t<typename IsSharedPtr<M>::Target>;
        t.kind = FieldKind::Asset;
        t.assetType = typeid(A);
        t.name = "asset";
        t.assign = [](void* d, const Value& v) {
            *static_cast<M*>(d) = std::static_pointer_cast<A>(std::get<std::shared_ptr<void>>(v));
        };
    } else if constexpr (IsVector<M>::value) {
        using E = typename IsVector<M>::Element;
        t.kind = FieldKind::Array;
        t.element = &TypeOf<E>();
        t.name = "array of " + t.element->name;
        t.resize = [](void* d, size_t n) { static_cast<M*>(d)->resize(n); };
        t.at = [](void* d, size_t i) -> void* { return &(*static_cast<M*>(d))[i]; };
    } else if constexpr (MinimumMaximum<M>) {
        t.kind = FieldKind::Range;
        t.name = "range";
        t.assign = [](void* d, const Value& v) {
            Vec2 r = std::get<Vec2>(v);
            static_cast<M*>(d)->Minimum = r.x;
            static_cast<M*>(d)->Maximum = r.y;
        };
    } else if constexpr (LayerMaskValue<M>) {
        t.kind = FieldKind::LayerMask;
        t.name = "layer mask";
        t.assign = [](void* d, const Value& v) {
            static_cast<M*>(d)->value = static_cast<uint32_t>(std::get<int64_t>(v));
        };
    } else if constexpr (MinMax<M>) {
        t.kind = FieldKind::Range;
        t.name = "range";
        t.assign = [](void* d, const Value& v) {
            Vec2 r = std::get<Vec2>(v);
            static_cast<M*>(d)->min = r.x;
            static_cast<M*>(d)->max = r.y;
        };
    } else if constexpr (HasDescribe<M>) {
        static_assert(!std::is_base_of_v<Component, M>, "a component cannot be a field value");
        t.kind = FieldKind::Struct;
        t.name = TypeName(typeid(M));
        FieldList<M> f(t.fields);
        DescribeFields(f);
    } else {
        static_assert(sizeof(M) == 0, "this member type cannot be an authored field");
    }
    if constexpr (std::is_copy_assignable_v<M>)
        t.copy = [](void* d, const void* s) { *static_cast<M*>(d) = *static_cast<const M*>(s); };
    if constexpr (IsRef<M>::value)
        t.referenced = [](const void* s) -> Component* { return static_cast<const M*>(s)->Get(); };
    return t;
}
}  // namespace detail

template <typename M>
const TypeDesc& TypeOf() {
    static const TypeDesc desc = detail::MakeTypeDesc<M>();
    return desc;
}

template <typename E>
EnumTable MakeEnumTable(const char* names, std::vector<E> values) {
    EnumTable t;
    auto split = detail::SplitEnumNames(names);
    for (size_t i = 0; i < split.size() && i < values.size(); ++i)
        t.values.emplace_back(split[i], static_cast<int64_t>(values[i]));
    return t;
}

// ---- components ------------------------------------------------------------------------------

class ValidationContext;

/// A registered component type: its name in files, how to make one, its fields and its check.
struct ComponentType {
    std::string name;
    std::type_index type = typeid(void);
    std::unique_ptr<Component> (*create)() = nullptr;
    bool (*isInstance)(const Component*) = nullptr;
    void* (*self)(Component*) = nullptr;  // Component* -> the exact class, for field access
    void (*validate)(Component&, ValidationContext&) = nullptr;
    std::vector<FieldDesc> fields;
    const FieldDesc* FindField(std::string_view fieldName) const;
    /// One default-constructed instance, made on first use, for kind checks of references.
    const Component* Prototype() const;

  private:
    mutable std::unique_ptr<Component> prototype;
};

/// Component types by name. The global registry serves the loader, the validator and editors.
class ComponentRegistry {
  public:
    static ComponentRegistry& Global();

    /// Registers T under `name`; T needs a default constructor and may have
    /// `static void Describe(FieldList<T>&)` (a class without its own inherits its base's; one
    /// with its own calls `f.Inherit<Base>()` for the base's fields) and
    /// `void Validate(ValidationContext&) const`.
    /// Registering the same type again returns the existing entry.
    template <typename T>
    const ComponentType& Register(std::string name);
    /// Registers T with a field declaration written outside the class (for classes that
    /// cannot carry a Describe of their own).
    template <typename T>
    const ComponentType& Register(std::string name, void (*describe)(FieldList<T>&));

    const ComponentType* Find(std::string_view name) const;
    /// The registered type of exactly this component's class (null when not registered).
    const ComponentType* TypeOfComponent(const Component& c) const;
    std::vector<const ComponentType*> All() const;

  private:
    const ComponentType& Add(std::unique_ptr<ComponentType> t);
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName;
    std::map<std::type_index, const ComponentType*> byType;
};

template <typename T>
const ComponentType& ComponentRegistry::Register(std::string name) {
    return Register<T>(std::move(name), nullptr);
}

template <typename T>
const ComponentType& ComponentRegistry::Register(std::string name,
                                                 void (*describe)(FieldList<T>&)) {
    static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
    auto t = std::make_unique<ComponentType>();
    t->name = std::move(name);
    t->type = typeid(T);
    t->create = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
    t->isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
    t->self = [](Component* c) -> void* { return static_cast<T*>(c); };
    if constexpr (requires(T & x, ValidationContext & ctx) { x.Validate(ctx); })
        t->validate = [](Component& c, ValidationContext& ctx) {
            static_cast<T&>(c).Validate(ctx);
        };
    FieldList<T> f(t->fields);
    if (describe)
        describe(f);
    else
        detail::DescribeFields(f);
    return Add(std::move(t));
}

/// What a component's own authoring check sees: its object, where it came from, and a way to
/// report problems.
class ValidationContext {
  public:
    ValidationContext(Engine& e, GameObject& o, std::string file, std::string objectPath,
                      std::string component, ProblemList& out);
    Engine& GetEngine() const { return engine; }
    GameObject& Object() const { return object; }
    const std::string& File() const { return file; }
    const std::string& ObjectPath() const { return objectPath; }
    /// Reports a problem with one field of the component ("" for the component as a whole).
    void Report(std::string_view field, std::string message);
    size_t ProblemCount() const { return count; }

  private:
    Engine& engine;
    GameObject& object;
    std::string file, objectPath, component;
    ProblemList& out;
    size_t count = 0;
};

// ---- assets ----------------------------------------------------------------------------------

class Content;

/// Loads an asset of type A from a resource path; answers null and sets `error` when it cannot.
template <typename A>
using AssetLoaderFn = std::function<std::shared_ptr<A>(Content& content, const std::string& path,
                                                       std::string& error)>;

namespace detail {
using ErasedLoader =
    std::function<std::shared_ptr<void>(Content&, const std::string&, std::string&)>;
void RegisterErasedLoader(std::type_index type, std::string typeName, ErasedLoader loader);
}  // namespace detail

/// Registers the loader of an asset type (sprites, clips, controllers ... come from their
/// subsystems); `typeName` is used in messages ("missing Sprite asset ...").
template <typename A>
void RegisterAssetLoader(std::string typeName, AssetLoaderFn<A> loader) {
    detail::RegisterErasedLoader(
        typeid(A), std::move(typeName),
        [loader](Content& c, const std::string& p, std::string& err) -> std::shared_ptr<void> {
            return std::const_pointer_cast<std::remove_const_t<A>>(
                std::shared_ptr<const A>(loader(c, p, err)));
        });
}

// ---- content ---------------------------------------------------------------------------------

/// Limits that keep parsing bounded on damaged or hostile files.
inline constexpr size_t kMaxFileBytes = 16u << 20;
inline constexpr int kMaxNestingDepth = 64;
inline constexpr int kMaxHierarchyDepth = 128;  // parents above an object

/// One content folder: project settings, packaged resources, templates, scenes.
class Content {
  public:
    /// Reads ProjectSettings/physics.json (layer names) and ProjectSettings/tags.json.
    explicit Content(std::string root);
    ~Content();
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    const std::string& Root() const { return root; }
    /// Problems found in the project settings.
    const ProblemList& SettingsProblems() const { return settingsProblems; }

    /// Layer number of a name, -1 when unknown.
    int LayerIndex(std::string_view name) const;
    /// Name of a layer number ("" when unnamed).
    const std::string& LayerName(int index) const;
    bool HasTag(std::string_view tag) const;
    const std::vector<std::string>& Tags() const { return tags; }

    /// File of a packaged resource path: "<root>/<path>", else with ".txt" or ".json" added;
    /// "" when none exists or the path leaves the content folder. For the platform's content
    /// root this is the platform's own resolver (engine::Resources).
    std::string ResolveResource(std::string_view resourcePath) const;
    /// Text of a packaged resource (size-capped); nullopt when missing or unreadable.
    std::optional<std::string> LoadText(std::string_view resourcePath) const;

    /// An asset of type A by resource path, loaded once through its registered loader.
    template <typename A>
    std::shared_ptr<A> LoadAsset(std::string_view path, std::string* error = nullptr) {
        return std::static_pointer_cast<A>(LoadErased(typeid(std::remove_const_t<A>), path, error));
    }
    std::shared_ptr<void> LoadErased(std::type_index type, std::string_view path,
                                     std::string* error);

    /// A template ("Templates/Car" -> Templates/Car.json), parsed once and cached. Problems go
    /// to `problems` when given, else to the log. Null when the file cannot be used at all.
    std::shared_ptr<const Template> LoadTemplate(std::string_view path,
                                                 ProblemList* problems = nullptr);

    /// Builds a scene file (content-relative) into the engine under the current batch.
    /// Problems go to `problems` when given, else to the log, one error line each.
    /// False when the file itself could not be read or parsed (nothing is built then).
    bool LoadScene(Engine& engine, std::string_view file, ProblemList* problems = nullptr);

    /// The scene files of build.json in build order (content-relative paths).
    std::vector<std::string> BuildList(ProblemList* problems = nullptr) const;

    struct Impl;
    /// Caches and load state, for the scene loader's own code.
    Impl& Internal() { return *impl; }

  private:
    std::string root;
    std::vector<std::string> layers;  // 32 names, "" when unnamed
    std::vector<std::string> tags;
    ProblemList settingsProblems;
    std::unique_ptr<Impl> impl;
};

/// The content folder the platform resolves (engine::platform::Resources::ContentRoot()), made
/// once.
std::shared_ptr<Content> DefaultContent();

/// The scene files of `<contentRoot>/build.json` in build order (content-relative); problems are
/// logged and an empty list is returned when the file is missing or damaged.
std::vector<std::string> LoadBuildList(const std::string& contentRoot);

/// The number of a scene file: its file name cut at the first ".", read as a decimal integer
/// ("Scenes/7.scene.json" -> 7); -1 when that part is not a number.
int SceneNumber(std::string_view scenePath);

/// The scene loader to pass to Engine::SetSceneLoader.
SceneLoaderFn MakeSceneLoader(std::shared_ptr<Content> content);

/// Sets the engine's build list from build.json and its scene loader from `content`.
void InstallScenes(Engine& engine, const std::shared_ptr<Content>& content);

/// Development aid: reloads the active scene when its file changes on disk. Looks at the file's
/// modification time every `intervalSeconds` of real time (at the end of a frame) and then
/// replaces the scene at the end of that frame, as Engine::LoadScene does.
class SceneReloader : public EngineSystem {
  public:
    SceneReloader(Engine& engine, std::shared_ptr<Content> content, float intervalSeconds = 0.5f);
    void EndOfFrame() override;
    int ReloadCount() const { return reloads; }

  private:
    Engine& engine;
    std::shared_ptr<Content> content;
    float interval;
    float waited = 0;
    std::string watchedPath;
    int64_t watchedTime = 0;
    int reloads = 0;
};

/// Registers the components of the engine's other subsystems (colliders, sprites, audio
/// sources ...) that exist in this build. Lives in engine_scene_builtins; safe to call twice.
void RegisterBuiltinComponents();

/// Result of checking a whole content folder.
struct ValidationReport {
    int scenes = 0;
    int templates = 0;
    ProblemList problems;
};

/// Copies a live object and its children under `parent` through the registry: name, tag, layer,
/// active flag, local transform, and every registered component with its enabled flag and its
/// authored fields (those behind a getter and a setter too). A field that refers to a component or
/// an object inside the copied hierarchy refers to its copy; any other reference stays as it is
/// (references held inside struct or array fields are copied as they are). A component of a type
/// that is not registered is left out, with one warning line. The copy is made in a creation batch:
/// its callbacks run once it is complete.
GameObject* CopyObject(Engine& e, const GameObject& source, GameObject* parent);

/// Loads every scene of the build list and every template under Templates/ headless, resolves
/// every reference and asset and runs each component's own Validate check.
ValidationReport ValidateContent(const std::string& contentRoot);

}  // namespace engine::scene

/// Registers a component class under its own name (use at namespace scope, after the class).
#define ENGINE_COMPONENT(Type) ENGINE_COMPONENT_NAMED(Type, #Type)
#define ENGINE_COMPONENT_NAMED(Type, Name)                                                     \
    [[maybe_unused]] inline const ::engine::scene::ComponentType& registeredComponent_##Type = \
        ::engine::scene::ComponentRegistry::Global().Register<Type>(Name)

/// Names the values of an enum (use in the enum's namespace):
///   ENGINE_ENUM(CarStatus, Normal, Angry, VIP, Damaged, Dead)
#define ENGINE_ENUM(Type, ...)                                                         \
    [[maybe_unused]] inline const ::engine::scene::EnumTable& EngineEnumTable(Type*) { \
        static const ::engine::scene::EnumTable table =                                \
            ::engine::scene::MakeEnumTable<Type>(#__VA_ARGS__, [] {                    \
                using enum Type;                                                       \
                return std::vector<Type>{__VA_ARGS__};                                 \
            }());                                                                      \
        return table;                                                                  \
    }

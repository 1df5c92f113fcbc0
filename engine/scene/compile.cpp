// Compiles scene and template files into hierarchies, and builds copies of them.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/scene/internal.h"

namespace engine::scene::internal {

using json = nlohmann::json;

// ---- reading --------------------------------------------------------------------------------

bool NestingWithin(std::string_view text, int maxDepth) {
    // Brackets inside strings don't count, so {"a": "[["} has depth 1. With maxDepth 2, the text
    // "[[[" fails at its third bracket. Whether brackets pair up isn't checked here; this is only
    // a cheap scan ahead of the real parse.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // A backslash also consumes the character after it, so an escaped quote doesn't end
            // the string and the brackets that follow it stay ignored.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Fills `doc` and returns true, or returns false with a reason in `error`. The size is checked
// before the buffer is allocated and the nesting before the text is parsed, so an oversized or
// very deep file never becomes a JSON tree.
bool ReadJsonFile(const std::string& fullPath, json& doc, std::string& error) {
    // Binary mode keeps the byte count from tellg() equal to what read() delivers; newline
    // translation on some platforms would make the read come up short and fail.
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg() gives -1 when it fails, so a negative size has to be caught before the cast to an
    // unsigned type, where it would turn into a huge number.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) {
        error = fmt::format("file is larger than the {} MB limit", kMaxFileBytes >> 20);
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), size);
    if (!in) {
        error = "cannot read the file";
        return false;
    }
    if (!NestingWithin(text, kMaxNestingDepth)) {
        error = fmt::format("nesting deeper than {} levels", kMaxNestingDepth);
        return false;
    }
    return ParseJson(text, doc, error);
}

// With a list, the problem is collected for the caller; with a null list it goes to the log at
// once, so it is reported either way.
void Emit(ProblemList* list, Problem p) {
    if (list)
        list->push_back(std::move(p));
    else
        Log::Error(p.ToString());
}

// Walks up the parents and puts each name in front, giving root first: a Wheel under Body under
// Car becomes "Car/Body/Wheel". Names needn't be unique, so a path can fit more than one object.
std::string ObjectPath(const GameObject& o) {
    std::string path = o.Name();
    for (const GameObject* p = o.Parent(); p; p = p->Parent()) path = p->Name() + "/" + path;
    return path;
}

// ---- compiling ------------------------------------------------------------------------------

namespace {

// The words are shaped to finish the phrase "expected X, got ...", which is why most carry an
// article. Signed and unsigned integers are separate types in the JSON library but read the same
// to a user.
const char* JsonKind(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a bool";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "an integer";
        case json::value_t::number_float:
            return "a number";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        default:
            return "a value";
    }
}

// Takes integers as well as fractions. The range is tested on the double before the cast, because
// converting a double that is out of float range is undefined: 1e39 is refused, as the largest
// float is about 3.4e38. `out` is left alone on failure.
bool ReadFloat(const json& j, float& out) {
    if (!j.is_number()) return false;
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

/// [x, y] or [x, y, z] (z defaults to `zDefault`).
bool ReadVec(const json& j, int minCount, int maxCount, float zDefault, Vec3& out) {
    // The upper bound also protects v[3] below, so maxCount must not exceed 3. With bounds 2 and 3
    // and a zDefault of 1, [2, 3] becomes (2, 3, 1).
    if (!j.is_array() || static_cast<int>(j.size()) < minCount ||
        static_cast<int>(j.size()) > maxCount)
        return false;
    float v[3] = {0, 0, zDefault};
    for (size_t i = 0; i < j.size(); ++i)
        if (!ReadFloat(j[i], v[i])) return false;
    // `out` is written only once every element has been read, so a bad element leaves the caller's
    // value whole instead of half replaced.
    out = Vec3(v[0], v[1], v[2]);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads "#rrggbb", "#rrggbbaa" or an array of three or four floats. Alpha is 1 when it isn't
// given. Hex digits map from 0-255 to 0-1, while array values are taken as written, with no
// scaling or clamping.
bool ReadColor(const json& j, Color& out) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        // Only these two lengths pass, which leaves 6 or 8 digits after the '#'. The loop below
        // can therefore read s[i + 1] without running off the end.
        if (s.size() != 7 && s.size() != 9) return false;
        if (s[0] != '#') return false;
        float c[4] = {1, 1, 1, 1};
        for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
            int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
            if (hi < 0 || lo < 0) return false;
            // For "#ff8000" the pairs give 255, 128 and 0, so the channels become 1, about 0.502
            // and 0.
            c[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = Color(c[0], c[1], c[2], c[3]);
        return true;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        float c[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < j.size(); ++i)
            if (!ReadFloat(j[i], c[i])) return false;
        out = Color(c[0], c[1], c[2], c[3]);
        return true;
    }
    return false;
}

// Working state for one object while its file is compiled. Entries refer to each other by index,
// not by pointer, because the vector still grows while they are read. Setting `skip` drops an
// object from the result but keeps its entry, so those indexes stay valid and messages can still
// name it.
struct Entry {
    // Points into the parsed document, which has to outlive the compile.
    const json* j = nullptr;
    // Position in the file's "objects" array, counting items that were rejected, so "object #3" in
    // a message matches what the user sees in the file.
    int fileIndex = 0;
    int id = -1;
    int parentId = -1;
    bool hasParent = false;
    // Index into `entries`, or -1 for a root. ResolveParents derives it from parentId, since the
    // parent may come later in the file.
    int parentEntry = -1;
    bool skip = false;
    // Index into Hierarchy::objects, or -1 until the creation order is settled. Compiled
    // references and parent links use this number.
    int finalIndex = -1;
    std::string name = "GameObject";
    // Set by ResolveParents once the parents are known. It stays empty for objects skipped before
    // their path could be built.
    std::string path;
    // Kinds of component the built object will carry, including those its template's root brings.
    // CompileRef uses it to check a reference without building anything.
    std::vector<const ComponentType*> componentTypes;
    std::shared_ptr<const Hierarchy> nested;
};

/// Component kinds on the root of a hierarchy (following nested copies).
void RootTypes(const Hierarchy& h, std::vector<const ComponentType*>& out) {
    // Relies on object 0 being the root, which the parents-first order in Run ensures for a
    // template. Nested kinds are added before the object's own, and an override of a copied
    // component adds its kind a second time; that is harmless, as the list is only searched for a
    // match.
    if (h.objects.empty()) return;
    const CObject& root = h.objects[0];
    if (root.nested) RootTypes(*root.nested, out);
    for (const CComponent& c : root.components) out.push_back(c.type);
}

// Compiles one document. Run drives the passes in a fixed order: read headers, resolve parents,
// collect component kinds, number the survivors, then compile values. References are compiled last
// because they need the final numbers and component kinds of other objects, which may come later
// in the file. Most faults are reported and cost only the value or object concerned, so one run
// can report many problems.
class Compiler {
  public:
    Compiler(Content& c, const std::string& f, ProblemList& p) : content(c), file(f), problems(p) {}

    std::shared_ptr<Hierarchy> Run(const json& doc, bool isTemplate);

  private:
    Content& content;
    // A reference, not a copy, so the string passed to the constructor must live as long as the
    // compiler.
    const std::string& file;
    ProblemList& problems;
    std::vector<Entry> entries;
    // Maps ids written in the file to indexes into `entries`. Objects without an id are absent, so
    // they can't be named as a parent or as a reference target.
    std::map<int, int> idToEntry;

    void Report(const std::string& object, const std::string& field, std::string message) {
        problems.push_back(Problem{file, object, field, std::move(message)});
    }
    bool CompileValue(const json& j, const TypeDesc& t, const Entry& where,
                      const std::string& field, CValue& out);
    bool CompileRef(const json& j, const TypeDesc& t, const Entry& where, const std::string& field,
                    CValue& out);
    void CompileFields(const json& comp, const ComponentType& type, const Entry& where,
                       CComponent& out);
    void CompileComponents(const json& list, Entry& e, CObject& out);
    void CompileObject(Entry& e, CObject& out);
    void ReadHeader(Entry& e);
    void ResolveParents(bool isTemplate);
    void CollectComponentTypes(Entry& e);
};

// Reads only what the other passes need to link objects together. The name comes first so that
// faults in "id" and "parent" can be reported under it; a fault in the name itself falls back to
// the object's number.
void Compiler::ReadHeader(Entry& e) {
    const json& j = *e.j;
    std::string where = fmt::format("object #{}", e.fileIndex);
    if (auto it = j.find("name"); it != j.end()) {
        if (it->is_string())
            e.name = it->get<std::string>();
        else
            Report(where, "name", fmt::format("expected a string, got {}", JsonKind(*it)));
    }
    // A null id counts as no id. A faulty one is reported and the object is kept, but nothing can
    // refer to it. The test wants a JSON integer, so 3.0 is refused.
    if (auto it = j.find("id"); it != j.end() && !it->is_null()) {
        if (it->is_number_integer() && it->get<int64_t>() >= 0 &&
            it->get<int64_t>() <= std::numeric_limits<int>::max())
            e.id = it->get<int>();
        else
            Report(e.name, "id",
                   fmt::format("expected a non-negative integer, got {}", JsonKind(*it)));
    }
    // Only the number is stored here, as the id map isn't complete until all headers have been
    // read.
    if (auto it = j.find("parent"); it != j.end() && !it->is_null()) {
        if (it->is_number_integer() && it->get<int64_t>() >= 0 &&
            it->get<int64_t>() <= std::numeric_limits<int>::max()) {
            e.parentId = it->get<int>();
            e.hasParent = true;
        } else {
            Report(e.name, "parent",
                   fmt::format("expected an object id, got {}; placed at the root", JsonKind(*it)));
        }
    }
}

// Turns parent ids into entry indexes, then drops what can't form a tree: cycles, extra template
// roots, orphans of skipped objects and chains that are too deep. Cycles must go first, because
// the depth pass and the later walks up parentEntry would otherwise have no guaranteed end.
void Compiler::ResolveParents(bool isTemplate) {
    const int n = static_cast<int>(entries.size());
    for (Entry& e : entries) {
        if (e.skip || !e.hasParent) continue;
        auto it = idToEntry.find(e.parentId);
        // The object stays as a root. In a template, that can make it an extra root, which the
        // check further down then skips.
        if (it == idToEntry.end()) {
            Report(e.name, "parent",
                   fmt::format("parent id {} is not in this file; placed at the root", e.parentId));
        } else {
            e.parentEntry = it->second;
        }
    }
    // Cycles: walking up from an object comes back to it (each object is walked once).
    std::vector<char> state(static_cast<size_t>(n), 0);  // 0 new, 1 on the current walk, 2 done
    std::vector<int> walk;
    for (int i = 0; i < n; ++i) {
        walk.clear();
        int cur = i;
        while (cur >= 0 && state[cur] == 0) {
            state[cur] = 1;
            walk.push_back(cur);
            cur = entries[cur].parentEntry;
        }
        // State 1 means this walk has met one of its own objects again. State 2 would only mean it
        // ran into ground already covered, which is no new cycle.
        if (cur >= 0 && state[cur] == 1) {
            // The walk may start outside the cycle. For A -> B -> C -> B the walk is A, B, C and
            // `cur` is B, so the cycle is B, C. A isn't part of it and is skipped later because
            // its parent was.
            auto from = std::find(walk.begin(), walk.end(), cur);
            std::vector<int> cycle(from, walk.end());
            for (size_t k = 0; k < cycle.size(); ++k) {
                std::string names;
                // Starts from each member in turn and wraps round to close the loop: B gets "B ->
                // C -> B" and C gets "C -> B -> C".
                for (size_t m = 0; m <= cycle.size(); ++m)
                    names += (m ? " -> " : "") + entries[cycle[(k + m) % cycle.size()]].name;
                Entry& e = entries[cycle[k]];
                Report(e.name, "parent", fmt::format("parent cycle {}; object skipped", names));
                e.skip = true;
            }
        }
        for (int k : walk) state[k] = 2;
    }
    if (isTemplate) {
        bool haveRoot = false;
        // The first usable root in file order wins. Anything under a skipped root is dropped by
        // the depth pass below.
        for (Entry& e : entries) {
            if (e.skip || e.parentEntry >= 0) continue;
            if (!haveRoot) {
                haveRoot = true;
            } else {
                Report(e.name, "",
                       "a template has a single root object; this extra root is skipped");
                e.skip = true;
            }
        }
    }
    // Depth and path, parents first; objects under a skipped object are skipped with it.
    std::vector<int> depth(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        walk.clear();
        // Climbs until it reaches a root, a skipped object or one whose depth is known, then works
        // back down. Each object is therefore settled once, with its parent already done, whatever
        // the file order.
        for (int cur = i; cur >= 0 && depth[cur] < 0 && !entries[cur].skip;
             cur = entries[cur].parentEntry)
            walk.push_back(cur);
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            Entry& e = entries[*it];
            if (e.parentEntry < 0) {
                depth[*it] = 0;
                e.path = e.name;
                continue;
            }
            Entry& p = entries[e.parentEntry];
            // Sets a depth as well, so the object counts as settled. Its path stays empty, and an
            // object below it is therefore reported by bare name, not by a partial path.
            if (p.skip) {
                Report(p.path.empty() ? e.name : p.path + "/" + e.name, "",
                       fmt::format("its parent \"{}\" was skipped; object skipped", p.name));
                e.skip = true;
                depth[*it] = 0;
                continue;
            }
            depth[*it] = depth[e.parentEntry] + 1;
            e.path = p.path + "/" + e.name;
            // A root has depth 0, so an object with exactly kMaxHierarchyDepth parents above it is
            // kept and the next one down is skipped. Objects below that one fall to the parent
            // check above.
            if (depth[*it] > kMaxHierarchyDepth) {
                // Paths grow with every level, so a long one is cut to the object's own name to
                // keep the message readable.
                Report(
                    p.path.size() > 200 ? "..." + e.name : e.path, "",
                    fmt::format("more than {} parents above; object skipped", kMaxHierarchyDepth));
                e.skip = true;
            }
        }
    }
}

// Runs after ResolveParents, since it needs the path for messages and shouldn't load templates for
// objects already dropped. A template that can't be loaded sets `skip`; Run then drops the objects
// below it.
void Compiler::CollectComponentTypes(Entry& e) {
    const json& j = *e.j;
    if (auto it = j.find("template"); it != j.end()) {
        if (!it->is_string()) {
            Report(e.path, "template",
                   fmt::format("expected a template path, got {}; object skipped", JsonKind(*it)));
            e.skip = true;
            return;
        }
        std::string error;
        e.nested = LoadTemplateHierarchy(content, it->get<std::string>(), problems, error);
        if (!e.nested) {
            Report(e.path, "template",
                   fmt::format("missing Template asset \"{}\" ({}); object skipped",
                               it->get<std::string>(), error));
            e.skip = true;
            return;
        }
        RootTypes(*e.nested, e.componentTypes);
    }
    if (auto it = j.find("components"); it != j.end() && it->is_array()) {
        for (const json& c : *it) {
            // Faulty or unknown components are passed over silently here, because
            // CompileComponents looks at the same list later and reports them.
            if (!c.is_object()) continue;
            auto t = c.find("type");
            if (t == c.end() || !t->is_string()) continue;
            if (const ComponentType* ct = ComponentRegistry::Global().Find(t->get<std::string>()))
                e.componentTypes.push_back(ct);
        }
    }
}

// Checks a reference against the entries and stores the target's final index. The target may come
// later in the file, since all objects are numbered before any value is compiled. On failure the
// caller drops the field.
bool Compiler::CompileRef(const json& j, const TypeDesc& t, const Entry& where,
                          const std::string& field, CValue& out) {
    // Null is a valid, empty reference. `out` keeps its initial refIndex, and Apply treats a
    // negative index as null.
    if (j.is_null()) return true;
    auto ref = j.is_object() ? j.find("ref") : j.end();
    if (!j.is_object() || ref == j.end() || !ref->is_number_integer()) {
        Report(where.path, field,
               fmt::format("expected a reference {{\"ref\": id}} or null, got {}", JsonKind(j)));
        return false;
    }
    // "component" is allowed only when the field wants a component. On a plain object reference it
    // is an error, not something quietly ignored.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "ref" && !(it.key() == "component" && t.kind == FieldKind::ComponentRef)) {
            Report(where.path, field, fmt::format("unknown key \"{}\" in a reference", it.key()));
            return false;
        }
    int64_t id = ref->get<int64_t>();
    // The range check comes before the cast, so a large id can't wrap round to an int that happens
    // to be in the map.
    auto target = id >= 0 && id <= std::numeric_limits<int>::max()
                      ? idToEntry.find(static_cast<int>(id))
                      : idToEntry.end();
    if (target == idToEntry.end()) {
        Report(where.path, field,
               fmt::format("reference to object id {}, which is not in this file", id));
        return false;
    }
    const Entry& te = entries[target->second];
    if (te.skip || te.finalIndex < 0) {
        Report(where.path, field,
               fmt::format("reference to object id {} (\"{}\"), which was skipped", id, te.name));
        return false;
    }
    out.refIndex = te.finalIndex;
    if (t.kind == FieldKind::ObjectRef) return true;

    // Without "component", any component the field accepts will do. With it, the named kind must
    // fit the field here and then be found on the target below.
    const ComponentType* named = nullptr;
    if (auto c = j.find("component"); c != j.end()) {
        if (!c->is_string()) {
            Report(where.path, field, "\"component\" must be a component type name");
            return false;
        }
        named = ComponentRegistry::Global().Find(c->get<std::string>());
        if (!named) {
            Report(
                where.path, field,
                fmt::format("unknown component type \"{}\" in a reference", c->get<std::string>()));
            return false;
        }
        if (!t.accepts(named->Prototype())) {
            Report(where.path, field, fmt::format("a {} does not fit a {}", named->name, t.name));
            return false;
        }
    }
    bool found = false;
    for (const ComponentType* ct : te.componentTypes) {
        // Checked against prototypes, as no real components exist at compile time. A named base
        // kind is also met by a component derived from it.
        if (named ? named->isInstance(ct->Prototype()) : t.accepts(ct->Prototype())) {
            found = true;
            break;
        }
    }
    if (!found) {
        Report(where.path, field,
               named ? fmt::format("object id {} (\"{}\") has no {} component", id, te.name,
                                   named->name)
                     : fmt::format("object id {} (\"{}\") has no component for a {}", id, te.name,
                                   t.name));
        return false;
    }
    // May be null, which tells Apply to take the first component that the field accepts.
    out.refType = named;
    return true;
}

// Converts one JSON value to the form the field's type calls for, recursing into arrays and
// structs. False means a problem has been reported and `out` must not be used. `field` grows with
// the recursion, for example "Type.list[2].x", so messages point at the exact value.
bool Compiler::CompileValue(const json& j, const TypeDesc& t, const Entry& where,
                            const std::string& field, CValue& out) {
    auto wrong = [&](const char* expected) {
        Report(where.path, field, fmt::format("expected {}, got {}", expected, JsonKind(j)));
        return false;
    };
    switch (t.kind) {
        case FieldKind::Bool:
            if (!j.is_boolean()) return wrong("a bool");
            out.value = j.get<bool>();
            return true;
        case FieldKind::Int:
            if (j.is_number_integer()) {
                // Values above INT64_MAX would turn negative in get<int64_t>(). Handling them
                // apart means 9223372036854775808 is reported as out of range with the digits the
                // user wrote.
                bool big =
                    j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX);
                int64_t n = big ? INT64_MAX : j.get<int64_t>();
                if (big || n < t.intMin || n > t.intMax) {
                    Report(
                        where.path, field,
                        fmt::format("{} is out of range ({} to {})", j.dump(), t.intMin, t.intMax));
                    return false;
                }
                out.value = n;
                return true;
            }
            // A whole number written as a fraction, such as 3.0, is accepted as 3, while 3.5 is
            // refused. The 9e15 bound lies just under 2^53, up to which a double holds every
            // integer exactly.
            if (j.is_number_float() && std::floor(j.get<double>()) == j.get<double>() &&
                std::fabs(j.get<double>()) < 9e15) {
                out.value = static_cast<int64_t>(j.get<double>());
                return true;
            }
            return wrong("an integer");
        case FieldKind::Float: {
            float f;
            // Separates the two ways to fail: a number too large for a float gets its own message,
            // and anything that isn't a number falls to the next line.
            if (j.is_number() && !ReadFloat(j, f)) {
                Report(where.path, field, fmt::format("{} is out of range for a float", j.dump()));
                return false;
            }
            if (!ReadFloat(j, f)) return wrong("a number");
            // Stored as a double but already rounded to float precision, so 0.1 is held as the
            // nearest float to it.
            out.value = static_cast<double>(f);
            return true;
        }
        case FieldKind::String:
            if (!j.is_string()) return wrong("a string");
            out.value = j.get<std::string>();
            return true;
        case FieldKind::Enum: {
            if (j.is_string()) {
                if (auto* v = t.enumTable->Find(j.get_ref<const std::string&>())) {
                    out.value = v->second;
                    return true;
                }
                // Lists the valid names in the message, so a typo can be mended without looking up
                // the type.
                std::string names;
                for (const auto& v : t.enumTable->values)
                    names += (names.empty() ? "" : ", ") + v.first;
                Report(where.path, field,
                       fmt::format("unknown {} value \"{}\" (one of: {})", t.name,
                                   j.get<std::string>(), names));
                return false;
            }
            return wrong(fmt::format("a {} name", t.name).c_str());
        }
        case FieldKind::Vec2: {
            Vec3 v;
            // Takes {"x": a, "y": b} as well as [a, b]. If either number is bad, control falls
            // through to ReadVec, which refuses an object and so leads to the usual message.
            if (j.is_object() && j.size() == 2 && j.contains("x") && j.contains("y")) {
                float x, y;
                if (ReadFloat(j["x"], x) && ReadFloat(j["y"], y)) {
                    out.value = Vec2(x, y);
                    return true;
                }
            }
            if (!ReadVec(j, 2, 2, 0, v)) return wrong("[x, y]");
            out.value = v.XY();
            return true;
        }
        case FieldKind::Vec3: {
            Vec3 v;
            // Two numbers are enough; z is then 0.
            if (!ReadVec(j, 2, 3, 0, v)) return wrong("[x, y, z]");
            out.value = v;
            return true;
        }
        case FieldKind::Color: {
            Color c;
            if (!ReadColor(j, c))
                return wrong("a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]");
            out.value = c;
            return true;
        }
        case FieldKind::Range: {
            float lo, hi;
            if (j.is_object() && j.size() == 2 && j.contains("min") && j.contains("max") &&
                ReadFloat(j["min"], lo) && ReadFloat(j["max"], hi)) {
                // The range is carried as a Vec2, with the minimum in x and the maximum in y.
                out.value = Vec2(lo, hi);
                return true;
            }
            return wrong("a range {\"min\": a, \"max\": b}");
        }
        case FieldKind::Layer: {
            if (j.is_string()) {
                int l = content.LayerIndex(j.get_ref<const std::string&>());
                if (l < 0) {
                    Report(where.path, field,
                           fmt::format("unknown layer \"{}\"", j.get<std::string>()));
                    return false;
                }
                out.value = static_cast<int64_t>(l);
                return true;
            }
            if (j.is_number_integer() && j.get<int64_t>() >= 0 && j.get<int64_t>() < 32) {
                out.value = j.get<int64_t>();
                return true;
            }
            return wrong("a layer name");
        }
        case FieldKind::LayerMask: {
            // An integer is taken as the finished 32-bit mask, not as the number of one layer.
            if (j.is_number_integer() && j.get<int64_t>() >= 0 &&
                j.get<int64_t>() <= 0xffffffffLL) {
                out.value = j.get<int64_t>();
                return true;
            }
            if (!j.is_array() && !j.is_string()) return wrong("a list of layer names");
            // A single name is treated as a list of one. An empty list is valid and gives a mask
            // of 0.
            json list = j.is_array() ? j : json::array({j});
            int64_t bits = 0;
            for (const json& n : list) {
                int l = n.is_string() ? content.LayerIndex(n.get_ref<const std::string&>()) : -1;
                if (l < 0) {
                    Report(where.path, field,
                           n.is_string()
                               ? fmt::format("unknown layer \"{}\"", n.get<std::string>())
                               : fmt::format("expected a layer name, got {}", JsonKind(n)));
                    return false;
                }
                // Layers 0 and 3 give 1 | 8 = 9. The shift is done in 64 bits so that layer 31
                // doesn't run into the sign bit of an int. Repeated names make no difference.
                bits |= int64_t(1) << l;
            }
            out.value = bits;
            return true;
        }
        case FieldKind::ObjectRef:
        case FieldKind::ComponentRef:
            return CompileRef(j, t, where, field, out);
        case FieldKind::Asset: {
            // Null and "" both mean no asset, and store an empty pointer without calling the
            // loader.
            if (j.is_null() || (j.is_string() && j.get_ref<const std::string&>().empty())) {
                out.value = std::shared_ptr<void>();
                return true;
            }
            if (!j.is_string()) return wrong("an asset path");
            std::string error;
            auto asset = content.LoadErased(t.assetType, j.get<std::string>(), &error);
            if (!asset) {
                Report(
                    where.path, field,
                    fmt::format("missing {} asset \"{}\" ({})", detail::AssetTypeName(t.assetType),
                                j.get<std::string>(), error));
                return false;
            }
            // Loaded, but with a fault its loader made safe (a broken sprite drawn as the
            // placeholder, a value out of bounds replaced): the validator names it.
            if (!error.empty())
                Report(where.path, field,
                       fmt::format("{} asset \"{}\": {}", detail::AssetTypeName(t.assetType),
                                   j.get<std::string>(), error));
            out.value = std::move(asset);
            return true;
        }
        case FieldKind::Array: {
            if (!j.is_array()) return wrong("an array");
            out.items.resize(j.size());
            bool ok = true;
            for (size_t i = 0; i < j.size(); ++i)
                ok = CompileValue(j[i], *t.element, where, fmt::format("{}[{}]", field, i),
                                  out.items[i]) &&
                     ok;
            return ok;
        }
        // One bad or unknown key makes the whole struct fail, but the loop carries on to report
        // the others. Unlisted fields that have a default are noted in `out.defaults`, which Apply
        // runs before the listed values.
        case FieldKind::Struct: {
            if (!j.is_object()) return wrong(fmt::format("an object ({})", t.name).c_str());
            bool ok = true;
            std::set<std::string> seen;
            for (auto it = j.begin(); it != j.end(); ++it) {
                const FieldDesc* fd = nullptr;
                for (const FieldDesc& f : t.fields)
                    if (f.name == it.key()) fd = &f;
                if (!fd) {
                    Report(where.path, field + "." + it.key(), "no such field");
                    ok = false;
                    continue;
                }
                CValue v;
                if (CompileValue(*it, *fd->type, where, field + "." + it.key(), v)) {
                    seen.insert(fd->name);
                    out.fields.push_back(CField{fd, std::move(v)});
                } else {
                    ok = false;
                }
            }
            for (const FieldDesc& f : t.fields)
                if (f.setDefault && !seen.count(f.name)) out.defaults.push_back(&f);
            return ok;
        }
    }
    return false;
}

// Unlike a struct, a component survives bad fields: each one is reported and dropped by itself.
// "type" and "enabled" belong to the component as a whole and are handled apart from the fields
// its type describes.
void Compiler::CompileFields(const json& comp, const ComponentType& type, const Entry& where,
                             CComponent& out) {
    std::set<std::string_view> seen;
    for (auto it = comp.begin(); it != comp.end(); ++it) {
        const std::string& key = it.key();
        if (key == "type") continue;
        if (key == "enabled") {
            if (it->is_boolean()) {
                out.enabled = it->get<bool>();
                out.hasEnabled = true;
            } else {
                Report(where.path, type.name + ".enabled",
                       fmt::format("expected a bool, got {}", JsonKind(*it)));
            }
            continue;
        }
        const FieldDesc* fd = type.FindField(key);
        if (!fd) {
            Report(where.path, type.name + "." + key, "no such field");
            continue;
        }
        CField f;
        f.desc = fd;
        if (CompileValue(*it, *fd->type, where, type.name + "." + key, f.value)) {
            seen.insert(fd->name);
            out.fields.push_back(std::move(f));
        }
    }
    // A field that failed to compile isn't in `seen`, so it gets its default just as an absent one
    // does.
    for (const FieldDesc& f : type.fields)
        if (f.setDefault && !seen.count(f.name)) out.defaults.push_back(&f);
}

// Keeps the components in file order, which is the order Build adds them in. A bad one is skipped
// alone and the rest of the object is kept.
void Compiler::CompileComponents(const json& list, Entry& e, CObject& out) {
    if (!list.is_array()) {
        Report(e.path, "components", fmt::format("expected an array, got {}", JsonKind(list)));
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const json& c = list[i];
        auto t = c.is_object() ? c.find("type") : c.end();
        if (!c.is_object() || t == c.end() || !t->is_string()) {
            Report(e.path, fmt::format("components[{}]", i),
                   "a component needs a \"type\" name; component skipped");
            continue;
        }
        const ComponentType* type = ComponentRegistry::Global().Find(t->get<std::string>());
        if (!type) {
            Report(e.path, t->get<std::string>(), "unknown component type; component skipped");
            continue;
        }
        CComponent cc;
        cc.type = type;
        CompileFields(c, *type, e, cc);
        out.components.push_back(std::move(cc));
    }
}

// Fills in the final object once every entry has its final index. The has... flags record what the
// file really set, so that on a template copy Build overrides only those values and leaves the
// rest as the template has them.
void Compiler::CompileObject(Entry& e, CObject& out) {
    const json& j = *e.j;
    out.id = e.id;
    out.name = e.name;
    out.path = e.path;
    out.hasName = j.contains("name");
    out.nested = e.nested;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const json& v = *it;
        // "id", "name" and "parent" were read by ReadHeader and "template" by
        // CollectComponentTypes, which reported any faults in them.
        if (key == "id" || key == "name" || key == "parent" || key == "template") continue;
        if (key == "tag") {
            if (!v.is_string()) {
                Report(e.path, "tag", fmt::format("expected a string, got {}", JsonKind(v)));
            } else if (!content.HasTag(v.get_ref<const std::string&>())) {
                Report(e.path, "tag",
                       fmt::format("unknown tag \"{}\" (not in ProjectSettings/tags.json)",
                                   v.get<std::string>()));
            } else {
                out.tag = v.get<std::string>();
                out.hasTag = true;
            }
        } else if (key == "layer") {
            int l = -1;
            if (v.is_string()) l = content.LayerIndex(v.get_ref<const std::string&>());
            // A layer may be given by number, 0 to 31, as well as by name. Whatever is neither
            // leaves `l` at -1 and is reported below.
            if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() < 32)
                l = v.get<int>();
            if (l < 0) {
                Report(e.path, "layer",
                       v.is_string() ? fmt::format("unknown layer \"{}\" (not in "
                                                   "ProjectSettings/physics.json)",
                                                   v.get<std::string>())
                                     : fmt::format("expected a layer name, got {}", JsonKind(v)));
            } else {
                out.layer = l;
                out.hasLayer = true;
            }
        } else if (key == "active") {
            if (v.is_boolean()) {
                out.active = v.get<bool>();
                out.hasActive = true;
            } else {
                Report(e.path, "active", fmt::format("expected a bool, got {}", JsonKind(v)));
            }
        } else if (key == "transform") {
            if (!v.is_object()) {
                Report(e.path, "transform", fmt::format("expected an object, got {}", JsonKind(v)));
                continue;
            }
            for (auto t = v.begin(); t != v.end(); ++t) {
                if (t.key() == "position") {
                    if (ReadVec(*t, 2, 3, 0, out.position))
                        out.hasPosition = true;
                    else
                        Report(e.path, "transform.position",
                               fmt::format("expected [x, y, z], got {}", JsonKind(*t)));
                } else if (t.key() == "rotation") {
                    if (ReadFloat(*t, out.rotation))
                        out.hasRotation = true;
                    else
                        Report(e.path, "transform.rotation",
                               fmt::format("expected degrees, got {}", JsonKind(*t)));
                } else if (t.key() == "scale") {
                    // A missing z scale is 1, not 0 as for position, so [2, 2] doesn't flatten the
                    // object along z.
                    if (ReadVec(*t, 2, 3, 1, out.scale))
                        out.hasScale = true;
                    else
                        Report(e.path, "transform.scale",
                               fmt::format("expected [x, y, z], got {}", JsonKind(*t)));
                } else {
                    Report(e.path, "transform." + t.key(), "unknown key");
                }
            }
        } else if (key == "components") {
            CompileComponents(v, e, out);
        } else {
            Report(e.path, key, "unknown key");
        }
    }
}

// Returns null when there is nothing usable: a top level that isn't an object, or a template
// without a root. A scene with a bad "objects" value still gives an empty hierarchy. A result
// doesn't mean the file was faultless; the caller has to look at the problem list for that.
std::shared_ptr<Hierarchy> Compiler::Run(const json& doc, bool isTemplate) {
    auto h = std::make_shared<Hierarchy>();
    h->file = file;
    if (!doc.is_object()) {
        Report("", "", fmt::format("expected a JSON object at the top, got {}", JsonKind(doc)));
        return nullptr;
    }
    const json* objects = nullptr;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() == "name") {
            if (it->is_string())
                h->name = it->get<std::string>();
            else
                Report("", "name", fmt::format("expected a string, got {}", JsonKind(*it)));
        } else if (it.key() == "objects") {
            objects = &*it;
        } else {
            Report("", it.key(), "unknown key");
        }
    }
    if (!objects || !objects->is_array()) {
        Report("", "objects", "expected an array of objects");
        if (isTemplate) return nullptr;
        return h;
    }
    for (size_t i = 0; i < objects->size(); ++i) {
        const json& j = (*objects)[i];
        if (!j.is_object()) {
            Report(fmt::format("object #{}", i), "",
                   fmt::format("expected an object, got {}; skipped", JsonKind(j)));
            continue;
        }
        Entry e;
        e.j = &j;
        e.fileIndex = static_cast<int>(i);
        ReadHeader(e);
        if (e.id >= 0) {
            // The index is entries.size() because the entry is pushed just below. The first object
            // with an id keeps it; a later duplicate is dropped before it enters `entries`, so
            // references and parents go to the first.
            auto [it, fresh] = idToEntry.emplace(e.id, static_cast<int>(entries.size()));
            if (!fresh) {
                Report(e.name, "id",
                       fmt::format("duplicate object id {} (also used by \"{}\"); object skipped",
                                   e.id, entries[it->second].name));
                continue;
            }
        }
        entries.push_back(std::move(e));
    }
    ResolveParents(isTemplate);
    for (Entry& e : entries)
        if (!e.skip) CollectComponentTypes(e);
    // A template copy that could not be loaded takes its children with it.
    for (Entry& e : entries) {
        if (e.skip) continue;
        // Looks at the whole chain of ancestors, so an object is caught even when a skipped
        // ancestor is several levels up or comes later in the file. The nearest skipped one is
        // named.
        for (int cur = e.parentEntry; cur >= 0; cur = entries[cur].parentEntry)
            if (entries[cur].skip) {
                Report(e.path, "",
                       fmt::format("its parent \"{}\" was skipped; object skipped",
                                   entries[cur].name));
                e.skip = true;
                break;
            }
    }
    // Creation order: file order, with every parent before its children.
    std::vector<int> order;
    std::vector<int> chain;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        if (entries[i].skip || entries[i].finalIndex >= 0) continue;
        chain.clear();
        // Climbs to the first ancestor that has a number, then numbers the chain from the top
        // down. If entry 0 has entry 2 as its parent and entry 1 is a root, the order becomes 2,
        // 0, 1. Build depends on this, since it looks up a parent's object by index before making
        // the child, and it puts a template's root at index 0.
        for (int cur = i; cur >= 0 && entries[cur].finalIndex < 0; cur = entries[cur].parentEntry)
            chain.push_back(cur);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            entries[*it].finalIndex = static_cast<int>(order.size());
            order.push_back(*it);
        }
    }
    // Sized once up front, so the CObject references taken below stay valid.
    h->objects.resize(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        Entry& e = entries[order[k]];
        CObject& o = h->objects[k];
        o.parent = e.parentEntry >= 0 ? entries[e.parentEntry].finalIndex : -1;
        CompileObject(e, o);
    }
    if (isTemplate && h->objects.empty()) {
        Report("", "objects", "a template needs a root object");
        return nullptr;
    }
    return h;
}

}  // namespace

std::shared_ptr<Hierarchy> Compile(Content& content, const json& doc, const std::string& file,
                                   bool isTemplate, ProblemList& problems) {
    Compiler c(content, file, problems);
    return c.Run(doc, isTemplate);
}

// ---- building -------------------------------------------------------------------------------

namespace {

// Declared ahead because Apply and ApplyField call each other when structs are nested.
void ApplyField(const FieldDesc& fd, const CValue& v, void* owner, GameObject* const* made);

// Writes a compiled value into the memory at `dst`, whose real type `t` must describe. `made`
// holds the new objects in hierarchy order, which is how a stored refIndex becomes a pointer
// within this particular copy.
void Apply(const CValue& v, const TypeDesc& t, void* dst, GameObject* const* made) {
    switch (t.kind) {
        case FieldKind::ObjectRef: {
            GameObject* o = v.refIndex >= 0 ? made[v.refIndex] : nullptr;
            t.assign(dst, Value(ObjectRef(o)));
            return;
        }
        case FieldKind::ComponentRef: {
            Component* found = nullptr;
            if (v.refIndex >= 0 && made[v.refIndex]) {
                // Takes the first live component that fits, in the order they sit on the object.
                // If none is left, the reference is set to null.
                for (const auto& c : made[v.refIndex]->Components()) {
                    if (c->IsDestroyed()) continue;
                    if (v.refType ? v.refType->isInstance(c.get()) && t.accepts(c.get())
                                  : t.accepts(c.get())) {
                        found = c.get();
                        break;
                    }
                }
            }
            t.assign(dst, Value(found));
            return;
        }
        case FieldKind::Array:
            t.resize(dst, v.items.size());
            for (size_t i = 0; i < v.items.size(); ++i)
                Apply(v.items[i], *t.element, t.at(dst, i), made);
            return;
        case FieldKind::Struct:
            // Defaults go in before the listed values. This happens for any struct that is
            // written, even in an override of a copied component, so the struct's unlisted fields
            // go back to their defaults and not to the template's values.
            for (const FieldDesc* d : v.defaults) d->setDefault(dst);
            for (const CField& f : v.fields) ApplyField(*f.desc, f.value, dst, made);
            return;
        default:
            t.assign(dst, v.value);
            return;
    }
}

// A plain field is written straight into the owner's memory. A property has no such address, so it
// is handed a callback that fills whatever storage it supplies.
void ApplyField(const FieldDesc& fd, const CValue& v, void* owner, GameObject* const* made) {
    if (!fd.property) {
        Apply(v, *fd.type, fd.access(owner), made);
        return;
    }
    struct Ctx {
        const CValue* v;
        const TypeDesc* t;
        GameObject* const* made;
    } ctx{&v, fd.type, made};
    fd.property(
        owner,
        [](void* c, void* dst) {
            auto* k = static_cast<Ctx*>(c);
            Apply(*k->v, *k->t, dst, k->made);
        },
        &ctx);
}

// With `withDefaults` false, only the fields the file lists are touched, which is what leaves a
// copied component's other values as they were.
void ApplyFields(const CComponent& cc, Component* c, bool withDefaults, GameObject* const* made) {
    void* self = cc.type->self(c);
    if (withDefaults)
        for (const FieldDesc* d : cc.defaults) d->setDefault(self);
    for (const CField& f : cc.fields) ApplyField(*f.desc, f.value, self, made);
}

// Matches the exact class, not derived ones, and returns the first live match. If a copy has two
// components of one kind, an override reaches only the first.
Component* FindOverrideTarget(GameObject* o, const ComponentType* type) {
    for (const auto& c : o->Components()) {
        const Component& comp = *c;
        if (!comp.IsDestroyed() && std::type_index(typeid(comp)) == type->type) return c.get();
    }
    return nullptr;
}

}  // namespace

// Works in two passes: first it makes all objects and components, then it fills in the fields. A
// field may refer to an object made later, so no field can be set until the table is complete.
// Every nested copy runs both passes on its own table, as its reference indexes count within its
// own hierarchy. `h` must stay alive throughout, as the pending list points into it.
GameObject* Build(const Hierarchy& h, Engine& e, GameObject* parent) {
    const size_t n = h.objects.size();
    if (n == 0) return nullptr;
    // Small copies (every car) keep their object table on the stack.
    GameObject* inlineMade[16];
    std::vector<GameObject*> heapMade;
    GameObject** made = inlineMade;
    if (n > 16) {
        heapMade.resize(n);
        made = heapMade.data();
    }
    std::fill(made, made + n, nullptr);
    // Components in creation order, paired with their compiled data, for the field pass.
    struct Pending {
        const CComponent* data;
        Component* component;
        bool withDefaults;  // false for overrides of a copied component: keep its values
    };
    Pending local[16];
    std::vector<Pending> more;
    size_t pendingCount = 0;
    auto push = [&](const CComponent* d, Component* c, bool withDefaults) {
        if (pendingCount < 16)
            local[pendingCount] = {d, c, withDefaults};
        else
            more.push_back({d, c, withDefaults});
        ++pendingCount;
    };
    for (size_t i = 0; i < n; ++i) {
        const CObject& co = h.objects[i];
        GameObject* p = co.parent >= 0 ? made[co.parent] : parent;
        GameObject* o = nullptr;
        if (co.nested) {
            // The copy comes back with its own fields already applied, so the values set below
            // override the template's.
            o = Build(*co.nested, e, p);
            if (!o) continue;
            if (co.hasName) o->SetName(co.name);
            if (co.hasTag) o->SetTag(co.tag);
            if (co.hasLayer) o->SetLayer(co.layer);
            if (co.hasActive) o->SetActive(co.active);
            if (co.hasPosition) o->SetLocalPosition(co.position);
            if (co.hasRotation) o->SetLocalRotation(co.rotation);
            if (co.hasScale) o->SetLocalScale(co.scale);
            for (const CComponent& cc : co.components) {
                Component* c = FindOverrideTarget(o, cc.type);
                // No match means the component is new here, so it is created and gets its
                // defaults. A match is an override and keeps every value the file doesn't mention.
                bool added = !c;
                if (added) {
                    c = o->AddComponent(cc.type->create());
                    if (!cc.enabled) c->SetEnabled(false);
                } else if (cc.hasEnabled) {
                    c->SetEnabled(cc.enabled);
                }
                push(&cc, c, added);
            }
        } else {
            // `made[co.parent]` is already filled at this point because parents come first. The
            // active state is given at creation, so it needs no separate call.
            o = e.CreateObject(co.name, p, co.active);
            if (co.hasTag) o->SetTag(co.tag);
            if (co.hasLayer) o->SetLayer(co.layer);
            if (co.hasPosition) o->SetLocalPosition(co.position);
            if (co.hasRotation) o->SetLocalRotation(co.rotation);
            if (co.hasScale) o->SetLocalScale(co.scale);
            for (const CComponent& cc : co.components) {
                Component* c = o->AddComponent(cc.type->create());
                if (!cc.enabled) c->SetEnabled(false);
                push(&cc, c, true);
            }
        }
        made[i] = o;
    }
    for (size_t k = 0; k < pendingCount; ++k) {
        // The first 16 entries are in `local` and the rest in `more`, so entry 16 is more[0]. This
        // must match how `push` filled them.
        const Pending& pd = k < 16 ? local[k] : more[k - 16];
        ApplyFields(*pd.data, pd.component, pd.withDefaults, made);
    }
    // The first object stands for the whole copy. In a hierarchy with several roots, the others
    // are also placed under `parent` but aren't returned.
    return made[0];
}

GameObject* SceneTemplate::Build(Engine& engine, GameObject* parent) const {
    // One batch spans the whole copy, nested templates included, and it is closed before returning
    // even if nothing was built.
    engine.BeginBatch();
    GameObject* root = internal::Build(*hierarchy, engine, parent);
    engine.EndBatch();
    return root;
}

}  // namespace engine::scene::internal

// A content folder: project settings, packaged resources, the asset and template caches, scene
// loading, the build list and the whole-folder validator.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/scene/internal.h"

namespace engine::scene {

namespace fs = std::filesystem;
using json = nlohmann::json;
using internal::Emit;

// Compile state and caches, reached from the internal functions through Content::Internal(). Both
// caches keep failures as well as successes, and nothing here removes an entry, so a file that
// failed once keeps giving the same answer for the life of the Content.
struct Content::Impl {
    // A null asset means the load failed and error says why. Both can be set at once when a loader
    // returned a substitute along with a fault.
    struct CachedAsset {
        std::shared_ptr<void> asset;
        std::string error;
    };
    // Keyed by type and by the path exactly as asked for, so "Templates/Car" and
    // "Templates/Car.json" are two entries here.
    std::map<std::pair<std::type_index, std::string>, CachedAsset> assets;
    struct CachedTemplate {
        std::shared_ptr<const internal::SceneTemplate> t;
        std::string error;
    };
    // Keyed by the resolved file relative to the root, so "Templates/Car" and "Templates/Car.json"
    // share the entry "Templates/Car.json" and compile once.
    std::map<std::string, CachedTemplate, std::less<>> templates;
    std::vector<std::string> loadingTemplates;  // files being compiled (self-inclusion guard)
    // Borrowed from the caller of CompileWithSink and set only while that call runs; null when no
    // compile is in progress.
    ProblemList* sink = nullptr;                // problems of the file being compiled
};

namespace {

const char* kPhysicsSettings = "ProjectSettings/physics.json";
const char* kTagSettings = "ProjectSettings/tags.json";

// Purely lexical, without touching the disk. Whole path components are compared, so "a/../b" is
// refused even though it would stay in the folder, while "a..b" passes.
bool SafeRelative(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    fs::path p{std::string(path)};
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

// The template loader: "Templates/Car" answers the cached template of Templates/Car.json.
[[maybe_unused]] const bool kTemplateLoader = [] {
    // Runs during static initialization; the bool exists only to give the call a place to happen.
    RegisterAssetLoader<const Template>("Template",
                                        [](Content& c, const std::string& path,
                                           std::string& error) -> std::shared_ptr<const Template> {
                                            // A template met inside another file gathers its
                                            // problems here first. By the time they are emitted,
                                            // its own compile has put the outer file's list back
                                            // in the sink, so they end up in the report of the
                                            // file that asked for it.
                                            ProblemList problems;
                                            auto h = internal::LoadTemplateHierarchy(
                                                c, path, problems, error);
                                            for (Problem& p : problems)
                                                Emit(c.Internal().sink, std::move(p));
                                            if (!h) return nullptr;
                                            // The hierarchy call above has already filled the
                                            // cache, so this only fetches the Template object;
                                            // nothing is compiled or reported twice. The first
                                            // call is needed because it hands back the error text.
                                            return c.LoadTemplate(path);
                                        });
    return true;
}();

}  // namespace

// Bad or missing settings never stop construction. Each fault goes to settingsProblems and the
// defaults stay in place, so a Content can be used with no settings files at all.
Content::Content(std::string root_) : root(std::move(root_)), impl(std::make_unique<Impl>()) {
    // There are 32 slots from here on, and LayerName indexes on that basis. An empty string marks
    // a number without a name.
    layers.assign(32, "");
    layers[0] = "Default";
    // Layer names: {"layers": ["Default", "TransparentFX", ...]} by number, or a list of
    // {"name": ..., "index": n} entries.
    json doc;
    std::string error;
    std::string physics = root + "/" + kPhysicsSettings;
    if (!fs::exists(physics)) {
        settingsProblems.push_back(
            {kPhysicsSettings, "", "", "missing; only layer Default exists"});
    } else if (!internal::ReadJsonFile(physics, doc, error)) {
        settingsProblems.push_back({kPhysicsSettings, "", "", error});
    } else if (!doc.is_object() || !doc.contains("layers") || !doc["layers"].is_array()) {
        settingsProblems.push_back(
            {kPhysicsSettings, "", "layers", "expected a list of layer names"});
    } else {
        const json& list = doc["layers"];
        for (size_t i = 0; i < list.size(); ++i) {
            const json& l = list[i];
            std::string name;
            // The position in the list is the layer number unless an object entry overrides it:
            // {"name": "Water", "index": 4} in position 1 names layer 4.
            int64_t index = static_cast<int64_t>(i);
            if (l.is_string()) {
                name = l.get<std::string>();
            } else if (l.is_object() && l.contains("name") && l["name"].is_string()) {
                name = l["name"].get<std::string>();
                // There is no break, so the last key present wins: with "index" 4 and "id" 9 the
                // layer becomes number 9.
                for (const char* key : {"index", "number", "id"})
                    if (l.contains(key) && l[key].is_number_integer())
                        index = l[key].get<int64_t>();
            } else if (!l.is_null()) {
                settingsProblems.push_back(
                    {kPhysicsSettings, "", fmt::format("layers[{}]", i), "expected a layer name"});
                continue;
            }
            // Checked while still a signed 64-bit value, because a negative number cast to size_t
            // would turn into a huge index.
            if (index < 0 || index >= 32) {
                settingsProblems.push_back({kPhysicsSettings, "", fmt::format("layers[{}]", i),
                                            "layer numbers run from 0 to 31"});
                continue;
            }
            // When two entries give the same number, the later one replaces the earlier. A null
            // entry arrives here with an empty name and leaves its slot unnamed.
            layers[static_cast<size_t>(index)] = name;
        }
    }
    std::string tagFile = root + "/" + kTagSettings;
    doc = json();
    if (!fs::exists(tagFile)) {
        settingsProblems.push_back({kTagSettings, "", "", "missing; only the tag Untagged exists"});
    } else if (!internal::ReadJsonFile(tagFile, doc, error)) {
        settingsProblems.push_back({kTagSettings, "", "", error});
    } else if (!doc.is_object() || !doc.contains("tags") || !doc["tags"].is_array()) {
        settingsProblems.push_back({kTagSettings, "", "tags", "expected a list of tag names"});
    } else {
        for (const json& t : doc["tags"]) {
            // One bad entry is reported and passed over; the remaining tags are still read.
            if (t.is_string())
                tags.push_back(t.get<std::string>());
            else
                settingsProblems.push_back({kTagSettings, "", "tags", "expected a tag name"});
        }
    }
    // "Untagged" exists whatever the file says. It goes to the front only if the file left it out;
    // otherwise it keeps the position the file gave it.
    if (std::find(tags.begin(), tags.end(), "Untagged") == tags.end())
        tags.insert(tags.begin(), "Untagged");
}

Content::~Content() = default;

// The empty name is turned away first, since it would otherwise match the first unnamed slot. With
// duplicate names the lowest number is returned.
int Content::LayerIndex(std::string_view name) const {
    if (name.empty()) return -1;
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i] == name) return static_cast<int>(i);
    return -1;
}

const std::string& Content::LayerName(int index) const {
    // The result is a reference, so an out-of-range index needs an empty string that outlives the
    // call.
    static const std::string none;
    return index >= 0 && index < 32 ? layers[static_cast<size_t>(index)] : none;
}

bool Content::HasTag(std::string_view tag) const {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Returns the root, a slash and the relative file, or an empty string when nothing matches. The
// template functions cut root.size() + 1 characters off the front to get their cache key, so a
// change in the form of this path breaks them.
std::string Content::ResolveResource(std::string_view resourcePath) const {
    if (!SafeRelative(resourcePath)) return "";
    if (root == platform::Resources::ContentRoot())
        return platform::Resources::ResolvePath(resourcePath);
    std::string base = root + "/" + std::string(resourcePath);
    // The same order as the platform's resolver: as given, then ".txt", then ".json".
    for (const char* ext : {"", ".txt", ".json"}) {
        std::string p = base + ext;
        // With an error code, a path that cannot be examined counts as not found instead of
        // throwing.
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p;
    }
    return "";
}

// An empty file gives an empty string; nullopt is kept for a refused path, a missing or unreadable
// file, or one over the size limit.
std::optional<std::string> Content::LoadText(std::string_view resourcePath) const {
    if (!SafeRelative(resourcePath)) return std::nullopt;
    if (root == platform::Resources::ContentRoot())
        return platform::Resources::LoadText(resourcePath);
    std::string file = ResolveResource(resourcePath);
    if (file.empty()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char buf[65536];
    // The last read usually comes up short and fails, yet its bytes still count, hence the gcount
    // test. A file of 100000 bytes arrives as 65536 and then 34464, and the third read gets 0 and
    // ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        // Tested after each block, so an oversized file is given up at most one buffer past the
        // limit. A file of exactly the limit is accepted.
        if (text.size() > kMaxFileBytes) {
            Log::Errorf("{}: resource is larger than the {} MB limit", resourcePath,
                        kMaxFileBytes >> 20);
            return std::nullopt;
        }
    }
    return text;
}

// The entry is stored only after the loader returns, so this cache does not stop an asset that
// loads itself; for templates, loadingTemplates does that.
std::shared_ptr<void> Content::LoadErased(std::type_index type, std::string_view path,
                                          std::string* error) {
    auto key = std::make_pair(type, std::string(path));
    auto it = impl->assets.find(key);
    if (it == impl->assets.end()) {
        Impl::CachedAsset entry;
        if (const detail::ErasedLoader* loader = detail::FindLoader(type)) {
            entry.asset = (*loader)(*this, key.second, entry.error);
            // Makes sure a null asset comes with some text, even if the loader gave no reason.
            if (!entry.asset && entry.error.empty()) entry.error = "not found";
        } else {
            entry.error = fmt::format("no loader for {} assets", detail::AssetTypeName(type));
        }
        it = impl->assets.emplace(std::move(key), std::move(entry)).first;
    }
    // A loaded asset may still carry the fault its loader made safe (see the Sprite loader).
    if (error) *error = it->second.error;
    return it->second.asset;
}

namespace internal {

namespace {
// Compiles can nest: a scene asks for a template, which may ask for another. The previous sink is
// saved and put back so that problems found after the inner file go to the outer file's list
// again.
std::shared_ptr<Hierarchy> CompileWithSink(Content& content, const json& doc,
                                           const std::string& file, bool isTemplate,
                                           ProblemList& problems) {
    ProblemList*& sink = content.Internal().sink;
    ProblemList* previous = sink;
    sink = &problems;
    auto h = Compile(content, doc, file, isTemplate, problems);
    sink = previous;
    return h;
}
}  // namespace

// Compiles a template at most once per file. The problems list is filled only by the call that
// does the compile; a cached failure returns null and its error text alone. On success error is
// left empty.
std::shared_ptr<const Hierarchy> LoadTemplateHierarchy(Content& content, std::string_view path,
                                                       ProblemList& problems, std::string& error) {
    std::string full = content.ResolveResource(path);
    if (full.empty()) {
        error = "no such file";
        return nullptr;
    }
    // With the root "game", "game/Templates/Car.json" loses 5 characters and becomes
    // "Templates/Car.json".
    std::string file = full.substr(content.Root().size() + 1);
    Content::Impl& impl = content.Internal();
    if (auto it = impl.templates.find(file); it != impl.templates.end()) {
        error = it->second.error;
        return it->second.t ? it->second.t->Shared() : nullptr;
    }
    auto& loading = impl.loadingTemplates;
    // Catches indirect loops too: if A holds B and B holds A, the list is [A, B] when A is asked
    // for again. This result is not cached, because the outer compile of A is still running and
    // will store its own.
    if (std::find(loading.begin(), loading.end(), file) != loading.end()) {
        error = "the template contains a copy of itself";
        return nullptr;
    }
    json doc;
    Content::Impl::CachedTemplate entry;
    if (!ReadJsonFile(full, doc, entry.error)) {
        problems.push_back({file, "", "", entry.error});
    } else {
        loading.push_back(file);
        auto h = CompileWithSink(content, doc, file, true, problems);
        loading.pop_back();
        if (h) {
            // A root object without a name takes the file's: "Templates/Car.json" gives "Car".
            // This has to be worked out before h is moved away on the next line.
            std::string name = h->name.empty() ? fs::path(file).stem().string() : h->name;
            entry.t = std::make_shared<SceneTemplate>(std::move(h), std::move(name));
        } else {
            entry.error = "the file has no usable root object";
        }
    }
    error = entry.error;
    // Taken before the entry is moved into the cache.
    auto result = entry.t ? entry.t->Shared() : nullptr;
    impl.templates.emplace(file, std::move(entry));
    return result;
}

}  // namespace internal

std::shared_ptr<const Template> Content::LoadTemplate(std::string_view path,
                                                      ProblemList* problems) {
    ProblemList found;
    std::string error;
    auto h = internal::LoadTemplateHierarchy(*this, path, found, error);
    for (Problem& p : found) Emit(problems, std::move(p));
    if (!h) {
        // An empty list with a null result happens for a missing file, a self-inclusion or a
        // cached failure. The error text is then reported under the requested path, so the failure
        // does not pass unnoticed.
        if (found.empty()) Emit(problems, {std::string(path), "", "", error});
        return nullptr;
    }
    std::string file = ResolveResource(path).substr(root.size() + 1);
    // A non-null hierarchy means the entry is in the cache, so this lookup finds it rather than
    // creating an empty one.
    return impl->templates[file].t;
}

// The whole file is compiled before the engine is touched, so a scene that fails to compile leaves
// the engine as it was. True can still come with problems in the list. The path is used as
// written; no extensions are tried.
bool Content::LoadScene(Engine& engine, std::string_view file, ProblemList* problems) {
    std::string rel(file);
    json doc;
    std::string error;
    if (!SafeRelative(rel)) {
        Emit(problems, {rel, "", "", "scene paths are relative to the content folder"});
        return false;
    }
    if (!internal::ReadJsonFile(root + "/" + rel, doc, error)) {
        Emit(problems, {rel, "", "", error});
        return false;
    }
    ProblemList found;
    auto h = internal::CompileWithSink(*this, doc, rel, false, found);
    for (Problem& p : found) Emit(problems, std::move(p));
    if (!h) return false;
    // ValidateContent calls this within a batch of its own, so the begin and end calls nest there.
    engine.BeginBatch();
    internal::Build(*h, engine, nullptr);
    engine.EndBatch();
    return true;
}

// The order of the result matters, since a scene's position is its build index. Entries are
// checked for form only, not for whether the file exists. An unreadable list gives an empty
// result.
std::vector<std::string> Content::BuildList(ProblemList* problems) const {
    std::vector<std::string> out;
    json doc;
    std::string error;
    if (!internal::ReadJsonFile(root + "/build.json", doc, error)) {
        Emit(problems, {"build.json", "", "", error});
        return out;
    }
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
        Emit(problems, {"build.json", "", "scenes", "expected a list of scene files"});
        return out;
    }
    const json& list = doc["scenes"];
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string() || !SafeRelative(list[i].get_ref<const std::string&>())) {
            Emit(problems, {"build.json", "", fmt::format("scenes[{}]", i),
                            "expected a scene file path inside the content folder"});
            continue;
        }
        out.push_back(list[i].get<std::string>());
    }
    return out;
}

std::shared_ptr<Content> DefaultContent() {
    static std::shared_ptr<Content> content;
    // Made anew when the platform's content root has changed. Callers holding the former object
    // keep it alive through their own pointer.
    if (!content || content->Root() != platform::Resources::ContentRoot())
        content = std::make_shared<Content>(platform::Resources::ContentRoot());
    return content;
}

std::vector<std::string> LoadBuildList(const std::string& contentRoot) {
    Content c(contentRoot);
    return c.BuildList();
}

// "Scenes/12.scene.json" loses its folder, is cut at the first dot to "12" and returns 12. A name
// with anything but digits, such as "level1.json", returns -1.
int SceneNumber(std::string_view scenePath) {
    size_t slash = scenePath.find_last_of("/\\");
    std::string_view name =
        slash == std::string_view::npos ? scenePath : scenePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the loop below cannot
    // overflow.
    if (name.empty() || name.size() > 9) return -1;
    int n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

SceneLoaderFn MakeSceneLoader(std::shared_ptr<Content> content) {
    // The captured pointer keeps the content alive as long as the loader exists. The index is
    // ignored; the path alone picks the scene.
    return [content](Engine& engine, int, const std::string& path) {
        return content->LoadScene(engine, path);
    };
}

void InstallScenes(Engine& engine, const std::shared_ptr<Content>& content) {
    // The list is read once here, so later edits to build.json have no effect until this is called
    // again.
    engine.SetBuildList(content->BuildList());
    engine.SetSceneLoader(MakeSceneLoader(content));
}

// ---- reloading ------------------------------------------------------------------------------

namespace {
/// The file's modification time in the file clock's ticks; none while it cannot be read (a
/// save in progress), so a half-written file is not taken for a change.
std::optional<int64_t> ModificationTime(const std::string& file) {
    std::error_code ec;
    auto t = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return static_cast<int64_t>(t.time_since_epoch().count());
}
}  // namespace

SceneReloader::SceneReloader(Engine& e, std::shared_ptr<Content> c, float intervalSeconds)
    : engine(e), content(std::move(c)), interval(intervalSeconds) {}

// Polls the active scene's file once per interval. Only that file is watched, not the templates or
// assets it uses.
void SceneReloader::EndOfFrame() {
    waited += engine.Time().unscaledDeltaTime;
    if (waited < interval) return;
    // Starts again from zero rather than carrying the excess over. With an interval of 0.5 and
    // frames of 0.2, a check falls on every third frame, and one very long frame causes a single
    // check.
    waited = 0;
    const std::string& path = engine.ActiveScenePath();
    if (path.empty()) return;
    std::optional<int64_t> now = ModificationTime(content->Root() + "/" + path);
    // watchedTime is left alone, so a change hidden by a momentarily unreadable file is still seen
    // at a later check.
    if (!now) return;
    // The first check of a newly active scene only records its time; there is nothing to compare
    // with yet.
    if (path != watchedPath) {
        watchedPath = path;
        watchedTime = *now;
        return;
    }
    // Any difference counts, not just a later time, so putting back an older copy of the file also
    // reloads.
    if (*now != watchedTime) {
        // Recorded before the reload, so one save causes one reload even when the scene then fails
        // to load.
        watchedTime = *now;
        ++reloads;
        Log::Infof("{} changed on disk; reloading the scene.", path);
        engine.LoadScene(engine.ActiveSceneIndex());
    }
}

// ---- validation -----------------------------------------------------------------------------

namespace {

// Walks the tree with its own stack instead of recursion. Components whose type is not registered,
// or has neither a required field nor a check of its own, are passed over.
void ValidateTree(Engine& e, GameObject* root, const std::string& file, ProblemList& out) {
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        std::string path;
        for (const auto& c : o->Components()) {
            const ComponentType* type = ComponentRegistry::Global().TypeOfComponent(*c);
            if (!type) continue;
            const bool hasRequired =
                std::any_of(type->fields.begin(), type->fields.end(),
                            [](const FieldDesc& f) { return f.isSet && f.access; });
            if (!type->validate && !hasRequired) continue;
            // Built for the first component that needs it and then shared by the others on the
            // same object.
            if (path.empty()) path = internal::ObjectPath(*o);
            ValidationContext ctx(e, *o, file, path, type->name, out);
            // The required fields first, in the order they are declared, then the own check.
            void* self = type->self(c.get());
            for (const FieldDesc& f : type->fields)
                if (f.isSet && f.access && !f.isSet(f.access(self)))
                    ctx.Report(f.name, f.missingMessage);
            if (type->validate) type->validate(*c, ctx);
        }
        // Pushed in reverse so that the first child is popped first: for children A and B, A and
        // everything below it is reported before B.
        for (auto it = o->Children().rbegin(); it != o->Children().rend(); ++it)
            stack.push_back(*it);
    }
}

/// Builds with callbacks held back, runs the checks, and takes everything down again without
/// any callback having run.
template <typename BuildFn>
void CheckBuilt(Engine& e, const std::string& file, ProblemList& out, BuildFn build) {
    e.BeginBatch();
    build();
    // A copy of the list, so that destroying objects below does not disturb the loop.
    std::vector<GameObject*> roots;
    for (GameObject* r : e.Roots())
        if (!r->IsDestroyed()) roots.push_back(r);
    for (GameObject* r : roots) ValidateTree(e, r, file, out);
    // Must come before EndBatch, while callbacks are still held back; otherwise they could run on
    // objects built only for checking.
    for (GameObject* r : roots) e.Destroy(r);
    e.EndBatch();
    // The same engine serves the next file, so a frame with no elapsed time runs before anything
    // else is built.
    e.Frame(0);
}

}  // namespace

// Checks settings, then templates, then scenes, and carries on past faults so that one run lists
// them all. Only a path that is not a folder ends it early.
ValidationReport ValidateContent(const std::string& contentRoot) {
    ValidationReport report;
    if (!fs::is_directory(contentRoot)) {
        report.problems.push_back({contentRoot, "", "", "not a content folder"});
        return report;
    }
    Content content(contentRoot);
    report.problems = content.SettingsProblems();
    Engine engine;

    std::vector<std::string> templates;
    std::error_code ec;
    fs::path templateDir = fs::path(contentRoot) / "Templates";
    if (fs::is_directory(templateDir, ec)) {
        // Errors go into ec, so a folder that cannot be read ends the walk instead of throwing.
        for (auto it = fs::recursive_directory_iterator(templateDir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file() && it->path().extension() == ".json")
                templates.push_back(fs::relative(it->path(), contentRoot).generic_string());
        }
    }
    // Directory order is unspecified; sorting makes the report come out the same on each run.
    std::sort(templates.begin(), templates.end());
    for (const std::string& file : templates) {
        // Counts files tried, including those that fail to load.
        ++report.templates;
        // A template already compiled as part of an earlier one comes from the cache, so if it
        // loaded, its compile problems are not listed again.
        auto t = content.LoadTemplate(file, &report.problems);
        if (!t) continue;
        CheckBuilt(engine, file, report.problems, [&] { t->Build(engine, nullptr); });
    }

    std::vector<std::string> scenes = content.BuildList(&report.problems);
    for (size_t i = 0; i < scenes.size(); ++i) {
        const std::string& file = scenes[i];
        ++report.scenes;
        int number = SceneNumber(file);
        // "3.scene.json" in position 1 is reported since 3 is not 1, and a name without a number
        // gives -1, which matches no position. The scene is still built and checked.
        if (number != static_cast<int>(i))
            report.problems.push_back(
                {"build.json", "", fmt::format("scenes[{}]", i),
                 fmt::format("\"{}\": a scene file is named by its build index ({}.scene.json)",
                             file, i)});
        // The result of LoadScene can be ignored: a failed load has already reported its problem
        // and leaves no roots to check.
        CheckBuilt(engine, file, report.problems,
                   [&] { content.LoadScene(engine, file, &report.problems); });
    }
    return report;
}

}  // namespace engine::scene

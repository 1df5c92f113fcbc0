// veloran-sim validate [content-dir]: loads every scene and template headless and prints one line
// per authoring problem, then a summary naming the folder; exits 1 when there is any. Without a
// folder it checks the one the game itself would read.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

#include "boot.h"
#include "commands.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/scene/scene.h"

namespace sim {

int ValidateCommand(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        std::fputs("usage: veloran-sim validate [content-dir]\n", stderr);
        return 2;
    }
    std::string root = args.empty() ? engine::platform::Resources::ContentRoot() : args[0];
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        std::fputs(
            fmt::format("veloran-sim validate: {}\n", veloran_boot::MissingContentMessage(root))
                .c_str(),
            stderr);
        return 1;
    }
    // Component code may log while being built; the report is what this command prints.
    engine::Log::SetStderr(false);
    engine::scene::RegisterBuiltinComponents();
    engine::scene::ValidationReport report = engine::scene::ValidateContent(root);
    for (const engine::scene::Problem& p : report.problems)
        std::fputs((p.ToString() + "\n").c_str(), stdout);
    if (!report.problems.empty()) {
        std::fputs(fmt::format("{}: {} scenes, {} templates: {} problem{}\n", root, report.scenes,
                               report.templates, report.problems.size(),
                               report.problems.size() == 1 ? "" : "s")
                       .c_str(),
                   stdout);
        return 1;
    }
    std::fputs(fmt::format("{}: {} scenes, {} templates: no problems\n", root, report.scenes,
                           report.templates)
                   .c_str(),
               stdout);
    return 0;
}

}  // namespace sim

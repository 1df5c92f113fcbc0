// veloran-sim: dispatches to the command named by the first argument.
#include <fmt/format.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"

namespace {

// One row for each command. The handler receives the arguments without the command's name and its
// result becomes the exit code.
struct Command {
    const char* name;
    const char* usage;
    int (*run)(const std::vector<std::string>&);
};

// Both the help text and the dispatch in main walk this table, so a new command needs only a row
// here.
const Command kCommands[] = {
    {"validate", "validate [content-dir]   check every scene and template", sim::ValidateCommand},
    {"run", "run [options]            play a level headless (see the README)", sim::RunCommand},
    {"list", "list --scene N           print the objects of a scene as JSON lines",
     sim::ListCommand},
};

int Usage() {
    std::fputs("usage: veloran-sim <command> [arguments]\ncommands:\n", stderr);
    for (const Command& c : kCommands) std::fputs(fmt::format("  {}\n", c.usage).c_str(), stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string name = argv[1];
    // With no further arguments both pointers are equal and the list is empty; "list --scene 3"
    // passes on "--scene" and "3".
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command& c : kCommands)
        if (name == c.name) return c.run(args);
    std::fputs(fmt::format("veloran-sim: unknown command \"{}\"\n", name).c_str(), stderr);
    return Usage();
}

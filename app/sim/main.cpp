// veloran-sim: dispatches to the command named by the first argument. `--help` (alone or after a
// command) prints the help on stdout and exits 0; a missing or unknown command is one line on
// stderr and exit code 2, like every other bad argument.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

namespace {

// One entry of the dispatch table; `run` receives the arguments after the command name and its
// result becomes the exit code.
struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>&);
};

// Names are matched exactly and with case. A new command needs an entry here and its own lines in
// `kHelp`, which is not built from this table.
const Command kCommands[] = {
    {"run", sim::RunCommand},
    {"list", sim::ListCommand},
    {"validate", sim::ValidateCommand},
};

// Printed as it stands. The defaults quoted here are plain text, so a changed default in the
// option structs has to be repeated by hand.
constexpr const char* kHelp = R"(usage: veloran-sim <command> [options]
Plays Veloran's levels without a window and checks its content.

commands:
  run [options]              play a level headless and print its summary (JSON)
  list [--scene N]           print the objects of a scene as JSON lines
  validate [content-dir]     check every scene and template of a content folder
                             (default: the folder the game reads)

options of run:
  --scene N                  build index of the scene to play (default 3, the first level)
  --seconds S                headless-clock seconds to play (default 120)
  --until-end                play until the level has ended (and 4 seconds more)
  --fps F                    frames per headless-clock second (default 60)
  --seed K                   random seed, 0 to 4294967295 (default 1)
  --start normal|chaos|none  the goal screen's button to press (default normal)
  --input FILE               scripted input, one action a line (see the manual page)
  --bot basic|late           let the built-in player tap the lights (late: 1.5 s slow
                             to react to a waiting car or a wreck)
  --events                   every event as a JSON line on stdout, then the summary
  --screenshot T:FILE        save the frame at T seconds as a PNG (may repeat)
  --size WxH                 screen size in pixels, such as 720x1280 (default 1280x720)
  --data-dir DIR             data folder (default: a fresh temporary one, removed at exit)
  --locale ll_RR             language and region of the texts (default en_US)
  --verbose                  copy the game's log to stderr

options of run and list:
  --content-dir DIR          content folder (default: the folder the game reads)

  -h, --help                 show this help and exit
  --version                  print the version and exit

Exit status: 0 done, 1 content problems (validate), a scene that did not load,
a screenshot not written or an internal failure, 2 bad arguments (one line on
stderr names the problem).
)";

// Returns the exit code as well as printing, so callers can report and leave in one statement.
int BadUsage(const std::string& why) {
    std::fputs(fmt::format("veloran-sim: {} (see veloran-sim --help)\n", why).c_str(), stderr);
    return 2;
}

// The bare word "help" is left out on purpose of this test, which runs over every argument: `main`
// accepts it only in first place, so "validate help" still passes "help" on as an argument.
bool IsHelp(const std::string& a) {
    return a == "--help" || a == "-h";
}

}  // namespace

// The order of the tests matters: help wins over everything else, and `--version` counts only as
// the first argument. "run --version" therefore goes to the run command's own parser.
int main(int argc, char** argv) {
    const std::vector<std::string> all(argv + 1, argv + argc);
    if (all.empty()) return BadUsage("no command given");
    // "--help" anywhere asks for the help, so "veloran-sim run --help" works too.
    if (std::any_of(all.begin(), all.end(), IsHelp) || all[0] == "help") {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (all[0] == "--version") {
        // The version is joined by literal concatenation, so VELORAN_VERSION must be defined as a
        // quoted string.
        std::fputs("veloran-sim " VELORAN_VERSION "\n", stdout);
        return 0;
    }
    // `all` is known to hold at least one entry here, so skipping the command name stays within
    // the vector.
    const std::vector<std::string> args(all.begin() + 1, all.end());
    for (const Command& c : kCommands)
        if (all[0] == c.name) return c.run(args);
    // `rfind` with position 0 can match only at the start, which makes it a prefix test. "--scene"
    // is reported as an unknown option, "lst" as an unknown command.
    if (all[0].rfind("-", 0) == 0) return BadUsage(fmt::format("unknown option \"{}\"", all[0]));
    return BadUsage(fmt::format("unknown command \"{}\"", all[0]));
}

// The simulator's command line: arguments are the input split at NUL bytes. Each command's
// parser either accepts them with usable values or names the problem; the platform's own
// flags are applied and undone.
#include <cmath>

#include "engine/platform/platform.h"
#include "fuzz_support.h"
#include "sim_options.h"

// Turns each input into one argument list and hands it to three parsers in turn: run options, list
// options and the platform's own flags. Refusing the list is a fine outcome for the first two as
// long as the error text is filled, while accepted run options must also pass range checks.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string_view rest = fuzz::AsText(data, size);
    // Two NULs in a row give an empty argument, but a NUL at the very end adds none. Input past 64
    // arguments is ignored.
    while (!rest.empty() && args.size() < 64) {
        const size_t end = rest.find('\0');
        args.emplace_back(rest.substr(0, end));
        // Without the npos case, end + 1 would wrap to 0 and the last argument would repeat until
        // the limit.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }

    sim::RunOptions run;
    std::string error;
    if (sim::ParseRunOptions(args, run, error)) {
        fuzz::Check(run.scene >= 0, "a scene index is not negative");
        fuzz::Check(std::isfinite(run.fps) && run.fps > 0, "the frame rate is a positive number");
        fuzz::Check(std::isfinite(run.seconds) && run.seconds >= 0, "run seconds are a number");
        for (const sim::Screenshot& s : run.screenshots)
            fuzz::Check(std::isfinite(s.time) && s.time >= 0 && !s.file.empty(),
                        "a screenshot has a time and a file");
    } else {
        fuzz::Check(!error.empty(), "a refused run command line names the problem");
    }
    sim::ListOptions list;
    // Cleared so that a message left by the run parser cannot pass for one from the list parser.
    error.clear();
    if (!sim::ParseListOptions(args, list, error))
        fuzz::Check(!error.empty(), "a refused list command line names the problem");

    std::vector<const char*> argv{"veloran-sim"};
    // The pointers borrow from args, which must stay unchanged while argv is in use.
    for (const std::string& a : args) argv.push_back(a.c_str());
    const std::vector<std::string> left =
        engine::platform::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    fuzz::Check(!left.empty() && left[0] == "veloran-sim", "the program name stays first");
    engine::platform::SetDataFolder("");
    engine::platform::Resources::SetContentRoot("");
    engine::platform::Locale::ClearOverride();
    return 0;
}

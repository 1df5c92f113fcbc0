#pragma once
// The commands of veloran-sim. Each takes the arguments after its name and returns the exit code.
#include <string>
#include <vector>

namespace sim {

/// validate [content-dir]: checks every scene and template of a content folder.
int ValidateCommand(const std::vector<std::string>& args);
/// run [options]: plays a level headless and writes its event log.
int RunCommand(const std::vector<std::string>& args);
/// list --scene N: one JSON line per object of a scene.
int ListCommand(const std::vector<std::string>& args);

}  // namespace sim

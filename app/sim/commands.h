#pragma once
// The commands of veloran-sim. Each takes the arguments after its name and returns the exit code.
#include <string>
#include <vector>

namespace sim {

/// validate [content-dir]: checks every scene and template of a content folder.
int ValidateCommand(const std::vector<std::string>& args);

}  // namespace sim

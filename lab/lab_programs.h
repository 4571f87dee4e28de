// The build's programs the lab starts beside it: they sit in kranlab's own folder.
#pragma once

#include <string>
#include <vector>

namespace lab {

// The path of the program `name` in the folder of the running program.
std::string ProgramBeside(const std::string& name);

// Runs the program with the arguments (no shell), its output to the file, and waits for it;
// its exit status, or -1 with the reason when it did not start or was killed.
int RunProgram(const std::vector<std::string>& command, const std::string& output,
               std::string& error);

}  // namespace lab

/*
 * Derives the installer's family name from the Windows version the layer reports, runs the
 * installer to its end and turns its exit status into the answer, quoting the end of its log on
 * failure.
 */
#include "lab/lab_installation.h"

#include <fstream>
#include <vector>

#include "lab/lab_programs.h"
#include "platform/win32/kernel/version.h"

namespace lab {

namespace {

// The installer's name for the family the layer reports.
std::string InstalledFamily() {
    const w32::WindowsVersion v = w32::CurrentWindowsVersion();
    if (v.platform_id != VER_PLATFORM_WIN32_NT)
        return "9x";
    return v.major == 4 ? "nt4" : "2000";
}

std::string LastLines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string last;
    // With 10 lines this starts at index 7, with 3 or fewer at 0; the test keeps the unsigned
    // subtraction from wrapping.
    for (size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); ++i)
        last += (last.empty() ? "" : "; ") + lines[i];
    return last;
}

}  // namespace

bool InstallProduct(const PrivateFolder& folder, std::string& family, std::string& error) {
    family = InstalledFamily();
    const std::string log = folder.file("setup.log");
    const int status =
        RunProgram({ProgramBeside("w36xsetup"), "--family", family, "--drive",
                    folder.file("drive_c"), "--registry", folder.file("registry.db"), "install"},
                   log, error);
    if (status == 0)
        return true;
    // On -1 RunProgram has already set error to its own reason, which is kept.
    if (status > 0)
        error =
            "the installer failed (exit status " + std::to_string(status) + "): " + LastLines(log);
    return false;
}

}  // namespace lab

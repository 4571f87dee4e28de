/*
 * Makes a uniquely named folder with mkdtemp and hands it to an object whose destructor deletes
 * the whole tree.
 */
#include "lab/lab_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace lab {

std::unique_ptr<LabFolder> LabFolder::create(std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path =
        std::string(runtime && runtime[0] == '/' ? runtime : "/tmp") + "/w36x-lab-XXXXXX";
    // mkdtemp writes the real name over the six X's in place, so path is the folder's own from
    // here on.
    if (!mkdtemp(path.data())) {
        error = "cannot create the lab's private folder " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<LabFolder>(new LabFolder(std::move(path)));
}

LabFolder::~LabFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace lab

/*
 * Ties a uniquely named directory to the life of one object.
 */
#include "lab/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace lab {

std::unique_ptr<PrivateFolder> PrivateFolder::create(const std::string& stem, std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path =
        std::string(runtime && runtime[0] == '/' ? runtime : "/tmp") + "/" + stem + "-XXXXXX";
    // mkdtemp fills in the X's in place, so path then holds the real name.
    if (!mkdtemp(path.data())) {
        error = "cannot create a private folder " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<PrivateFolder>(new PrivateFolder(path));
}

PrivateFolder::~PrivateFolder() {
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace lab

// A folder of the lab's own for what a run writes (the card file, the programs' files): made
// with mode 0700 under $XDG_RUNTIME_DIR (when absolute), else /tmp, and removed with all it
// holds when the lab lets go of it.
#pragma once

#include <memory>
#include <string>

namespace lab {

class PrivateFolder {
  public:
    // Null with the reason.
    static std::unique_ptr<PrivateFolder> create(const std::string& stem, std::string& error);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    explicit PrivateFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace lab

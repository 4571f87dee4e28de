// The lab's private folder: a new folder of mode 0700 under $XDG_RUNTIME_DIR (when absolute),
// else /tmp. It holds what programs started beside the lab share with it (the device socket,
// the registry database, drive C of the user-mode side, the control application's log), and
// is removed with everything in it when the lab ends.
#pragma once

#include <memory>
#include <string>

namespace lab {

class LabFolder {
  public:
    // Null with the reason.
    static std::unique_ptr<LabFolder> create(std::string& error);
    ~LabFolder();
    LabFolder(const LabFolder&) = delete;
    LabFolder& operator=(const LabFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string registry() const { return path_ + "/registry.db"; }
    std::string driveC() const { return path_ + "/drive_c"; }
    std::string log() const { return path_ + "/corekit.log"; }

  private:
    explicit LabFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace lab

// The names a lab gives what it creates on the machine: the network namespaces "<prefix><n>"
// and "<prefix>wire" (prefix "kranlab" unless --name says otherwise). Inside them the
// interfaces are always "kran<n>" and "kranwire"; they are created under names of this
// process's own and renamed there, so two labs never meet in the root namespace.
//
// A lab holds its prefix by a lock file /run/w36x/lab-<prefix>.lock with its pid, removed
// as it lets go: a second lab with the same prefix is refused while the first lives, and
// replaces what a dead one left behind.
#pragma once

#include <memory>
#include <string>

namespace lab {

class LabNames {
  public:
    static constexpr const char* kDefaultPrefix = "kranlab";

    // A prefix is 1 to 10 lower-case letters, digits, '-' or '_'.
    static bool validPrefix(const std::string& prefix);

    static constexpr const char* kLockFolder = "/run/w36x";

    // Holds the prefix for this process; null with the reason (naming the live owner's pid).
    static std::unique_ptr<LabNames> claim(const std::string& prefix, std::string& error,
                                           const std::string& lockFolder = kLockFolder);
    ~LabNames();
    LabNames(const LabNames&) = delete;
    LabNames& operator=(const LabNames&) = delete;

    const std::string& prefix() const { return prefix_; }
    std::string adapterNamespace(size_t n) const { return prefix_ + std::to_string(n); }
    std::string wireNamespace() const { return prefix_ + "wire"; }
    static std::string adapterInterface(size_t n) { return "kran" + std::to_string(n); }
    static std::string wireInterface() { return "kranwire"; }
    // A name of this process's own for an interface before it moves into its namespace.
    static std::string passingName(size_t n);

  private:
    LabNames(std::string prefix, std::string path, int lock)
        : prefix_(std::move(prefix)), path_(std::move(path)), lock_(lock) {}

    std::string prefix_;
    std::string path_;
    int lock_;
};

}  // namespace lab

// A network namespace of its own for one interface, set up with the system's "ip" tool
// (root only): the interface moves in, gets its IPv4 address and comes up.
#pragma once

#include <string>

namespace lab {

class NetNamespace {
  public:
    // Replaces a namespace of the name left by an earlier run; false with the reason.
    bool create(const std::string& name, std::string& error);
    // Moves the interface in, names it newName there, gives it the address and brings it up.
    bool adopt(const std::string& interface, const std::string& newName, const std::string& address,
               std::string& error);
    // Deletes the namespace again.
    ~NetNamespace();

    const std::string& name() const { return name_; }

  private:
    std::string name_;
};

}  // namespace lab

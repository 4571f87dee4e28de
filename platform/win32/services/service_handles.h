// The open handles of the service control manager: numbers never reused, each naming the
// manager or one service with the rights it was opened with.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/win32/services/services.h"

namespace w32 {

struct ServiceHandle {
    bool manager = false;
    std::string service;  // the name it was opened by
    DWORD access = 0;
};

class ServiceHandles {
  public:
    static ServiceHandles& instance();
    SC_HANDLE open(ServiceHandle handle);
    std::optional<ServiceHandle> find(SC_HANDLE handle);
    std::optional<ServiceHandle> close(SC_HANDLE handle);

  private:
    std::mutex mutex_;
    std::unordered_map<uintptr_t, ServiceHandle> open_;
    uintptr_t last_ = 0;
};

}  // namespace w32

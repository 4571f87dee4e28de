// The one table of handle numbers: every kernel object, module, socket, provider context, icon
// and bitmap the layer hands out gets a number from here. Numbers are multiples of 4, start
// above zero and are never issued twice, so a closed handle, a handle of another kind and a
// number never issued are all told apart from a live one by the number alone.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/win32_types.h"

namespace w32 {

enum class HandleType {
    Thread,
    Event,
    Mutex,
    File,
    Process,
    Module,
    Find,
    Socket,
    CryptProvider,
    Icon,
    Bitmap,
};

class W32API KernelObject {
  public:
    explicit KernelObject(HandleType type) : type_(type) {}
    virtual ~KernelObject();
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    HandleType type() const { return type_; }

  private:
    const HandleType type_;
};

// A new number for the object; the table holds a reference until the number is removed.
W32API HANDLE IssueHandle(std::shared_ptr<KernelObject> object);
// The live object of that number and type, or nullptr.
W32API std::shared_ptr<KernelObject> FindHandle(HANDLE handle, HandleType type);
// Takes the number out of the table (it is never valid again) and gives its object, or nullptr
// when the number is not live with that type.
W32API std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle, HandleType type);
// How many numbers are live (tests check that nothing is left behind).
W32API size_t LiveHandleCount();

// The typed forms, for objects that name their type as T::kType.
template <typename T>
std::shared_ptr<T> FindObject(HANDLE handle) {
    return std::static_pointer_cast<T>(FindHandle(handle, T::kType));
}
template <typename T>
std::shared_ptr<T> RemoveObject(HANDLE handle) {
    return std::static_pointer_cast<T>(RemoveHandle(handle, T::kType));
}

template <typename H>
HANDLE AsHandle(H handle) {
    return reinterpret_cast<HANDLE>(handle);
}
template <typename H>
H HandleAs(HANDLE handle) {
    return reinterpret_cast<H>(handle);
}

}  // namespace w32

#include "platform/win32/kernel/handle_table.h"

#include <map>
#include <mutex>

namespace w32 {
namespace {

struct HandleTable {
    std::mutex lock;
    uintptr_t next = 0x104;
    std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;

    // The process's handles close at its exit, as Windows closes them. The objects go after the
    // lock is left (the guard ends before `open`), since their destructors may close handles.
    void CloseAll() {
        std::map<uintptr_t, std::shared_ptr<KernelObject>> open;
        std::lock_guard guard(lock);
        open.swap(objects);
    }
};

// The table itself is never destroyed: threads that still run while the process exits (a
// program's thread ending, a detached worker) keep using it safely.
HandleTable& Table() {
    static HandleTable& table = *new HandleTable;
    static const struct Closer {
        ~Closer() { table.CloseAll(); }
    } closer;
    return table;
}

// With the table's lock held: the live entry of that number and type, or the end.
auto Live(HandleTable& t, HANDLE handle, HandleType type) {
    auto found = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    // A handle of another type is treated like an unknown one.
    return found != t.objects.end() && found->second->type() == type ? found : t.objects.end();
}

}  // namespace

KernelObject::~KernelObject() = default;

HANDLE IssueHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& t = Table();
    std::lock_guard guard(t.lock);
    // Numbers go up in steps of 4, 0x104 then 0x108, and a removed one is not given out again, so
    // a stale handle does not reach a newer object.
    uintptr_t number = t.next;
    t.next += 4;
    t.objects.emplace(number, std::move(object));
    return reinterpret_cast<HANDLE>(number);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle, HandleType type) {
    HandleTable& t = Table();
    std::lock_guard guard(t.lock);
    auto found = Live(t, handle, type);
    return found == t.objects.end() ? nullptr : found->second;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle, HandleType type) {
    HandleTable& t = Table();
    std::lock_guard guard(t.lock);
    auto found = Live(t, handle, type);
    if (found == t.objects.end())
        return nullptr;
    // Moved out and returned, so if this was the last reference the object is destroyed by the
    // caller, after the table's lock is released.
    std::shared_ptr<KernelObject> object = std::move(found->second);
    t.objects.erase(found);
    return object;
}

size_t LiveHandleCount() {
    HandleTable& t = Table();
    std::lock_guard guard(t.lock);
    return t.objects.size();
}

}  // namespace w32

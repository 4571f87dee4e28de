// Named devices and the file objects that reference them.
#include <algorithm>

#include "platform/ndis/kernel_objects.h"

namespace ndis {

namespace {

// Only the letters a to z fold, so two names that differ in the case of an accented or other
// letter stay distinct.
char16_t foldCase(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool sameName(std::u16string_view a, std::u16string_view b) {
    // Both end iterators are passed, so names of unequal length differ and a prefix does not
    // match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return foldCase(x) == foldCase(y); });
}

// The device that holds the name, with the lock held; deleted devices hold none.
DEVICE_OBJECT* named(const KernelObjects& k, std::u16string_view name) {
    for (auto& d : k.devices)
        if (!d->deleted && sameName(d->name, name))
            return d.get();
    return nullptr;
}

}  // namespace

PDEVICE_OBJECT createDevice(std::u16string_view name, DeviceControlHandler handler) {
    if (name.empty() || !handler)
        return nullptr;
    auto& k = KernelObjects::instance();
    std::lock_guard lock(k.lock);
    // The lookup and the insertion share one hold of the lock; otherwise two threads could both
    // find the name free and create it twice.
    if (named(k, name))
        return nullptr;
    auto& device = k.devices.emplace_back(new DEVICE_OBJECT{});
    device->name = name;
    device->handler = std::move(handler);
    return device.get();
}

void deleteDevice(PDEVICE_OBJECT device) {
    // The handler is destroyed after the lock is released: what it holds may call back.
    DeviceControlHandler retired;
    auto& k = KernelObjects::instance();
    // Declared after retired and so destroyed before it, which is what releases the lock ahead of
    // the handler.
    std::unique_lock lock(k.lock);
    if (!k.live(device) || device->deleted)
        kernelFault("deletion of a device that does not exist");
    // Set before the wait: from here IofCallDriver turns new requests away, so the count of
    // running dispatch routines can only fall.
    device->deleted = true;
    // The wait gives up the lock, which IofCallDriver needs to lower the count and notify. A
    // dispatch routine deleting its own device would wait for itself forever.
    k.changed.wait(lock, [device] { return device->dispatching == 0; });
    retired = std::move(device->handler);
    device->handler = nullptr;
    k.release(device);
}

}  // namespace ndis

using ndis::KernelObjects;

extern "C" {

NTSTATUS IoGetDeviceObjectPointer(PUNICODE_STRING ObjectName, ACCESS_MASK, PFILE_OBJECT* FileObject,
                                  PDEVICE_OBJECT* DeviceObject) {
    // Length counts bytes, so 24 means 12 characters and an odd value is no UTF-16 text. An empty
    // name passes this check and is then not found, as createDevice refuses empty names.
    if (!ObjectName || ObjectName->Length % 2 != 0 || (ObjectName->Length && !ObjectName->Buffer))
        return STATUS_OBJECT_NAME_INVALID;
    const std::u16string_view name(ObjectName->Buffer, ObjectName->Length / 2);
    auto& k = KernelObjects::instance();
    std::lock_guard lock(k.lock);
    DEVICE_OBJECT* device = ndis::named(k, name);
    if (!device)
        return STATUS_OBJECT_NAME_NOT_FOUND;
    // Counted under the same lock as the lookup, so the device cannot be deleted and freed in
    // between. ObfDereferenceObject gives this reference back.
    ++device->references;
    *FileObject = k.files.emplace_back(new FILE_OBJECT{device}).get();
    *DeviceObject = device;
    return STATUS_SUCCESS;
}

void ObfDereferenceObject(PVOID Object) {
    auto& k = KernelObjects::instance();
    std::lock_guard lock(k.lock);
    auto it = std::find_if(k.files.begin(), k.files.end(),
                           [Object](auto& f) { return f.get() == Object; });
    if (it == k.files.end())
        ndis::kernelFault("dereference of an object that holds no reference");
    // Read before the erase, which destroys the file object.
    DEVICE_OBJECT* device = (*it)->device;
    k.files.erase(it);
    k.release(device);
}

}  // extern "C"

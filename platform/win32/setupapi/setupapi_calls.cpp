// libsetupapi: device information sets over the device list.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/module_declaration.h"
#include "platform/win32/setupapi/device_id.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/setupapi/setupapi.h"

namespace {

// A snapshot of identifiers: devices added to the registry later do not appear in it.
struct DeviceSet {
    std::vector<std::string> instances;
};

// Sets are numbered from a base of their own and never reuse a number.
class DeviceSets {
  public:
    static DeviceSets& instance() {
        static DeviceSets sets;
        return sets;
    }
    // The first set gets kBase + 4 and the next kBase + 8, so a destroyed set's handle is not
    // mistaken for a newer one.
    HDEVINFO add(DeviceSet set) {
        std::lock_guard lock(mutex_);
        last_ += 4;
        sets_.emplace(last_, std::move(set));
        return reinterpret_cast<HDEVINFO>(kBase + last_);
    }
    // A copy of the instance at index, or none.
    std::optional<std::string> at(HDEVINFO set, DWORD index, bool& known) {
        // known separates the two empty answers: false for a handle that names no set, true for an
        // index past the end. The caller needs a different error for each.
        std::lock_guard lock(mutex_);
        const auto found = sets_.find(reinterpret_cast<uintptr_t>(set) - kBase);
        known = found != sets_.end();
        if (!known || index >= found->second.instances.size())
            return std::nullopt;
        return found->second.instances[index];
    }
    bool contains(HDEVINFO set, const std::string& instance) {
        std::lock_guard lock(mutex_);
        const auto found = sets_.find(reinterpret_cast<uintptr_t>(set) - kBase);
        if (found == sets_.end())
            return false;
        for (const std::string& i : found->second.instances)
            if (i == instance)
                return true;
        return false;
    }
    // Later instances move down by one: after B leaves A, B, C, index 1 gives C.
    void forget(HDEVINFO set, const std::string& instance) {
        std::lock_guard lock(mutex_);
        const auto found = sets_.find(reinterpret_cast<uintptr_t>(set) - kBase);
        if (found != sets_.end())
            std::erase(found->second.instances, instance);
    }
    bool remove(HDEVINFO set) {
        std::lock_guard lock(mutex_);
        return sets_.erase(reinterpret_cast<uintptr_t>(set) - kBase) == 1;
    }
    bool known(HDEVINFO set) {
        std::lock_guard lock(mutex_);
        return sets_.count(reinterpret_cast<uintptr_t>(set) - kBase) == 1;
    }

  private:
    static constexpr uintptr_t kBase = 0x5D000000u;
    std::mutex mutex_;
    std::map<uintptr_t, DeviceSet> sets_;
    uintptr_t last_ = 0;
};

// A null text gives an empty string, which DeviceInstances takes as all enumerators. A character
// outside ASCII becomes a question mark.
std::string narrow(PCWSTR text) {
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

// Comparing bytes works because the fields of 4, 2, 2 and 8 bytes leave no padding.
bool sameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

BOOL failWith(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The instance a device record names within its set, or none with the error set.
std::optional<std::string> deviceOf(HDEVINFO set, PSP_DEVINFO_DATA data) {
    if (!DeviceSets::instance().known(set)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return std::nullopt;
    }
    // Node numbers are shared by the whole process and outlast the device, so a number that
    // resolves may still belong to another set or to a device removed from this one. Only
    // membership in this set lets it through.
    const auto instance = w32::InstanceOfDevNode(data->DevInst);
    if (!instance || !DeviceSets::instance().contains(set, *instance)) {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return std::nullopt;
    }
    return instance;
}

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND, DWORD flags) {
    // Also guards the comparison below: without DIGCF_ALLCLASSES the class is known not to be null
    // when it is dereferenced.
    if ((flags & ~DIGCF_ALLCLASSES) != 0 || (!classGuid && !(flags & DIGCF_ALLCLASSES))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return INVALID_HANDLE_VALUE;
    }
    DeviceSet set;
    for (const std::string& instance : w32::DeviceInstances(narrow(enumerator))) {
        GUID guid{};
        if ((flags & DIGCF_ALLCLASSES) ||
            (w32::GuidFromText(w32::DeviceClassGuid(instance).c_str(), guid) &&
             sameGuid(guid, *classGuid))) {
            set.instances.push_back(instance);
        }
    }
    // A set without matches still gets a handle; its first enumeration then answers
    // ERROR_NO_MORE_ITEMS.
    return DeviceSets::instance().add(std::move(set));
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) {
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA))
        return failWith(ERROR_INVALID_USER_BUFFER);
    bool known = false;
    const auto instance = DeviceSets::instance().at(set, index, known);
    if (!known)
        return failWith(ERROR_INVALID_HANDLE);
    if (!instance)
        return failWith(ERROR_NO_MORE_ITEMS);
    // GuidFromText leaves its output alone when it fails, so a device without a readable class
    // reports zeros instead of what the caller's record held.
    data->ClassGuid = GUID{};
    w32::GuidFromText(w32::DeviceClassGuid(*instance).c_str(), data->ClassGuid);
    // An instance gets its number here if it has none yet; deviceOf later turns that number back
    // into the identifier.
    data->DevInst = w32::DevNodeOf(*instance);
    data->Reserved = 0;
    return TRUE;
}

BOOL SetupDiDeleteDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD scope, DWORD,
                            DWORD keyType) {
    const auto instance = deviceOf(set, data);
    if (!instance)
        return FALSE;
    if (scope != DICS_FLAG_GLOBAL && scope != DICS_FLAG_CONFIGSPECIFIC)
        return failWith(ERROR_INVALID_FLAGS);
    // Stays as the answer when keyType is none of the three known values.
    LONG error = ERROR_INVALID_FLAGS;
    if (keyType == DIREG_DRV || keyType == DIREG_BOTH)
        error = w32::DeleteDriverKey(*instance);
    if (keyType == DIREG_DEV || keyType == DIREG_BOTH) {
        const LONG device = w32::DeleteDeviceParameters(*instance);
        // With DIREG_BOTH the call fails only if both deletions fail, and then with the
        // parameters' error. A driver result of 2 and a parameters result of 0 give 0; a driver
        // result of 0 stands whatever the other is.
        error = keyType == DIREG_DEV || error != ERROR_SUCCESS ? device : error;
    }
    if (error == ERROR_FILE_NOT_FOUND)
        error = ERROR_KEY_DOES_NOT_EXIST;
    return error == ERROR_SUCCESS ? TRUE : failWith(error);
}

BOOL SetupDiRemoveDevice(HDEVINFO set, PSP_DEVINFO_DATA data) {
    const auto instance = deviceOf(set, data);
    if (!instance)
        return FALSE;
    if (const LONG error = w32::RemoveDeviceInstance(*instance); error != ERROR_SUCCESS)
        return failWith(error == ERROR_FILE_NOT_FOUND ? ERROR_NO_SUCH_DEVINST : error);
    // Reached only after the registry deletion succeeded, so a failed removal leaves the device in
    // the set. Other sets that list it are not changed.
    DeviceSets::instance().forget(set, *instance);
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    return DeviceSets::instance().remove(set) ? TRUE : failWith(ERROR_INVALID_HANDLE);
}

CONFIGRET CM_Get_Device_IDW(DEVINST devInst, PWSTR buffer, ULONG bufferLength, ULONG flags) {
    return w32::DeviceIdOf(devInst, buffer, bufferLength, flags);
}

W32_DECLARE_MODULE(nullptr, nullptr);

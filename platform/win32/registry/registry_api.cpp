// The Reg* calls: argument rules, access rights and the copying of names and data
// into the caller's buffers; the keys and values themselves live in RegistryStore.
#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/win32/registry/registry.h"
#include "platform/win32/registry/registry_failure.h"
#include "platform/win32/registry/registry_session.h"

using win32::KeyId;
using win32::NamedValue;
using win32::RegistryHandles;
using win32::RegistrySession;
using win32::RegistryValue;
using win32::Subkey;

namespace {

// A null name and "" select the same value, the one with the empty name.
std::string_view valueName(LPCSTR name) {
    return name ? name : "";
}

// "A\B\C" names three levels; NULL or "" names the key itself. One trailing
// backslash is accepted; an empty level anywhere else is not.
LONG splitPath(LPCSTR subKey, std::vector<std::string>& names) {
    std::string_view path = subKey ? subKey : "";
    // A lone "\" keeps its backslash, so it reaches the loop as an empty level and is refused
    // instead of naming the key itself. "A\B\" becomes "A\B", while "A\\" loses one backslash and
    // still fails on its empty last level.
    if (path.size() > 1 && path.ends_with('\\'))
        path.remove_suffix(1);
    if (path.empty())
        return ERROR_SUCCESS;
    for (size_t start = 0;;) {
        const size_t end = path.find('\\', start);
        // With no backslash left, end is npos and the count exceeds what remains, so substr takes
        // the rest: "A\BC" gives "A" from 0 to 1, then "BC" from 2.
        const std::string_view name = path.substr(start, end - start);
        if (name.empty())
            return ERROR_BAD_PATHNAME;
        names.emplace_back(name);
        if (end == std::string_view::npos)
            return ERROR_SUCCESS;
        start = end + 1;
    }
}

// A string written without its terminating zero is read back terminated when the
// caller's buffer has room for the zero; the size reported stays the stored one.
bool lacksTerminator(const RegistryValue& value) {
    const bool isString = value.type == REG_SZ || value.type == REG_EXPAND_SZ;
    return isString && (value.data.empty() || value.data.back() != 0);
}

// *size holds the buffer's size in bytes and receives the data's size; data NULL
// asks for the size only.
LONG copyData(const RegistryValue& value, LPBYTE data, LPDWORD size) {
    if (!size)
        return ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(value.data.size());
    // The buffer's size is read before the next line overwrites it; both checks below need the
    // caller's figure.
    const DWORD room = *size;
    *size = needed;
    if (!data)
        return ERROR_SUCCESS;
    // Nothing is copied into a short buffer, but *size already tells what is needed: 4 stored
    // bytes and room for 3 leave *size at 4.
    if (room < needed)
        return ERROR_MORE_DATA;
    std::copy(value.data.begin(), value.data.end(), data);
    // "abc" stored as 3 bytes gets its zero in a buffer of 4; a buffer of exactly 3 succeeds
    // without one.
    if (room > needed && lacksTerminator(value))
        data[needed] = 0;
    return ERROR_SUCCESS;
}

// *chars holds the buffer's size in characters and receives the name's length
// without the terminator, or the size needed with it when the buffer is too small.
LONG copyName(const std::string& name, LPSTR buffer, LPDWORD chars) {
    const auto length = static_cast<DWORD>(name.size());
    // The terminator needs room too: a name of 3 characters fits only when *chars is at least 4.
    // With 3 the buffer is left untouched and *chars becomes 4.
    if (*chars <= length) {
        *chars = length + 1;
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[length] = '\0';
    *chars = length;
    return ERROR_SUCCESS;
}

// REG_DWORD is the one type whose size is checked; data of another type passes at whatever length.
bool acceptableValue(DWORD type, size_t size) {
    return type != REG_DWORD || size == sizeof(DWORD);
}

void storeFileTime(uint64_t time, PFILETIME fileTime) {
    // The cast keeps the low 32 bits: 0x0000000500000007 is stored as low 7 and high 5.
    fileTime->dwLowDateTime = static_cast<DWORD>(time);
    fileTime->dwHighDateTime = static_cast<DWORD>(time >> 32);
}

// Opening and creating share this path. Once result is known to be usable it is cleared, so a
// later failure leaves the caller a null handle; disposition is written on success only. The new
// handle carries the access asked for, which later calls are checked against.
LONG openOrCreate(HKEY key, LPCSTR subKey, REGSAM access, bool create, PHKEY result,
                  LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::string> names;
    if (const LONG error = splitPath(subKey, names); error != ERROR_SUCCESS)
        return error;
    RegistrySession session;
    KeyId parent = 0;
    // An empty path names a key that already exists, so nothing is created below it and no right
    // is needed. Plain opening asks no right of the parent handle either.
    const REGSAM needs = create && !names.empty() ? KEY_CREATE_SUB_KEY : 0;
    // This has to come before store() is used, because resolve is what opens the store.
    if (const LONG error = session.resolve(key, needs, parent); error != ERROR_SUCCESS) {
        return error;
    }
    KeyId opened = 0;
    bool created = false;
    const LONG error = create ? session.store().createPath(parent, names, opened, created)
                              : session.store().openPath(parent, names, opened);
    if (error != ERROR_SUCCESS)
        return error;
    *result = session.handles().open(opened, access);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

// Nonzero options are refused before *result is touched, so the caller's variable keeps its old
// content in that case.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    if (options != 0)
        return ERROR_INVALID_PARAMETER;
    return openOrCreate(key, subKey, access, false, result, nullptr);
}

// The class and the security attributes are accepted and ignored. Only non-volatile keys can be
// made.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    if (reserved != 0 || options != REG_OPTION_NON_VOLATILE)
        return ERROR_INVALID_PARAMETER;
    return openOrCreate(key, subKey, access, true, result, disposition);
}

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return RegOpenKeyExA(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, result, nullptr);
}

LONG RegCloseKey(HKEY key) {
    // The roots are fixed numbers that have no entry in the handle table, so closing one changes
    // nothing and it stays usable.
    if (RegistryHandles::isPredefined(key))
        return ERROR_SUCCESS;
    RegistrySession session;
    // Closing removes the entry, so a second close of the same handle answers
    // ERROR_INVALID_HANDLE.
    return session.handles().close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size) {
    // Null data is allowed with size 0, which stores an empty value.
    if (reserved != 0 || (!data && size != 0))
        return ERROR_INVALID_PARAMETER;
    if (!acceptableValue(type, size))
        return ERROR_INVALID_PARAMETER;
    RegistrySession session;
    KeyId id = 0;
    if (const LONG error = session.resolve(key, KEY_SET_VALUE, id); error != ERROR_SUCCESS) {
        return error;
    }
    return session.store().setValue(id, valueName(name), type, {data, size});
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
    // Data needs a size to bound the copy. With both null the call still tells whether the value
    // exists and, if asked, its type.
    if (reserved || (data && !size))
        return ERROR_INVALID_PARAMETER;
    RegistrySession session;
    KeyId id = 0;
    if (const LONG error = session.resolve(key, KEY_QUERY_VALUE, id); error != ERROR_SUCCESS) {
        return error;
    }
    RegistryValue value;
    if (const LONG error = session.store().queryValue(id, valueName(name), value);
        error != ERROR_SUCCESS) {
        return error;
    }
    // The type is given before the copy, so a caller whose buffer is too small learns it together
    // with the size needed.
    if (type)
        *type = value.type;
    return copyData(value, data, size);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved,
                   LPSTR keyClass, LPDWORD classChars, PFILETIME lastWrite) {
    if (!name || !nameChars || reserved || (keyClass && !classChars)) {
        return ERROR_INVALID_PARAMETER;
    }
    RegistrySession session;
    KeyId id = 0;
    if (const LONG error = session.resolve(key, KEY_ENUMERATE_SUB_KEYS, id);
        error != ERROR_SUCCESS) {
        return error;
    }
    Subkey subkey;
    // No position is kept between calls: each one looks up the index afresh, and the caller counts
    // up until an error ends the walk.
    if (const LONG error = session.store().subkeyAt(id, index, subkey); error != ERROR_SUCCESS) {
        return error;
    }
    // After success *nameChars is the name's length, not the buffer's size. A loop must restore it
    // before each call: left at 3 after "abc", it would be too small for another name of 3
    // characters.
    if (const LONG error = copyName(subkey.name, name, nameChars); error != ERROR_SUCCESS) {
        return error;
    }
    // Keys carry no class: the class reads as the empty string.
    if (keyClass) {
        // Even the empty class needs room for its terminator, so a *classChars of 0 becomes 1 with
        // ERROR_MORE_DATA. The name has been written by then, but lastWrite is not filled.
        if (const LONG error = copyName("", keyClass, classChars); error != ERROR_SUCCESS) {
            return error;
        }
    }
    if (lastWrite)
        storeFileTime(subkey.lastWrite, lastWrite);
    return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD size) {
    if (!name || !nameChars || reserved || (data && !size))
        return ERROR_INVALID_PARAMETER;
    RegistrySession session;
    KeyId id = 0;
    if (const LONG error = session.resolve(key, KEY_QUERY_VALUE, id); error != ERROR_SUCCESS) {
        return error;
    }
    NamedValue entry;
    if (const LONG error = session.store().valueAt(id, index, entry); error != ERROR_SUCCESS) {
        return error;
    }
    // The name comes first: if it does not fit, neither type nor data is written. If only the data
    // does not fit, name, type and needed size are all valid.
    if (const LONG error = copyName(entry.name, name, nameChars); error != ERROR_SUCCESS) {
        return error;
    }
    if (type)
        *type = entry.value.type;
    return copyData(entry.value, data, size);
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    // Null is refused, but "" passes and names the key behind the handle itself.
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> names;
    if (const LONG error = splitPath(subKey, names); error != ERROR_SUCCESS)
        return error;
    RegistrySession session;
    KeyId parent = 0;
    // No right is asked of the handle here; it only has to be open and its key has to exist.
    if (const LONG error = session.resolve(key, 0, parent); error != ERROR_SUCCESS)
        return error;
    KeyId doomed = 0;
    // The session's lock is held from this lookup through the deletion, so no other thread's
    // registry call can come between them.
    if (const LONG error = session.store().openPath(parent, names, doomed);
        error != ERROR_SUCCESS) {
        return error;
    }
    return session.store().deleteKey(doomed);
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) {
    RegistrySession session;
    KeyId id = 0;
    if (const LONG error = session.resolve(key, KEY_SET_VALUE, id); error != ERROR_SUCCESS) {
        return error;
    }
    return session.store().deleteValue(id, valueName(name));
}

}  // extern "C"

LONG RegistryUseDatabase(const std::string& path) {
    // The temporary session lives until the whole return expression is done, so the switch runs
    // under the lock.
    return RegistrySession().useDatabase(path);
}

std::string RegistryDatabasePath() {
    // The returned string is built before the temporary session releases the lock.
    return RegistrySession().databasePath();
}

LONG RegistrySetValues(HKEY key, const std::vector<RegistryValueWrite>& values) {
    // Every value is checked before the session begins, so one REG_DWORD of 3 bytes refuses the
    // whole list with the database untouched. An empty list passes and still has its handle
    // resolved.
    if (!std::all_of(values.begin(), values.end(), [](const RegistryValueWrite& v) {
            return acceptableValue(v.type, v.data.size());
        }))
        return ERROR_INVALID_PARAMETER;
    RegistrySession session;
    KeyId id = 0;
    if (const LONG error = session.resolve(key, KEY_SET_VALUE, id); error != ERROR_SUCCESS)
        return error;
    return session.store().setValues(id, values);
}

std::string RegistryLastFailure() {
    // No session is made here, because its constructor would clear the very text being asked for.
    return win32::lastRegistryFailure();
}

std::string RegistryErrorText(LONG error) {
    // The text must be read before another registry call on this thread replaces it. Error 5 gives
    // "registry error 5", or "registry error 5, disk full" when that reason is noted.
    const std::string& reason = win32::lastRegistryFailure();
    return "registry error " + std::to_string(error) + (reason.empty() ? "" : ", " + reason);
}

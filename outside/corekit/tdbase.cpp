/*
 * Keeps named sets of settings in memory and exchanges them with the registry as a whole. Load
 * fills a set and fixes its store; the getters and setters then work on the map alone, and changes
 * reach the registry only through Save. A separate manager finds sets by name under its own lock,
 * which does not cover the sets' contents.
 */
#include "outside/corekit/tdbase.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "outside/corekit/log.h"
#include "outside/corekit/registry_areas.h"

namespace {

TDBASEMANAGER manager;
constexpr DWORD kMaxValueNameChars = 16384;

}  // namespace

TDBASEMANAGER* pTDBMan = &manager;

// The map takes two keys as equal when neither sorts before the other, so spellings that differ
// only in case share one entry.
bool TDBASE::Caseless::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

TDBASE::TDBASE(const char* name) : name_(name ? name : "") {}

TDBASE::~TDBASE() = default;

int TDBASE::Load(int, int, int area, const char* path) {
    LONG error = ERROR_SUCCESS;
    HKEY key = OpenRegistryArea(area, path, KEY_QUERY_VALUE, false, &error);
    // A missing key is a normal first start: it is not logged, and the set takes the store so that
    // Save can create it. Other errors leave values and store alone.
    if (!key && error == ERROR_FILE_NOT_FOUND) {
        values_.clear();
        area_ = area;
        path_ = path ? path : "";
        return 0;
    }
    if (!key) {
        logFailure("cannot be read", error);
        return 0;
    }
    std::map<std::string, Value, Caseless> loaded;
    std::string name(kMaxValueNameChars, '\0');
    for (DWORD index = 0;; ++index) {
        // Both calls overwrite chars with the name's length, so the capacity is set again before
        // each.
        DWORD chars = kMaxValueNameChars;
        DWORD type = 0;
        DWORD size = 0;
        error = RegEnumValueA(key, index, name.data(), &chars, nullptr, &type, nullptr, &size);
        if (error != ERROR_SUCCESS)
            break;
        // The extra zero byte ends a text that was stored without a terminator, as the data is
        // read as a C string below.
        std::vector<BYTE> data(size + 1, 0);
        chars = kMaxValueNameChars;
        error = RegEnumValueA(key, index, name.data(), &chars, nullptr, &type, data.data(), &size);
        if (error != ERROR_SUCCESS)
            break;
        const std::string valueName(name.data(), chars);
        // Values of other types or sizes match neither branch and are left out of the set.
        if (type == REG_DWORD && size == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, data.data(), sizeof(number));
            // The decimal text is stored along with the number so that GetStr can return a pointer
            // to it. Stored 0xFFFFFFFF becomes -1 and "-1".
            loaded.insert_or_assign(valueName, Value{false, static_cast<int>(number),
                                                     std::to_string(static_cast<int>(number))});
        } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
            loaded.insert_or_assign(valueName,
                                    Value{true, 0, reinterpret_cast<const char*>(data.data())});
        }
    }
    RegCloseKey(key);
    // Only ERROR_NO_MORE_ITEMS means that the list is complete. After any other error the partly
    // filled map is dropped and the set stays as it was.
    if (error != ERROR_NO_MORE_ITEMS) {
        logFailure("cannot be read", error);
        return 0;
    }
    values_ = std::move(loaded);
    area_ = area;
    path_ = path ? path : "";
    return 1;
}

int TDBASE::GetInt(const char* key) const {
    auto found = values_.find(key ? key : "");
    if (found == values_.end())
        return 0;
    // atoi stops at the first character that is not part of the number: "12ab" gives 12, "abc"
    // gives 0.
    return found->second.isText ? std::atoi(found->second.text.c_str()) : found->second.number;
}

const char* TDBASE::GetStr(const char* key) const {
    auto found = values_.find(key ? key : "");
    return found == values_.end() ? nullptr : found->second.text.c_str();
}

int TDBASE::SetInt(const char* key, int value) {
    if (!key)
        return 0;
    // For an existing key only the value is replaced: after "Start", setting "START" keeps the
    // spelling "Start", which Save uses as the value name.
    values_.insert_or_assign(key, Value{false, value, std::to_string(value)});
    return 1;
}

int TDBASE::SetStr(const char* key, const char* text) {
    if (!key || !text)
        return 0;
    values_.insert_or_assign(key, Value{true, 0, text});
    return 1;
}

int TDBASE::Save() {
    // area_ is -1 until a Load succeeds or finds the key missing.
    if (area_ < 0)
        return 0;
    // The full list is built before the key is opened, so that one RegistrySetValues call receives
    // it all.
    std::vector<RegistryValueWrite> writes;
    for (const auto& [key, value] : values_) {
        RegistryValueWrite& w = writes.emplace_back();
        w.name = key;
        if (value.isText) {
            // Value records only that it is text, so one loaded as REG_EXPAND_SZ is also written
            // as REG_SZ.
            w.type = REG_SZ;
            w.data.assign(value.text.begin(), value.text.end());
            w.data.push_back(0);
        } else {
            const auto number = static_cast<DWORD>(value.number);
            w.type = REG_DWORD;
            w.data.resize(sizeof(number));
            std::memcpy(w.data.data(), &number, sizeof(number));
        }
    }
    LONG error = ERROR_SUCCESS;
    HKEY key = OpenRegistryArea(area_, path_.c_str(), KEY_SET_VALUE, true, &error);
    if (key) {
        error = RegistrySetValues(key, writes);
        RegCloseKey(key);
    }
    // Reports a failed open and a failed write alike, since both leave their code in error.
    if (error != ERROR_SUCCESS) {
        logFailure("cannot be saved", error);
        return 0;
    }
    return 1;
}

void TDBASE::logFailure(const char* what, LONG error) const {
    errlog << "settings " << name_.c_str() << " " << what << ": "
           << RegistryErrorText(error).c_str() << "\n";
}

int TDBASE::Add(const TDBASE* other) {
    if (!other)
        return 0;
    if (other == this)
        return 1;
    // Only values are merged: this set keeps its name and store, and nothing is written until
    // Save.
    for (const auto& [key, value] : other->values_)
        values_.insert_or_assign(key, value);
    return 1;
}

int TDBASEMANAGER::RegisterTDBase(TDBASE* base) {
    std::lock_guard guard(lock_);
    if (!base || std::find(bases_.begin(), bases_.end(), base) != bases_.end())
        return 0;
    // Only the pointer is kept. The manager does not own the set, and TDBASE's destructor does not
    // unregister it, so the owner must do so before destroying it.
    bases_.push_back(base);
    return 1;
}

int TDBASEMANAGER::UnregisterTDBase(TDBASE* base) {
    std::lock_guard guard(lock_);
    auto found = std::find(bases_.begin(), bases_.end(), base);
    if (found == bases_.end())
        return 0;
    bases_.erase(found);
    return 1;
}

TDBASE* TDBASEMANAGER::GetTDBase(const char* name) {
    std::lock_guard guard(lock_);
    auto found = std::find_if(bases_.begin(), bases_.end(), [name](const TDBASE* base) {
        // A null name matches no set.
        return name && strcasecmp(base->Name(), name) == 0;
    });
    return found == bases_.end() ? nullptr : *found;
}

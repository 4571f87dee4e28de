#include "outside/corekit/tdbase.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "outside/corekit/registry_areas.h"
#include "outside/corekit/registry_search.h"

namespace {

TDBASEMANAGER manager;

}  // namespace

TDBASEMANAGER* pTDBMan = &manager;

bool TDBASE::Caseless::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

TDBASE::TDBASE(const char* name) : name_(name ? name : "") {}

TDBASE::~TDBASE() = default;

int TDBASE::Load(int, int, int area, const char* path) {
    HKEY key = OpenRegistryArea(area, path, KEY_QUERY_VALUE, false);
    REGFS* search = RegFindFirst(area, path);
    if (!key || !search) {
        if (key)
            RegCloseKey(key);
        RegFindClose(search);
        return 0;
    }
    values_.clear();
    for (; search->Valid; RegFindNext(search)) {
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExA(key, search->Name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            continue;
        std::vector<BYTE> data(size + 1, 0);
        if (RegQueryValueExA(key, search->Name, nullptr, &type, data.data(), &size) !=
            ERROR_SUCCESS)
            continue;
        if (type == REG_DWORD && size == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, data.data(), sizeof(number));
            SetInt(search->Name, static_cast<int>(number));
        } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
            SetStr(search->Name, reinterpret_cast<const char*>(data.data()));
        }
    }
    RegFindClose(search);
    RegCloseKey(key);
    area_ = area;
    path_ = path ? path : "";
    return 1;
}

int TDBASE::GetInt(const char* key) const {
    auto found = values_.find(key ? key : "");
    if (found == values_.end())
        return 0;
    return found->second.isText ? std::atoi(found->second.text.c_str()) : found->second.number;
}

const char* TDBASE::GetStr(const char* key) const {
    auto found = values_.find(key ? key : "");
    return found == values_.end() ? nullptr : found->second.text.c_str();
}

int TDBASE::SetInt(const char* key, int value) {
    if (!key)
        return 0;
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
    if (area_ < 0)
        return 0;
    int saved = 1;
    for (const auto& [key, value] : values_) {
        saved &= value.isText
                     ? SetRegistrySubStr(area_, path_.c_str(), key.c_str(), value.text.c_str())
                     : SetRegistrySubInt(area_, path_.c_str(), key.c_str(), value.number);
    }
    return saved;
}

int TDBASE::Add(const TDBASE* other) {
    if (!other)
        return 0;
    if (other == this)
        return 1;
    for (const auto& [key, value] : other->values_)
        values_.insert_or_assign(key, value);
    return 1;
}

int TDBASEMANAGER::RegisterTDBase(TDBASE* base) {
    std::lock_guard guard(lock_);
    if (!base || std::find(bases_.begin(), bases_.end(), base) != bases_.end())
        return 0;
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
        return name && strcasecmp(base->Name(), name) == 0;
    });
    return found == bases_.end() ? nullptr : *found;
}

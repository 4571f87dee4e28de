/*
 * Holds the user's personal keys in memory as a copy of their registry subkeys. The first lookup,
 * Create or Delete goes through loadOnce, which runs Load; after that lookups use memory alone,
 * while Create, Delete and Save write to the registry. Create and Delete change the list only once
 * the registry has accepted, so a refused call leaves the list as it was. items_ owns the items,
 * and relink chains them through next_ for callers that walk the list.
 */
#include "outside/corekit/personal_keys.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/win32/registry/registry.h"

PERSONALKEYBASE PersonalWepG;

namespace {

constexpr const char* StoreKey = "SOFTWARE\\W36x\\Personal Keys";

std::string itemName(unsigned number) {
    char name[16];
    std::snprintf(name, sizeof(name), "%08u", number);
    return name;
}

std::string itemKey(unsigned number) {
    return std::string(StoreKey) + "\\" + itemName(number);
}

// Owns one registry handle and closes it on leaving scope. A failed open shows only as a null
// get(), which has to be tested before use.
class OpenKey {
  public:
    // For writing the key is created when missing.
    OpenKey(const std::string& path, bool write) {
        const LONG error =
            write
                ? RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_, nullptr)
                : RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key_);
        if (error != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~OpenKey() {
        if (key_)
            RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

bool storeItem(unsigned number, int kind, const PERSONALWEPKEY& key) {
    unsigned char form[WepKeyFileMaxBytes];
    const int size = key.Write(form, sizeof(form));
    const OpenKey item(itemKey(number), true);
    const DWORD kindValue = static_cast<DWORD>(kind);
    // The conditions run left to right, so Kind is written only after Key was accepted; readItem
    // refuses an item that lacks either.
    return size > 0 && item.get() &&
           RegSetValueExA(item.get(), "Key", 0, REG_BINARY, form, static_cast<DWORD>(size)) ==
               ERROR_SUCCESS &&
           RegSetValueExA(item.get(), "Kind", 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&kindValue),
                          sizeof(kindValue)) == ERROR_SUCCESS;
}

// Reads the item's kind and key as stored; false when either does not read.
bool readItem(unsigned number, int& kind, PERSONALWEPKEY& key) {
    const OpenKey item(itemKey(number), false);
    if (!item.get())
        return false;
    DWORD kindValue = 0;
    DWORD size = sizeof(kindValue);
    DWORD type = 0;
    if (RegQueryValueExA(item.get(), "Kind", nullptr, &type, reinterpret_cast<BYTE*>(&kindValue),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD ||
        (kindValue != PersonalKeyEditable && kindValue != PersonalKeyReadOnly)) {
        return false;
    }
    unsigned char form[WepKeyFileMaxBytes];
    // The first query left its own byte count in size, so it is set again to the room in form.
    size = sizeof(form);
    if (RegQueryValueExA(item.get(), "Key", nullptr, &type, form, &size) != ERROR_SUCCESS ||
        type != REG_BINARY) {
        return false;
    }
    kind = static_cast<int>(kindValue);
    return key.Read(form, static_cast<int>(size)) != 0;
}

// The number of a subkey named by eight decimal digits.
std::optional<unsigned> itemNumber(const char* name) {
    // Exactly eight digits are accepted, so "00000012" gives 12 while "12" is passed over.
    if (std::strlen(name) != 8 ||
        !std::all_of(name, name + 8, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return static_cast<unsigned>(std::strtoul(name, nullptr, 10));
}

}  // namespace

int PERSONALKEYITEM::Save() {
    return !IsReadOnly() && storeItem(number_, kind_, key_);
}

PERSONALKEYBASE::PERSONALKEYBASE() = default;

PERSONALKEYBASE::~PERSONALKEYBASE() = default;

int PERSONALKEYBASE::Load() {
    loaded_ = true;
    // Destroys the items, so pointers handed out before this call must not be used afterwards.
    items_.clear();
    nextNumber_ = 1;
    const OpenKey store(StoreKey, false);
    if (!store.get())
        return 1;
    std::vector<unsigned> numbers;
    char name[256];
    for (DWORD index = 0;; ++index) {
        // RegEnumKeyExA overwrites chars with the length of the name, so it is reset on each
        // round.
        DWORD chars = sizeof(name);
        const LONG error =
            RegEnumKeyExA(store.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS)
            break;
        if (error != ERROR_SUCCESS)
            return 0;
        if (const auto number = itemNumber(name))
            numbers.push_back(*number);
    }
    std::sort(numbers.begin(), numbers.end());
    // Subkeys that readItem rejects below count too, so that Create does not write over them: with
    // 00000001 and 00000004 present the next number is 5, not 2.
    nextNumber_ = numbers.empty() ? 1 : numbers.back() + 1;
    for (const unsigned number : numbers) {
        // Kind 0 is neither editable nor read-only; readItem replaces it, and an item that does
        // not read is dropped.
        auto item = std::unique_ptr<PERSONALKEYITEM>(new PERSONALKEYITEM(number, 0));
        if (readItem(number, item->kind_, item->key_))
            items_.push_back(std::move(item));
    }
    relink();
    return 1;
}

PERSONALKEYITEM* PERSONALKEYBASE::GetFirst() {
    loadOnce();
    return items_.empty() ? nullptr : items_.front().get();
}

PERSONALKEYITEM* PERSONALKEYBASE::GetByName(const char* name) {
    loadOnce();
    if (!name)
        return nullptr;
    const auto found = std::find_if(items_.begin(), items_.end(), [name](const auto& item) {
        return strcasecmp(item->key_.GetKeyName(), name) == 0;
    });
    return found == items_.end() ? nullptr : found->get();
}

PERSONALKEYITEM* PERSONALKEYBASE::Create(const PERSONALWEPKEY* key) {
    loadOnce();
    if (!key)
        return nullptr;
    const unsigned number = nextNumber_;
    auto item = std::unique_ptr<PERSONALKEYITEM>(new PERSONALKEYITEM(number, PersonalKeyEditable));
    item->key_.Copy(*key);
    // On failure nextNumber_ has not moved, so the next Create uses the same subkey again.
    if (!storeItem(number, PersonalKeyEditable, item->key_))
        return nullptr;
    ++nextNumber_;
    // Growth of the vector moves the owning pointers, not the items, so item pointers handed out
    // earlier stay valid.
    items_.push_back(std::move(item));
    relink();
    return items_.back().get();
}

int PERSONALKEYBASE::Delete(PERSONALKEYITEM* item) {
    loadOnce();
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [item](const auto& held) { return held.get() == item; });
    // The search compares addresses only, so a null or unknown pointer is refused before item is
    // dereferenced.
    if (found == items_.end() || item->IsReadOnly())
        return 0;
    const OpenKey store(StoreKey, true);
    if (!store.get() ||
        RegDeleteKeyA(store.get(), itemName(item->number_).c_str()) != ERROR_SUCCESS) {
        return 0;
    }
    // Destroys the item; the caller's pointer must not be used after a successful Delete.
    items_.erase(found);
    relink();
    return 1;
}

void PERSONALKEYBASE::loadOnce() {
    if (!loaded_)
        Load();
}

void PERSONALKEYBASE::relink() {
    // The whole chain is rebuilt in list order, and the last item gets nullptr, which ends a walk
    // by GetNext.
    for (size_t i = 0; i < items_.size(); ++i)
        items_[i]->next_ = i + 1 < items_.size() ? items_[i + 1].get() : nullptr;
}

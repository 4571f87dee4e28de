// The store of personal WEP keys, kept in the registry of the current user:
//   HKEY_CURRENT_USER\SOFTWARE\W36x\Personal Keys\<number>
// one subkey per item, numbered in the order of creation (eight decimal digits), holding
//   "Key"   REG_BINARY  the key's file form (docs/NWK_FORMAT.md)
//   "Kind"  REG_DWORD   PersonalKeyEditable, or PersonalKeyReadOnly for a key placed there by
//                       the administrator, which the store never changes or removes.
// The store reads the registry on its first use; an item whose key does not read is left out.
#pragma once

#include <memory>
#include <vector>

#include "outside/corekit/corekit_api.h"
#include "outside/corekit/wep_keys.h"

constexpr int PersonalKeyEditable = 1;
constexpr int PersonalKeyReadOnly = 2;

class COREKIT_API PERSONALKEYITEM {
  public:
    PERSONALKEYITEM(const PERSONALKEYITEM&) = delete;
    PERSONALKEYITEM& operator=(const PERSONALKEYITEM&) = delete;

    int GetKind() const { return kind_; }
    int IsReadOnly() const { return kind_ == PersonalKeyReadOnly; }
    // The key, to read; a read-only item hands out nothing else.
    const PERSONALWEPKEY* GetKey() const { return &key_; }
    // The key, to change before Save; nullptr for a read-only item.
    PERSONALWEPKEY* GetEditableKey() { return IsReadOnly() ? nullptr : &key_; }
    PERSONALKEYITEM* GetNext() const { return next_; }
    // Stores the item's key; 0 for a read-only item or when the registry refuses.
    int Save();

  private:
    friend class PERSONALKEYBASE;
    PERSONALKEYITEM(unsigned number, int kind) : number_(number), kind_(kind) {}

    unsigned number_;
    int kind_;
    PERSONALWEPKEY key_;
    PERSONALKEYITEM* next_ = nullptr;
};

class COREKIT_API PERSONALKEYBASE {
  public:
    PERSONALKEYBASE();
    ~PERSONALKEYBASE();
    PERSONALKEYBASE(const PERSONALKEYBASE&) = delete;
    PERSONALKEYBASE& operator=(const PERSONALKEYBASE&) = delete;

    // Replaces the items by those in the registry; nonzero on success (none stored is success).
    int Load();
    PERSONALKEYITEM* GetFirst();
    // The first item whose key name equals name without regard to ASCII case, or nullptr.
    PERSONALKEYITEM* GetByName(const char* name);
    // Adds a copy of key as a new editable item at the end and stores it; nullptr on failure.
    PERSONALKEYITEM* Create(const PERSONALWEPKEY* key);
    // Removes an editable item from the store and the registry; 0 for a read-only or unknown
    // item, or when the registry refuses.
    int Delete(PERSONALKEYITEM* item);

  private:
    void loadOnce();
    void relink();

    bool loaded_ = false;
    unsigned nextNumber_ = 1;
    std::vector<std::unique_ptr<PERSONALKEYITEM>> items_;
};

COREKIT_API extern PERSONALKEYBASE PersonalWepG;

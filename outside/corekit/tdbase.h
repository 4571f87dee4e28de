// Settings databases: named sets of integer and text values by key, stored in a settings area.
//
// Keys compare without regard to ASCII case ("Monitor/Start" is "MONITOR/START"). Each value
// is a registry value of the set's key, named by its full key: integers as REG_DWORD, texts as
// REG_SZ. A set is used from one thread at a time; the manager may be used from any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "outside/corekit/corekit_api.h"

class COREKIT_API TDBASE {
  public:
    explicit TDBASE(const char* name);
    ~TDBASE();
    TDBASE(const TDBASE&) = delete;
    TDBASE& operator=(const TDBASE&) = delete;

    const char* Name() const { return name_.c_str(); }

    // Replaces the values with those stored at area\path and makes that key the set's store.
    // The first two arguments are accepted and not used. A key that does not exist yet
    // empties the set and still becomes its store (the first Save creates it), answering 0.
    // A key that cannot be read leaves the set as it was, answers 0 and is logged with
    // the registry's reason.
    int Load(int, int, int area, const char* path);

    // The value; 0 when absent. A text value reads as its leading decimal number.
    int GetInt(const char* key) const;
    // The text (an integer value reads as its decimal text); nullptr when absent. The text
    // belongs to the set: it stays valid until this key's value changes or the set is destroyed.
    const char* GetStr(const char* key) const;

    int SetInt(const char* key, int value);
    int SetStr(const char* key, const char* text);

    // Writes every value to the store in one registry transaction, creating the key when it
    // is missing: all values or none. 0 when the set has no store (never loaded) or the
    // write failed (logged with the registry's reason).
    int Save();

    // Copies every value of other into this set, overwriting values of the same key.
    int Add(const TDBASE* other);

  private:
    struct Caseless {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct Value {
        bool isText;
        int number;
        std::string text;
    };

    void logFailure(const char* what, int error) const;

    std::string name_;
    int area_ = -1;
    std::string path_;
    std::map<std::string, Value, Caseless> values_;
};

// The registered sets, found by name without regard to case.
class COREKIT_API TDBASEMANAGER {
  public:
    // 0 when base is null or already registered.
    int RegisterTDBase(TDBASE* base);
    // 0 when base was not registered.
    int UnregisterTDBase(TDBASE* base);
    // The set registered first under that name; nullptr when none.
    TDBASE* GetTDBase(const char* name);

  private:
    std::mutex lock_;
    std::vector<TDBASE*> bases_;
};

COREKIT_API extern TDBASEMANAGER* pTDBMan;

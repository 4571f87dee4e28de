// WEP keys: a shared key (WEPKEY) and a personal key bound to a station or a user
// (PERSONALWEPKEY), each with its file form (docs/NWK_FORMAT.md).
#pragma once

#include <string>

#include "outside/corekit/corekit_api.h"

namespace corekit::nwk {
struct KeyFields;
}

constexpr int WepKeyTypeShared = 71;
constexpr int WepKeyTypePersonal = 80;
constexpr int WepSubTypeStation = 83;
constexpr int WepSubTypeUser = 85;
constexpr int WepKeyMaxBytes = 16;
constexpr int WepKeyFileMaxBytes = 512;

class COREKIT_API WEPKEY {
  public:
    WEPKEY();
    WEPKEY(const WEPKEY&) = delete;
    WEPKEY& operator=(const WEPKEY&) = delete;

    // Read, Write and Copy are the first three virtual operations, in this order.
    // Makes this key the one in file form at the start of buffer; nonzero on success, the key
    // unchanged on failure (also when the file holds a key of another type).
    virtual int Read(const unsigned char* buffer, int size);
    // Writes the file form into buffer; the number of bytes, 0 when it does not fit.
    virtual int Write(unsigned char* buffer, int size) const;
    // Makes this key a copy of other, which must be of the same type; nonzero on success.
    virtual int Copy(const WEPKEY& other);
    virtual ~WEPKEY();

    int GetType() const { return type_; }
    int GetKeyLength() const { return length_; }
    const unsigned char* GetKey() const { return key_; }
    // Sets the key data; length 5, 7, 8, 13 or 16, else nothing changes and the result is 0.
    int SetKey(const unsigned char* data, int length);

  protected:
    friend WEPKEY* LoadWepKey(const unsigned char* buffer, int size);
    explicit WEPKEY(int type);
    virtual void ToFields(corekit::nwk::KeyFields& fields) const;
    virtual void FromFields(const corekit::nwk::KeyFields& fields);

  private:
    int type_;
    int length_ = 5;
    unsigned char key_[WepKeyMaxBytes] = {};
};

class COREKIT_API PERSONALWEPKEY : public WEPKEY {
  public:
    // A station-specific key without identifier, name or comment, five zero key bytes.
    PERSONALWEPKEY();
    ~PERSONALWEPKEY() override;

    const char* GetKeyName() const { return name_.c_str(); }
    const char* GetComment() const { return comment_.c_str(); }
    int GetSubType() const { return subType_; }
    int GetIdLength() const { return idLength_; }
    const unsigned char* GetId() const { return id_; }

    // Texts longer than 127 characters are cut there.
    void SetKeyName(const char* name);
    void SetComment(const char* comment);
    // WepSubTypeStation or WepSubTypeUser; nonzero when accepted.
    int SetSubType(int subType);
    // The identifier: a station's 6 MAC address bytes or a user's characters, at most 16 bytes;
    // nonzero when accepted.
    int SetId(const unsigned char* id, int length);

  protected:
    void ToFields(corekit::nwk::KeyFields& fields) const override;
    void FromFields(const corekit::nwk::KeyFields& fields) override;

  private:
    std::string name_;
    std::string comment_;
    int subType_ = WepSubTypeStation;
    int idLength_ = 0;
    unsigned char id_[WepKeyMaxBytes] = {};
};

// A new key read from the file form at the start of buffer (a PERSONALWEPKEY for a personal
// key), to be deleted by the caller; nullptr for anything that is not a well-formed key file.
COREKIT_API WEPKEY* LoadWepKey(const unsigned char* buffer, int size);

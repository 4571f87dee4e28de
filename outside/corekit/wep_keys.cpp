/*
 * Holds WEP keys and moves them to and from their file form by way of nwk::KeyFields. Read, Write
 * and Copy are written once in WEPKEY and call the virtual ToFields and FromFields, which
 * PERSONALWEPKEY extends with its own members. The type is fixed at construction and never taken
 * from the fields, so callers of FromFields must match it first.
 */
#include "outside/corekit/wep_keys.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "outside/corekit/nwk_file.h"

namespace nwk = corekit::nwk;

// The header repeats these constants because it only forward-declares KeyFields. A difference
// stops the build here, before the copies and casts below could go wrong.
static_assert(WepKeyTypeShared == nwk::TypeShared && WepKeyTypePersonal == nwk::TypePersonal);
static_assert(WepSubTypeStation == nwk::SubTypeStation && WepSubTypeUser == nwk::SubTypeUser);
static_assert(WepKeyFileMaxBytes == nwk::MaxFileBytes && WepKeyMaxBytes == nwk::MaxKeyBytes);

WEPKEY::WEPKEY() : WEPKEY(WepKeyTypeShared) {}

WEPKEY::WEPKEY(int type) : type_(type) {}

WEPKEY::~WEPKEY() = default;

int WEPKEY::Read(const unsigned char* buffer, int size) {
    // A negative size would turn into a huge size_t in the cast below.
    if (size < 0)
        return 0;
    const auto fields = nwk::Decode(buffer, static_cast<size_t>(size));
    // Checked before FromFields, so that a refused file leaves the key as it was.
    if (!fields || fields->type != type_)
        return 0;
    FromFields(*fields);
    return 1;
}

int WEPKEY::Write(unsigned char* buffer, int size) const {
    if (!buffer || size < 0)
        return 0;
    nwk::KeyFields fields;
    ToFields(fields);
    return static_cast<int>(nwk::Encode(fields, buffer, static_cast<size_t>(size)));
}

int WEPKEY::Copy(const WEPKEY& other) {
    if (other.type_ != type_)
        return 0;
    nwk::KeyFields fields;
    // Copying through separate fields carries the members of the derived class too, and copying a
    // key to itself changes nothing.
    other.ToFields(fields);
    FromFields(fields);
    return 1;
}

int WEPKEY::SetKey(const unsigned char* data, int length) {
    // A negative length is raised to 0, which is not a valid key length, so it is refused instead
    // of wrapping round in the cast.
    if (!data || !nwk::ValidKeyLength(static_cast<size_t>(std::max(length, 0))))
        return 0;
    // Clears the rest of the array: after a 16-byte key, a 5-byte one would otherwise leave 11 old
    // bytes, and ToFields copies all 16.
    std::memset(key_, 0, sizeof(key_));
    std::memcpy(key_, data, static_cast<size_t>(length));
    length_ = length;
    return 1;
}

void WEPKEY::ToFields(nwk::KeyFields& fields) const {
    fields.type = static_cast<uint8_t>(type_);
    fields.keyLength = static_cast<uint8_t>(length_);
    std::copy(key_, key_ + WepKeyMaxBytes, fields.key.begin());
}

void WEPKEY::FromFields(const nwk::KeyFields& fields) {
    length_ = fields.keyLength;
    std::copy(fields.key.begin(), fields.key.end(), key_);
}

PERSONALWEPKEY::PERSONALWEPKEY() : WEPKEY(WepKeyTypePersonal) {}

PERSONALWEPKEY::~PERSONALWEPKEY() = default;

static std::string cutText(const char* text) {
    // strnlen looks at no more than MaxTextChars characters, so longer texts are cut there; null
    // gives an empty text.
    return text ? std::string(text, strnlen(text, nwk::MaxTextChars)) : std::string();
}

void PERSONALWEPKEY::SetKeyName(const char* name) {
    name_ = cutText(name);
}

void PERSONALWEPKEY::SetComment(const char* comment) {
    comment_ = cutText(comment);
}

int PERSONALWEPKEY::SetSubType(int subType) {
    if (subType != WepSubTypeStation && subType != WepSubTypeUser)
        return 0;
    subType_ = subType;
    return 1;
}

int PERSONALWEPKEY::SetId(const unsigned char* id, int length) {
    // Length 0 is accepted even with a null id and removes the identifier.
    if (length < 0 || length > static_cast<int>(nwk::MaxIdBytes) || (!id && length > 0))
        return 0;
    std::memset(id_, 0, sizeof(id_));
    // memcpy must not be given a null pointer, even for zero bytes.
    if (length > 0)
        std::memcpy(id_, id, static_cast<size_t>(length));
    idLength_ = length;
    return 1;
}

void PERSONALWEPKEY::ToFields(nwk::KeyFields& fields) const {
    // The base class fills in type and key data; the lines below add only the personal part.
    WEPKEY::ToFields(fields);
    fields.subType = static_cast<uint8_t>(subType_);
    fields.idLength = static_cast<uint8_t>(idLength_);
    std::copy(id_, id_ + WepKeyMaxBytes, fields.id.begin());
    fields.name = name_;
    fields.comment = comment_;
}

void PERSONALWEPKEY::FromFields(const nwk::KeyFields& fields) {
    WEPKEY::FromFields(fields);
    subType_ = fields.subType;
    idLength_ = fields.idLength;
    std::copy(fields.id.begin(), fields.id.end(), id_);
    name_ = fields.name;
    comment_ = fields.comment;
}

WEPKEY* LoadWepKey(const unsigned char* buffer, int size) {
    if (!buffer || size < 0)
        return nullptr;
    const auto fields = nwk::Decode(buffer, static_cast<size_t>(size));
    if (!fields)
        return nullptr;
    std::unique_ptr<WEPKEY> key;
    // The class has to be chosen before the fields are applied, because the constructor sets the
    // type and FromFields does not.
    if (fields->type == WepKeyTypePersonal)
        key = std::make_unique<PERSONALWEPKEY>();
    else
        key = std::make_unique<WEPKEY>();
    // The virtual call also fills the name, comment and identifier of a personal key. Until
    // release, the unique_ptr frees the object if copying the texts throws.
    key->FromFields(*fields);
    return key.release();
}

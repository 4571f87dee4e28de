// Random bytes for NONCE_MT and new SPIs. Each fill makes a fresh source and destroys it: the
// platform's cryptographic provider when it can be used, else the standard library generator,
// seeded once per process from the time, the tick count and the process id. Used under the
// engine lock.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/crypt/wincrypt.h"

class CRandomSource {
  public:
    virtual ~CRandomSource() = default;
    // 0 on success, -1 on failure (the buffer is then left as it was).
    virtual int Fill(uint8_t* buffer, uint16_t length) = 0;
};

// CryptoAPI, bound at run time from the loaded "advapi32.dll", with the key container
// "OrvekW36x" (made when it does not exist yet).
class CCryptoRandomSource : public CRandomSource {
  public:
    // None when the library, one of its functions or a context is missing.
    static std::unique_ptr<CCryptoRandomSource> Make();
    ~CCryptoRandomSource() override;
    int Fill(uint8_t* buffer, uint16_t length) override;

  private:
    // Found in the library by name.
    struct Functions {
        decltype(&CryptAcquireContextA) acquire;
        decltype(&CryptReleaseContext) release;
        decltype(&CryptGenRandom) generate;
    };
    CCryptoRandomSource(const Functions& functions, HCRYPTPROV context);

    Functions functions_;
    HCRYPTPROV context_;
};

// Not cryptographically strong: serves only when the provider cannot be used. Each rand value
// gives two bytes, its low byte first (here the generator's values have 31 bits, so no byte is
// fixed).
class CSeededRandomSource : public CRandomSource {
  public:
    // Seeds the generator the first time a source is made in the process.
    CSeededRandomSource();
    int Fill(uint8_t* buffer, uint16_t length) override;
};

// The seed the first seeded source uses: a rotate-and-add hash of the UTC system time's eight
// fields, the tick count and the process id, little-endian.
uint32_t SeededRandomSeed();

// Fills from a fresh source, the strong one when it can be used. 0 on success, -1 on failure.
int RandomFill(uint8_t* buffer, uint16_t length);

/*
 * Computes one-shot MD5 digests and HMAC-MD5 codes through OpenSSL's EVP interface and compares
 * digests. A library failure or an unexpected output length gives an empty optional, so a caller
 * never receives a partly filled digest.
 */
#include "simlogon/auth/hmac_md5.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace {

// One deleter with two overloads serves both unique_ptr types, so every early return frees what
// was made.
struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

}  // namespace

std::optional<Md5Digest> Md5(ByteView message) {
    Md5Digest digest;
    unsigned int length = 0;
    if (!EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_md5(), nullptr) ||
        length != digest.size())
        return std::nullopt;
    return digest;
}

std::optional<Md5Digest> HmacMd5(ByteView key, std::initializer_list<ByteView> message) {
    const std::unique_ptr<EVP_MAC, MacFree> mac(
        EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr));
    if (!mac)
        return std::nullopt;
    const std::unique_ptr<EVP_MAC_CTX, MacFree> context(EVP_MAC_CTX_new(mac.get()));
    if (!context)
        return std::nullopt;
    // The parameter constructor takes a non-const char pointer, hence the local array; the length
    // 0 passed with it makes OpenSSL measure the string itself.
    char digestName[] = OSSL_DIGEST_NAME_MD5;
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end(),
    };
    // An empty key still needs a valid pointer.
    static const uint8_t kNoKey = 0;
    if (!EVP_MAC_init(context.get(), key.empty() ? &kNoKey : key.data(), key.size(), parameters))
        return std::nullopt;
    for (ByteView part : message) {
        // An empty part adds nothing to the code, and skipping it keeps a possibly null data
        // pointer from the library.
        if (!part.empty() && !EVP_MAC_update(context.get(), part.data(), part.size()))
            return std::nullopt;
    }
    Md5Digest digest;
    size_t length = 0;
    if (!EVP_MAC_final(context.get(), digest.data(), &length, digest.size()) ||
        length != digest.size())
        return std::nullopt;
    return digest;
}

bool SameDigest(const uint8_t* a, const uint8_t* b) {
    return CRYPTO_memcmp(a, b, sizeof(Md5Digest)) == 0;
}

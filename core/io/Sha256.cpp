#include "core/io/Sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace qm::core {

namespace {

// Hashes are taken on reader threads that may still be working while the process exits. By
// default the library frees its state in an exit handler, from under such a thread; the state is
// kept until the process is gone instead.
EVP_MD_CTX* newContext() {
    static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)ready;
    return EVP_MD_CTX_new();
}

}  // namespace

Sha256::Sha256() : ctx_(newContext()) {
    if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::bytes(const void* data, size_t n) {
    if (n) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, n);
}

void Sha256::i64(int64_t v) { bytes(&v, sizeof v); }

void Sha256::text(std::string_view s) {
    i64(static_cast<int64_t>(s.size()));
    bytes(s.data(), s.size());
}

std::string Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &n);
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (unsigned int i = 0; i < n; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

std::string sha256Hex(std::string_view text) {
    Sha256 h;
    h.bytes(text.data(), text.size());
    return h.hex();
}

}  // namespace qm::core

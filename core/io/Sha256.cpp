#include "core/io/Sha256.h"

// The digest's own functions rather than the EVP interface: they run the same block routines
// (with the processor's SHA instructions where it has them), but need none of the library's
// start-up — reading its configuration, loading its providers and their name tables took a
// short run's engine longer than hashing all of its files. OpenSSL 3 marks them deprecated in
// favour of EVP and still builds them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <new>
#include <stdexcept>

namespace qm::core {

Sha256::Sha256() : ctx_(new SHA256_CTX) {
    if (SHA256_Init(static_cast<SHA256_CTX*>(ctx_)) != 1) {
        delete static_cast<SHA256_CTX*>(ctx_);
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() { delete static_cast<SHA256_CTX*>(ctx_); }

void Sha256::bytes(const void* data, size_t n) {
    if (n) SHA256_Update(static_cast<SHA256_CTX*>(ctx_), data, n);
}

void Sha256::i64(int64_t v) { bytes(&v, sizeof v); }

void Sha256::text(std::string_view s) {
    i64(static_cast<int64_t>(s.size()));
    bytes(s.data(), s.size());
}

std::string Sha256::hex() {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    constexpr unsigned int n = SHA256_DIGEST_LENGTH;
    SHA256_Final(digest, static_cast<SHA256_CTX*>(ctx_));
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

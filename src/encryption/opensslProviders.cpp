/*
 * Makes OpenSSL's default and legacy providers available to the process and proves single DES by
 * encrypting one known block. The load has to come before the test, whose cipher fetch needs the
 * legacy provider; the combined call returns the test's result alone. The provider handles stay in
 * globals and are not unloaded here.
 */
#include "encryption/opensslProviders.h"

#include <QtDebug>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <mutex>

namespace {
OSSL_PROVIDER* g_default = nullptr;
OSSL_PROVIDER* g_legacy = nullptr;
std::once_flag g_once;
} // namespace

bool loadOpenSslProviders()
{
    // Concurrent callers wait here for the one load. A failed load is not tried again: later calls
    // return the same false.
    std::call_once(g_once, [] {
        g_default = OSSL_PROVIDER_load(nullptr, "default");
        g_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        if (!g_default || !g_legacy) {
            unsigned long e = ERR_get_error();
            char buf[256] = {0};
            ERR_error_string_n(e, buf, sizeof buf);
            qCritical() << "OpenSSL provider missing:" << (g_default ? "" : "default")
                        << (g_legacy ? "" : "legacy") << buf;
            ERR_clear_error();
        }
    });
    return g_default && g_legacy;
}

bool desEcbSelfTest()
{
    static const unsigned char key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    static const unsigned char plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    static const unsigned char expect[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};

    EVP_CIPHER* des = EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
    if (!des) {
        ERR_clear_error();
        return false;
    }
    bool ok = false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    unsigned char out[16] = {0};
    int len = 0;
    // With padding off, the single 8-byte block is the whole message, so no final call is needed.
    if (ctx && EVP_EncryptInit_ex2(ctx, des, key, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1
        && EVP_EncryptUpdate(ctx, out, &len, plain, 8) == 1 && len == 8)
        ok = std::memcmp(out, expect, 8) == 0;
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(des);
    // Leaves no stale error for the next reader of this thread's queue.
    ERR_clear_error();
    return ok;
}

bool initialiseCrypto()
{
    loadOpenSslProviders();
    const bool ok = desEcbSelfTest();
    if (!ok)
        qCritical() << "DES-ECB self-test failed: stored passwords and tokens cannot be sealed or opened;"
                       " the OpenSSL legacy provider is needed";
    return ok;
}

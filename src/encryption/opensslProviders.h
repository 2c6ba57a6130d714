#pragma once
// encryption/: the ciphers and digests (OpenSSL 3 through EVP): providers and
// self-test, DES, RSA, digests. May use Qt and OpenSSL only, no other folder
// of src/.

// Loads OpenSSL 3's "default" and "legacy" providers once (single DES lives
// in "legacy"). Returns true when both are available.
bool loadOpenSslProviders();

// Encrypts the standard DES test vector in ECB mode and compares the result.
bool desEcbSelfTest();

// loadOpenSslProviders() followed by the self-test; logs a critical line when
// DES does not work, since stored passwords could then not be opened.
bool initialiseCrypto();

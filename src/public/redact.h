#pragma once
#include <QString>

// Masks every secret in a text before it is logged: query parameters and
// form fields that carry passwords, tokens, codes or keys, JSON members of
// those names, Authorization headers, PEM private keys and signed
// upload-session URLs. The names and values around them stay readable.
QString redactSecrets(const QString& text);

// Adds a literal secret (for instance a password just read from the store)
// that is masked wherever it appears in later log lines. Empty and very
// short values are ignored, they would mask ordinary words.
void registerSecret(const QString& secret);

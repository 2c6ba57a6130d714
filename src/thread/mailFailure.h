#pragma once
// Why a mail transfer failed, in the few kinds a user can act on. The
// workers put their failure into words with mailFailureReason (a sentence
// of the kind, then libcurl's own text); whoever hears a failure text from a
// worker's signal gets its kind back here, so the sign-in wizard and the
// mail page can tell the user in their language.

#include <QString>

#include <curl/curl.h>

enum class MailFailure {
    None,
    HostNotFound,            // the server's name does not resolve
    Unreachable,             // nothing answers, or it stopped answering
    CertificateNotTrusted,   // TLS: the peer's certificate (or name) is refused
    SecureConnectionFailed,  // TLS handshake failed (a plain port with SSL ticked)
    NoTls,                   // the server offers no STARTTLS; nothing was sent
    LoginRefused,            // the server refused the user name or password
    Other,
};

MailFailure mailFailureOf(CURLcode code);

// The kind of a worker's failure text: "success" and an empty text are
// None; a text that mailFailureReason made names its kind; anything else
// (a local problem such as a missing password) is Other.
MailFailure mailFailureOfText(const QString& text);

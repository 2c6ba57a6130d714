/*
 * Sorts libcurl result codes into failure kinds, and finds the kind again from a failure text. The
 * way back keeps no table of sentences: it rebuilds the sentence of each classified code through
 * mailFailureReason, compares it with the text, and sends the matching code through mailFailureOf.
 * A code that gets its own case in the switch therefore has to be in classifiedCodes too, or its
 * text reads back as Other.
 */
#include "thread/mailFailure.h"

#include "public/constants.h"
#include "thread/curlSupport.h"

namespace {

// Codes whose sentence names a kind; the others all read "the transfer
// failed".
const CURLcode classifiedCodes[] = {
    CURLE_LOGIN_DENIED,          CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_RESOLVE_PROXY,
    CURLE_COULDNT_CONNECT,       CURLE_OPERATION_TIMEDOUT,   CURLE_PEER_FAILED_VERIFICATION,
    CURLE_SSL_CACERT_BADFILE,    CURLE_SSL_CONNECT_ERROR,    CURLE_USE_SSL_FAILED,
    CURLE_GOT_NOTHING,           CURLE_RECV_ERROR,           CURLE_SEND_ERROR,
    CURLE_PARTIAL_FILE,          CURLE_WEIRD_SERVER_REPLY,
};

// mailFailureReason's sentence without libcurl's text after it.
QString sentenceOf(CURLcode code)
{
    const QString reason = mailFailureReason(code);
    // A reason that does not end in libcurl's text is returned whole, so the comparison still has
    // a sentence to work with.
    const QString tail = QStringLiteral(": ") + QString::fromUtf8(curl_easy_strerror(code));
    return reason.endsWith(tail) ? reason.left(reason.size() - tail.size()) : reason;
}

} // namespace

// Several codes share a kind on purpose: a timeout, an empty reply and a connection lost midway
// all become Unreachable.
MailFailure mailFailureOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return MailFailure::None;
    case CURLE_LOGIN_DENIED:
        return MailFailure::LoginRefused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return MailFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
        return MailFailure::Unreachable;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return MailFailure::CertificateNotTrusted;
    case CURLE_SSL_CONNECT_ERROR:
        return MailFailure::SecureConnectionFailed;
    case CURLE_USE_SSL_FAILED:
        return MailFailure::NoTls;
    default:
        return MailFailure::Other;
    }
}

MailFailure mailFailureOfText(const QString& text)
{
    if (text.isEmpty() || text == resultSuccess)
        return MailFailure::None;
    // The first match in list order decides when codes share a sentence.
    for (const CURLcode code : classifiedCodes) {
        const QString sentence = sentenceOf(code);
        // The colon and blank keep a sentence from matching a longer one that merely begins with
        // the same words; the match is tried at the start of the text only.
        if (text == sentence || text.startsWith(sentence + QStringLiteral(": ")))
            return mailFailureOf(code);
    }
    return MailFailure::Other;
}

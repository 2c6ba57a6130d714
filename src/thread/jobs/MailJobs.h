#pragma once
// The login test (mode 0) and the SMTP send (mode 8).

#include <QString>

#include <functional>

#include <curl/curl.h>

#include "thread/jobs/JobContext.h"

namespace jobs {

// The context's server is "pop3://host", "imaps://host", ...: the scheme
// says the protocol.
struct LoginTestInput
{
    // Once more over TLS when the plain attempt fails.
    bool trySsl = false;
};

struct LoginTestResult
{
    // "success", or why the login did not go through.
    JobResult result;
    bool tlsUsed = false;
};

LoginTestResult runLoginTest(const JobContext& context, const LoginTestInput& input);

struct SendMailInput
{
    QString mailId;       // the message is messageFilePath(mailId)
    QString receivers;    // ";"-separated; empty: the message's own recipients
    bool sendSsl = false;
};

// Why a send did not go out, in kinds the window words in the user's
// language (the log keeps libcurl's own text).
enum class SendFailure {
    None,
    Stopped,             // the user's stop, before the mail was handed over
    FileUnreadable,      // the mail file is missing or cannot be read
    ServerAddress,       // the send server's name cannot be used
    PasswordUnusable,    // the stored password does not open
    LoginRefused,
    Unreachable,         // no connection (server down, name unknown)
    NoAnswer,            // connected, but the server stopped answering
    NoEncryption,        // the server offers no TLS; the password was not sent
    CertificateRefused,  // TLS failed or the certificate is not trusted
    MailRefused,         // the server refused the sender, a recipient or the mail
    ConnectionLost,
    Other,
};
SendFailure sendFailureOf(CURLcode code);

struct SendMailResult
{
    JobResult result;
    // The plain attempt failed and the retry over TLS went through.
    bool switchedToTls = false;
    SendFailure failure = SendFailure::None;
};

SendMailResult runSendMail(const JobContext& context, const SendMailInput& input);

// Tests: called in the transfer's thread at each progress report of a
// send, with the bytes that went out and the message's size.
using SendProgressHook = std::function<void(qint64 sent, qint64 total)>;
void setSendProgressHookForTests(SendProgressHook hook);

} // namespace jobs

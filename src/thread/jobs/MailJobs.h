#pragma once
// The login test (mode 0) and the SMTP send (mode 8).

#include <QString>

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

struct SendMailResult
{
    JobResult result;
    // The plain attempt failed and the retry over TLS went through.
    bool switchedToTls = false;
};

SendMailResult runSendMail(const JobContext& context, const SendMailInput& input);

} // namespace jobs

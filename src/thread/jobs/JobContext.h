#pragma once
// What every job of the multi-purpose worker is handed: the account it
// works for, where its server is, the worker's stop flags, and the shape
// of what it hands back. A job talks to no signal; the worker emits.

#include <QString>

#include <atomic>

namespace jobs {

struct JobContext
{
    // What the job is, for the log ("Folder list", "Send", ...).
    QString job;
    QString account;
    QString password;
    QString server;
    QString port;
    // Port of the one retry over TLS of a login test, a send or a draft
    // upload; empty for the TLS scheme's own.
    QString tlsRetryPort;
    // The user's consent to a connection without TLS.
    bool allowUnencrypted = false;
    // Set when the worker is destroyed: a transfer still running ends at once.
    const std::atomic<bool>* abort = nullptr;
    // Set by the user's stop.
    const std::atomic<bool>* stop = nullptr;
    // Set by the user's cancel of a job under way: its transfer ends soon,
    // except an upload that has handed over all its bytes, which waits for
    // the server's answer.
    const std::atomic<bool>* cancel = nullptr;

    bool aborted() const { return abort && abort->load(); }
    bool stopRequested() const { return stop && stop->load(); }
    bool cancelled() const { return cancel && cancel->load(); }
    // A log sentence about this job: "<job> for <account>: <what>". No
    // secret goes into `what` unredacted.
    QString logLine(const QString& what) const;
};

// A job's outcome: whether it did its work, and the text the worker's
// signal carries for it (the payload on success, the error text otherwise).
struct JobResult
{
    bool ok = false;
    QString text;

    static JobResult done(const QString& payload)
    {
        return JobResult{true, payload};
    }
    // "error: <why>", the form every caller tests for.
    static JobResult failed(const QString& why);
    // A failure whose text callers already know in another form.
    static JobResult failedWithText(const QString& text)
    {
        return JobResult{false, text};
    }
};

// The account's receive server as a URL, over TLS when its settings row
// says so: imap(s)://server:port, imap(s)://server:port/<folder>, and
// pop3(s)://server:port.
QString imapBaseUrl(const JobContext& context);
QString imapFolderUrl(const JobContext& context, const QString& box);
QString popBaseUrl(const JobContext& context);

// Message file of a send or draft upload: appDataPath + "/tmp/" + mail id + ".eml".
QString messageFilePath(const QString& mailId);
// A local mail id that can name a file directly below "tmp/": not empty,
// no leading dot, no '/', '\\' or control character.
bool isPlainFileStem(const QString& mailId);

} // namespace jobs

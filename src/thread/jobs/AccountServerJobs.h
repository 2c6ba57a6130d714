#pragma once
// Jobs on the account server (modes 15 and 17-22), the version check (16)
// and the network settings file (21). Each asks once, bounded by the
// request time-out, and changes the store or the process's settings only
// on a reply that says it was done.

#include <QString>
#include <QStringList>

#include "thread/jobs/JobContext.h"

namespace jobs {

// Why a key-pair job brought no keys, for the window that needs them.
enum class KeyPairFailure {
    None,
    Unreachable,   // no answer: no connection, a refused certificate, the time-out
    ServerError,   // an HTTP status other than 200
    NotKeys,       // an answer that is no JSON object
    Refused,       // the account server said no
};
// The failure as the job's end signal carries it ("" for None), and back.
QString keyPairFailureWord(KeyPairFailure failure);
KeyPairFailure keyPairFailureFromWord(const QString& word);

// Mode 15: the account's key pair and bound phone, kept for the account.
JobResult runKeyPair(const JobContext& context, KeyPairFailure* failure = nullptr);
// Mode 22: a token from the login data of the last key-pair job; the
// payload is the token.
JobResult runAccountToken(const JobContext& context);
// Mode 16: ok when the version file names a newer version than the
// configured one.
JobResult runVersionCheck();
// Mode 17: marks the account as having a security code when the server says so.
JobResult runSecurityCodeFlag(const JobContext& context);

// Mode 18: the server's lock list applied to the store; `names` is the
// list (without repeats), empty when nothing was applied.
struct LockListResult
{
    JobResult result;
    QStringList names;
};
LockListResult runLockList(const JobContext& context);

// Mode 19: the server's blacklist replaces the local one.
JobResult runBlacklist(const JobContext& context);

struct BlacklistChange
{
    QString address;
    bool add = false;
};
// Mode 20: adds or removes one address on the server, then locally.
JobResult runBlacklistUpdate(const JobContext& context, const BlacklistChange& change);

// Mode 21: the proxy address of the network settings file.
JobResult runNetworkSettings();

} // namespace jobs

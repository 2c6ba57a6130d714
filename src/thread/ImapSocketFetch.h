#pragma once
// A blocking IMAP client session over one socket, for the worker threads
// (header download of the receiver, whole-mail fetch of the job worker).
//
// Every command gets its own tag and its reply is read up to that tag's
// line; literals are read by their byte count, so a mail that holds the
// text of a tag neither ends nor shifts a reply. Every wait is bounded.
// TLS always verifies the peer and its host name; a plain connection is
// upgraded with STARTTLS, and without it no credential is sent unless the
// endpoint records the user's consent. A wait ends early when the owner's
// abort check says so (a stop), within a tenth of a second.
//
// The object must be created, used and destroyed in one thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "thread/ImapWire.h"

class QSslSocket;

struct ImapEndpoint
{
    QString host;
    quint16 port = 0;
    bool implicitTls = false;   // TLS from the first byte; else plain + STARTTLS
    QString user;
    QString password;
    // The user's consent to log in without TLS when the server offers no
    // STARTTLS; without it such a session ends before the login.
    bool allowUnencrypted = false;

    // An account's endpoint; a port that is no number from 1 to 65535 means
    // the scheme's default port (993 with TLS, else 143).
    static ImapEndpoint forAccount(const QString& server, const QString& port, bool tls,
                                   const QString& account, const QString& password,
                                   bool allowUnencrypted = false);
};

struct ImapReply
{
    enum Status { Ok, No, Bad, Failed };   // Failed: written or read error, time-out, closed
    Status status = Failed;
    QByteArray taggedLine;                 // the whole tagged line
    QList<imapwire::Response> untagged;    // in order of arrival
    QString errorText;                     // socket or protocol error (Failed), or the tagged text

    bool ok() const { return status == Ok; }
};

class ImapSocketSession
{
public:
    // waitMs: how long the server may send nothing; 0: the installation's
    // stall limit (transferStallLimitMs).
    explicit ImapSocketSession(int waitMs = 0);
    ~ImapSocketSession();
    ImapSocketSession(const ImapSocketSession&) = delete;
    ImapSocketSession& operator=(const ImapSocketSession&) = delete;

    // Stages of open(), for the caller's log texts.
    enum Stage { StageNone, StageConnect, StageGreeting, StageStartTls, StageLogin };

    // Connects, reads the greeting, upgrades to TLS when needed and offered,
    // and logs in. False with the failing stage and an error text; the
    // session is closed then. A user name or password with a NUL is refused
    // before connecting; CR or LF in one travels as a literal.
    bool open(const ImapEndpoint& endpoint);
    Stage failedStage() const { return m_failedStage; }
    QString errorText() const { return m_error; }
    bool isOpen() const;
    bool isEncrypted() const;

    // Asked while the session waits; true ends the wait and the session.
    void setAbortCheck(std::function<bool()> check) { m_abortCheck = std::move(check); }
    // The last failure: a wait that saw nothing from the server for waitMs,
    // or one the abort check ended.
    bool stalled() const { return m_stalled; }
    bool stopped() const { return m_stopped; }

    // Sends "<tag> <text>\r\n" and reads the reply up to the tagged line.
    // `text` must not hold CR or LF.
    ImapReply command(const QByteArray& text);
    // The same with string arguments: each "%s" of the template is replaced
    // by one argument as a quoted string or, when it holds CR or LF, as a
    // synchronising literal. An argument with NUL fails the command.
    ImapReply commandWithArguments(const QByteArray& templ, const QList<QByteArray>& arguments);

    // The two halves of command(), for a caller that takes the responses
    // one by one while it works on the earlier ones: send() writes
    // "<tag> <text>\r\n" and gives the tag (empty on failure, errorText()
    // says why); next() reads the following response, untagged or tagged,
    // false on failure. The caller reads up to its tagged line.
    QByteArray send(const QByteArray& text);
    bool next(imapwire::Response& out);
    // A response that is complete without waiting (what the socket holds
    // now is taken in); false when there is none yet. A failure shows in
    // the next call of next().
    bool poll(imapwire::Response& out);
    static ImapReply::Status statusOf(const QByteArray& taggedLine, const QByteArray& tag);

    // SELECT of a mailbox (quoted), remembered so that a second select of
    // the same box is not sent.
    ImapReply select(const QString& mailbox);
    QString selectedMailbox() const { return m_selected; }

    QStringList capabilities() const { return m_capabilities; }
    bool hasCapability(const QString& word) const;

    // LOGOUT (bounded by a short wait) and close.
    void logout();
    void close();

    // Counts of this session, for logs and tests.
    int loginCount() const { return m_logins; }

    int waitMs() const { return m_waitMs; }

private:
    // Waits for the connection (and its TLS handshake) to be set up.
    bool waitForSetUp(bool encrypted);
    // One blocking wait of the socket, taken in short slices so that the
    // abort check is asked between them; false when it ends without what
    // it waited for (the session's error says why).
    bool sliceWait(const std::function<bool(int)>& waitSlice);
    bool writeAll(const QByteArray& bytes);
    // Reads one complete response; false on time-out, close or a bad frame.
    bool readResponse(imapwire::Response& out);
    // One complete response from the buffer, if there is one.
    bool takeBuffered(imapwire::Response& out, bool* invalid);
    // What the socket holds now, appended to the buffer.
    void appendAvailable();
    QByteArray nextTag();
    ImapReply failed(const QString& why);
    bool refreshCapabilities();

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_in;
    int m_inPos = 0;
    int m_waitMs;
    int m_tagCounter = 0;
    QStringList m_capabilities;
    QString m_selected;
    QString m_error;
    Stage m_failedStage = StageNone;
    int m_logins = 0;
    std::function<bool()> m_abortCheck;
    bool m_stalled = false;
    bool m_stopped = false;
};

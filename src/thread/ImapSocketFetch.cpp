/*
 * Runs one IMAP session over a TLS-capable Qt socket with calls that block the thread. open()
 * takes the connection through greeting, STARTTLS and login; after that, commands go out through
 * writeAll(), and replies come back through readResponse() one framed response at a time. Received
 * bytes gather in m_in, where m_inPos marks what has been consumed, and the framing itself is left
 * to imapwire. Waits share one silence limit, m_waitMs, and one abort check, and they leave their
 * reason in m_error. close() drops the connection with its buffer and selected mailbox but keeps
 * that reason for the caller.
 */
#include "thread/ImapSocketFetch.h"

#include "public/constants.h"
#include "thread/curlSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QtDebug>

using imapwire::FrameResult;
using imapwire::Response;

namespace {

// How often a wait asks the abort check.
constexpr int sliceMs = 100;

// Three significant digits keep short limits exact: 2500 ms reads as "2.5 s" and 30000 ms as "30
// s".
QString silenceText(int ms)
{
    return QStringLiteral("the server stopped answering: nothing came for %1 s")
        .arg(QString::number(ms / 1000.0, 'g', 3));
}

} // namespace

ImapSocketSession::ImapSocketSession(int waitMs)
    : m_waitMs(waitMs > 0 ? waitMs : transferStallLimitMs())
{
}

// Ends the connection without a LOGOUT; an owner that wants the polite end calls logout() first.
ImapSocketSession::~ImapSocketSession()
{
    close();
}

// A socket that is still connecting or already closing counts as not open. Responses that arrived
// earlier may still wait in m_in then, and readResponse() still hands them out.
bool ImapSocketSession::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool ImapSocketSession::isEncrypted() const
{
    return m_socket && m_socket->isEncrypted();
}

// The stored words are upper case, as imapwire::capabilities() makes them, so raising the asked
// word gives a comparison without regard to case.
bool ImapSocketSession::hasCapability(const QString& word) const
{
    return m_capabilities.contains(word.toUpper());
}

// May be called at any time, also twice. The error text, the stalled and stopped flags and the
// failed stage stay as they are, because open() closes the session before its caller reads them.
void ImapSocketSession::close()
{
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    m_in.clear();
    m_inPos = 0;
    m_selected.clear();
}

void ImapSocketSession::logout()
{
    if (isOpen()) {
        // A short bound: the server may close without answering.
        const int saved = m_waitMs;
        // Each wait reads m_waitMs, so lowering it for this one command is enough. A limit already
        // under two seconds is kept, and the reply is ignored because the connection is closed
        // either way.
        m_waitMs = qMin(m_waitMs, 2000);
        command("LOGOUT");
        m_waitMs = saved;
    }
    close();
}

QByteArray ImapSocketSession::nextTag()
{
    // Gives A0001, A0002 and so on; after A9999 the tag simply grows to A10000. open() does not
    // reset the counter, so a tag is not used again after a reconnect of the same object.
    return "A" + QByteArray::number(++m_tagCounter).rightJustified(4, '0');
}

// Puts the same text into the reply and into m_error, so both ways of asking agree. The connection
// is left as it is.
ImapReply ImapSocketSession::failed(const QString& why)
{
    ImapReply r;
    r.status = ImapReply::Failed;
    r.errorText = why;
    m_error = why;
    return r;
}

// The clock starts anew with each call, so the limit bounds silence and not the length of a whole
// command. With a limit of 250 ms and no answer the slices are 100, 100 and 50 ms, with the abort
// check asked before each of them.
bool ImapSocketSession::sliceWait(const std::function<bool(int)>& waitSlice)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (m_abortCheck && m_abortCheck()) {
            m_stopped = true;
            m_error = QStringLiteral("the transfer was stopped");
            return false;
        }
        const qint64 left = m_waitMs - waited.elapsed();
        if (left <= 0) {
            m_stalled = true;
            m_error = silenceText(m_waitMs);
            return false;
        }
        if (waitSlice(int(qMin<qint64>(left, sliceMs))))
            return true;
        // A slice that brought nothing may just have run out, which is no failure. Only a lost
        // connection ends the wait here; without this test it would go on until the time limit and
        // be reported as a stall.
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
            m_error = m_socket ? m_socket->errorString() : QStringLiteral("not connected");
            return false;
        }
    }
}

bool ImapSocketSession::waitForSetUp(bool encrypted)
{
    // A blocking wait for the connection cannot be taken in slices (it gives
    // the attempt up when it runs out), so the socket's own signals end a
    // local event loop instead, and a timer asks the abort check.
    auto ready = [this, encrypted]() {
        return encrypted ? m_socket->isEncrypted() : m_socket->state() == QAbstractSocket::ConnectedState;
    };
    // Asked before the loop starts: a signal sent before the connections below exist would be
    // missed, and the loop would then run until the time limit.
    if (!ready()) {
        QEventLoop loop;
        QElapsedTimer waited;
        waited.start();
        QTimer tick;
        tick.setInterval(sliceMs);
        // The tick looks at both the abort check and the clock, so either is noticed up to one
        // interval late. While the loop runs, other events of this thread are delivered as well.
        QObject::connect(&tick, &QTimer::timeout, &loop, [&]() {
            if ((m_abortCheck && m_abortCheck()) || waited.elapsed() >= m_waitMs)
                loop.quit();
        });
        if (encrypted)
            QObject::connect(m_socket.get(), &QSslSocket::encrypted, &loop, &QEventLoop::quit);
        else
            QObject::connect(m_socket.get(), &QAbstractSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(m_socket.get(), &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
        QObject::connect(m_socket.get(), &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
        tick.start();
        loop.exec();
        QObject::disconnect(m_socket.get(), nullptr, &loop, nullptr);
        // Several signals end the loop, so the socket's state decides about success and not the
        // signal that came. On failure the causes are asked again in order: a stop first, then the
        // time limit, then the socket's own error.
        if (!ready()) {
            if (m_abortCheck && m_abortCheck()) {
                m_stopped = true;
                m_error = QStringLiteral("the transfer was stopped");
            } else if (waited.elapsed() >= m_waitMs) {
                m_stalled = true;
                m_error = silenceText(m_waitMs);
            } else {
                m_error = m_socket->errorString();
            }
            return false;
        }
    }
    return true;
}

bool ImapSocketSession::writeAll(const QByteArray& bytes)
{
    if (!isOpen()) {
        m_error = m_socket ? m_socket->errorString() : QStringLiteral("not connected");
        return false;
    }
    if (m_socket->write(bytes) != bytes.size()) {
        m_error = m_socket->errorString();
        return false;
    }
    // Returns only when the socket has passed everything on. Each success starts a new wait, so a
    // long literal may take longer than m_waitMs in total as long as bytes keep moving.
    while (m_socket->bytesToWrite() > 0) {
        if (!sliceWait([this](int ms) { return m_socket->waitForBytesWritten(ms); }))
            return false;
    }
    return true;
}

// The read mark moves only past a complete response. An incomplete one is framed again from its
// start when more bytes are there, and an invalid one stays in place, so a later call reports it
// again. After false, `out` may hold a part and must not be used.
bool ImapSocketSession::takeBuffered(Response& out, bool* invalid)
{
    *invalid = false;
    if (m_inPos >= m_in.size())
        return false;
    int next = m_inPos;
    const FrameResult fr = imapwire::frameResponse(m_in, m_inPos, out, next);
    if (fr == FrameResult::Invalid) {
        *invalid = true;
        return false;
    }
    if (fr != FrameResult::Complete)
        return false;
    m_inPos = next;
    if (m_inPos == m_in.size()) {
        // Emptied, not freed: the next reply reuses the room.
        m_in.truncate(0);
        m_inPos = 0;
    } else if (m_inPos > 4 * 1024 * 1024) {
        // Removing the front moves all the bytes behind it, so this waits until more than 4 MB are
        // consumed. A buffer of 10 MB of small responses is thus shifted about twice and not once
        // for each response.
        m_in.remove(0, m_inPos);
        m_inPos = 0;
    }
    return true;
}

void ImapSocketSession::appendAvailable()
{
    // Straight into the buffer, without a temporary array per read.
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return;
    const int at = m_in.size();
    // Room at least doubles when it runs out: a full buffer of 3 MB that gets 16 KB more grows to
    // 6 MB. This keeps a large mail from being copied with every small read.
    if (m_in.capacity() < at + int(available))
        m_in.reserve(qMax(at + int(available), 2 * m_in.capacity()));
    m_in.resize(at + int(available));
    const qint64 got = m_socket->read(m_in.data() + at, available);
    // Cuts the buffer back to what was really read; a read error (-1) counts as zero bytes, so no
    // uninitialised tail is left to be framed.
    m_in.resize(at + int(qMax<qint64>(got, 0)));
}

bool ImapSocketSession::readResponse(Response& out)
{
    // The buffer comes first, then the socket's bytes, and only then the state of the connection,
    // so responses sent just before the server closed are still delivered. The abort check is
    // asked only when there is nothing to read.
    while (true) {
        bool invalid = false;
        if (takeBuffered(out, &invalid))
            return true;
        if (invalid) {
            m_error = QStringLiteral("the server announced a literal that is too large");
            return false;
        }
        if (!m_socket) {
            m_error = QStringLiteral("not connected");
            return false;
        }
        if (m_socket->bytesAvailable() == 0) {
            if (m_socket->state() != QAbstractSocket::ConnectedState) {
                m_error = QStringLiteral("the server closed the connection");
                return false;
            }
            if (!sliceWait([this](int ms) { return m_socket->waitForReadyRead(ms) || m_socket->bytesAvailable() > 0; })
                && m_socket->bytesAvailable() == 0)
                return false;
        }
        appendAvailable();
    }
}

bool ImapSocketSession::poll(Response& out)
{
    bool invalid = false;
    if (takeBuffered(out, &invalid))
        return true;
    if (invalid || !isOpen())
        return false;
    // A wait of zero lets the socket take in what the network already holds, since no event loop
    // needs to be running here.
    if (m_socket->bytesAvailable() == 0)
        m_socket->waitForReadyRead(0);
    appendAvailable();
    return takeBuffered(out, &invalid);
}

ImapReply::Status ImapSocketSession::statusOf(const QByteArray& taggedLine, const QByteArray& tag)
{
    // For "A0007 OK done" and the tag "A0007" the text from position 6 on gives the word OK. Any
    // word other than OK and NO, or none at all, becomes Bad.
    const QByteArray word = taggedLine.mid(tag.size() + 1).trimmed().split(' ').value(0).toUpper();
    if (word == "OK")
        return ImapReply::Ok;
    if (word == "NO")
        return ImapReply::No;
    return ImapReply::Bad;
}

QByteArray ImapSocketSession::send(const QByteArray& text)
{
    // A line end inside the text would make the server see two commands, and its replies would no
    // longer fit the one tag given back.
    if (text.contains('\r') || text.contains('\n')) {
        m_error = QStringLiteral("a command may not hold a line end");
        return QByteArray();
    }
    const QByteArray tag = nextTag();
    if (!writeAll(tag + ' ' + text + "\r\n"))
        return QByteArray();
    return tag;
}

bool ImapSocketSession::next(Response& out)
{
    return readResponse(out);
}

// Text gathers in `pending` and is written only when a literal needs the server's invitation, or
// at the end. "LOGIN %s %s" with bob and a three-byte password holding a line feed first sends
// A0001 LOGIN "bob" {3}, waits for the "+" line, then sends the three bytes and the line end.
ImapReply ImapSocketSession::commandWithArguments(const QByteArray& templ,
                                                  const QList<QByteArray>& arguments)
{
    if (templ.contains('\r') || templ.contains('\n'))
        return failed(QStringLiteral("a command may not hold a line end"));

    const QByteArray tag = nextTag();
    ImapReply reply;
    QByteArray pending = tag + ' ';
    int from = 0;
    int argIndex = 0;
    while (true) {
        // The search goes on behind the marker in the template, so a "%s" inside an argument is
        // sent as it stands.
        const int at = templ.indexOf("%s", from);
        if (at < 0) {
            pending += templ.mid(from) + "\r\n";
            break;
        }
        pending += templ.mid(from, at - from);
        from = at + 2;
        const QByteArray arg = arguments.value(argIndex++);
        bool literal = false;
        const QByteArray q = imapwire::quoted(arg, &literal);
        // Even an empty argument is quoted to two quote characters, so an empty result means that
        // the value cannot be quoted at all.
        if (!q.isEmpty()) {
            pending += q;
            continue;
        }
        if (!literal)
            return failed(QStringLiteral("an argument holds a NUL character"));
        // Synchronising literal: the server must invite the bytes.
        pending += '{' + QByteArray::number(arg.size()) + "}\r\n";
        if (!writeAll(pending))
            return failed(m_error);
        pending.clear();
        while (true) {
            Response r;
            if (!readResponse(r))
                return failed(m_error);
            if (r.isContinuation())
                break;
            // The server answered the command instead of inviting the literal. The argument's
            // bytes must not follow, because it would read them as a new command.
            if (r.tag().compare(tag, Qt::CaseInsensitive) == 0) {
                reply.taggedLine = r.text;
                reply.status = statusOf(r.text, tag);
                reply.errorText = QString::fromUtf8(r.text);
                return reply;
            }
            if (r.isUntagged())
                reply.untagged.append(r);
        }
        pending = arg;
    }
    if (!writeAll(pending))
        return failed(m_error);

    while (true) {
        Response r;
        if (!readResponse(r)) {
            ImapReply f = failed(m_error);
            f.untagged = reply.untagged;   // what did arrive whole is still usable
            return f;
        }
        if (r.isUntagged()) {
            reply.untagged.append(r);
            continue;
        }
        if (r.isContinuation())
            continue;   // nothing of ours waits for one
        if (r.tag().compare(tag, Qt::CaseInsensitive) != 0)
            continue;   // a stale line of an earlier command
        reply.taggedLine = r.text;
        reply.status = statusOf(r.text, tag);
        // A NO or BAD is an answer and not a failure of the session, so m_error is not touched;
        // open() copies the text over itself where it needs it.
        if (reply.status != ImapReply::Ok)
            reply.errorText = QString::fromUtf8(r.text);
        return reply;
    }
}

ImapReply ImapSocketSession::command(const QByteArray& text)
{
    // With no arguments to put in, the marker would be replaced by an empty quoted string, so it
    // is refused.
    if (text.contains("%s"))
        return failed(QStringLiteral("unexpected argument marker"));
    return commandWithArguments(text, {});
}

ImapReply ImapSocketSession::select(const QString& mailbox)
{
    // A name that fails here is not sent, so the earlier selection still stands. After a SELECT
    // without OK no mailbox is selected in IMAP, which is why the remembered name is cleared
    // below.
    if (!imapwire::isSendableMailboxName(mailbox))
        return failed(QStringLiteral("mailbox name cannot be sent"));
    ImapReply r = commandWithArguments("SELECT %s", {mailbox.toUtf8()});
    m_selected = r.ok() ? mailbox : QString();
    return r;
}

bool ImapSocketSession::refreshCapabilities()
{
    const ImapReply r = command("CAPABILITY");
    if (!r.ok())
        return false;
    m_capabilities = imapwire::capabilities(r.untagged);
    return true;
}

// m_failedStage is set before each step, so an early return leaves the right stage behind. The
// login count is not reset and runs over the life of the object.
bool ImapSocketSession::open(const ImapEndpoint& endpoint)
{
    close();
    m_capabilities.clear();
    m_error.clear();
    m_stalled = false;
    m_stopped = false;
    m_failedStage = StageNone;

    const QByteArray user = endpoint.user.toUtf8();
    const QByteArray password = endpoint.password.toUtf8();
    if (user.contains('\0') || password.contains('\0')) {
        m_failedStage = StageLogin;
        m_error = QStringLiteral("the user name or password holds a NUL character");
        return false;
    }

    m_socket.reset(new QSslSocket);
    QSslConfiguration conf = m_socket->sslConfiguration();
    // Set before either path can begin a handshake; implicit TLS and a later STARTTLS upgrade both
    // use this verify mode and the host name below.
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(conf);
    m_socket->setPeerVerifyName(endpoint.host);

    m_failedStage = StageConnect;
    if (endpoint.implicitTls) {
        m_socket->connectToHostEncrypted(endpoint.host, endpoint.port);
        if (!waitForSetUp(true)) {
            // The certificate errors must be read before close() deletes the socket.
            const QList<QSslError> errors = m_socket->sslHandshakeErrors();
            if (!errors.isEmpty())
                m_error += QStringLiteral(" (") + errors.first().errorString() + QLatin1Char(')');
            close();
            return false;
        }
    } else {
        m_socket->connectToHost(endpoint.host, endpoint.port);
        if (!waitForSetUp(false)) {
            close();
            return false;
        }
    }

    m_failedStage = StageGreeting;
    Response greeting;
    if (!readResponse(greeting)) {
        close();
        return false;
    }
    const QByteArray head = greeting.text.left(10).toUpper();
    const bool preauth = head.startsWith("* PREAUTH");
    if (!head.startsWith("* OK") && !preauth) {
        m_error = QStringLiteral("unexpected greeting: ") + QString::fromUtf8(greeting.text.left(200));
        close();
        return false;
    }
    m_capabilities = imapwire::capabilities({greeting});
    // Many servers list their capabilities in the greeting, which saves a round trip; the command
    // is sent only when the greeting held none.
    if (m_capabilities.isEmpty() && !refreshCapabilities()) {
        close();
        return false;
    }

    // STARTTLS is allowed only before authentication, so a PREAUTH connection skips it.
    if (!m_socket->isEncrypted() && m_capabilities.contains(QStringLiteral("STARTTLS")) && !preauth) {
        m_failedStage = StageStartTls;
        const ImapReply r = command("STARTTLS");
        if (!r.ok()) {
            m_error = r.errorText;
            close();
            return false;
        }
        // Nothing the server sent before the handshake may be taken as
        // coming over the protected channel.
        m_in.clear();
        m_inPos = 0;
        m_socket->startClientEncryption();
        if (!waitForSetUp(true)) {
            close();
            return false;
        }
        // What the server announced before the handshake no longer counts. The list often changes
        // with TLS, for example LOGINDISABLED may be gone.
        m_capabilities.clear();
        if (!refreshCapabilities()) {
            close();
            return false;
        }
    }

    if (preauth)
        return true;

    if (!m_socket->isEncrypted() && !endpoint.allowUnencrypted) {
        m_failedStage = StageStartTls;
        m_error = QStringLiteral("the server did not offer TLS (STARTTLS); the password was not sent");
        close();
        return false;
    }

    m_failedStage = StageLogin;
    // Checked before LOGIN is written, so the password does not travel to a server that would
    // refuse it.
    if (m_capabilities.contains(QStringLiteral("LOGINDISABLED"))) {
        m_error = QStringLiteral("the server does not allow a login on this connection");
        close();
        return false;
    }
    const ImapReply r = commandWithArguments("LOGIN %s %s", {user, password});
    if (!r.ok()) {
        m_error = r.errorText.isEmpty() ? QStringLiteral("login refused") : r.errorText;
        close();
        return false;
    }
    ++m_logins;
    // The tagged OK may carry the list valid after login, as in "A0003 OK [CAPABILITY IMAP4rev1
    // IDLE] done". Without one the server is asked, since the list from before the login may
    // differ.
    const QStringList after = imapwire::capabilities({Response{r.taggedLine, {}}});
    if (!after.isEmpty()) {
        m_capabilities = after;
    } else if (!refreshCapabilities()) {
        close();
        return false;
    }
    m_failedStage = StageNone;
    return true;
}

ImapEndpoint ImapEndpoint::forAccount(const QString& server, const QString& port, bool tls,
                                      const QString& account, const QString& password,
                                      bool allowUnencrypted)
{
    ImapEndpoint endpoint;
    endpoint.host = server;
    bool portOk = false;
    endpoint.port = quint16(port.trimmed().toUShort(&portOk));
    // toUShort() refuses text and numbers such as 70000, but it accepts "0", hence the second
    // test.
    if (!portOk || endpoint.port == 0)
        endpoint.port = quint16((tls ? portImaps : portImap).toUShort());
    endpoint.implicitTls = tls;
    endpoint.user = account;
    endpoint.password = password;
    endpoint.allowUnencrypted = allowUnencrypted;
    return endpoint;
}

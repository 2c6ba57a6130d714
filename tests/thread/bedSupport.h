#pragma once
// Pieces shared by the worker tests that talk to the mail-server test bed:
// where the bed is, unique users, mailboxes filled through doveadm or
// straight into the maildir, a local store for an account, a TCP relay that
// can cut or refuse connections, and the log. Header-only.

#include "common/logCapture.h"
#include "common/storeFile.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/operateDB.h"
#include "thread/ThreadPOP.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace bed {

inline QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

inline QJsonObject info()
{
    static QJsonObject cached;
    if (cached.isEmpty()) {
        QFile f(env("TAVIX_BED_DIR") + QStringLiteral("/bed.json"));
        if (f.open(QIODevice::ReadOnly))
            cached = QJsonDocument::fromJson(f.readAll()).object();
    }
    return cached;
}

inline QString port(const char* name)
{
    return QString::number(info().value("ports").toObject().value(QLatin1String(name)).toInt());
}

inline QString host() { return QStringLiteral("127.0.0.1"); }
inline QString caFile() { return env("TAVIX_TESTCA_DIR") + QStringLiteral("/ca.pem"); }
inline QString sinkDir() { return info().value("sink_dir").toString(); }
inline QString dovecotLog() { return info().value("logs").toObject().value("dovecot").toString(); }

// Writes installation settings that trust the bed's test CA into the folder
// and loads them; true when they are in force.
inline bool useBedInstallSettings(const QString& folder)
{
    const QString ini = QDir(folder).filePath(QStringLiteral("installation.ini"));
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("[Hosts]\nAccountServer=https://127.0.0.1:1/MailServer/\n[Keys]\nSettingKey=k3y!Tvx8\n[Tls]\nExtraCaBundle="
            + caFile().toUtf8() + "\n");
    f.close();
    return InstallSettings::loadFromFile(ini) && InstallSettings::current().extraCaBundle == caFile();
}

// A test's data folder for a run against the bed, with the workers' tmp
// and Accounts folders; fails unless ctest handed over the bed.
inline void useBedDataFolder(const QTemporaryDir& dir)
{
    QVERIFY2(!env("TAVIX_BED_DIR").isEmpty(), "run through ctest: the bed's environment is missing");
    QVERIFY(dir.isValid());
    appDataPath = dir.path();
    QDir().mkpath(dir.filePath("tmp"));
    QDir().mkpath(dir.filePath("Accounts"));
}

struct Result
{
    int code = -1;
    QByteArray out;
};

inline Result run(const QStringList& args, const QByteArray& input = QByteArray(), int timeoutMs = 60000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{env("TAVIX_BED_SH")} + args);
    Result r;
    if (!p.waitForStarted(10000))
        return r;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAll();
    return r;
}

struct User
{
    QString address;
    QString password;
};

// A fresh user of its own; tests run in parallel against one bed.
inline User addUser(const QString& prefix)
{
    User u;
    const QString tag = QString::number(QRandomGenerator::global()->generate64() % 100000000ULL);
    u.address = QStringLiteral("tst-%1-%2@tavix.test").arg(prefix, tag);
    u.password = QStringLiteral("Pw-%1:x y").arg(tag);
    // Dovecot notices a changed user file by its time and size; two changes
    // within one second can look like none, so the user is added again
    // until Dovecot knows it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const Result r = run({QStringLiteral("adduser"), u.address, u.password});
        if (r.code != 0)
            qWarning() << "adduser failed:" << r.out;
        for (int i = 0; i < 6; ++i) {
            if (run({QStringLiteral("doveadm"), QStringLiteral("user"), u.address}).code == 0)
                return u;
            QThread::msleep(250);
        }
    }
    qWarning() << "Dovecot does not know the new user" << u.address;
    return u;
}

// One mail through doveadm (the mailbox gets it as the newest).
inline bool saveMail(const User& u, const QByteArray& raw, const QString& folder = QStringLiteral("INBOX"))
{
    QTemporaryFile f;
    if (!f.open())
        return false;
    f.write(raw);
    f.flush();
    const Result r = run({QStringLiteral("save"), u.address, folder, f.fileName()});
    if (r.code != 0)
        qWarning() << "save failed:" << r.out;
    return r.code == 0;
}

inline QString maildirOf(const User& u)
{
    return info().value("dir").toString() + QStringLiteral("/mail/tavix.test/")
           + u.address.section(QLatin1Char('@'), 0, 0) + QStringLiteral("/Maildir");
}

// Many mails at once, written into the user's maildir in this order (the
// file names' times keep it); owned by the mail user like Dovecot's own.
inline bool writeMaildir(const User& u, const QList<QByteArray>& mails)
{
    const QString home = QFileInfo(maildirOf(u)).absolutePath();
    const QFileInfo homeInfo(home);
    if (!homeInfo.exists())
        return false;
    const uid_t uid = homeInfo.ownerId();
    const gid_t gid = homeInfo.groupId();
    const QString md = maildirOf(u);
    for (const char* sub : {"", "/cur", "/new", "/tmp"}) {
        const QString d = md + QLatin1String(sub);
        QDir().mkpath(d);
        if (::chown(QFile::encodeName(d).constData(), uid, gid) != 0)
            return false;
        ::chmod(QFile::encodeName(d).constData(), 0700);
    }
    const qint64 base = 1000000000;
    for (int i = 0; i < mails.size(); ++i) {
        const QString name = QStringLiteral("%1/new/%2.M%3P1.tavixbed").arg(md).arg(base + i).arg(i);
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(mails.at(i)) != mails.at(i).size())
            return false;
        f.close();
        if (::chown(QFile::encodeName(name).constData(), uid, gid) != 0)
            return false;
    }
    return true;
}

// A small mail with CR LF line ends.
inline QByteArray mail(const QString& from, const QString& to, const QString& subject, const QByteArray& body,
                       const QByteArray& extraHeader = QByteArray())
{
    QByteArray m;
    if (!from.isEmpty())
        m += "From: " + from.toUtf8() + "\r\n";
    m += "To: " + to.toUtf8() + "\r\n";
    m += "Subject: " + subject.toUtf8() + "\r\n";
    m += "Date: Tue, 5 Mar 2024 14:07:09 +0800\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@tavix.test>\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += extraHeader;
    if (!extraHeader.contains("Content-Type"))
        m += "Content-Type: text/plain; charset=utf-8\r\n";
    m += "\r\n";
    m += body;
    if (!m.endsWith("\r\n"))
        m += "\r\n";
    return m;
}

// Text lines of a given total size, CR LF ended.
inline QByteArray filler(qint64 bytes, char seed = 'a')
{
    QByteArray line;
    for (int i = 0; i < 76; ++i)
        line += char('a' + (seed - 'a' + i) % 26);
    line += "\r\n";
    QByteArray out;
    out.reserve(int(bytes));
    while (out.size() + line.size() <= bytes)
        out += line;
    while (out.size() < bytes - 2)
        out += 'z';
    if (out.size() < bytes)
        out += QByteArray("\r\n").left(int(bytes - out.size()));
    return out;
}

// The account's store with its settings row.
inline bool makeStore(const QString& address, const QString& password, const QString& recServer,
                      const QString& recPort, bool recSsl, const QString& sendServer = QString(),
                      const QString& sendPort = QString(), bool sendSsl = false)
{
    operateDB store;
    if (!store.createAccountStore(address, false))
        return false;
    bool sealed = false;
    const QString stored = getUserAccountInfo::encryptSettingValue(password, &sealed);
    if (!password.isEmpty() && !sealed)
        return false;
    return store.executeSqlQueryAction(
        address,
        QStringLiteral("INSERT INTO %1 (mailaddress, password, recserver, recport, recssl, sendserver, sendport, "
                       "sendssl, blacklist, havesetseccode) VALUES (?,?,?,?,?,?,?,?,?,?)")
            .arg(settingTableName),
        QStringLiteral("test settings row"),
        {address, stored, recServer, recPort, recSsl ? 1 : 0, sendServer, sendPort, sendSsl ? 1 : 0, QString(), 0});
}

// Rows of the account's mail table, read through a connection of the
// test's own.
inline QList<QVariantMap> storedMails(const QString& address)
{
    return selectOnFile(operateDB::storeFilePath(address), QStringLiteral("SELECT * FROM %1").arg(mailTableName));
}

inline QStringList storedIds(const QString& address)
{
    QStringList ids;
    for (const QVariantMap& row : storedMails(address))
        ids << row.value("mailid").toString();
    return ids;
}

// The Dovecot log lines of one user.
inline QStringList dovecotLines(const QString& address)
{
    QStringList out;
    QFile f(dovecotLog());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.contains(address.toUtf8()))
            out << QString::fromUtf8(line);
    return out;
}

// Relays connections to a port of the bed. The first connection can be cut
// after a number of bytes from the server; the later ones can be refused
// (closed at once). Runs in the thread that creates it (the test's).
class Relay : public QObject
{
public:
    explicit Relay(quint16 target, qint64 cutFirstAfter = -1, bool refuseLater = false)
        : m_target(target)
        , m_cutFirstAfter(cutFirstAfter)
        , m_refuseLater(refuseLater)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, &Relay::accept);
    }
    QString port() const { return QString::number(m_server.serverPort()); }
    int connections() const { return m_connections; }
    qint64 firstForwarded() const { return m_firstForwarded; }
    // Holds the server's bytes for ms once about this many were forwarded on
    // the first connection (once; works on TLS bytes too).
    void holdAfter(qint64 bytes, int ms)
    {
        m_holdAfter = bytes;
        m_holdMs = ms;
    }
    bool holding() const { return m_holding; }
    // The server is gone for its clients: the port refuses connections and
    // the open ones are cut. back() listens on the same port again.
    void goAway()
    {
        m_port = m_server.serverPort();
        m_server.close();
        for (QTcpSocket* s : m_server.findChildren<QTcpSocket*>())
            s->abort();
    }
    bool back() { return m_server.listen(QHostAddress::LocalHost, m_port); }

private:
    void accept()
    {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            ++m_connections;
            if (m_connections > 1 && m_refuseLater) {
                client->abort();
                client->deleteLater();
                continue;
            }
            const qint64 limit = m_connections == 1 ? m_cutFirstAfter : -1;
            auto* upstream = new QTcpSocket(client);
            auto* forwarded = new qint64(0);
            QPointer<QTcpSocket> c(client);
            connect(client, &QObject::destroyed, [forwarded]() { delete forwarded; });
            connect(upstream, &QTcpSocket::readyRead, client, [this, c, upstream, forwarded, limit]() {
                if (m_holding)
                    return;   // read again when the hold ends
                if (m_holdAfter >= 0 && limit < 0 && *forwarded + upstream->bytesAvailable() >= m_holdAfter) {
                    m_holdAfter = -1;
                    m_holding = true;
                    QTimer::singleShot(m_holdMs, c, [this, upstream]() {
                        m_holding = false;
                        emit upstream->readyRead();
                    });
                    return;
                }
                QByteArray data = upstream->readAll();
                if (limit >= 0 && *forwarded + data.size() >= limit) {
                    data.truncate(int(limit - *forwarded));
                    c->write(data);
                    c->flush();
                    upstream->abort();
                    c->abort();
                    c->deleteLater();
                    return;
                }
                *forwarded += data.size();
                c->write(data);
            });
            if (m_connections == 1)
                connect(upstream, &QTcpSocket::readyRead, this, [this, forwarded]() { m_firstForwarded = *forwarded; });
            connect(client, &QTcpSocket::readyRead, upstream, [c, upstream]() { upstream->write(c->readAll()); });
            connect(upstream, &QTcpSocket::disconnected, client, [c]() {
                c->disconnectFromHost();
            });
            connect(client, &QTcpSocket::disconnected, client, [c, upstream]() {
                upstream->disconnectFromHost();
                c->deleteLater();
            });
            upstream->connectToHost(QHostAddress::LocalHost, m_target);
        }
    }

    QTcpServer m_server;
    quint16 m_port = 0;
    quint16 m_target;
    qint64 m_cutFirstAfter;
    bool m_refuseLater;
    int m_connections = 0;
    qint64 m_firstForwarded = 0;
    qint64 m_holdAfter = -1;
    int m_holdMs = 0;
    bool m_holding = false;
};

// A loopback port with nobody listening.
inline QString closedPort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return QStringLiteral("1");
    const QString p = QString::number(s.serverPort());
    s.close();
    return p;
}

// One mail through Postfix's submission port (STARTTLS, then the sender's
// login), as a mail program would send it.
inline bool sendThroughPostfix(const User& from, const QString& to, const QString& subject)
{
    static const char* script = R"(
import smtplib, ssl, sys
from email.message import EmailMessage
host, port, ca, user, password, to, subject = sys.argv[1:8]
m = EmailMessage()
m["From"] = user
m["To"] = to
m["Subject"] = subject
m.set_content("Body of " + subject + "\n")
ctx = ssl.create_default_context(cafile=ca)
with smtplib.SMTP(host, int(port), timeout=30) as s:
    s.starttls(context=ctx)
    s.login(user, password)
    s.send_message(m)
)";
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), host(), port("submission"),
                                         caFile(), from.address, from.password, to, subject});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << "sending failed:" << p.readAllStandardError();
        return false;
    }
    return true;
}

// Mails Dovecot has delivered into the user's INBOX.
inline int deliveredCount(const User& u)
{
    const Result r = run({QStringLiteral("doveadm"), QStringLiteral("-f"), QStringLiteral("flow"),
                          QStringLiteral("mailbox"), QStringLiteral("status"), QStringLiteral("-u"), u.address,
                          QStringLiteral("messages"), QStringLiteral("INBOX")});
    const int at = r.out.indexOf("messages=");
    return r.code == 0 && at >= 0 ? r.out.mid(at + 9).trimmed().toInt() : -1;
}

// Every mail of the user's INBOX, received once over POP3 with TLS by the
// program's own receiver; empty when the run did not end.
inline QList<mail_message> receiveAll(const User& u)
{
    QList<mail_message> got;
    ThreadPOP pop;
    pop.initLoginInfo(u.address, u.password, host(), port("pop3s"), {});
    bool ended = false;
    QObject::connect(&pop, &ThreadPOP::signalUpdateMailList, &pop,
                     [&got](QString, QString, MailMessage m) { got << m; }, Qt::DirectConnection);
    QObject::connect(&pop, &ThreadPOP::signalReceiveOverAllMails, &pop,
                     [&ended](int, int, QString, QString, QString) { ended = true; }, Qt::DirectConnection);
    pop.start();
    pop.wait(60000);
    return ended ? got : QList<mail_message>();
}

} // namespace bed

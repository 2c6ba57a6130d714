#pragma once
// Pieces shared by the IMAP worker tests: a private data folder with an
// account store, the scripted IMAP fake, the mail-server bed, and a
// recorder of the workers' queued signals.

#include "common/fakeProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include "public/mail_message.h"
#include "public/constants.h"
#include "public/installSettings.h"
#include "public/operateDB.h"
#include "thread/bedSupport.h"

namespace imapTest {

// appDataPath below a temporary folder, for the whole test program.
inline QString useTemporaryAppData()
{
    static QTemporaryDir dir;
    appDataPath = dir.path() + QStringLiteral("/Tavix");
    QDir().mkpath(appDataPath);
    return appDataPath;
}

// Trust the test CA (bed and fake) through the installation settings.
inline bool trustTestCa()
{
    const QString caDir = qEnvironmentVariable("TAVIX_TESTCA_DIR");
    if (caDir.isEmpty())
        return false;
    const QString ini = appDataPath + QStringLiteral("/installation-test.ini");
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write("[Keys]\nSettingKey=Tavix-T1\n[Tls]\nExtraCaBundle=" + caDir.toUtf8() + "/ca.pem\n");
    f.close();
    InstallSettings::loadFromFile(ini);
    applyInstallationCaToQtDefaults();
    return true;
}

// A fresh account store with its settings row. The fake offers no
// STARTTLS, so a plain account records the user's consent to an
// unencrypted connection unless the test says otherwise.
inline void createAccount(const QString& address, const QString& server, const QString& port, bool ssl,
                          bool allowUnencrypted = true)
{
    operateDB db;
    QVERIFY(db.createAccountStore(address, false));
    QVERIFY(db.executeSqlQueryAction(
        address,
        QStringLiteral("INSERT INTO %1 (mailaddress,recserver,recssl,recport,archivefolder,%2) VALUES (?,?,?,?,?,?)")
            .arg(settingTableName, settingAllowPlainColumn),
        QStringLiteral("test settings row"),
        {address, server, ssl ? 1 : 0, port, QString(), (!ssl && allowUnencrypted) ? 1 : 0}));
}

inline void setReceiveTls(const QString& address, bool ssl, const QString& port)
{
    operateDB db;
    QVERIFY(db.updateLocalDBForSingleField(address, settingTableName, QStringLiteral("recssl"), ssl ? 1 : 0));
    QVERIFY(db.updateLocalDBForSingleField(address, settingTableName, QStringLiteral("recport"), port));
}

// A header-only row as the receiver stores it.
inline void insertRow(const QString& address, const QString& id, const QString& box,
                      const QString& subject, bool read = false, bool star = false)
{
    mail_message m;
    resetMailMessageHeaderOnly(m);
    m.qstrMailID = id;
    m.qstrMailBoxType = box;
    m.qstrMailSubject = subject;
    m.qstrMailSenderComplete = QStringLiteral("someone@tavix.test");
    m.bMailReadFlag = read;
    m.bMailStarFlag = star;
    QVERIFY(operateDB().insertMailIntoLocalDB(m, address, QStringLiteral("test insert")));
}

struct Row
{
    bool exists = false;
    QString subject;
    QString sender;
    QString receiver;
    QString box;
    QString size;
    bool read = false;
    bool star = false;
    bool complete = false;   // attachmentdownload
    QString textplain;
};

inline Row row(const QString& address, const QString& id)
{
    Row r;
    QSqlQuery q(operateDB().getDatabase(address));
    q.prepare(QStringLiteral("SELECT subject,sendercomplete,receiver,boxtype,size,readflag,starflag,"
                             "attachmentdownload,textplain FROM %1 WHERE mailid=?")
                  .arg(mailTableName));
    q.addBindValue(id);
    if (q.exec() && q.next()) {
        r.exists = true;
        r.subject = q.value(0).toString();
        r.sender = q.value(1).toString();
        r.receiver = q.value(2).toString();
        r.box = q.value(3).toString();
        r.size = q.value(4).toString();
        r.read = q.value(5).toBool();
        r.star = q.value(6).toBool();
        r.complete = q.value(7).toBool();
        r.textplain = q.value(8).toString();
    }
    return r;
}

inline QStringList idsOfBox(const QString& address, const QString& box)
{
    QStringList out = operateDB().getStringListBySql(
        address, QStringLiteral("SELECT mailid FROM %1 WHERE boxtype=?").arg(mailTableName), {box});
    out.sort();
    return out;
}

inline QString uniqueName(const QString& stem)
{
    return stem + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(10);
}

// ------------------------------------------------------------ signals

// Lives in the test's thread; the workers' signals reach it queued.
class Recorder : public QObject
{
    Q_OBJECT
public:
    QList<QPair<QString, QString>> stored;   // (box, mail id) of signalUpdateMailList
    QList<mail_message> records;
    QStringList steps;
    QList<QPair<int, QString>> totals;
    int overCount = 0;
    int overStored = -1;
    QString overLastId;
    QString overLastBox;
    QList<QStringList> processOver;          // any (QString, QString[, ...]) completion

public slots:
    void onStored(QString, QString box, MailMessage mail)
    {
        stored << qMakePair(box, mail.qstrMailID);
        records << mail;
    }
    void onStep(QString text) { steps << text; }
    void onTotal(int n, QString text) { totals << qMakePair(n, text); }
    void onOver(int, int n, QString, QString lastId, QString lastBox)
    {
        ++overCount;
        overStored = n;
        overLastId = lastId;
        overLastBox = lastBox;
    }
    void onTwo(QString a, QString b) { processOver << QStringList{a, b}; }
    void onThree(QString a, QString b, QString c) { processOver << QStringList{a, b, c}; }
    void onDraft(QString id, bool ok) { processOver << QStringList{id, ok ? QStringLiteral("true") : QStringLiteral("false")}; }
};

// Runs a worker to its end (bounded) and delivers its queued signals.
inline bool runToEnd(QThread& worker, int timeoutMs = 120000)
{
    worker.start();
    const bool ended = worker.wait(timeoutMs);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return ended;
}

// --------------------------------------------------------- the IMAP fake

// Rows of a dialogue: (client line, server line), see ImapFake::transcript().
using Transcript = QList<QPair<QString, QString>>;

class ImapFake
{
public:
    ~ImapFake() { stop(); }

    // Starts the fake with a script; false when it did not come up.
    // tlsCert/tlsKey: TLS from the first byte with that certificate.
    bool start(const QJsonObject& script, double idleSeconds = 20.0, const QString& tlsCert = QString(),
               const QString& tlsKey = QString())
    {
        m_dir.reset(new QTemporaryDir);
        const QString scriptPath = m_dir->filePath(QStringLiteral("script.json"));
        QFile f(scriptPath);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QJsonDocument(script).toJson());
        f.close();
        m_log = m_dir->filePath(QStringLiteral("commands.log"));
        m_transcript = m_dir->filePath(QStringLiteral("transcript.log"));
        m_state = m_dir->filePath(QStringLiteral("state.json"));
        const QString portFile = m_dir->filePath(QStringLiteral("port"));
        const QString python = qEnvironmentVariable("TAVIX_PYTHON", QStringLiteral("python3"));
        QStringList args{QStringLiteral(TAVIX_SOURCE_DIR "/tests/servers/imap_fake.py"),
                         QStringLiteral("--script"), scriptPath, QStringLiteral("--port-file"),
                         portFile, QStringLiteral("--log"), m_log, QStringLiteral("--state-file"),
                         m_state, QStringLiteral("--idle"), QString::number(idleSeconds),
                         QStringLiteral("--max-seconds"), QStringLiteral("240"), QStringLiteral("--transcript"),
                         m_transcript};
        if (!tlsCert.isEmpty())
            args << QStringLiteral("--tls-cert") << tlsCert << QStringLiteral("--tls-key") << tlsKey;
        return fakeProcess::start(m_process, python, args, portFile, m_port);
    }

    void stop() { fakeProcess::stop(m_process); }

    quint16 port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }

    QStringList commands() const
    {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Command lines of every connection with the connection number and the
    // tag taken off, e.g. "UID FETCH 7 (...)".
    QStringList commandWords() const
    {
        QStringList out;
        for (const QString& l : commands())
            out << l.section(QLatin1Char(' '), 2);
        return out;
    }

    // The dialogue of every connection as rows (client line, server line),
    // tags taken off: a command of one of the verbs, with the tagged line
    // that answered it, then one row ("", line) for each untagged line that
    // came between the two. Commands of other verbs and what answered them
    // are left out; a command never answered has "" as its server line.
    Transcript transcript(const QStringList& verbs) const
    {
        QFile f(m_transcript);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        Transcript out;
        QHash<QString, int> pending;   // "<connection> <tag>" -> its row
        QHash<QString, bool> wanted;   // connection -> inside a wanted command
        for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString conn = l.section(QLatin1Char(' '), 0, 0);
            const QString who = l.section(QLatin1Char(' '), 1, 1);
            const QString line = l.section(QLatin1Char(' '), 2);
            const QString first = line.section(QLatin1Char(' '), 0, 0);
            const QString rest = line.section(QLatin1Char(' '), 1);
            if (who == QLatin1String("C")) {
                QString verb = rest.section(QLatin1Char(' '), 0, 0).toUpper();
                if (verb == QLatin1String("UID"))
                    verb = rest.section(QLatin1Char(' '), 1, 1).toUpper();
                wanted[conn] = verbs.contains(verb);
                if (wanted[conn]) {
                    pending.insert(conn + QLatin1Char(' ') + first, out.size());
                    out.append({rest, QString()});
                }
            } else if (pending.contains(conn + QLatin1Char(' ') + first)) {
                out[pending.take(conn + QLatin1Char(' ') + first)].second = rest;
                wanted[conn] = false;
            } else if (wanted.value(conn) && first == QLatin1String("*")) {
                out.append({QString(), line});
            }
        }
        return out;
    }

    QJsonObject state() const
    {
        QThread::msleep(450);   // the fake writes its state every 200 ms
        QFile f(m_state);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QProcess m_process;
    QString m_log;
    QString m_transcript;
    QString m_state;
    quint16 m_port = 0;
};

inline QJsonObject fakeMessage(qint64 uid, const QString& raw, const QStringList& flags = {})
{
    return QJsonObject{{QStringLiteral("uid"), uid}, {QStringLiteral("raw"), raw},
                       {QStringLiteral("flags"), QJsonArray::fromStringList(flags)}};
}

inline QString simpleMail(const QString& subject, const QString& from = QStringLiteral("sender@fake.test"),
                          const QString& body = QStringLiteral("Hello.\n"))
{
    return QStringLiteral("From: %1\nTo: user@fake.test\nSubject: %2\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n"
                          "Message-ID: <%3@fake.test>\nMIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n%4")
        .arg(from, subject, QUuid::createUuid().toString(QUuid::Id128), body);
}

// ------------------------------------------------------------- the bed
// (users, saving and the log come from ../bedSupport.h)

class Bed
{
public:
    static bool available() { return !qEnvironmentVariable("TAVIX_BED_SH").isEmpty(); }

    static QString doveadm(const QStringList& args)
    {
        const bed::Result r = bed::run(QStringList{QStringLiteral("doveadm")} + args);
        if (r.code != 0)
            qWarning().noquote() << "doveadm" << args.join(QLatin1Char(' ')) << "failed:" << r.out;
        if (r.code != 0)
            return QString();
        const QString out = QString::fromUtf8(r.out);
        return out.isNull() ? QStringLiteral("") : out;
    }

    // "uid flags..." lines of a folder (Dovecot's UTF-8 name), by UID.
    static QStringList uidsAndFlags(const QString& address, const QString& folderUtf8)
    {
        const QString out = doveadm({QStringLiteral("-f"), QStringLiteral("flow"), QStringLiteral("fetch"),
                                     QStringLiteral("-u"), address, QStringLiteral("uid flags"),
                                     QStringLiteral("mailbox"), folderUtf8, QStringLiteral("all")});
        QStringList lines;
        for (const QString& l : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // "uid=3 flags=\Seen \Flagged"
            QString t = l.simplified();
            t.remove(QStringLiteral("uid=")).replace(QStringLiteral(" flags="), QStringLiteral(" "));
            QStringList words = t.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString uid = words.takeFirst();
            words.removeAll(QStringLiteral("\\Recent"));   // a property of the session, not of the mail
            words.sort();
            lines << (QStringList{uid} + words).join(QLatin1Char(' '));
        }
        return lines;
    }

    static QStringList uids(const QString& address, const QString& folderUtf8)
    {
        QStringList out;
        for (const QString& l : uidsAndFlags(address, folderUtf8))
            out << l.section(QLatin1Char(' '), 0, 0);
        return out;
    }

    // Dovecot's POP3 UIDL of the bed: UID and UIDVALIDITY, 8 hex digits each.
    static QStringList popUidls(const QString& address)
    {
        const QString status = doveadm({QStringLiteral("-f"), QStringLiteral("flow"), QStringLiteral("mailbox"),
                                        QStringLiteral("status"), QStringLiteral("-u"), address,
                                        QStringLiteral("uidvalidity"), QStringLiteral("INBOX")});
        const uint validity = status.section(QLatin1Char('='), 1).trimmed().toUInt();
        QStringList out;
        for (const QString& uid : uids(address, QStringLiteral("INBOX")))
            out << QStringLiteral("%1%2").arg(uid.toUInt(), 8, 16, QLatin1Char('0')).arg(validity, 8, 16, QLatin1Char('0'));
        return out;
    }

    static QStringList mailboxes(const QString& address)
    {
        QStringList out;
        for (const QString& l : doveadm({QStringLiteral("mailbox"), QStringLiteral("list"), QStringLiteral("-u"), address})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << l.trimmed();
        out.sort();
        return out;
    }

    static bool flags(const QString& address, const QString& op, const QString& flag, const QString& folder,
                      const QString& uid)
    {
        return !doveadm({QStringLiteral("flags"), op, QStringLiteral("-u"), address, flag, QStringLiteral("mailbox"),
                         folder, QStringLiteral("uid"), uid})
                    .isNull();
    }

    static bool expunge(const QString& address, const QString& folder, const QString& uidSet)
    {
        return !doveadm({QStringLiteral("expunge"), QStringLiteral("-u"), address, QStringLiteral("mailbox"), folder,
                         QStringLiteral("uid"), uidSet})
                    .isNull();
    }

    // Logins of a user in Dovecot's log.
    static QStringList logins(const QString& address)
    {
        QStringList out;
        for (const QString& l : bed::dovecotLines(address))
            if (l.contains(QStringLiteral("-login: Info: Login: user=<") + address + QLatin1Char('>')))
                out << l;
        return out;
    }
};

} // namespace imapTest

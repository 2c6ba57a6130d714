#pragma once
// The silent fake (tests/servers/silent_fake.py) from a test: a POP3, IMAP
// or SMTP server with TLS from the first byte (the test CA's certificate)
// that answers normally and goes silent at a chosen step, with the times of
// what happened on its side. Header-only.

#include "common/fakeProcess.h"

#include <QFile>
#include <QProcess>
#include <QScopedPointer>
#include <QStringList>
#include <QTemporaryDir>

class SilentFake
{
public:
    ~SilentFake() { stop(); }

    struct Options
    {
        QString protocol;                  // "pop3", "imap" or "smtp"
        QString step = QStringLiteral("none");
        int mails = 6;
        int mailBytes = 2000;
        QString folders = QStringLiteral("INBOX");
        QString user = QStringLiteral("user@fake.test");
        QString password = QStringLiteral("fake-Pw-1");
    };

    bool start(const Options& o)
    {
        const QString ca = qEnvironmentVariable("TAVIX_TESTCA_DIR");
        m_dir.reset(new QTemporaryDir);
        m_log = m_dir->filePath(QStringLiteral("events.log"));
        const QString portFile = m_dir->filePath(QStringLiteral("port"));
        const QStringList args{QStringLiteral(TAVIX_SOURCE_DIR "/tests/servers/silent_fake.py"),
                               QStringLiteral("--protocol"), o.protocol,
                               QStringLiteral("--silent-at"), o.step,
                               QStringLiteral("--mails"), QString::number(o.mails),
                               QStringLiteral("--mail-bytes"), QString::number(o.mailBytes),
                               QStringLiteral("--folders"), o.folders,
                               QStringLiteral("--user"), o.user,
                               QStringLiteral("--password"), o.password,
                               QStringLiteral("--port-file"), portFile,
                               QStringLiteral("--log"), m_log,
                               QStringLiteral("--tls-cert"), ca + QStringLiteral("/server.pem"),
                               QStringLiteral("--tls-key"), ca + QStringLiteral("/server.key"),
                               QStringLiteral("--max-seconds"), QStringLiteral("240")};
        return fakeProcess::start(m_process, qEnvironmentVariable("TAVIX_PYTHON", QStringLiteral("python3")), args,
                                  portFile, m_port);
    }

    void stop() { fakeProcess::stop(m_process); }

    QString portText() const { return QString::number(m_port); }

    struct Event
    {
        qint64 atMs = 0;       // milliseconds since the epoch
        int connection = 0;
        QString what;          // CONNECT, C <line>, SILENT <step>, CLOSED, SENT <n>
    };

    QList<Event> events() const
    {
        QList<Event> out;
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 3)
                continue;
            Event e;
            e.atMs = qint64(parts.at(0).toDouble() * 1000.0);
            e.connection = parts.at(1).toInt();
            e.what = QString::fromUtf8(line.mid(parts.at(0).size() + parts.at(1).size() + 2));
            out << e;
        }
        return out;
    }

    // The first event that starts with `what`; atMs 0 when there is none.
    Event first(const QString& what) const
    {
        for (const Event& e : events())
            if (e.what.startsWith(what))
                return e;
        return Event();
    }

    // When the client closed the connection on which the silence fell; 0
    // while it is open.
    qint64 silentConnectionClosedAt() const
    {
        const Event silent = first(QStringLiteral("SILENT"));
        for (const Event& e : events())
            if (e.connection == silent.connection && e.what == QLatin1String("CLOSED"))
                return e.atMs;
        return 0;
    }

    // Lines the client sent on the silent connection after the silence
    // began (a QUIT or LOGOUT would show here).
    QStringList linesAfterSilence() const
    {
        QStringList out;
        const Event silent = first(QStringLiteral("SILENT"));
        bool after = false;
        for (const Event& e : events()) {
            if (e.connection != silent.connection)
                continue;
            if (e.what.startsWith(QLatin1String("SILENT")))
                after = true;
            else if (after && e.what.startsWith(QLatin1String("C ")))
                out << e.what.mid(2);
        }
        return out;
    }

    int count(const QString& what) const
    {
        int n = 0;
        for (const Event& e : events())
            n += e.what.startsWith(what) ? 1 : 0;
        return n;
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QProcess m_process;
    QString m_log;
    quint16 m_port = 0;
};

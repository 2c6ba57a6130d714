#pragma once
// The recording plain-text fake (tests/servers/plain_fake.py) from a test:
// a POP3 or SMTP server that offers no STARTTLS, or one that accepts and
// never answers, with every line it received. Header-only.

#include "common/fakeProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopedPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

class PlainFake
{
public:
    ~PlainFake() { stop(); }

    // mode: "pop3", "smtp" or "silent". stlsCert/stlsKey (pop3): STLS is
    // offered with that certificate.
    bool start(const QString& mode, const QString& stlsCert = QString(), const QString& stlsKey = QString())
    {
        m_dir.reset(new QTemporaryDir);
        m_log = m_dir->filePath(QStringLiteral("lines.log"));
        const QString portFile = m_dir->filePath(QStringLiteral("port"));
        QStringList args{QStringLiteral(TAVIX_SOURCE_DIR "/tests/servers/plain_fake.py"), QStringLiteral("--mode"),
                         mode, QStringLiteral("--port-file"), portFile, QStringLiteral("--log"), m_log,
                         QStringLiteral("--max-seconds"), QStringLiteral("240")};
        if (!stlsCert.isEmpty())
            args << QStringLiteral("--stls-cert") << stlsCert << QStringLiteral("--stls-key") << stlsKey;
        return fakeProcess::start(m_process, qEnvironmentVariable("TAVIX_PYTHON", QStringLiteral("python3")), args, portFile, m_port);
    }

    void stop() { fakeProcess::stop(m_process); }

    QString portText() const { return QString::number(m_port); }

    // "<connection> <line>" entries, "<connection> CONNECT" for each accept.
    QStringList lines() const
    {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int connections() const { return lines().filter(QStringLiteral(" CONNECT")).size(); }
    // Lines that carry a credential or start a login.
    QStringList credentialLines() const
    {
        QStringList out;
        for (const QString& l : lines()) {
            const QString word = l.section(QLatin1Char(' '), 1, 1).toUpper();
            const QString word2 = l.section(QLatin1Char(' '), 2, 2).toUpper();
            if (word == QLatin1String("USER") || word == QLatin1String("PASS") || word == QLatin1String("AUTH")
                || word == QLatin1String("APOP") || word2 == QLatin1String("LOGIN")
                || word2 == QLatin1String("AUTHENTICATE"))
                out << l;
        }
        return out;
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QProcess m_process;
    QString m_log;
    quint16 m_port = 0;
};

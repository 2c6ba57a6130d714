#pragma once
// What the receive benchmarks need of the test bed: its description and its
// control script (bench/common/with_bed.sh sets the environment).

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace bench {

inline QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

inline QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// bed.json of the running bed (ports, users), empty when there is none.
inline QJsonObject bedInfo()
{
    QFile f(env("TAVIX_BED_DIR") + QStringLiteral("/bed.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// bed.sh with arguments; its exit code, -1 when it did not run to its end.
inline int runBed(const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{env("TAVIX_BED_SH")} + args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(600000))
        return -1;
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace bench

#include "public/logging.h"

#include "public/constants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {

QMutex& logMutex()
{
    static QMutex m;
    return m;
}

const char* levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "Debug:";
    case QtWarningMsg: return "Warning:";
    case QtCriticalMsg: return "Critical:";
    case QtFatalMsg: return "Fatal:";
    default: return "Err";
    }
}

} // namespace

bool isDroppedLogMessage(const QString& msg)
{
    return msg == QLatin1String("QSqlQuery::value: not positioned on a valid record")
        || msg.contains(QLatin1String("QWindowsNativeFileDialogBase::onSelectionChange"));
}

QString formatLogLine(QtMsgType type, const char* file, int line, const char* function,
                      const QString& msg, const QDateTime& when, const char* category)
{
    QString fileName = QFileInfo(QString::fromUtf8(file ? file : "")).fileName();
    // Our own code always carries its context; a line without one comes
    // from Qt or one of its plug-ins, which are built without it: the
    // category names the source instead.
    if (fileName.isEmpty()) {
        const QString name = QString::fromUtf8(category ? category : "");
        fileName = name.isEmpty() || name == QLatin1String("default") ? QStringLiteral("Qt") : name;
    }
    const QString func = QString::fromUtf8(function ? function : "");
    const int colon = func.lastIndexOf(QLatin1Char(':'));
    const QString funcTail = colon < 0 ? func : func.mid(colon + 1);
    const QString context = QStringLiteral("File:(%1) Line:(%2) FUNC(%3)-%4")
                                .arg(fileName).arg(line).arg(funcTail, func);
    const QString time = QStringLiteral("(%1)").arg(when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    return QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(levelWord(type)), context, msg, time);
}

QString logFilePath(const QDate& day)
{
    return QStringLiteral("%1/%2/%3.log").arg(appDataPath, QStringLiteral("log"),
                                               day.toString(QStringLiteral("yyyy-MM-dd")));
}

void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (isDroppedLogMessage(msg))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray line =
        formatLogLine(type, context.file, context.line, context.function, msg, now, context.category).toUtf8()
        + "\r\n";

    QMutexLocker lock(&logMutex());
    if (appDataPath.isEmpty()) {
        // No data folder yet: the root of the file system is no place for a log.
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        return;
    }
    static bool reported = false;
    QDir().mkpath(appDataPath + QStringLiteral("/log"));
    const QString path = logFilePath(now.date());
    QFile file(path);
    if (file.exists() && file.size() > logFileSizeLimit) {
        // The day's earlier lines are kept in one older copy beside it.
        const QString older = olderLogFilePath(now.date());
        QFile::remove(older);
        if (!QFile::rename(path, older))
            file.resize(0);
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size()) {
        // Said once, so that a full disk does not double every line on
        // standard error.
        if (!reported) {
            reported = true;
            const QByteArray why = "Tavix: the log file cannot be written: " + path.toLocal8Bit() + ": "
                                   + file.errorString().toLocal8Bit() + "\n";
            std::fwrite(why.constData(), 1, size_t(why.size()), stderr);
            std::fflush(stderr);
        }
        return;
    }
    file.close();
}

QString olderLogFilePath(const QDate& day)
{
    return QStringLiteral("%1/%2/%3.1.log").arg(appDataPath, QStringLiteral("log"),
                                                 day.toString(QStringLiteral("yyyy-MM-dd")));
}

#pragma once
// The daily log file fed by Qt's message system.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

constexpr qint64 logFileSizeLimit = 5242880;   // 5 MiB

// The Qt message handler: one line per message in "<appDataPath>/log/<date>.log".
// Before appDataPath is known, lines go to standard error. A day's file past
// the size limit becomes "<date>.1.log" (one older copy; a former one is
// replaced) and a new file begins. When the file cannot be written, standard
// error hears of it once.
void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg);

// The line without its CR LF, as outputMessage writes it. A message
// without a source file (Qt's own) names its category, or "Qt", instead.
QString formatLogLine(QtMsgType type, const char* file, int line, const char* function,
                      const QString& msg, const QDateTime& when, const char* category = nullptr);

// True for the two messages the handler drops.
bool isDroppedLogMessage(const QString& msg);

// "<appDataPath>/log/yyyy-MM-dd.log"
QString logFilePath(const QDate& day);

// "<appDataPath>/log/yyyy-MM-dd.1.log": the day's older lines.
QString olderLogFilePath(const QDate& day);

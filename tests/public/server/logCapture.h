/*
 * Installs a process-wide Qt message handler for the lifetime of an object and appends each
 * message text to one static list under a mutex; the query methods work on copies. Every
 * constructor empties that shared list, so two captures must not overlap.
 */
#pragma once
// Collects the messages of Qt's message system while a test step runs.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    QStringList all() const
    {
        QMutexLocker lock(&mutex());
        return lines();
    }
    QStringList startingWith(const QString& prefix) const
    {
        QStringList out;
        for (const QString& l : all())
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    bool contains(const QString& text) const { return all().join(QLatin1Char('\n')).contains(text); }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    // Runs on whichever thread logs, hence the lock. Messages are not passed on to the previous
    // handler.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        QMutexLocker lock(&mutex());
        lines() << msg;
    }
    QtMessageHandler m_previous = nullptr;
};

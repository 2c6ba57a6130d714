#pragma once
// Collects the messages of Qt's message system while a test step runs.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    // forward: the messages also reach the handler that was installed before
    // (so they still show in the test's output or log file).
    explicit LogCapture(bool forward = false)
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        forwarding() = forward;
        previous() = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }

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
    // Number of messages that contain the text.
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& l : all())
            if (l.contains(text))
                ++n;
        return n;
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
    static QtMessageHandler& previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
    static bool& forwarding()
    {
        static bool f = false;
        return f;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
    {
        {
            QMutexLocker lock(&mutex());
            lines() << msg;
        }
        if (forwarding() && previous())
            previous()(type, context, msg);
    }
};

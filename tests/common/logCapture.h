#pragma once
// Collects the messages of Qt's message system while a test step runs: the
// one log capture of all tests. One capture at a time (it replaces Qt's
// handler while it lives).

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    enum Mode
    {
        CaptureOnly,
        // The messages also reach the handler that was installed before, so
        // they still show in the test's output or log file.
        AlsoForward,
    };
    explicit LogCapture(Mode mode = CaptureOnly)
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        forwarding() = mode == AlsoForward;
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
    // True when one message contains the text.
    bool any(const QString& text) const { return count(text) > 0; }
    // Forgets what was collected so far (the capture goes on).
    void clear()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
    }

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

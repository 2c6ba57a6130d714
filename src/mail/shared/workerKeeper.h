#pragma once
// The long-lived owner of workers whose window went away while they still
// ran (a stalled send, a long upload). It takes the worker over, runs the
// work the window would have done at its end (the row's state, the tmp
// files, the result to the mail list) when the run ends, and deletes the
// worker then. The program's exit waits for it, with a bound.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>

class WorkerKeeper : public QObject
{
    Q_OBJECT
public:
    static WorkerKeeper& instance();

    // Takes a running worker: it becomes the keeper's child and loses its
    // other receivers; when its run ends, finish runs in the GUI thread and
    // the worker is deleted. A worker that already ended is finished and
    // deleted at once.
    void adopt(QThread* worker, std::function<void()> finish = {});

    // Workers still held.
    int count() const;
    // Program exit: waits for the held workers within one bound, finishes
    // and deletes those that ended, and lets the rest go (libcurl must not
    // be cleaned up then). True when none was left running.
    bool finishAll(int boundMs);

private:
    WorkerKeeper() = default;
    void finishOne(QThread* worker);

    struct Held {
        QPointer<QThread> worker;
        std::function<void()> finish;
    };
    QList<Held> held;
};

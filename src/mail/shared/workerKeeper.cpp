/*
 * Lets a worker thread outlive the window that started it. adopt() lists the worker with a closing
 * function; the end of its run leads through the event loop to finishOne(), which unlists it, runs
 * the function and deletes the thread. At program exit finishAll() waits for the workers instead.
 * The list has no lock, so calls belong on the keeper's own thread.
 */
#include "mail/shared/workerKeeper.h"

#include "public/curlGlobal.h"

#include <QDeadlineTimer>
#include <QtDebug>

WorkerKeeper& WorkerKeeper::instance()
{
    static WorkerKeeper* keeper = new WorkerKeeper;   // lives until the process ends
    return *keeper;
}

void WorkerKeeper::adopt(QThread* worker, std::function<void()> finish)
{
    if (!worker)
        return;
    worker->disconnect();
    worker->setParent(this);
    held.append({worker, std::move(finish)});
    qDebug().noquote() << QStringLiteral("worker %1 (%2) handed over to finish on its own")
                              .arg(worker->objectName(), QString::fromLatin1(worker->metaObject()->className()));
    // Queued: finished() comes from the worker's thread.
    connect(worker, &QThread::finished, this, [this, worker]() { finishOne(worker); }, Qt::QueuedConnection);
    // A run that ended before the connect sends no further finished(). If both calls get queued,
    // the second finds no entry and does nothing.
    if (worker->isFinished() || !worker->isRunning())
        QMetaObject::invokeMethod(this, [this, worker]() { finishOne(worker); }, Qt::QueuedConnection);
}

void WorkerKeeper::finishOne(QThread* worker)
{
    for (int i = 0; i < held.size(); ++i) {
        if (held.at(i).worker != worker)
            continue;
        Held h = held.takeAt(i);
        if (h.finish)
            h.finish();
        delete worker;   // its run has ended: the destructor does not wait
        return;
    }
}

int WorkerKeeper::count() const
{
    return held.size();
}

bool WorkerKeeper::finishAll(int boundMs)
{
    // One deadline for all: of 5000 ms, a worker that takes 3000 leaves the next one 2000.
    QDeadlineTimer deadline(boundMs);
    QList<QThread*> ended;
    int left = 0;
    for (const Held& h : qAsConst(held)) {
        if (!h.worker)
            continue;
        if (h.worker->wait(deadline))
            ended << h.worker.data();
        else
            ++left;
    }
    // finishOne() removes entries from held, so it must not run inside the loop over held.
    for (QThread* w : qAsConst(ended))
        finishOne(w);
    if (left > 0) {
        qWarning() << "exit:" << left << "handed-over worker(s) still running; left running";
        for (const Held& h : qAsConst(held))
            if (h.worker)
                h.worker->setParent(nullptr);
        held.clear();
        curlGlobal::forbid();
        return false;
    }
    return true;
}

#include "moc_workerKeeper.cpp"

// The mail page's teardown: stop every timer and worker, wait for all of
// them within one bound, and only then end libcurl for the process and
// empty "tmp" (sends and uploads keep their work files there).
#include "mail/mailpage/MailInfoForm.h"

#include "public/curlGlobal.h"
#include "public/progressDialog.h"
#include "public/startup.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPOP.h"
#include "thread/ThreadPublic.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QtDebug>

namespace {
int boundOverrideMs = 0;
}

void MailInfoForm::setTeardownBoundForTests(int ms)
{
    boundOverrideMs = ms > 0 ? ms : 0;
}

void MailInfoForm::teardown()
{
    // Deleted at once: after the event loop has ended a later release
    // would never come.
    qDeleteAll(autoReceiveTimers);
    autoReceiveTimers.clear();

    stopAllWorkers();

    // Every worker the page holds or has let go of, once each.
    QList<QThread*> workers;
    auto add = [&workers](QThread* worker) {
        if (worker && !workers.contains(worker))
            workers.append(worker);
    };
    for (ThreadPOP* w : qAsConst(popReceivers))
        add(w);
    for (ThreadIMAP* w : qAsConst(imapReceivers))
        add(w);
    for (QThread* w : qAsConst(gmailReceivers))
        add(w);
    for (ThreadPublic* w : qAsConst(runningPublicWorkers))
        add(w);
    for (QThread* w : qAsConst(runningGmailWorkers))
        add(w);
    for (const QPointer<QThread>& w : qAsConst(detachedWorkers))
        add(w.data());

    const int bound = boundOverrideMs > 0 ? boundOverrideMs : teardownBoundMs;
    QDeadlineTimer deadline(bound);
    QList<QThread*> stillRunning;
    for (QThread* worker : qAsConst(workers)) {
        if (!worker->wait(deadline))
            stillRunning.append(worker);
    }

    for (QThread* worker : qAsConst(stillRunning)) {
        qWarning().noquote() << QStringLiteral("teardown: worker %1 (%2) still running after %3 ms; left running")
                                    .arg(worker->objectName(), QString::fromLatin1(worker->metaObject()->className()))
                                    .arg(bound);
        // Destroying a running thread object would wait without a bound
        // (or abort): it is let go instead, the process ends around it.
        worker->disconnect(this);
        worker->setParent(nullptr);
    }

    // Ended workers go now; pending releases of them are dropped with them.
    for (QThread* worker : qAsConst(workers)) {
        if (!stillRunning.contains(worker))
            delete worker;
    }
    // The progress windows have no parent; their receivers are gone now.
    qDeleteAll(receiveProgressDialogs);
    receiveProgressDialogs.clear();
    popReceivers.clear();
    imapReceivers.clear();
    gmailReceivers.clear();
    runningPublicWorkers.clear();
    runningGmailWorkers.clear();
    detachedWorkers.clear();

    if (!stillRunning.isEmpty()) {
        qWarning() << "teardown: libcurl clean-up skipped," << stillRunning.size() << "worker(s) still running";
        curlGlobal::forbid();
        return;
    }
    qDebug() << "teardown:" << workers.size() << "worker(s) ended after" << (bound - deadline.remainingTime())
             << "ms; libcurl cleaned up, tmp emptied";
    curlGlobal::cleanupOnce();
    emptyTmpFolder();
}

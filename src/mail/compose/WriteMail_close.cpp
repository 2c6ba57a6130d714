// Closing the compose window: the geometry is kept, the workers are told to
// stop, and those still running are handed to the worker keeper, so a
// stalled send or upload never holds up the close.
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "mail/shared/workerKeeper.h"
#include "thread/ThreadPublic.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QSettings>
#include <QTimer>

namespace {
const char* const settingsOrganisation = "Morvane";
const char* const settingsApplication = "Tavix";
} // namespace

void WriteMail::closeEvent(QCloseEvent* event)
{
    QSettings registry{QString::fromLatin1(settingsOrganisation), QString::fromLatin1(settingsApplication)};
    registry.setValue(QStringLiteral("WriteMailWindow/geometry"), saveGeometry());
    event->accept();
}

WriteMail::~WriteMail()
{
    delete completer;
    completer = nullptr;
    m_autoSaveTimer->stop();
    delete m_autoSaveTimer;
    m_autoSaveTimer = nullptr;
    stopAllThreads();
    handOverRunningWorkers();
    delete ui;
}

void WriteMail::stopAllThreads()
{
    // A send under way is cut off at its next progress callback: the window
    // is going, nobody would see its result.
    for (ThreadPublic* w : QMap<QString, ThreadPublic*>(smtpWorkers))
        if (w && w->isRunning())
            w->abortTransferByManual();
    for (QThread* w : QMap<QString, QThread*>(gmailWorkers))
        if (w && w->isRunning())
            QMetaObject::invokeMethod(w, "stopThreadByManual", Qt::DirectConnection);
    for (ThreadPublic* w : QMap<QString, ThreadPublic*>(keyPairWorkers))
        if (w && w->isRunning())
            w->slotStopThreadByManual();
    for (QThread* w : QMap<QString, QThread*>(cloudWorkers))
        if (w && w->isRunning())
            QMetaObject::invokeMethod(w, "slotStopThreadByManual", Qt::DirectConnection,
                                      Q_ARG(QString, w->objectName()));
}

void WriteMail::handOverRunningWorkers()
{
    QList<QThread*> all;
    for (ThreadPublic* w : qAsConst(smtpWorkers))
        all << w;
    for (QThread* w : qAsConst(gmailWorkers))
        all << w;
    for (ThreadPublic* w : qAsConst(keyPairWorkers))
        all << w;
    for (QThread* w : qAsConst(cloudWorkers))
        all << w;
    for (QThread* w : qAsConst(all)) {
        // Ended ones go with the window's children; a running one would
        // make its destructor wait, so the keeper takes it.
        if (w && w->parent() == this && w->isRunning())
            WorkerKeeper::instance().adopt(w);
    }
    smtpWorkers.clear();
    gmailWorkers.clear();
    keyPairWorkers.clear();
    cloudWorkers.clear();
}

void WriteMail::addSmtpWorker(const QString& sendId, ThreadPublic* worker)
{
    smtpWorkers.insert(sendId, worker);
}

void WriteMail::addGmailWorker(const QString& sendId, QThread* worker)
{
    gmailWorkers.insert(sendId, worker);
}

void WriteMail::addCloudWorker(const QString& jobId, QThread* worker)
{
    cloudWorkers.insert(jobId, worker);
}

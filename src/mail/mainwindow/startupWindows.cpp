#include "mail/mainwindow/startupWindows.h"

#include "mail/mainwindow/MailClient.h"
#include "mail/compose/WriteMail.h"
#include "mail/shared/workerKeeper.h"
#include "public/dialogRunner.h"
#include "public/getUserAccountInfo.h"
#include "public/windowFactory.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QtDebug>

#include <memory>

int runStartupWindows(const QStringList& signedInAccounts, const StartupWindowsOptions& options)
{
    // No account yet: the sign-in wizard first.
    QStringList names = signedInAccounts;
    bool cameFromLogin = false;
    if (names.isEmpty()) {
        QDialog* wizard = WindowFactory::instance().createLoginWizard(nullptr);
        if (!wizard) {
            qDebug() << "no signed-in account; the sign-in wizard is not available in this build, ending";
            return 0;
        }
        if (options.wizardCountsAsCancelled)
            QTimer::singleShot(0, wizard, &QDialog::reject);
        const int result = DialogRunner::exec(wizard);
        delete wizard;
        if (result != QDialog::Accepted) {
            qDebug() << "no signed-in account; the sign-in wizard ended without one, ending";
            return 0;
        }
        cameFromLogin = true;
        // The wizard appended the new account to the list.
        getUserAccountInfo().getUserNameList(names);
    }

    // The main window and the event loop.
    auto window = std::make_unique<MailClient>(cameFromLogin, nullptr);
    window->show();
    qDebug() << "main window shown for" << names.size() << "account(s)";
    const int code = QApplication::exec();
    qDebug() << "event loop ended with" << code;
    // Compose windows still open go first; a worker of theirs that still
    // runs is handed to the keeper, which gets a bounded wait before the
    // mail page ends libcurl.
    QList<QPointer<WriteMail>> composeWindows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* compose = qobject_cast<WriteMail*>(w))
            composeWindows << compose;
    for (const QPointer<WriteMail>& compose : qAsConst(composeWindows))
        delete compose.data();
    if (!WorkerKeeper::instance().finishAll(15000))
        qDebug() << "a compose window's worker was still running at the end";
    // The window and its pages end their workers while they are destroyed;
    // the mail page then ends libcurl and empties "tmp".
    window.reset();
    return code;
}

// Against the bed's Dovecot with the real workers: a mail the IMAP receiver
// stored with its header only is clicked in the list; the pane asks for
// its body, the page fetches it with one job named by the mail id, the
// store row is completed and the pane shows the mail again.
#include <QDialog>
#include <QTreeView>
#include <QtTest>

#include "mail/mailpage/bedSupport.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailList/mailListColumns.h"
#include "public/dialogRunner.h"
#include "public/fontSubstitutes.h"
#include "public/getUserAccountInfo.h"
#include "public/installPaths.h"
#include "public/windowFactory.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPublic.h"

using namespace imapTest;

namespace {

// The conversation pane's part in this: it asks for a body it lacks.
class BodyAskingPane : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    QList<bool> loadsComplete;   // per load: was the mail complete
signals:
    void signalGetImapBodyTextFromDetailed(QString account, QString mailId);
public slots:
    void loadMailConversation(QString account, QStringList ids)
    {
        const bool complete = row(account, ids.value(0)).complete;
        loadsComplete << complete;
        if (!complete)
            emit signalGetImapBodyTextFromDetailed(account, ids.value(0));
    }
};

class PaneFactory : public WindowFactory
{
public:
    QPointer<BodyAskingPane> pane;
    QList<int> jobModes;
    QWidget* createConversationPane(QWidget* parent) override
    {
        pane = new BodyAskingPane(parent);
        return pane;
    }
    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString& password, const QString& server,
                                     const QString& port, QObject* parent) override
    {
        jobModes << mode;
        return WindowFactory::createThreadPublic(account, mode, password, server, port, parent);
    }
};

} // namespace

class tst_mailOpenBed : public QObject
{
    Q_OBJECT
    PaneFactory m_factory;

private slots:
    void initTestCase()
    {
        if (!Bed::available())
            QSKIP("the mail-server bed is not configured");
        pageBed::setUp();
        if (QTest::currentTestFailed())
            return;
        MailInfoForm::setLockBoxGate([](const QString&) { return true; });
        WindowFactory::setInstance(&m_factory);
    }

    void cleanupTestCase()
    {
        WindowFactory::setInstance(nullptr);
        DialogRunner::setAnswerer({});
        MailInfoForm::setLockBoxGate({});
    }

    void headerOnlyMailGetsItsBody()
    {
        const bed::User user = bed::addUser(QStringLiteral("openbody"));
        const QString me = user.address;
        const QByteArray body = "the body only the fetch brings\r\nsecond line\r\n";
        QVERIFY(bed::saveMail(user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("whole"), body)));
        createAccount(me, bed::host(), bed::port("imap"), false);
        QVERIFY(pageBed::signInRow(me, QStringLiteral("IMAP"), user.password));
        {
            ThreadIMAP receiver;
            receiver.initLoginInfo(me, user.password, bed::host(), bed::port("imap"));
            QVERIFY(runToEnd(receiver));
        }
        const QString id = QStringLiteral("INBOX-uid-1");
        QVERIFY(row(me, id).exists);
        QVERIFY(!row(me, id).complete);
        QVERIFY(mailPageTest::writeLoginLines({me}));

        QWidget host;
        auto* form = mailPageTest::showMailPage(&host);
        QVERIFY(m_factory.pane);
        auto* view = form->findChild<QTreeView*>(QStringLiteral("treeViewMailList"));
        QModelIndex mail;
        QVERIFY(QTest::qWaitFor([&] {
            const QAbstractItemModel* model = view->model();
            for (int g = 0; g < model->rowCount() && !mail.isValid(); ++g)
                for (int r = 0; r < model->rowCount(model->index(g, 0)); ++r)
                    if (model->index(r, mailList::ColMailId, model->index(g, 0)).data().toString() == id)
                        mail = model->index(r, mailList::ColSubject, model->index(g, 0));
            return mail.isValid();
        }, 20000));
        const int fetchesBefore = int(m_factory.jobModes.count(ThreadPublic::ModeFetchMessage));
        form->slotTreeViewMailListClicked(mail);
        QCOMPARE(m_factory.pane->loadsComplete.value(0, true), false);
        // A second request while the first runs starts no second job.
        emit m_factory.pane->signalGetImapBodyTextFromDetailed(me, id);
        QVERIFY(QTest::qWaitFor([&] { return m_factory.pane->loadsComplete.size() >= 2; }, 60000));
        QCOMPARE(m_factory.pane->loadsComplete.at(1), true);
        QCOMPARE(int(m_factory.jobModes.count(ThreadPublic::ModeFetchMessage)) - fetchesBefore, 1);
        const Row r = row(me, id);
        QVERIFY(r.complete);
        QVERIFY2(r.textplain.contains(QStringLiteral("the body only the fetch brings")), qPrintable(r.textplain));
        QCOMPARE(form->openedMailRecord().value(QStringLiteral("attachmentdownload")).toInt(), 1);
        QVERIFY(!form->isPublicWorkerRunning(id));
        QVERIFY(QTest::qWaitFor([&] { return form->runningPublicJobs().isEmpty(); }, 30000));
    }
};

QTEST_MAIN(tst_mailOpenBed)
#include "tst_mailOpenBed.moc"

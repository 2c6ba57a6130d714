// Against the bed's Dovecot with the real workers: a mail the IMAP receiver
// stored with its header only is clicked in the list; the pane asks for
// its body, the page fetches it with one job named by the mail id, the
// store row is completed and the pane shows the mail again.
#include <QDialog>
#include <QFile>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    // Index 0 is the load caused by the click, and later entries are reloads; the first test reads
    // the order as well as the values.
    QList<bool> loadsComplete;   // per load: was the mail complete
signals:
    // Emitted from inside loadMailConversation, so the request for the body goes out before that
    // slot returns.
    void signalGetImapBodyTextFromDetailed(QString account, QString mailId);
public slots:
    // Looks only at the first id. An empty list gives an empty id through value(0) rather than an
    // out-of-range access.
    void loadMailConversation(QString account, QStringList ids)
    {
        // Completeness is read from the store at each load, so a reload reports what a fetch has
        // written there in the meantime.
        const bool complete = row(account, ids.value(0)).complete;
        loadsComplete << complete;
        // Asking only for an incomplete mail ends the cycle: the load that follows a successful
        // fetch finds the row complete and sends no further request.
        if (!complete)
            emit signalGetImapBodyTextFromDetailed(account, ids.value(0));
    }
};

// Puts the recording pane into the page and notes the mode of each job it creates. Jobs still come
// from the base class, so the real workers run.
class PaneFactory : public WindowFactory
{
public:
    // The pane belongs to its parent widget while the factory lives on through both tests;
    // QPointer turns null when the pane is destroyed instead of dangling. A newly created pane
    // replaces the earlier one.
    QPointer<BodyAskingPane> pane;
    // Never cleared, so it keeps growing across the tests. A test has to compare counts before and
    // after its own action.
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

// Each test stores mails on the server, runs the receiver to its end, and only then opens the page
// on the resulting rows. Both use the one factory, which is installed before any page is created.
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
        // A failed check inside setUp returns only from setUp itself, so the failure has to be
        // picked up here to stop the rest of the preparation.
        if (QTest::currentTestFailed())
            return;
        MailInfoForm::setLockBoxGate([](const QString&) { return true; });
        WindowFactory::setInstance(&m_factory);
    }

    void cleanupTestCase()
    {
        // The registered instance is a plain pointer to a member of this object, so it is
        // withdrawn before the object goes away.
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
        // The id is built from the folder and the server's UID. It relies on this mail being the
        // first one in the user's INBOX.
        const QString id = QStringLiteral("INBOX-uid-1");
        QVERIFY(row(me, id).exists);
        QVERIFY(!row(me, id).complete);
        QVERIFY(mailPageTest::writeLoginLines({me}));

        QWidget host;
        auto* form = mailPageTest::showMailPage(&host);
        QVERIFY(m_factory.pane);
        auto* view = form->findChild<QTreeView*>(QStringLiteral("treeViewMailList"));
        QModelIndex mail;
        // The rows may appear some time after the page is shown, so the search is repeated until
        // it yields a valid index or 20 seconds have passed.
        QVERIFY(QTest::qWaitFor([&] {
            const QAbstractItemModel* model = view->model();
            // The model has two levels: groups at the top and mails beneath them. A mail is
            // recognised by its id column, but the index kept is the subject column, which is the
            // cell clicked later.
            for (int g = 0; g < model->rowCount() && !mail.isValid(); ++g)
                for (int r = 0; r < model->rowCount(model->index(g, 0)); ++r)
                    if (model->index(r, mailList::ColMailId, model->index(g, 0)).data().toString() == id)
                        mail = model->index(r, mailList::ColSubject, model->index(g, 0));
            return mail.isValid();
        }, 20000));
        const int fetchesBefore = int(m_factory.jobModes.count(ThreadPublic::ModeFetchMessage));
        form->slotTreeViewMailListClicked(mail);
        // The default of true makes the check fail if the click caused no load at all. No event
        // loop runs in between, so the load must happen within the click itself.
        QCOMPARE(m_factory.pane->loadsComplete.value(0, true), false);
        // A second request while the first runs starts no second job.
        emit m_factory.pane->signalGetImapBodyTextFromDetailed(me, id);
        // The second load is the page showing the mail again after the fetch.
        QVERIFY(QTest::qWaitFor([&] { return m_factory.pane->loadsComplete.size() >= 2; }, 60000));
        QCOMPARE(m_factory.pane->loadsComplete.at(1), true);
        // Two requests were made, one by the pane during the click and one by the emit above, yet
        // the count may rise by one only, for example from 0 to 1.
        QCOMPARE(int(m_factory.jobModes.count(ThreadPublic::ModeFetchMessage)) - fetchesBefore, 1);
        const Row r = row(me, id);
        QVERIFY(r.complete);
        QVERIFY2(r.textplain.contains(QStringLiteral("the body only the fetch brings")), qPrintable(r.textplain));
        QCOMPARE(form->openedMailRecord().value(QStringLiteral("attachmentdownload")).toInt(), 1);
        QVERIFY(!form->isPublicWorkerRunning(id));
        // Jobs are allowed to finish before the host widget, and the page with it, is destroyed at
        // the end of the scope.
        QVERIFY(QTest::qWaitFor([&] { return form->runningPublicJobs().isEmpty(); }, 30000));
    }

    // The paper clip of IMAP mails before any body was opened: the
    // receiver reads it from the server's structure of each mail; a body
    // fetched later puts what the whole mail holds into the store and the row.
    void attachmentMarksBeforeAnyBody()
    {
        const bed::User user = bed::addUser(QStringLiteral("clips"));
        const QString me = user.address;
        QFile expectedFile(QStringLiteral(TAVIX_TEST_DATA_DIR "/mail/expected.json"));
        QVERIFY(expectedFile.open(QIODevice::ReadOnly));
        QMap<QString, bool> holds;   // fixture -> has listed attachments
        // A mail without an "attachments" entry reads as an empty array and so counts as having
        // none.
        for (const QJsonValue m : QJsonDocument::fromJson(expectedFile.readAll()).object().value("mails").toArray())
            holds.insert(m.toObject().value("file").toString(), !m.toObject().value("attachments").toArray().isEmpty());
        // The order matters: mails are saved in this sequence, so the fixture at position i is
        // expected under UID i + 1.
        const QStringList fixtures{"01_single_plain_after_from.eml", "06_alternative.eml", "07_related_cid.eml",
                                   "08_attached_rfc822.eml", "14_rfc2231_names.eml", "20_two_html_text_attachment.eml",
                                   "25_calendar_part.eml", "26_inline_text_parts.eml", "30_empty_parts.eml"};
        for (const QString& name : fixtures) {
            QFile f(QStringLiteral(TAVIX_TEST_DATA_DIR "/mail/") + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QByteArray raw = f.readAll();
            // Mail lines must end in CRLF. A file that already has such endings is left alone,
            // since replacing again would turn \r\n into \r\r\n.
            if (!raw.contains("\r\n"))
                raw.replace("\n", "\r\n");
            QVERIFY2(bed::saveMail(user, raw), qPrintable(name));
        }
        // A nameless part the structure does not call an attachment.
        QVERIFY(bed::saveMail(user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("nameless"),
                                              "--n\r\nContent-Type: text/plain\r\n\r\nsee the data\r\n--n\r\n"
                                              "Content-Type: application/octet-stream\r\n"
                                              "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n--n--\r\n",
                                              "Content-Type: multipart/mixed; boundary=\"n\"\r\n")));
        createAccount(me, bed::host(), bed::port("imap"), false);
        QVERIFY(pageBed::signInRow(me, QStringLiteral("IMAP"), user.password));
        {
            ThreadIMAP receiver;
            receiver.initLoginInfo(me, user.password, bed::host(), bed::port("imap"));
            QVERIFY(runToEnd(receiver));
        }
        // Reads the stored mark directly. A missing row gives an empty string and therefore false.
        const auto mark = [&](const QString& id) {
            return operateDB()
                       .getStringListBySql(me, QStringLiteral("SELECT attachmark FROM %1 WHERE mailid=?").arg(mailTableName),
                                           {id})
                       .value(0)
                   == QLatin1String("1");
        };
        for (int i = 0; i < fixtures.size(); ++i) {
            const QString id = QStringLiteral("INBOX-uid-%1").arg(i + 1);
            // With the body still absent, the mark checked next can only stem from the receiver's
            // header pass.
            QVERIFY(!row(me, id).complete);
            QVERIFY2(mark(id) == holds.value(fixtures.at(i)), qPrintable(fixtures.at(i)));
        }
        // Saved after the nine fixtures, so its id is INBOX-uid-10.
        const QString nameless = QStringLiteral("INBOX-uid-%1").arg(fixtures.size() + 1);
        QVERIFY(!mark(nameless));

        // The list shows the clip of each, and the body corrects it.
        QVERIFY(mailPageTest::writeLoginLines({me}));
        QWidget host;
        auto* form = mailPageTest::showMailPage(&host);
        auto* view = form->findChild<QTreeView*>(QStringLiteral("treeViewMailList"));
        QVERIFY(QTest::qWaitFor([&] { return mailPageTest::mailIndex(view->model(), nameless, 0).isValid(); }, 20000));
        // The clip counts as shown when the attachment column has a non-null decoration icon; an
        // invalid index gives no icon and reads as not shown.
        const auto clipShown = [&](const QString& id) {
            return !mailPageTest::mailIndex(view->model(), id, mailList::ColAttach).data(Qt::DecorationRole)
                        .value<QIcon>().isNull();
        };
        for (int i = 0; i < fixtures.size(); ++i)
            QCOMPARE(clipShown(QStringLiteral("INBOX-uid-%1").arg(i + 1)), holds.value(fixtures.at(i)));
        form->slotTreeViewMailListClicked(mailPageTest::mailIndex(view->model(), nameless, mailList::ColSubject));
        QVERIFY(QTest::qWaitFor([&] { return row(me, nameless).complete; }, 60000));
        // A complete row alone does not mean the page has dealt with the end of the job, so the
        // marks are compared only once no job is left.
        QVERIFY(QTest::qWaitFor([&] { return form->runningPublicJobs().isEmpty(); }, 30000));
        const bool listed = !operateDB()
                                 .getStringListBySql(me, QStringLiteral("SELECT attachment FROM %1 WHERE mailid=?")
                                                             .arg(mailTableName),
                                                     {nameless})
                                 .value(0)
                                 .isEmpty();
        // Ensures the two comparisons below are made against true. Since the mark was false before
        // the click, they then prove a change in both the store and the visible row.
        QVERIFY2(listed, "the whole mail lists its nameless data part");
        QCOMPARE(mark(nameless), listed);
        QCOMPARE(clipShown(nameless), listed);
    }
};

// Supplies the main function with the application object that the widgets need.
QTEST_MAIN(tst_mailOpenBed)
#include "tst_mailOpenBed.moc"

// What the compose window checks and says before and after a send: the
// recipient and subject checks, the question before closing a window with
// something unsaved, the Gmail rule of the installation's domain, the
// failure texts in the three languages, and the default signature in the
// language shown. Offscreen, with a recording editor surface; the test
// answers for the page, the send jobs and the dialogs.

#include "composeSupport.h"
#include "common/editorSurfaces.h"
#include "gmailDouble.h"

#include "mail/compose/WriteMail.h"
#include "mail/shared/accountKind.h"
#include "mail/shared/bridge.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "public/installPaths.h"
#include "public/installSettings.h"
#include "public/scriptLiteral.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"
#include "thread/jobs/AccountServerJobs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QTranslator>

namespace {

// Installed through WindowFactory::setInstance, so the jobs a compose window asks for are made
// here and stay in the tests' hands. An ordinary send job is finished by the test calling report()
// on it; Gmail jobs are made and listed by the double in the gmail member.
class ChecksFactory : public WindowFactory
{
public:
    // Guarded pointers, because a job belongs to the parent it was made for and may die with it. A
    // dead job leaves a null entry, so size() still counts the jobs made since init() cleared the
    // list.
    QList<QPointer<composeTest::SilentSend>> sends;
    int keyJobs = 0;
    GmailJobs gmail;
    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString&, const QString&,
                                     const QString&, QObject* parent) override
    {
        if (mode != ThreadPublic::ModeSendMail) {
            ++keyJobs;
            return nullptr;
        }
        auto* job = new composeTest::SilentSend(account, mode, parent);
        sends << job;
        return job;
    }
    QThread* createThreadGmailPublic(int operation, const QString& account, const QString& token,
                                     QObject* parent) override
    {
        return gmail.make(operation, account, token, parent);
    }
};

// Anna is the ordinary account, ida is switched to IMAP in initTestCase(), and gail's address lies
// in the domain that the Gmail tests configure.
const QString anna = QStringLiteral("anna@example.org");
const QString imapIda = QStringLiteral("ida@example.org");
const QString gail = QStringLiteral("gail@mail.example.test");

// A missing box and a missing label both read as an empty text, so callers check the box itself
// before they compare its text.
QString textOf(QWidget* box)
{
    auto* label = box ? box->findChild<QLabel*>(QStringLiteral("labelMessage")) : nullptr;
    return label ? label->text() : QString();
}

// The ids of the mails stored locally for the account. init() deletes them, so within a test the
// size of this list is the number of mails that test has stored.
QStringList rowsOf(const QString& account)
{
    return operateDB().getStringListBySql(account, QStringLiteral("SELECT mailid FROM mailInfoTable"));
}

// A translator for one of the program's languages, installed while it lives.
struct Language
{
    // A constructor cannot fail a test, so the result of the load is kept in loaded and the test
    // must check it before trusting a translated text.
    explicit Language(const QString& code)
    {
        currentLanguage = code;
        loaded = translator.load(installPath(QStringLiteral("language/%1.qm").arg(code)));
        QCoreApplication::installTranslator(&translator);
    }
    // The translator is taken out while it still exists, since members are destroyed after this
    // body. The language goes back to English, the same value init() sets.
    ~Language()
    {
        QCoreApplication::removeTranslator(&translator);
        currentLanguage = QStringLiteral("lang_EN");
    }
    QTranslator translator;
    bool loaded = false;
};

} // namespace

// Qt Test runs init() and cleanup() around every data row, not just every function. The accounts,
// the directory and the factory last for the whole run, while windows, stored mails, job lists and
// dialog answers start afresh for each row.
class tst_WriteMailChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recipientsAndSubject_data();
    void recipientsAndSubject();
    void closeQuestion_data();
    void closeQuestion();
    void gmailRule_data();
    void gmailRule();
    void gmailRuleChoosesTheRoad();
    void failureTextsInEveryLanguage_data();
    void failureTextsInEveryLanguage();
    void defaultSignatureSpeaksTheLanguage();

private:
    WriteMail* open(const QString& account);
    // Send pressed and the page's two answers given, when it was asked.
    void pressSend(WriteMail* w);
    void writeInstallation(const QByteArray& mailSection);

    QTemporaryDir data;
    ChecksFactory factory;
    // A window that agrees to close may delete itself, which closeQuestion() checks. The guarded
    // pointer is then null and cleanup() deletes nothing for it.
    QList<QPointer<WriteMail>> windows;
    QStringList asked;                      // object names of the dialogs run
    QList<int> answers;                     // what the next dialogs answer
};

void tst_WriteMailChecks::initTestCase()
{
    QVERIFY(data.isValid());
    // Set before anything else here, because writeInstallation() builds the path of its ini file
    // from it.
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    composeTest::writeAccounts({{anna, QString()}, {imapIda, QString()}, {gail, QString()}});
    QVERIFY(operateDB().updateLocalDBForSingleField(imapIda, settingTableName, QStringLiteral("mailtype"),
                                                    QStringLiteral("IMAP")));
    writeInstallation(QByteArray());
    // Every editor surface is a RecordingSurface from here on, which is what makes the static_cast
    // of editorSurface() in the tests valid.
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new RecordingSurface(parent); });
    WindowFactory::setInstance(&factory);
}

// Rewrites the whole ini file and loads it again. The argument is appended while the Mail group is
// still open, so "GmailDomain=mail.example.test\n" becomes Mail/GmailDomain, and an empty argument
// leaves that key unset. Text passed here must be complete lines of that group.
void tst_WriteMailChecks::writeInstallation(const QByteArray& mailSection)
{
    const QString ini = appDataPath + QStringLiteral("/installation-test.ini");
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Keys]\nSettingKey=Tavix-T1\n[Mail]\nMessageIdDomain=mail.example.invalid\n" + mailSection);
    // Closed before the load, so that the buffered text is on disk when the settings are read.
    f.close();
    QVERIFY(InstallSettings::loadFromFile(ini));
}

// Puts back what an earlier row may have changed: the "save failed" row of closeQuestion() takes
// an account's keys away, and sends and drafts leave rows in the local database that would spoil
// the counts.
void tst_WriteMailChecks::init()
{
    for (const QString& a : {anna, imapIda, gail}) {
        composeTest::giveKeys(a);
        operateDB().deleteLocalMailByMailID(a, rowsOf(a));
    }
    factory.sends.clear();
    factory.keyJobs = 0;
    factory.gmail.made.clear();
    asked.clear();
    answers.clear();
    currentLanguage = QStringLiteral("lang_EN");
    // Each dialog run through DialogRunner is noted by its object name and answered from the front
    // of the queue. With the queue empty the answer is Accepted, so a dialog nobody expected does
    // not block the test but still shows up in asked.
    DialogRunner::setAnswerer([this](QDialog* d) {
        asked << d->objectName();
        return answers.isEmpty() ? int(QDialog::Accepted) : answers.takeFirst();
    });
}

void tst_WriteMailChecks::cleanup()
{
    for (const QPointer<WriteMail>& w : qAsConst(windows))
        delete w.data();
    windows.clear();
    DialogRunner::setAnswerer({});
    // Boxes that are children of a compose window went with it above. This takes the remaining
    // ones, so that no later row starts with an old box on the screen.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<MsgBox*>(top))
            delete top;
}

// Opens a compose window with an empty source record and loads it at once. The window is entered
// in the list for cleanup(), so a caller must not leave a dangling pointer there by other means
// and need not delete it.
WriteMail* tst_WriteMailChecks::open(const QString& account)
{
    auto* w = new WriteMail(QSqlRecord(), 0, QString(), account);
    windows << w;
    w->loadSourceMail();
    return w;
}

// Plays the page's part of a send. The plain text is answered first, then the HTML, each only
// while an answer is pending: a send refused by the recipient check has asked nothing and gets
// nothing. The job may be made after this returns, so callers wait for it with QTRY_COMPARE.
void tst_WriteMailChecks::pressSend(WriteMail* w)
{
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
    auto* surface = static_cast<RecordingSurface*>(w->editorSurface());
    if (w->pendingPlainAnswers() > 0)
        w->slotGetTextPlainFromJS(QStringLiteral("plain"));
    if (w->pendingHtmlAnswers() > 0)
        w->slotGetTextHtmlFromJS(QStringLiteral("<p>html</p>"));
    Q_UNUSED(surface);
}

// ---- the checks before a send

void tst_WriteMailChecks::recipientsAndSubject_data()
{
    QTest::addColumn<QStringList>("toChips");    // added as a source mail adds them, unchecked
    QTest::addColumn<QString>("toTyped");        // left in the entry line
    QTest::addColumn<QString>("ccTyped");
    QTest::addColumn<QString>("bccTyped");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<int>("subjectAnswer");      // what the question answers
    QTest::addColumn<QString>("refusal");        // the error box's text, empty: none
    QTest::addColumn<bool>("asksSubject");
    QTest::addColumn<bool>("sent");

    const int ok = QDialog::Accepted, cancel = QDialog::Rejected;
    // The refusals are compared as message ids, because no translator is installed in this test
    // and an untranslated text comes back as its id.
    QTest::newRow("no recipient") << QStringList() << "" << "" << "" << "S" << ok
                                  << "msg_content_receiverError" << false << false;
    QTest::newRow("bad To chip") << QStringList{"Bob"} << "" << "" << "" << "S" << ok
                                 << "msg_content_receiverError" << false << false;
    QTest::newRow("bad text left in To") << QStringList() << "bob@" << "" << "" << "S" << ok
                                         << "msg_content_receiverError" << false << false;
    QTest::newRow("bad text left in CC") << QStringList{"bob@example.org"} << "" << "carl@@example.org" << ""
                                         << "S" << ok << "msg_content_ccError" << false << false;
    QTest::newRow("bad BCC") << QStringList{"bob@example.org"} << "" << "" << "hidden" << "S" << ok
                             << "msg_content_bccError" << false << false;
    // Both fields are bad here and only the CC error is expected, which fixes the order of the
    // checks.
    QTest::newRow("CC before BCC") << QStringList{"bob@example.org"} << "" << "x" << "y" << "S" << ok
                                   << "msg_content_ccError" << false << false;
    // A BCC address alone is enough of a recipient: To and CC may both be empty.
    QTest::newRow("only BCC") << QStringList() << "" << "" << "hidden@example.org" << "S" << ok << "" << false
                              << true;
    // The comma stands inside the quoted name, so it must not split the entry into two addresses,
    // of which "Doe would be a bad one.
    QTest::newRow("name with a comma") << QStringList{"\"Doe, Jane\" <jane@example.org>"} << "" << "" << "" << "S"
                                       << ok << "" << false << true;
    QTest::newRow("empty subject, send anyway") << QStringList{"bob@example.org"} << "" << "" << "" << "" << ok
                                                << "" << true << true;
    QTest::newRow("empty subject, go back") << QStringList{"bob@example.org"} << "" << "" << "" << "" << cancel
                                            << "" << true << false;
    // The subject as typed: blanks are a subject.
    QTest::newRow("subject of blanks") << QStringList{"bob@example.org"} << "" << "" << "" << "  " << ok << ""
                                       << false << true;
}

// Fills the window from the row, presses send and then looks at four things: the dialogs run, the
// error box, the jobs made and the mails stored.
void tst_WriteMailChecks::recipientsAndSubject()
{
    QFETCH(QStringList, toChips);
    QFETCH(QString, toTyped);
    QFETCH(QString, ccTyped);
    QFETCH(QString, bccTyped);
    QFETCH(QString, subject);
    QFETCH(int, subjectAnswer);
    QFETCH(QString, refusal);
    QFETCH(bool, asksSubject);
    QFETCH(bool, sent);
    WriteMail* w = open(anna);
    w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(false);
    for (const QString& chip : toChips)
        w->addReceiverAddress(chip);
    // setText() leaves the text in the entry line without the Enter that would finish it, so it is
    // the check at sending that has to find it.
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText(toTyped);
    w->findChild<QLineEdit*>(QStringLiteral("lineEditCC"))->setText(ccTyped);
    w->findChild<QLineEdit*>(QStringLiteral("lineEditBCC"))->setText(bccTyped);
    w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText(subject);
    // Queued for every row, also where no question is expected. An answer left unused is dropped
    // by the next init().
    answers << subjectAnswer;
    pressSend(w);

    QCOMPARE(asked.contains(QStringLiteral("subjectBlankBox")), asksSubject);
    // The refusal is a box that stays open without holding up the code, so it can be read after
    // pressSend() has returned.
    MsgBox* box = w->currentBox();
    if (!refusal.isEmpty()) {
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(textOf(box), refusal);
    }
    QTRY_COMPARE(factory.sends.size(), sent ? 1 : 0);
    // A refused or abandoned send stores nothing and asks nothing of the page.
    QCOMPARE(rowsOf(anna).size(), sent ? 1 : 0);
    if (!sent)
        QVERIFY(!w->isSending());
}

// ---- the question before closing

void tst_WriteMailChecks::closeQuestion_data()
{
    // What the window went through, what the question answers (-1: none is
    // expected), and whether the window is gone afterwards.
    QTest::addColumn<QString>("history");
    // The value -1 cannot be an answer to the question. It keeps closeQuestion() from queuing one
    // and makes it expect that no dialog was run at all.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    const int goBack = WriteMail::CloseGoBack, save = WriteMail::CloseSaveDraft, discard = WriteMail::CloseDiscard;
    QTest::newRow("nothing changed") << "" << -1 << true;
    QTest::newRow("subject typed, discard") << "subject" << discard << true;
    QTest::newRow("subject typed, go back") << "subject" << goBack << false;
    QTest::newRow("subject typed, save draft") << "subject" << save << true;
    QTest::newRow("text typed in To") << "to" << goBack << false;
    QTest::newRow("attachment added") << "attach" << goBack << false;
    QTest::newRow("editor changed") << "edit" << goBack << false;
    QTest::newRow("saved, nothing new") << "subject,save" << -1 << true;
    QTest::newRow("saved, then changed") << "subject,save,edit" << goBack << false;
    // A change the page reported before its answer is in that answer.
    QTest::newRow("changed, then saved") << "subject,edit,save" << -1 << true;
    // The draft holds the page as it was when it answered. An edit reported after that is not in
    // it, so the window still has something unsaved even though a save went through.
    QTest::newRow("changed after the page answered") << "subject,ask,answer,edit" << goBack << false;
    QTest::newRow("save failed") << "imap,subject,failedSave" << goBack << false;
    QTest::newRow("failed send keeps it in Sending") << "subject,failedSend" << -1 << true;
}

// Plays the history step by step, closes the window and compares the dialogs run, the window's
// fate and the stored rows. For "subject,save,edit" the subject is set, a draft is stored, the
// page reports a change, and closing must then ask.
void tst_WriteMailChecks::closeQuestion()
{
    QFETCH(QString, history);
    QFETCH(int, answer);
    QFETCH(bool, closed);
    const QStringList steps = history.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString account = steps.contains(QStringLiteral("imap")) ? imapIda : anna;
    // The keys go before the window is opened, so it never sees them. init() gives them back for
    // the next row.
    if (steps.contains(QStringLiteral("failedSave")))
        setAccountKeyData(account, {}, {});
    QPointer<WriteMail> w = open(account);
    // Answers the latest draft request by its id, as the page would. With no request pending it
    // does nothing.
    const auto draftAnswer = [&w](const QString& html) {
        const QStringList ids = w->pendingDraftAnswers();
        if (!ids.isEmpty())
            w->slotGetTextHtmlForDraftFromJS(html, ids.last());
    };
    for (const QString& step : steps) {
        if (step == QLatin1String("subject")) {
            w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText(QStringLiteral("Plans"));
        } else if (step == QLatin1String("to")) {
            w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText(QStringLiteral("bo"));
        } else if (step == QLatin1String("attach")) {
            const QString file = data.filePath(QStringLiteral("plan.txt"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            w->addAttachments({file});
        } else if (step == QLatin1String("edit")) {
            w->pageBridge()->javascriptCallQtContentChanged();
        } else if (step == QLatin1String("save") || step == QLatin1String("failedSave")) {
            // Calls the timer's slot directly, so no test waits for the interval. The save then
            // needs the page's answer, and the loop goes on only when the window has finished
            // saving.
            w->slotAutoSaveTimeOut();
            draftAnswer(QStringLiteral("<p>draft</p>"));
            QTRY_VERIFY(!w->isSavingDraft());
            // A failed save says so once; the box is not the question.
            asked.clear();
        } else if (step == QLatin1String("ask")) {
            // Leaves the request open on purpose, so that the "answer" step can come separately
            // and an edit can be placed after it.
            w->slotAutoSaveTimeOut();
        } else if (step == QLatin1String("answer")) {
            // The page answered before the change it reports after.
            draftAnswer(QStringLiteral("<p>draft</p>"));
        } else if (step == QLatin1String("failedSend")) {
            // A recipient is needed to get past the first check; the subject was set by the
            // earlier step, so the blank subject question does not come up either.
            w->addReceiverAddress(QStringLiteral("bob@example.org"));
            w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(false);
            pressSend(w);
            QTRY_COMPARE(factory.sends.size(), 1);
            factory.sends.first()->report(false, jobs::SendFailure::Unreachable);
            QVERIFY(!w->isSending());
        }
    }
    // The "answer" step does not wait for its save, so that is done here. Otherwise the close
    // could fall into the middle of a running save.
    QTRY_VERIFY(!w->isSavingDraft());

    // Dialogs from the history are forgotten, so that the comparison below sees only what closing
    // asked.
    asked.clear();
    if (answer >= 0)
        answers << answer;
    w->close();
    if (answer == WriteMail::CloseSaveDraft) {
        // The draft is asked for and stored; then the window goes.
        QVERIFY(w);
        draftAnswer(QStringLiteral("<p>kept</p>"));
    }
    // processEvents() does not by itself carry out every deleteLater(), so the deferred deletes
    // are sent explicitly. The second round takes a window whose deletion was only requested while
    // the events in between were handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(asked, answer >= 0 ? QStringList{QStringLiteral("closeUnsavedBox")} : QStringList());
    QCOMPARE(w.isNull(), closed);
    if (answer == WriteMail::CloseSaveDraft) {
        QCOMPARE(rowsOf(account).size(), 1);
        QCOMPARE(operateDB().getMailRecordByMailID(account, rowsOf(account).first()).value("content").toString(),
                 QStringLiteral("<p>kept</p>"));
    }
    if (answer == WriteMail::CloseDiscard)
        QVERIFY(rowsOf(account).isEmpty());
}

// ---- the Gmail rule

void tst_WriteMailChecks::gmailRule_data()
{
    QTest::addColumn<QString>("domain");   // Mail/GmailDomain, empty: not set
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("gmail");
    QTest::newRow("default domain") << "" << "a@gmail.com" << true;
    QTest::newRow("default, other case") << "" << "A@GMail.COM" << true;
    // The part after the at sign must equal the domain as a whole: notgmail.com ends in gmail.com
    // and is still not Gmail, and neither is the subdomain mx.gmail.com below.
    QTest::newRow("default, only ends in it") << "" << "a@notgmail.com" << false;
    QTest::newRow("default, no at sign") << "" << "gmail.com" << false;
    QTest::newRow("default, a subdomain") << "" << "a@mx.gmail.com" << false;
    QTest::newRow("configured") << "mail.example.test" << "gail@mail.example.test" << true;
    QTest::newRow("configured, other case") << "mail.example.test" << "gail@MAIL.Example.TEST" << true;
    QTest::newRow("configured with its at sign") << "@mail.example.test" << "gail@mail.example.test" << true;
    // A configured domain replaces the default instead of adding to it.
    QTest::newRow("configured, not the default") << "mail.example.test" << "a@gmail.com" << false;
    QTest::newRow("configured, only ends in it") << "mail.example.test" << "a@xmail.example.test" << false;
}

void tst_WriteMailChecks::gmailRule()
{
    QFETCH(QString, domain);
    QFETCH(QString, account);
    QFETCH(bool, gmail);
    writeInstallation(domain.isEmpty() ? QByteArray() : "GmailDomain=" + domain.toUtf8() + "\n");
    // A failed QCOMPARE returns from the function at once. The guard puts the default domain back
    // in that case too, so later tests do not run with this row's setting.
    const auto restore = qScopeGuard([this] { writeInstallation(QByteArray()); });
    QCOMPARE(accountKind::isGmail(account), gmail);
    // The account is passed as IMAP, so this shows that the Gmail rule wins over the stored mail
    // type, and that an address outside the domain does not become Gmail this way.
    QCOMPARE(accountKind::kindOf(account, QStringLiteral("IMAP")) == accountKind::Kind::Gmail, gmail);
}

void tst_WriteMailChecks::gmailRuleChoosesTheRoad()
{
    // An account of the configured domain sends through the Gmail job, in
    // whatever case it is written; the default domain is then ordinary.
    writeInstallation("GmailDomain=MAIL.example.test\n");
    const auto restore = qScopeGuard([this] { writeInstallation(QByteArray()); });
    for (const QString& account : {gail, anna}) {
        WriteMail* w = open(account);
        w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(false);
        w->addReceiverAddress(QStringLiteral("bob@example.org"));
        w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText(QStringLiteral("Road"));
        pressSend(w);
    }
    // Waits for the total of both roads first, then checks the split. Two jobs on the same road
    // would pass this line and fail the next.
    QTRY_COMPARE(factory.gmail.made.size() + factory.sends.size(), 2);
    QCOMPARE(factory.gmail.made.size(), 1);
    QCOMPARE(factory.gmail.made.first()->account, gail);
    QCOMPARE(factory.sends.size(), 1);
    QCOMPARE(factory.sends.first()->jobTag(), anna + QString::number(ThreadPublic::ModeSendMail));
}

// ---- what the user reads, in each language

void tst_WriteMailChecks::failureTextsInEveryLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("simplified Chinese") << "lang_CH";
    QTest::newRow("traditional Chinese") << "lang_TC";
    QTest::newRow("English") << "lang_EN";
}

void tst_WriteMailChecks::failureTextsInEveryLanguage()
{
    QFETCH(QString, language);
    Language shown(language);
    QVERIFY(shown.loaded);
    const bool chinese = language != QLatin1String("lang_EN");
    // A Chinese text holds no English word: no detail was left untranslated.
    const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    QSet<QString> seen;
    // Runs over the numeric range of the causes, so a value added between Stopped and Other is
    // covered without a change here.
    for (int f = int(jobs::SendFailure::Stopped); f <= int(jobs::SendFailure::Other); ++f) {
        const QString text = WriteMail::sendFailureText(f);
        QVERIFY2(!text.isEmpty() && !text.contains(QLatin1String("writeMail_")), qPrintable(text));
        QVERIFY2(!chinese || !latinWord.match(text).hasMatch(), qPrintable(text));
        // Equal texts fall together in the set, so two causes sharing their words leave it one
        // short of the count compared below.
        seen.insert(text);
    }
    // Every cause its own words.
    QCOMPARE(seen.size(), int(jobs::SendFailure::Other) - int(jobs::SendFailure::Stopped) + 1);
    // The text id starts with "writeMail_", so finding that in the result means the translation is
    // absent from the language file.
    for (const QString& word : {QStringLiteral("unreachable"), QStringLiteral("serverError"),
                                QStringLiteral("notKeys"), QStringLiteral("refused")}) {
        const QString text = WriteMail::keyPairFailureText(word);
        QVERIFY2(!text.isEmpty() && !text.contains(QLatin1String("writeMail_")), qPrintable(word));
        QVERIFY2(!chinese || !latinWord.match(text).hasMatch(), qPrintable(text));
    }
    QVERIFY(WriteMail::keyPairFailureText(QString()).isEmpty());

    // A send the server could not be reached for: the box names the cause.
    WriteMail* w = open(anna);
    w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(false);
    w->addReceiverAddress(QStringLiteral("bob@example.org"));
    w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText(QStringLiteral("Plans"));
    pressSend(w);
    QTRY_COMPARE(factory.sends.size(), 1);
    factory.sends.first()->report(false, jobs::SendFailure::Unreachable);
    MsgBox* box = w->findChild<MsgBox*>(QStringLiteral("sendFailedBox"));
    QVERIFY(box);
    const QString text = textOf(box);
    // The cause is only part of the box's text, hence contains(). The whole text is then checked
    // for English words, which also covers the sentence around the cause.
    QVERIFY2(text.contains(WriteMail::sendFailureText(int(jobs::SendFailure::Unreachable))), qPrintable(text));
    QVERIFY2(!chinese || !latinWord.match(text).hasMatch(), qPrintable(text));
    // The box is as tall as its text needs.
    auto* label = box->findChild<QLabel*>(QStringLiteral("labelMessage"));
    // heightForWidth() gives the height the wrapped text needs at the label's present width. A
    // smaller label would cut off its last lines.
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
}

void tst_WriteMailChecks::defaultSignatureSpeaksTheLanguage()
{
    Language chinese(QStringLiteral("lang_CH"));
    QVERIFY(chinese.loaded);
    // Loaded but never installed: it is asked directly for the English text while the program
    // itself goes on showing Chinese.
    QTranslator english;
    QVERIFY(english.load(installPath(QStringLiteral("language/lang_EN.qm"))));
    const QString englishDefault = english.translate("loginDlg", "mail_signString", "mailSignString");
    QVERIFY(!englishDefault.isEmpty());
    const QString shown = QCoreApplication::translate("loginDlg", "mail_signString", "mailSignString");
    // If both languages had the same default, the first case below would pass even without the
    // stored text being replaced.
    QVERIFY(shown != englishDefault);
    const struct {
        QString stored;
        QString expected;
    } cases[] = {
        {englishDefault, shown},                        // the wizard's text of another day
        {QStringLiteral("Ivan, Sales"), QStringLiteral("Ivan, Sales")},   // the user's own stays
    };
    // Each case stores a signature, switches it on and opens a new window, since the signature
    // reaches the page while the window loads. The stored English default must appear in Chinese,
    // while "Ivan, Sales" must appear unchanged.
    for (const auto& c : cases) {
        QVERIFY(operateDB().updateLocalDB(anna, settingTableName,
                                          {{QStringLiteral("signstring"), c.stored}, {QStringLiteral("enablesign"), 1}},
                                          QString(), {}, QStringLiteral("test")));
        WriteMail* w = open(anna);
        const QStringList scripts = static_cast<RecordingSurface*>(w->editorSurface())->scripts;
        QVERIFY(!scripts.isEmpty());
        // The signature sits inside a longer script, so the first and last characters of the
        // literal are taken off and only its escaped inside is looked for.
        QVERIFY2(scripts.last().contains(scriptStringLiteral(c.expected).mid(1).chopped(1)), qPrintable(scripts.last()));
    }
}

QTEST_MAIN(tst_WriteMailChecks)
#include "tst_writeMailChecks.moc"

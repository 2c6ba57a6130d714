// Attachments in the conversation view, against stand-ins of the preview,
// the Gmail attachment download and the cloud transfer worker: what a double
// click does with which file, the names the save dialog proposes, the
// judgement of big-attachment links (scheme, host, size, description), the
// download's progress and cancel, the Gmail job keyed by the row's mail id
// with its end, the once-per-view body fetch of an IMAP mail, and the
// quick-reply bar of the page.

#include "mail/reading/conversation/conversationSupport.h"
#include "quickReplySupport.h"

#include "mail/reading/MailChatForm.h"
#include "platform/urlOpener.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <functional>

using namespace quickReplyTest;

namespace {
// Upper limit in milliseconds for a page to load or a script to answer; a wait ends as soon as its
// condition holds.
constexpr int pageWaitMs = 60000;

// The addresses matter: makeAccount decides by the ending @gmail.com what it tells
// createAccountStore, so only the third account gets a store made with that flag set.
const QString plainAccount = QStringLiteral("anna@tavix.test");
const QString imapAccount = QStringLiteral("ian@tavix.test");
const QString gmailAccount = QStringLiteral("gina@gmail.com");

// Encrypts a value the way settings are stored. A failure gives an empty string, which shows up
// later as a refused link or a missing token.
QString sealed(const QString& json)
{
    bool ok = false;
    const QString s = getUserAccountInfo::encryptSettingValue(json, &ok);
    return ok ? s : QString();
}

// The JSON inside a big-attachment link, sealed. Size is a string, not a number. The name is
// pasted in without escaping, so a caller who wants a backslash in it has to pass the JSON form,
// two of them.
QString description(const QString& name, const QString& size, const QString& cloudId = QStringLiteral("c-1"))
{
    return sealed(QStringLiteral("{\"name\":\"%1\",\"size\":\"%2\",\"cloudId\":\"%3\"}").arg(name, size, cloudId));
}

// The download address comes first and everything from &att= on is the program's own addition; the
// part before it is also the key under which a running download is known.
QString bigLink(const QString& download, const QString& desc)
{
    return download + QStringLiteral("&att=") + desc + QStringLiteral("&brelmond=1");
}
} // namespace

// The cloud transfer worker's stand-in: records its parameters and stops.
class FakeCloudWorker : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;
    // The eight arguments of the last initDownloadPara call in their order, so one comparison
    // covers the whole hand-over.
    QStringList params;
    QStringList stops;
public slots:
    // The view holds this worker as a plain QThread and cannot know this class, so slots and
    // signals are found by name at run time. Their names and parameter types have to stay as the
    // view expects them.
    void initDownloadPara(QString account, QString cloudType, QString operation, QString link, QString sealedDesc,
                          QString target, QString size, QString cloudId)
    {
        params = QStringList{account, cloudType, operation, link, sealedDesc, target, size, cloudId};
    }
    // Only notes the request; the test decides when the download is over by emitting
    // signalDownloadFileOver itself.
    void slotStopThreadByManual(QString id) { stops << id; }
signals:
    void signalReportDownloadProgress(QString id, int percent, QString text, bool flag);
    void signalDownloadFileOver(QString id);

protected:
    // Returns at once, where QThread's own run() would enter an event loop and keep the thread
    // alive. The thread's end therefore says nothing about the job: progress and results come from
    // the test's own emits.
    void run() override {}
};

// The Gmail attachment download's stand-in.
class FakeGmailAttachmentWorker : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;
signals:
    // Emitted by the test in place of a real download; result is the raw answer, such as the text
    // fail.
    void signalDownloadAttachmentOver(QString account, QString gmailId, QString mailId, QByteArray result);

protected:
    void run() override {}
};

// The Gmail job worker's stand-in for the send of a quick reply.
class FakeGmailSendWorker : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;
    QStringList params;
public slots:
    void initGmailSendPara(QString mailId, QString draftId, QString receivers)
    {
        // mailId is the id of the reply's own row here, not that of the mail being answered.
        params = QStringList{mailId, draftId, receivers};
    }
signals:
    void signalThreadGmailPublicSendOver(QString account, QString mailId, QByteArray reply, QString receivers);

protected:
    void run() override {}
};

class RecordingFactory : public WindowFactory
{
public:
    struct Preview {
        QStringList pictures;
        QString current;
    };
    QList<Preview> previews;
    // Guarded pointers, because the view sets these windows to delete themselves on close; an
    // entry turns null when that happens.
    QList<QPointer<QWidget>> previewWindows;
    // The workers belong to the parent passed in, so a pointer in this list is good only as long
    // as that parent, and the worker itself, lives.
    QList<FakeCloudWorker*> clouds;
    QList<FakeGmailAttachmentWorker*> gmailJobs;
    QList<QStringList> gmailArgs;

    // The parent is dropped: the dialog stands alone and goes away on close or in cleanupTestCase.
    QDialog* createAttachmentDisplay(const QStringList& pictures, const QString& current, QWidget*) override
    {
        previews << Preview{pictures, current};
        auto* w = new QDialog;
        previewWindows << w;
        return w;
    }
    QThread* createGmailAttachmentDownload(const QString& account, const QStringList& items, const QString& gmailId,
                                           const QString& accessToken, const QString& participants,
                                           const QString& mailId, QObject* parent) override
    {
        // The item list is joined with | into one string, so that the call fits in a flat list:
        // two items come out as a.pdf/ANGjdJ1|b.png/ANGjdJ2.
        gmailArgs << QStringList{account, items.join('|'), gmailId, accessToken, participants, mailId};
        auto* w = new FakeGmailAttachmentWorker(parent);
        gmailJobs << w;
        return w;
    }
    QList<FakeGmailSendWorker*> gmailSends;
    QList<QStringList> gmailSendArgs;
    QThread* createThreadGmailPublic(int operation, const QString& account, const QString& accessToken,
                                     QObject* parent) override
    {
        // Only what the factory is told; the ids and receivers follow through initGmailSendPara
        // and are kept by the worker.
        gmailSendArgs << QStringList{QString::number(operation), account, accessToken};
        auto* w = new FakeGmailSendWorker(parent);
        gmailSends << w;
        return w;
    }
    // Nothing to record yet, since the link and target reach the worker later through
    // initDownloadPara.
    QThread* createCloudDownload(QObject* parent) override
    {
        auto* w = new FakeCloudWorker(parent);
        clouds << w;
        return w;
    }
};

// initTestCase builds the files, accounts and mails once and the cases share them, while init()
// clears the records before every case. Dialogs never wait for a user: DialogRunner passes them to
// answer, and opened URLs and created workers end up in the members here for the checks. A case
// that changes a stored mail has to allow for the others that read it.
class TestConversationAttachments : public QObject
{
    Q_OBJECT
    QTemporaryDir data;
    RecordingFactory factory;
    QList<QUrl> opened;
    // What the dialogs saw, and how the next one is answered.
    QStringList dialogsSeen;
    // Returns the dialog's result code. While it is empty, a dialog counts as rejected.
    std::function<int(QDialog*)> answer;
    // Stands before the real name of a stored attachment. What the user sees must not contain it:
    // 0123456789abcdef-a-archive.zip is proposed as archive.zip.
    QString prefix = QStringLiteral("0123456789abcdef-a-");
    QTranslator english;

    // Full path of a stored attachment. It reads appDataPath at the time of the call, so it is of
    // use only once initTestCase has set that.
    QString stored(const QString& name) const { return appDataPath + QStringLiteral("/Download/") + prefix + name; }

    // Creates the account's store and its one settings row. A token is written only when mailType
    // is empty, and then sealed; with both given the token is ignored. False means that the store
    // or the row could not be made.
    static bool makeAccount(const QString& account, const QString& mailType, const QString& token)
    {
        operateDB store;
        if (!store.createAccountStore(account, account.endsWith(QLatin1String("@gmail.com"))))
            return false;
        if (mailType.isEmpty() && !token.isEmpty())
            return store.executeSqlQueryAction(
                account, QStringLiteral("INSERT INTO %1 (mailaddress, accesstoken) VALUES (?,?)").arg(settingTableName),
                QStringLiteral("test settings row"), {account, sealed(token)});
        // Also the way of plainAccount, whose mailtype is the empty string.
        return store.executeSqlQueryAction(
            account, QStringLiteral("INSERT INTO %1 (mailaddress, mailtype) VALUES (?,?)").arg(settingTableName),
            QStringLiteral("test settings row"), {account, mailType});
    }

    // Answers a save dialog with target; records the proposed file name.
    std::function<int(QDialog*)> saveTo(const QString& target)
    {
        // The target is captured by value because the function outlives this call: it is kept in
        // answer and runs when a dialog opens.
        return [this, target](QDialog* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            // Any other dialog, such as a question box, is turned down, so that a case expecting a
            // save dialog does not agree to something else.
            if (!fd)
                return int(QDialog::Rejected);
            // Has to be read before selectFile below replaces the proposal with the target.
            const QFileInfo proposed(fd->selectedFiles().value(0));
            dialogsSeen << QStringLiteral("save:") + proposed.fileName();
            // Save dialogs start in the data folder's Download folder.
            if (proposed.absolutePath() != QDir(appDataPath + QStringLiteral("/Download")).absolutePath())
                dialogsSeen << QStringLiteral("started in ") + proposed.absolutePath();
            // The view takes the path from the dialog after it returns, so selecting the file and
            // accepting is all a user would have done.
            fd->selectFile(target);
            return int(QDialog::Accepted);
        };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(data.isValid());
        // The box must name the file: its text comes from the translation.
        QVERIFY(english.load(QStringLiteral(TAVIX_BIN_DIR "/language/lang_EN")));
        QCoreApplication::installTranslator(&english);
        // Set before the folders, files and stores below, whose paths are built from it.
        appDataPath = data.path();
        QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
        QDir(appDataPath).mkpath(QStringLiteral("Download"));
        QDir(appDataPath).mkpath(QStringLiteral("out"));
        conversationTest::installTemplates();
        // A small installation file on hosts under the .test domain and the loopback address, so
        // the list of allowed download hosts is known exactly.
        const QString ini = data.filePath("installation.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Hosts]\nAccountServer=https://127.0.0.1:1/MailServer/\nFileServer=https://fs.tavix.test/files/\n"
                "[Keys]\nSettingKey=k3y!Tvx8\n[Cloud]\nDownloadHosts=files.tavix.test, OneDrive.Tavix.test,127.0.0.1\n");
        f.close();
        QVERIFY(InstallSettings::loadFromFile(ini));
        // The entries come out without blanks and in lower case, OneDrive.Tavix.test as
        // onedrive.tavix.test, and the host of FileServer is added at the end without its path.
        QCOMPARE(MailChatForm::cloudDownloadHosts(),
                 (QStringList{"files.tavix.test", "onedrive.tavix.test", "127.0.0.1", "fs.tavix.test"}));

        // Returning true tells the caller that the URL was opened; the cases then look in opened.
        platform::UrlOpener::setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
        // Message boxes are noted here by object name, before they are answered. File dialogs are
        // noted by the answer functions, since only those look at the proposed name.
        DialogRunner::setAnswerer([this](QDialog* d) {
            if (auto* box = qobject_cast<MsgBox*>(d))
                dialogsSeen << QStringLiteral("box:") + box->objectName();
            return answer ? answer(d) : int(QDialog::Rejected);
        });
        // In place before the first view is built, so no view can get a real worker.
        WindowFactory::setInstance(&factory);

        // The content names its file, so a saved copy can be traced to its source. Suffixes in
        // upper case and a name without any suffix are there on purpose.
        for (const char* name : {"report.PDF", "photo.JPG", "pic2.png", "archive.zip", "page.html", "notes"}) {
            QFile a(stored(QLatin1String(name)));
            QVERIFY(a.open(QIODevice::WriteOnly));
            a.write("content of " + QByteArray(name));
        }
        // A real file with a suffix that would be opened, so only its absence from the mail's list
        // can keep a double click from acting on it.
        QFile outside(appDataPath + QStringLiteral("/outside.pdf"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("not an attachment");

        QVERIFY(makeAccount(plainAccount, QString(), QString()));
        QVariantMap withFiles = inboxMail(QStringLiteral("INBOX-uid-1"), QStringLiteral("2024-03-05(Tue) 14:07:09"),
                                          QStringLiteral("Bo <bo@tavix.test>"), QStringLiteral("Files"));
        // One column holds the paths, separated by CR LF. Their order counts: the preview must get
        // photo.JPG before pic2.png.
        withFiles.insert("attachment", QStringList{stored("report.PDF"), stored("photo.JPG"), stored("archive.zip"),
                                                   stored("page.html"), stored("pic2.png"), stored("notes")}
                                           .join(QStringLiteral("\r\n")));
        QVERIFY(insertMail(plainAccount, withFiles));
        QVariantMap answered = inboxMail(QStringLiteral("INBOX-uid-2"), QStringLiteral("2024-03-06(Wed) 14:07:09"),
                                         QStringLiteral("Bo <bo@tavix.test>"), QStringLiteral("Answered"));
        // Holds the key of the answer, not its text. A value here makes the page show the answer
        // in place of the buttons.
        answered.insert("quickreplycontent", QStringLiteral("Thanks"));
        QVERIFY(insertMail(plainAccount, answered));

        // A mail whose body links a big attachment.
        QVariantMap linked = inboxMail(QStringLiteral("INBOX-uid-3"), QStringLiteral("2024-03-07(Thu) 14:07:09"),
                                       QStringLiteral("Bo <bo@tavix.test>"), QStringLiteral("Big file"));
        // Escaping turns the & before att and brelmond into &amp;, as an href needs; the browser
        // turns it back, so the click delivers the link as bigLink built it.
        linked.insert("content", QStringLiteral("<p><a id=\"big\" href=\"%1\">plans.zip</a></p>")
                                     .arg(bigLink(QStringLiteral("https://files.tavix.test/get?id=8"),
                                                  description(QStringLiteral("plans.zip"), QStringLiteral("77"))).toHtmlEscaped()));
        QVERIFY(insertMail(plainAccount, linked));

        QVERIFY(makeAccount(imapAccount, QStringLiteral("IMAP"), QString()));
        QVariantMap headerOnly = inboxMail(QStringLiteral("INBOX-uid-5"), QStringLiteral("2024-03-05(Tue) 14:07:09"),
                                           QStringLiteral("bo@tavix.test"), QStringLiteral("Header only"));
        // Marks the mail as known by its header only, which is what makes the view ask for the
        // body. INBOX-uid-6 below keeps true and must not be fetched.
        headerOnly.insert("attachmentdownload", false);
        QVERIFY(insertMail(imapAccount, headerOnly));
        QVERIFY(insertMail(imapAccount, inboxMail(QStringLiteral("INBOX-uid-6"), QStringLiteral("2024-03-06(Wed) 14:07:09"),
                                                  QStringLiteral("bo@tavix.test"), QStringLiteral("Whole"))));

        // No mailtype but a token: this takes the branch of makeAccount that seals it. The view
        // must hand it to the jobs in clear again.
        QVERIFY(makeAccount(gmailAccount, QString(), QStringLiteral("token-123")));
        QVariantMap gmail = inboxMail(QStringLiteral("18c0ffee"), QStringLiteral("2024-03-05(Tue) 14:07:09"),
                                      QStringLiteral("Bo <bo@tavix.test>"), QStringLiteral("Gmail files"));
        gmail.insert("attachmentdownload", false);
        // Name and id are split by a slash, items by semicolons. The doubled and the trailing
        // semicolon leave empty items, which must not reach the job.
        gmail.insert("attachmentid", QStringLiteral("a.pdf/ANGjdJ1;;b.png/ANGjdJ2;"));
        gmail.insert("messageid", QStringLiteral("<CAF1@mail.gmail.com>"));
        // The blanks around the address must be gone in the participants passed to the job.
        gmail.insert("receiver", QStringLiteral(" gina@gmail.com "));
        QVERIFY(insertMail(gmailAccount, gmail));
        // The same mail, still marked as not downloaded but with no attachment ids, so there is
        // nothing to start a job for. The quick-reply case answers this one.
        QVariantMap noFiles = gmail;
        noFiles.insert("mailid", QStringLiteral("18c0ffef"));
        noFiles.insert("attachmentid", QString());
        QVERIFY(insertMail(gmailAccount, noFiles));
    }

    void cleanupTestCase()
    {
        // The factory and both handlers refer to this object, so they are taken out before it
        // goes.
        WindowFactory::setInstance(nullptr);
        DialogRunner::setAnswerer({});
        platform::UrlOpener::setHandler({});
        // Removes the preview windows still open; for one already closed the pointer is null and
        // the delete does nothing.
        for (const QPointer<QWidget>& w : qAsConst(factory.previewWindows))
            delete w.data();
    }

    void init()
    {
        opened.clear();
        dialogsSeen.clear();
        // Some answers hold references to locals of the case that set them, such as boxText, so
        // none may live on into the next case.
        answer = nullptr;
    }

    void attachmentAction_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("action");
        // The enum values travel as int, which QTest can store and print without registering a
        // type.
        const int preview = int(MailChatForm::AttachmentAction::Preview), open = int(MailChatForm::AttachmentAction::Open),
                  confirm = int(MailChatForm::AttachmentAction::ConfirmThenOpen),
                  save = int(MailChatForm::AttachmentAction::Save);
        // The suffix is compared without regard to case: report.PDF is handled as pdf.
        QTest::newRow("pdf upper case") << "/d/x-a-report.PDF" << open;
        QTest::newRow("docx") << "/d/letter.docx" << open;
        QTest::newRow("jpg upper case") << "/d/photo.JPG" << preview;
        QTest::newRow("bmp") << "/d/scan.bmp" << preview;
        QTest::newRow("zip") << "/d/0123456789abcdef-a-archive.zip" << save;
        QTest::newRow("no suffix") << "/d/notes" << save;
        // The suffix must come from the file name alone. Cutting the whole path at its last dot
        // would give png/notes here.
        QTest::newRow("dot only in the folder") << "/d/pics.png/notes" << save;
        // From here on come types that can run code once the desktop opens them, so they need a
        // yes first.
        QTest::newRow("html") << "/d/page.html" << confirm;
        QTest::newRow("htm upper case") << "/d/page.HTM" << confirm;
        QTest::newRow("svg") << "/d/logo.svg" << confirm;
        QTest::newRow("js") << "/d/app.js" << confirm;
        QTest::newRow("desktop entry") << "/d/start.desktop" << confirm;
        QTest::newRow("shell script") << "/d/install.sh" << confirm;
        // Only the last suffix counts: photo.png.sh is a shell script and not a picture.
        QTest::newRow("script behind a picture name") << "/d/photo.png.sh" << confirm;
    }
    void attachmentAction()
    {
        QFETCH(QString, path);
        QFETCH(int, action);
        // The decision rests on the path text alone; none of the files in /d exist.
        QCOMPARE(int(MailChatForm::attachmentActionFor(path)), action);
    }

    void saveAsProposal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("proposal");
        QTest::newRow("name and size") << "report.pdf (12.5KB)" << "report.pdf";
        QTest::newRow("bytes") << "tiny.txt (10 B)" << "tiny.txt";
        // Only the size at the end is cut off, so (final) stays and (3.0MB) goes.
        QTest::newRow("parentheses in the name") << "Budget (final).xlsx (3.0MB)" << "Budget (final).xlsx";
        // A closing parenthesis alone is not enough: draft is no size, so the text is kept whole.
        QTest::newRow("parentheses that are no size") << "notes (draft)" << "notes (draft)";
        QTest::newRow("name ending in a parenthesis") << "photo (2).jpg" << "photo (2).jpg";
        QTest::newRow("plain name") << "plain.txt" << "plain.txt";
        QTest::newRow("blanks around") << "  a.doc (1.0GB)  " << "a.doc";
    }
    void saveAsProposal()
    {
        QFETCH(QString, text);
        QFETCH(QString, proposal);
        QCOMPARE(MailChatForm::saveAsProposal(text), proposal);
    }

    void bigAttachmentLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("cloudType");
        const QString good = description(QStringLiteral("plans.zip"), QStringLiteral("1048576"));
        const QString dl = QStringLiteral("https://files.tavix.test/get?id=7");
        // The size arrives as the string 1048576 and is expected as the number.
        QTest::newRow("allowed host") << bigLink(dl, good) << true << "plans.zip" << qint64(1048576)
                                      << "MorvaneCloudType";
        // Host names are compared without regard to case, and this host gives the cloud type
        // oneDrive instead of MorvaneCloudType.
        QTest::newRow("host in other case, one drive")
            << bigLink(QStringLiteral("https://ONEDRIVE.tavix.test/x"), good) << true << "plans.zip" << qint64(1048576)
            << "oneDrive";
        QTest::newRow("the file server") << bigLink(QStringLiteral("https://fs.tavix.test/files/1"), good) << true
                                         << "plans.zip" << qint64(1048576) << "MorvaneCloudType";
        QTest::newRow("loopback fake with port")
            << bigLink(QStringLiteral("https://127.0.0.1:8443/get"), good) << true << "plans.zip" << qint64(1048576)
            << "MorvaneCloudType";
        // The description may arrive percent-encoded and has to be decoded before it is unsealed.
        QTest::newRow("description percent-encoded")
            << bigLink(dl, QString::fromLatin1(QUrl::toPercentEncoding(good))) << true << "plans.zip"
            << qint64(1048576) << "MorvaneCloudType";
        // The cap itself is still allowed: 4294967296 bytes are 4 times 1024 to the third power.
        // The row below with one byte more is refused.
        QTest::newRow("exactly the cap")
            << bigLink(dl, description(QStringLiteral("big.iso"), QStringLiteral("4294967296"))) << true << "big.iso"
            << MailChatForm::bigAttachmentCap << "MorvaneCloudType";
        // Four backslashes in this source are two in the JSON and one in the name, so the name
        // reads ..\..\etc\passwd. Only the part after the last separator is kept, which leaves
        // passwd.
        QTest::newRow("folder parts of the name go")
            << bigLink(dl, description(QStringLiteral("..\\\\..\\\\etc\\\\passwd"), QStringLiteral("5"))) << true
            << "passwd" << qint64(5) << "MorvaneCloudType";

        // A size of -1 in these rows means that the size is not checked.
        QTest::newRow("http") << bigLink(QStringLiteral("http://files.tavix.test/get"), good) << false << "" << qint64(-1) << "";
        QTest::newRow("ftp") << bigLink(QStringLiteral("ftp://files.tavix.test/get"), good) << false << "" << qint64(-1) << "";
        QTest::newRow("file") << bigLink(QStringLiteral("file:///etc/passwd?x"), good) << false << "" << qint64(-1) << "";
        QTest::newRow("javascript") << bigLink(QStringLiteral("javascript:alert(1)"), good) << false << "" << qint64(-1) << "";
        QTest::newRow("other host") << bigLink(QStringLiteral("https://evil.test/get"), good) << false << "" << qint64(-1) << "";
        // The allowed name stands at the start, but the host is files.tavix.test.evil.test: hosts
        // must be equal, not merely begin alike.
        QTest::newRow("allowed name as a prefix")
            << bigLink(QStringLiteral("https://files.tavix.test.evil.test/get"), good) << false << "" << qint64(-1) << "";
        // Everything before the @ is user info; the host of this address is evil.test.
        QTest::newRow("allowed name as user info")
            << bigLink(QStringLiteral("https://files.tavix.test@evil.test/get"), good) << false << "" << qint64(-1) << "";
        // An entry covers only the host it names, not the ones below it.
        QTest::newRow("sub-domain of an allowed host")
            << bigLink(QStringLiteral("https://x.files.tavix.test/get"), good) << false << "" << qint64(-1) << "";
        // The link is refused but its size is still expected, so the parser has to fill in the
        // size before it judges it.
        QTest::newRow("above the cap")
            << bigLink(dl, description(QStringLiteral("big.iso"), QStringLiteral("4294967297"))) << false << ""
            << qint64(4294967297LL) << "";
        QTest::newRow("size no number") << bigLink(dl, description(QStringLiteral("a.zip"), QStringLiteral("12MB")))
                                        << false << "" << qint64(-1) << "";
        QTest::newRow("negative size") << bigLink(dl, description(QStringLiteral("a.zip"), QStringLiteral("-1")))
                                       << false << "" << qint64(-1) << "";
        // Without &att= the whole link is the download address, and it is refused for want of a
        // name and a size.
        QTest::newRow("no description") << dl << false << "" << qint64(-1) << "";
        // Plain JSON with valid fields: a description counts only when it can be unsealed.
        QTest::newRow("description not sealed")
            << bigLink(dl, QStringLiteral("{\"name\":\"a.zip\",\"size\":\"1\"}")) << false << "" << qint64(-1) << "";
        // Unsealing works here, but the content is an array where an object is needed.
        QTest::newRow("sealed, no object") << bigLink(dl, sealed(QStringLiteral("[1,2]"))) << false << "" << qint64(-1) << "";
        QTest::newRow("empty name") << bigLink(dl, description(QString(), QStringLiteral("1"))) << false << "" << qint64(-1) << "";
        // After the folder part is cut, .. is left, which is no file name.
        QTest::newRow("name of dots") << bigLink(dl, description(QStringLiteral("a/.."), QStringLiteral("1"))) << false
                                      << "" << qint64(-1) << "";
    }
    void bigAttachmentLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, accepted);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, cloudType);
        const MailChatForm::BigAttachmentLink parsed =
            MailChatForm::parseBigAttachmentLink(link, MailChatForm::cloudDownloadHosts());
        // On a mismatch the parser's own reason is printed, which tells which of the checks spoke.
        QVERIFY2(parsed.ok() == accepted, qPrintable(parsed.refusal));
        // Holds for refused links too: the download address is split off whatever the verdict.
        QCOMPARE(parsed.downloadLink, link.section(QStringLiteral("&att="), 0, 0));
        if (size >= 0)
            QCOMPARE(parsed.size, size);
        // The fields below mean something only for an accepted link.
        if (!accepted)
            return;
        QCOMPARE(parsed.name, name);
        QCOMPARE(parsed.cloudType, cloudType);
        QCOMPARE(parsed.cloudId, QStringLiteral("c-1"));
        // Nothing is allowed when the installation names no host.
        QVERIFY(!MailChatForm::parseBigAttachmentLink(link, QStringList()).ok());
    }

    // Walks through the outcomes of a double click on one mail: ignored, opened, previewed and
    // opened after a question. The view compares the path it gets with the mail's list and acts on
    // an exact match only.
    void doubleClickActsOnListedFilesOnly()
    {
        MailChatForm view;
        view.loadMailConversation(plainAccount, {QStringLiteral("INBOX-uid-1")});
        QCOMPARE(view.attachmentList().size(), 6);

        // Not in the mail's list, or not quite: nothing happens.
        for (const QString& path : {appDataPath + QStringLiteral("/outside.pdf"), QStringLiteral("/etc/passwd"),
                                    QStringLiteral("file://") + stored("report.PDF"),
                                    appDataPath + QStringLiteral("/Download/../Download/") + prefix + "report.PDF"})
            view.slotAttachmentDblClick(path);
        // The last two paths lead to a listed file, one as a file URL and one by way of a .. part.
        // Being the same file is not enough; the text has to equal the list entry.
        QVERIFY(opened.isEmpty());
        QVERIFY(dialogsSeen.isEmpty());
        // Together with the count of 1 below this needs a factory that has made no preview yet, so
        // no earlier case may open one.
        QVERIFY(factory.previews.isEmpty());

        // A document: the desktop gets the file's own URL.
        view.slotAttachmentDblClick(stored("report.PDF"));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(stored("report.PDF"))});

        // A picture: the preview with the mail's pictures.
        view.slotAttachmentDblClick(stored("photo.JPG"));
        QCOMPARE(factory.previews.size(), 1);
        // The preview gets only the pictures of the mail, in the order of the list, and not just
        // the one clicked; current tells it where to start.
        QCOMPARE(factory.previews.first().pictures, (QStringList{stored("photo.JPG"), stored("pic2.png")}));
        QCOMPARE(factory.previews.first().current, stored("photo.JPG"));
        QVERIFY(factory.previewWindows.first()->isVisible());
        QVERIFY(factory.previewWindows.first()->testAttribute(Qt::WA_DeleteOnClose));

        // A page: opened only after the box was answered yes.
        opened.clear();
        answer = [](QDialog*) { return int(QDialog::Rejected); };
        view.slotAttachmentDblClick(stored("page.html"));
        // The risky file raises one box, and a refusal leaves the desktop alone.
        QCOMPARE(dialogsSeen, QStringList{QStringLiteral("box:riskyAttachmentBox")});
        QVERIFY(opened.isEmpty());
        QString boxText;
        // Collects the texts of the labels before agreeing, so that the wording can be checked
        // after the box is gone.
        answer = [&boxText](QDialog* d) {
            for (QLabel* l : d->findChildren<QLabel*>())
                boxText += l->text();
            return int(QDialog::Accepted);
        };
        view.slotAttachmentDblClick(stored("page.html"));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(stored("page.html"))});
        // The box must name the file as the user knows it, without the stored prefix.
        QVERIFY2(boxText.contains(QStringLiteral("page.html")) && !boxText.contains(prefix), qPrintable(boxText));
    }

    void otherFilesAreSavedUnderTheirOwnName()
    {
        MailChatForm view;
        view.loadMailConversation(plainAccount, {QStringLiteral("INBOX-uid-1")});
        const QString target = appDataPath + QStringLiteral("/out/saved.zip");
        // Makes sure that a file found later was copied by this case.
        QFile::remove(target);

        // Cancelled: nothing copied, and the menu's Save As still has it.
        answer = [this](QDialog* d) {
            if (auto* fd = qobject_cast<QFileDialog*>(d))
                dialogsSeen << QStringLiteral("save:") + QFileInfo(fd->selectedFiles().value(0)).fileName();
            return int(QDialog::Rejected);
        };
        // The double click leads to a save dialog and also makes this file the one that Save As
        // refers to; cancelling keeps it so.
        view.slotAttachmentDblClick(stored("archive.zip"));
        QCOMPARE(dialogsSeen, QStringList{QStringLiteral("save:archive.zip")});
        QVERIFY(!QFile::exists(target));

        answer = saveTo(target);
        // Takes no path: the view still remembers archive.zip from the double click.
        view.slotActionAttachmentSaveAs();
        QCOMPARE(dialogsSeen.last(), QStringLiteral("save:archive.zip"));
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("content of archive.zip"));
        // Done: a later Save As has nothing to copy.
        dialogsSeen.clear();
        // A finished copy clears the remembered file, so not even a dialog may open.
        view.slotActionAttachmentSaveAs();
        QVERIFY(dialogsSeen.isEmpty());

        // A file without suffix goes the same way.
        answer = saveTo(appDataPath + QStringLiteral("/out/notes"));
        view.slotAttachmentDblClick(stored("notes"));
        QCOMPARE(dialogsSeen, QStringList{QStringLiteral("save:notes")});
        QVERIFY(QFile::exists(appDataPath + QStringLiteral("/out/notes")));
    }

    // Follows one download through its life: refused links, a cancelled dialog, start, progress,
    // cancel and end. The address before &att= identifies it throughout, in the worker's object
    // name, in the list of running downloads and in the calls to the page.
    void bigAttachmentDownload()
    {
        MailChatForm view;
        view.loadMailConversation(plainAccount, {QStringLiteral("INBOX-uid-1")});
        QStringList scripts;
        // The calls that the view sends to its page as JavaScript text, in order.
        connect(&view, &MailChatForm::signalScriptRun, this, [&scripts](QString s) { scripts << s; });
        const QString desc = description(QStringLiteral("plans.zip"), QStringLiteral("2048"), QStringLiteral("cid-9"));
        // Holds both kinds of quotes' trouble: a double quote, a single quote, a bracket and a
        // semicolon, which would break out of a script string if they were not escaped.
        const QString download = QStringLiteral("https://files.tavix.test/get?id=\"7');x");
        const int before = factory.clouds.size();

        // Refused links start nothing and ask nothing.
        view.slotGetDownloadLink(bigLink(QStringLiteral("http://files.tavix.test/get"), desc));
        view.slotGetDownloadLink(bigLink(QStringLiteral("https://evil.test/get"), desc));
        // 5000000000 bytes are above the cap of 4294967296, though host and scheme are fine.
        view.slotGetDownloadLink(bigLink(download, description("huge.iso", "5000000000")));
        QVERIFY(dialogsSeen.isEmpty());
        QCOMPARE(factory.clouds.size(), before);

        // A cancelled save dialog starts nothing either.
        answer = [](QDialog*) { return int(QDialog::Rejected); };
        view.slotGetDownloadLink(bigLink(download, desc));
        QCOMPARE(factory.clouds.size(), before);

        const QString target = appDataPath + QStringLiteral("/out/plans.zip");
        answer = saveTo(target);
        view.slotGetDownloadLink(bigLink(download, desc));
        QCOMPARE(dialogsSeen.last(), QStringLiteral("save:plans.zip"));
        QCOMPARE(factory.clouds.size(), before + 1);
        FakeCloudWorker* worker = factory.clouds.last();
        // The object name is the key by which a cancel finds its worker.
        QCOMPARE(worker->objectName(), download);
        // The description is passed on still sealed, next to the size and cloud id read from it.
        QCOMPARE(worker->params, (QStringList{plainAccount, "MorvaneCloudType", "download", download, desc, target,
                                              "2048", "cid-9"}));
        QVERIFY(worker->wait(5000));
        // The thread has ended by now, yet the download still counts as running: only
        // signalDownloadFileOver takes it off the list.
        QCOMPARE(view.runningCloudDownloads(), QStringList{download});
        // The page heard of it with the link as one literal.
        QCOMPARE(scripts.size(), 1);
        // Both quotes must be escaped. With a bare double quote the string would end after id= and
        // the rest would be read as script.
        QVERIFY2(scripts.first().startsWith(QStringLiteral("setDownloadProgress(0,\"https://files.tavix.test/get?id=\\\"7\\');x\",")),
                 qPrintable(scripts.first()));

        // The same link again: asked, but no second download.
        view.slotGetDownloadLink(bigLink(download, desc));
        QCOMPARE(factory.clouds.size(), before + 1);

        // Emitted in the test's own thread, where the view lives too, so the effect can be checked
        // on the next line without a wait.
        emit worker->signalReportDownloadProgress(download, 40, QStringLiteral("downloading"), false);
        QCOMPARE(scripts.size(), 2);
        QVERIFY2(scripts.last().startsWith(QStringLiteral("setDownloadProgress(40,")), qPrintable(scripts.last()));
        // The text is quoted like the link, and the false flag reaches the page as 0.
        QVERIFY(scripts.last().endsWith(QStringLiteral(",\"downloading\",0)")));

        // An address that is not running must not stop the one that is.
        view.slotCancelDownload(QStringLiteral("https://files.tavix.test/other"));
        QVERIFY(worker->stops.isEmpty());
        view.slotCancelDownload(download);
        QCOMPARE(worker->stops, QStringList{download});
        // The mark by which reports that come after the cancel can be told apart and dropped.
        QVERIFY(worker->property("manualStop").toBool());
        // Late reports of a cancelled download stay away from the page.
        emit worker->signalReportDownloadProgress(download, 60, QStringLiteral("downloading"), false);
        QCOMPARE(scripts.size(), 2);

        // The end is reported after a cancel as well, and this is what frees the address.
        emit worker->signalDownloadFileOver(download);
        QVERIFY(view.runningCloudDownloads().isEmpty());
        // Over: the link can be downloaded again.
        view.slotGetDownloadLink(bigLink(download, desc));
        QCOMPARE(factory.clouds.size(), before + 2);
        // The thread must have finished before the view and its workers are destroyed; Qt aborts
        // the program when a running QThread is deleted.
        QVERIFY(factory.clouds.last()->wait(5000));
    }

    void gmailAttachmentsByMailId()
    {
        MailChatForm view;
        QSignalSpy over(&view, &MailChatForm::signalDownloadAttachmentOverFromDetailed);
        const int before = factory.gmailJobs.size();
        // A mail without attachment ids starts nothing, although its download mark is false.
        view.loadMailConversation(gmailAccount, {QStringLiteral("18c0ffef")});
        QCOMPARE(factory.gmailJobs.size(), before);

        view.loadMailConversation(gmailAccount, {QStringLiteral("18c0ffee")});
        QCOMPARE(factory.gmailJobs.size(), before + 1);
        // The row's mail id stands in both id places. The empty items are dropped, the token is in
        // clear, and the participants are the sender and the trimmed receiver, with a semicolon
        // after each.
        QCOMPARE(factory.gmailArgs.last(),
                 (QStringList{gmailAccount, "a.pdf/ANGjdJ1|b.png/ANGjdJ2", "18c0ffee", "token-123",
                              "Bo <bo@tavix.test>;gina@gmail.com;", "18c0ffee"}));
        FakeGmailAttachmentWorker* job = factory.gmailJobs.last();
        QCOMPARE(job->objectName(), QStringLiteral("18c0ffee"));
        QVERIFY(job->wait(5000));
        // As with the cloud download, the job counts as running until its signal comes, not until
        // the thread ends.
        QCOMPARE(view.runningGmailAttachmentJobs(), QStringList{"18c0ffee"});

        // Opened again while it runs: no second job.
        view.loadMailConversation(gmailAccount, {QStringLiteral("18c0ffee")});
        QCOMPARE(factory.gmailJobs.size(), before + 1);

        emit job->signalDownloadAttachmentOver(gmailAccount, QStringLiteral("18c0ffee"), QStringLiteral("18c0ffee"),
                                               QByteArray("fail"));
        // The view passes the end on to its host as account, mail id and raw result, a failure
        // included.
        QCOMPARE(over.size(), 1);
        QCOMPARE(over.first().at(0).toString(), gmailAccount);
        QCOMPARE(over.first().at(1).toString(), QStringLiteral("18c0ffee"));
        QCOMPARE(over.first().at(2).toByteArray(), QByteArray("fail"));
        QVERIFY(view.runningGmailAttachmentJobs().isEmpty());
        // The host opens the mail again after a failure: once per view.
        view.loadMailConversation(gmailAccount, {QStringLiteral("18c0ffee")});
        // The job is no longer running, so the view must also remember which mails it has tried;
        // otherwise a failing mail would start a job again each time the host reopens it.
        QCOMPARE(factory.gmailJobs.size(), before + 1);
        // A new view tries again.
        MailChatForm other;
        other.loadMailConversation(gmailAccount, {QStringLiteral("18c0ffee")});
        QCOMPARE(factory.gmailJobs.size(), before + 2);
        QVERIFY(factory.gmailJobs.last()->wait(5000));
    }

    void gmailQuickReplyByTheSendJob_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        // An id in the answer means that the mail was taken; an answer with an error object does
        // not.
        QTest::newRow("message id back") << QByteArray("{\"id\":\"18d1\",\"threadId\":\"18c0\"}") << true;
        QTest::newRow("error") << QByteArray("{\"error\":{\"code\":401}}") << false;
    }
    void gmailQuickReplyByTheSendJob()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        // Both rows answer the same mail, and the successful one leaves Praise in it. Without the
        // reset the failing row would find that value and not the empty one it checks for.
        operateDB().executeSqlQueryAction(gmailAccount, QStringLiteral("UPDATE %1 SET quickreplycontent='' WHERE mailid=?")
                                                            .arg(mailTableName),
                                          QStringLiteral("test reset"), {QStringLiteral("18c0ffef")});
        MailChatForm view;
        view.loadMailConversation(gmailAccount, {QStringLiteral("18c0ffef")});
        QSignalSpy over(&view, &MailChatForm::signalQuickSendMailOver);
        const int before = factory.gmailSends.size();
        view.slotQuickReply(gmailAccount, QStringLiteral("18c0ffef"), QStringLiteral("Praise"));
        QCOMPARE(factory.gmailSends.size(), before + 1);
        QCOMPARE(factory.gmailSendArgs.last(), (QStringList{"8", gmailAccount, "token-123"}));
        FakeGmailSendWorker* job = factory.gmailSends.last();
        // The view makes up the reply's id, so the test reads it from the running list. It names
        // the job, the stored row and the .eml file.
        const QString replyId = view.runningQuickReplies().value(0);
        QCOMPARE(job->objectName(), replyId);
        QCOMPARE(job->params, (QStringList{replyId, QString(), QStringLiteral("bo@tavix.test")}));
        // The job reads its message from the work folder.
        QFile file(appDataPath + QStringLiteral("/tmp/") + replyId + QStringLiteral(".eml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray message = file.readAll();
        // The line break in the search text ties the match to the start of a line, so Reply-To: is
        // not taken for it. The end is searched from to + 1, because position to is itself a line
        // break.
        const int to = message.indexOf("\nTo: ");
        QVERIFY2(to > 0 && message.mid(to, message.indexOf('\n', to + 1) - to).contains("<bo@tavix.test>"),
                 message.constData());
        // Closed before the result arrives, since the view removes the file then and some systems
        // refuse to remove an open one.
        file.close();
        QVERIFY(job->wait(5000));

        // A result of another reply changes nothing.
        emit job->signalThreadGmailPublicSendOver(gmailAccount, QStringLiteral("20000101000000000"), reply, QString());
        QVERIFY(over.isEmpty());
        emit job->signalThreadGmailPublicSendOver(gmailAccount, replyId, reply, QStringLiteral("bo@tavix.test"));
        QCOMPARE(over.size(), 1);
        QCOMPARE(over.first().at(2).toBool(), ok);
        // The reply is stored before the outcome is known: success moves it to the sent box,
        // failure leaves it in the sending box.
        QCOMPARE(storedRow(gmailAccount, replyId).value("boxtype").toString(), ok ? mailboxSent : mailboxSending);
        QCOMPARE(storedRow(gmailAccount, replyId).value("content").toString(),
                 MailChatForm::quickReplyText(QStringLiteral("Praise")));
        // Only a reply that went out marks the mail as answered, so after a failure it can be
        // tried again.
        QCOMPARE(storedRow(gmailAccount, QStringLiteral("18c0ffef")).value("quickreplycontent").toString(),
                 ok ? QStringLiteral("Praise") : QString());
        // The message file goes in both outcomes.
        QVERIFY(!file.exists());
    }

    void imapBodyFetchedOncePerView()
    {
        MailChatForm view;
        QSignalSpy asked(&view, &MailChatForm::signalGetImapBodyTextFromDetailed);
        view.loadMailConversation(imapAccount, {QStringLiteral("INBOX-uid-6")});
        // Its attachmentdownload is true, so the body is already there.
        QVERIFY(asked.isEmpty());
        view.loadMailConversation(imapAccount, {QStringLiteral("INBOX-uid-5")});
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first(), (QList<QVariant>{imapAccount, QStringLiteral("INBOX-uid-5")}));
        // The loading picture is the view's own page.
        QTRY_COMPARE_WITH_TIMEOUT(view.webView()->url().fileName(), QStringLiteral("loading.html"), pageWaitMs);
        // The list reloads the row (still header-only) and opens it again.
        view.loadMailConversation(imapAccount, {QStringLiteral("INBOX-uid-5")});
        // The row is still header-only, so only the view's own memory of having asked prevents a
        // loop of fetch and reload.
        QCOMPARE(asked.size(), 1);
        // The second time the conversation itself is shown, with what the row has, instead of the
        // loading picture.
        QTRY_COMPARE_WITH_TIMEOUT(view.webView()->url(), view.pageUrl(), pageWaitMs);
        // A POP3 or unknown account fetches nothing.
        MailChatForm pop;
        QSignalSpy popAsked(&pop, &MailChatForm::signalGetImapBodyTextFromDetailed);
        pop.loadMailConversation(plainAccount, {QStringLiteral("INBOX-uid-1")});
        QVERIFY(popAsked.isEmpty());
    }

    void pageOffersQuickRepliesOnUnansweredMails()
    {
        MailChatForm view;
        view.resize(800, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Created before the load starts; see the check below, which also accepts a signal that is
        // already in.
        QSignalSpy loaded(view.webView()->page(), &QWebEnginePage::loadFinished);
        view.loadMailConversation(plainAccount, {QStringLiteral("INBOX-uid-1"), QStringLiteral("INBOX-uid-2")});
        QVERIFY(loaded.wait(pageWaitMs) || !loaded.isEmpty());
        // A finished load is not enough: the title changes only when the page's script is done
        // with the mails.
        QTRY_COMPARE_WITH_TIMEOUT(view.webView()->page()->title(), QStringLiteral("conversation-ready"), pageWaitMs);
        // runJavaScript answers later through its callback, so this waits with the event loop
        // running until the value is in. If none comes, the result is an invalid QVariant, which
        // reads as 0, false or an empty text.
        const auto evaluate = [&view](const QString& script) {
            QVariant result;
            bool done = false;
            view.webView()->page()->runJavaScript(script, [&](const QVariant& v) {
                result = v;
                done = true;
            });
            if (!QTest::qWaitFor([&] { return done; }, pageWaitMs))
                qWarning("script gave no result");
            return result;
        };
        // The unanswered mail (oldest first) has the seven answers; the
        // answered one shows its answer instead.
        QCOMPARE(evaluate("document.querySelectorAll('.mail')[0].querySelectorAll('.quickReply .quick').length").toInt(), 7);
        QCOMPARE(evaluate("document.querySelectorAll('.mail')[1].querySelectorAll('.quickReply').length").toInt(), 0);
        QVERIFY(evaluate("document.querySelectorAll('.mail')[1].querySelector('.quickReplied').textContent")
                    .toString()
                    .contains(MailChatForm::quickReplyText(QStringLiteral("Thanks"))));

        // A click reaches the view: the account has no send server, so the
        // reply ends in Sending with the text of the key clicked.
        QSignalSpy over(&view, &MailChatForm::signalQuickSendMailOver);
        evaluate("document.querySelectorAll('.mail')[0].querySelector('.quick[data-key=\"Call\"]').click()");
        QTRY_COMPARE_WITH_TIMEOUT(over.size(), 1, pageWaitMs);
        // The signal carries the bare address, while the stored row checked below keeps the name
        // with it.
        QCOMPARE(over.first().at(1).toStringList(), QStringList{QStringLiteral("bo@tavix.test")});
        QCOMPARE(over.first().at(2).toBool(), false);
        // Expects exactly one row, so no other case may leave a reply of this account in the
        // sending box.
        const QList<QVariantMap> sending = rowsInBox(plainAccount, mailboxSending);
        QCOMPARE(sending.size(), 1);
        QCOMPARE(sending.first().value("content").toString(), MailChatForm::quickReplyText(QStringLiteral("Call")));
        QCOMPARE(sending.first().value("receiver").toString(), QStringLiteral("Bo <bo@tavix.test>"));
        // The bar is spent after one click.
        QCOMPARE(evaluate("document.querySelectorAll('.mail')[0].querySelectorAll('.quick:disabled').length").toInt(), 7);

        // A big attachment's link in a body asks where to save it; nothing
        // goes to the desktop.
        opened.clear();
        answer = [this](QDialog* d) {
            if (auto* fd = qobject_cast<QFileDialog*>(d))
                dialogsSeen << QStringLiteral("save:") + QFileInfo(fd->selectedFiles().value(0)).fileName();
            return int(QDialog::Rejected);
        };
        // A new spy, because the first one already holds the earlier load. The title may also
        // still read conversation-ready from the previous page, so the new load has to be awaited
        // before it is compared.
        QSignalSpy reloaded(view.webView()->page(), &QWebEnginePage::loadFinished);
        view.loadMailConversation(plainAccount, {QStringLiteral("INBOX-uid-3")});
        QVERIFY(reloaded.wait(pageWaitMs) || !reloaded.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(view.webView()->page()->title(), QStringLiteral("conversation-ready"), pageWaitMs);
        // The link is clicked once, when the body is there.
        const QString bodyLink = QStringLiteral("document.querySelector('.mailBody').contentDocument"
                                                " && document.querySelector('.mailBody').contentDocument"
                                                ".querySelector('a[data-download]')");
        // The body is a document of its own inside the page and can arrive after the title is set.
        // The link is found by its data-download attribute, which the stored mail does not have.
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(QStringLiteral("!!(") + bodyLink + QStringLiteral(")")).toBool(), 20000);
        evaluate(bodyLink + QStringLiteral(".click()"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialogsSeen.isEmpty(), 20000);
        // Leaves time for a second dialog or a desktop call to turn up, so that the comparison
        // below proves there was just one.
        QTest::qWait(1000);
        QCOMPARE(dialogsSeen.join('|'), QStringLiteral("save:plans.zip"));
        QVERIFY(opened.isEmpty());
    }
};

// Runs the cases in the order they are declared, which the preview counts in
// doubleClickActsOnListedFilesOnly depend on.
QTEST_MAIN(TestConversationAttachments)
#include "tst_conversationAttachments.moc"

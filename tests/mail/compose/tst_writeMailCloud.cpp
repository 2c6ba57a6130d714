// Attachments too big for one mail: the warning dialog, the upload through
// a stand-in of the cloud transfer worker with the progress window, the
// block of download links built from the installed templates, the sealed
// descriptions a reader opens, and what a failed or cancelled upload
// leaves. Dialogs are answered through DialogRunner; the send job at the
// end is a stand-in that transmits nothing.

#include "composeSupport.h"
#include "common/editorSurfaces.h"
#include "mail/message/parser/parserTestUtil.h"

#include "encryption/opensslProviders.h"
#include "mail/compose/BigAttachmentWarnDlg.h"
#include "mail/compose/FileTransferProgress.h"
#include "mail/message/MimeParse.h"
#include "mail/compose/WriteMail.h"
#include "mail/message/cloudAttachmentLinks.h"
#include "mail/compose/editorSurface.h"
#include "mail/message/outgoingMessage.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QWaitCondition>

#include <atomic>

namespace {

// Every stop request as "worker<id", kept beyond the workers' lives.
QStringList& stopLog()
{
    // Built on the first call and kept until the process ends, so entries written while a window
    // is being deleted can still be compared afterwards. Nothing trims it between tests; a test
    // that reads it must clear it first.
    static QStringList log;
    return log;
}

// The cloud worker as the compose window sees it: the slots and signals
// it reaches by name. Its run waits until the test lets it end or the
// window stops it; a stopped run reports failure from its own thread, as
// the real transfer does, unless it was still "encrypting".
class FakeCloud : public QThread
{
    Q_OBJECT
public:
    explicit FakeCloud(QObject* parent) : QThread(parent) {}
    // A QThread must not be destroyed while its run is still going. The release wakes a run that
    // is still waiting and lets it end as a failure, and the wait gives it up to five seconds to
    // leave before the base class goes.
    ~FakeCloud() override
    {
        release(false, {});
        wait(5000);
    }

    // Filled by initUploadPara and read by run without the mutex, so they have to be set before
    // the thread starts and left alone while it runs.
    QString account, cloudType, operation, jobId, extra;
    QStringList files;
    bool encrypt = false;
    int initCalls = 0;
    // Holds each id this worker was asked to stop, including ids that are not its own, so a test
    // can tell a precise stop from a broadcast.
    QStringList stopRequests;
    bool silentOnStop = false;   // stopped while encrypting: no end signal
    bool endSilently = false;    // ends on release without a signal

    // Sets the outcome and the flag under the same lock run reads them with. Because the flag
    // stays set, a release that comes before run starts waiting is not lost: the loop tests it
    // first and does not sleep.
    void release(bool ok, const QStringList& links)
    {
        QMutexLocker lock(&mutex);
        outcomeOk = ok;
        outcomeLinks = links;
        released = true;
        wake.wakeAll();
    }

public slots:
    // The parameter types and their order are part of the contract, since a call by name finds the
    // slot by its signature. Changing one here makes such a call fail at run time, not at compile
    // time.
    void initUploadPara(QString acc, QString type, QString op, QString id, QString ext, QStringList list, bool enc)
    {
        ++initCalls;
        account = acc;
        cloudType = type;
        operation = op;
        jobId = id;
        extra = ext;
        files = list;
        encrypt = enc;
    }
    // Logs the request before looking at the id, then stops only if the id equals the object name.
    // The worker must therefore carry its job id as object name, which uploadThenSend checks;
    // otherwise a cancel would be logged and the thread would run on.
    void slotStopThreadByManual(QString id)
    {
        stopRequests << id;
        stopLog() << objectName() + QLatin1Char('<') + id;
        if (id != objectName())
            return;
        QMutexLocker lock(&mutex);
        stopped = true;
        wake.wakeAll();
    }

signals:
    // The end report carries account, job id and extra back unchanged from initUploadPara, so a
    // receiver can match it to the upload it started.
    void signalUploadFileOver(QString account, QString jobId, QStringList links, QString extra, bool ok,
                              bool encrypt);
    void signalReportUploadProgress(int percent);

protected:
    void run() override
    {
        // Up to 400 waits of 50 ms give a limit of about 20 seconds. Both flags are tested before
        // each wait, under the lock. If the time runs out, outcomeOk still has its initial false
        // and the run ends as a failed upload.
        QMutexLocker lock(&mutex);
        // Bounded: a test that forgets the worker still ends.
        for (int i = 0; i < 400 && !released && !stopped; ++i)
            wake.wait(&mutex, 50);
        // A stop wins over a release. If both flags are set by the time the loop ends, the upload
        // counts as failed and its links are dropped, even when the release said success.
        const bool wasStopped = stopped;
        const bool ok = outcomeOk && !wasStopped;
        const QStringList links = wasStopped ? QStringList() : outcomeLinks;
        // The mutex is not recursive, so it is given up before the signal goes out. A receiver
        // connected directly could otherwise call release or the stop slot from its handler and
        // block for good.
        lock.unlock();
        // The two silent endings do not overlap: silentOnStop matters only for a stopped run,
        // endSilently only for one that was not stopped. In both cases QThread's own finished
        // signal is all that tells the window the worker is gone.
        if ((wasStopped && silentOnStop) || (!wasStopped && endSilently))
            return;
        emit signalUploadFileOver(account, jobId, links, extra, ok, encrypt);
    }

private:
    // Guards the four members below, which the test's thread writes and the worker's thread reads.
    QMutex mutex;
    QWaitCondition wake;
    bool released = false;
    bool stopped = false;
    bool outcomeOk = false;
    QStringList outcomeLinks;
};

class CloudFactory : public WindowFactory
{
public:
    QList<QPointer<composeTest::SilentSend>> sends;
    QList<QPointer<FakeCloud>> clouds;
    bool noCloudWorker = false;
    // Called with each new worker before the window gets it, so flags set here are in place before
    // the thread can start.
    std::function<void(FakeCloud*)> prepare;

    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString&, const QString&,
                                     const QString&, QObject* parent) override
    {
        // Each job made here is silent whatever its mode, but only those in send mode are
        // remembered, so background jobs do not disturb the counts taken from sends.
        auto* job = new composeTest::SilentSend(account, mode, parent);
        if (mode == ThreadPublic::ModeSendMail)
            sends << job;
        return job;
    }
    QThread* createThreadCloud(QObject* parent) override
    {
        // Falls back to the base class's answer, which noWorkerOrNoCloudId uses as the case of a
        // build that has no cloud worker. Nothing is added to clouds then.
        if (noCloudWorker)
            return WindowFactory::createThreadCloud(parent);
        auto* worker = new FakeCloud(parent);
        if (prepare)
            prepare(worker);
        clouds << worker;
        return worker;
    }
};

const QString anna = QStringLiteral("anna@example.org");
const QString installCloudId = QStringLiteral("31Installdefa");
const QString sep = QStringLiteral("++<boundary>++");

QString record(const QString& name, qint64 size, const QString& link)
{
    // Joins name, size in bytes and link in that order. With name a.zip, size 12 and link L the
    // result is a.zip++<boundary>++12++<boundary>++L. Several records in one list are separated by
    // two semicolons, which the callers add.
    return name + sep + QString::number(size) + sep + link;
}

// A sparse file of the given size.
QString sparseFile(const QString& folder, const QString& name, qint64 size)
{
    // Resizing sets the length without writing the content, so files of hundreds of megabytes are
    // made quickly where the file system supports holes. Opening for writing truncates an older
    // file of the same name, so rows can share a name. An empty string means the file could not be
    // made.
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
        return QString();
    return path;
}

struct Anchor
{
    QString href;
    QString text;
};

// The links of a block as a reader's HTML parser sees them.
QList<Anchor> anchorsOf(const QString& html)
{
    // Setting the text as HTML resolves the entities, so href and text come back unescaped and can
    // be compared with the raw name and link.
    QTextDocument doc;
    doc.setHtml(html);
    QList<Anchor> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && !f.charFormat().anchorHref().isEmpty()) {
                // One link can be split into several fragments when its text changes format, so
                // neighbours with the same href are joined. Two separate links in a row with an
                // equal href would also become one, which is why tests that count links give each
                // a different address.
                if (!out.isEmpty() && out.last().href == f.charFormat().anchorHref())
                    out.last().text += f.text();
                else
                    out << Anchor{f.charFormat().anchorHref(), f.text()};
            }
        }
    return out;
}

// The reader's split of a mail link: the download link before the first
// "&att=", the sealed description up to the next "&", and the rest.
struct LinkForm
{
    QString download, sealed, rest;
};
LinkForm splitLink(const QString& mailLink)
{
    // For L&att=AB&brelmond=1 this gives download L, sealed AB and rest &brelmond=1. Without the
    // marker the three parts stay empty, the download link included, so a link that was not sealed
    // fails the comparison.
    LinkForm f;
    const int att = mailLink.indexOf(QStringLiteral("&att="));
    if (att < 0)
        return f;
    f.download = mailLink.left(att);
    // The 5 is the length of the marker &att=. The search for the next ampersand starts behind it;
    // if there is none, the length -1 makes mid take all that remains.
    const int end = mailLink.indexOf(QLatin1Char('&'), att + 5);
    f.sealed = mailLink.mid(att + 5, end < 0 ? -1 : end - att - 5);
    f.rest = end < 0 ? QString() : mailLink.mid(end);
    return f;
}

// Hidden windows are passed over. A window that was closed but still waits for its deferred
// deletion therefore counts as gone.
QWidget* topLevelNamed(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == name && top->isVisible())
            return top;
    return nullptr;
}

// Accepts null and answers with an empty string, so the result of topLevelNamed can be passed
// straight in and a missing box shows up as a text mismatch instead of a crash.
QString boxText(QWidget* box)
{
    auto* label = box ? box->findChild<QLabel*>(QStringLiteral("labelMessage")) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

// initTestCase sets up what the whole process shares: data folder, installation settings,
// factories and key pair. init then resets the per-test state and cleanup removes the windows. The
// data functions only describe rows; the account values and files a row needs are written by the
// test itself.
class tst_WriteMailCloud : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void parseRecord_data();
    void parseRecord();
    void blockFromTemplates();
    void sealedDescriptionOpensBack_data();
    void sealedDescriptionOpensBack();
    void cloudIdFollowsEncryption_data();
    void cloudIdFollowsEncryption();

    void sizeBoundary_data();
    void sizeBoundary();
    void warningAnswer_data();
    void warningAnswer();
    void uploadThenSend_data();
    void uploadThenSend();
    void failedUploadKeepsWindow_data();
    void failedUploadKeepsWindow();
    void oneUploadAtATime();
    void linksClearedOnNextSend();
    void noWorkerOrNoCloudId_data();
    void noWorkerOrNoCloudId();

private:
    WriteMail* filledWindow(bool encrypt, qint64 attachmentSize, const QString& name = QStringLiteral("plans.zip"));
    void clickSend(WriteMail* w);
    // The static cast relies on initTestCase having installed the RecordingSurface factory before
    // any window is made. A window with another surface type would make this undefined behaviour.
    RecordingSurface* surface(WriteMail* w) { return static_cast<RecordingSurface*>(w->editorSurface()); }
    FileTransferProgress* progressWindow();

    QTemporaryDir data;
    QTemporaryDir files;
    CloudFactory factory;
    // Weak pointers, because a window deletes itself after a successful send and oneUploadAtATime
    // deletes its own. cleanup can then delete the rest without touching freed memory.
    QList<QPointer<WriteMail>> windows;
    // Answers the big-attachment warning; the other dialogs (the sending
    // box) stay open for the test to drive.
    std::function<int(BigAttachmentWarnDlg*)> answerWarning;
    // Counts the big-attachment warnings since init, and so also proves that a press of send asked
    // no question.
    int warnings = 0;
    parsertest::KeyPair pair;
};

void tst_WriteMailCloud::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY(files.isValid());
    // Redirects the global data path to the temporary folder, so accounts and mail files of this
    // run are written there and disappear with it.
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    QVERIFY(initialiseCrypto());
    const QString ini = data.filePath(QStringLiteral("installation.ini"));
    {
        // The inner block closes the file, and so flushes it, before the settings are loaded from
        // it. Without that the loader could read an empty or partial file.
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Keys]\nSettingKey=Cl0ud#Ky\n[Cloud]\nDefaultCloudId=" + installCloudId.toLatin1()
                + "\n[Mail]\nMessageIdDomain=mail.example.org\n");
    }
    QVERIFY(InstallSettings::loadFromFile(ini));
    QCOMPARE(InstallSettings::current().defaultCloudId, installCloudId);
    composeTest::writeAccounts({{anna, QString()}});
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new RecordingSurface(parent); });
    // Passes the address of a member, so the factory lives as long as the test object and each
    // window of the run takes its workers from it.
    WindowFactory::setInstance(&factory);
    // The pair is made once and handed to the account again in init, which spares each test the
    // cost of generating keys.
    pair = parsertest::makeKeyPair();
    QVERIFY(!pair.privateBody.isEmpty());
}

void tst_WriteMailCloud::init()
{
    setAccountKeyData(anna, {pair.privateBody, pair.publicBody}, {});
    // Forgets the jobs of the previous test, so list sizes and first() refer to the current one.
    // The objects themselves are not deleted here.
    factory.sends.clear();
    factory.clouds.clear();
    factory.noCloudWorker = false;
    factory.prepare = nullptr;
    operateDB store;
    // Tests that expect no mail row compare the whole table with empty, so rows stored by an
    // earlier send have to go first.
    store.deleteLocalMailByMailID(anna, store.getStringListBySql(anna, QStringLiteral("SELECT mailid FROM mailInfoTable")));
    // uploadThenSend and cloudIdFollowsEncryption write these two settings. Emptied here, the
    // account falls back to the default cloud type and the installation's cloud id unless a test
    // says otherwise.
    store.updateLocalDB(anna, settingTableName, {{QStringLiteral("cloudid"), QString()}, {QStringLiteral("cloudtype"), QString()}},
                        QString(), {}, QStringLiteral("test"));
    parsertest::emptyFolder(appDataPath + QStringLiteral("/tmp"));
    warnings = 0;
    // By default the warning is accepted, so a press of send with a big file goes on to the
    // upload. Tests that want a refusal replace this function.
    answerWarning = [](BigAttachmentWarnDlg*) { return int(QDialog::Accepted); };
    // The lambda looks up answerWarning when a dialog comes, not when it is installed, so a test
    // can swap the answer halfway through, as linksClearedOnNextSend does. It captures this, and
    // cleanup takes it out again.
    DialogRunner::setAnswerer([this](QDialog* dialog) {
        if (auto* warning = qobject_cast<BigAttachmentWarnDlg*>(dialog)) {
            ++warnings;
            return answerWarning(warning);
        }
        return int(QDialog::Accepted);
    });
}

void tst_WriteMailCloud::cleanup()
{
    // Windows that already deleted themselves read as null here, and deleting null does nothing.
    for (const QPointer<WriteMail>& w : qAsConst(windows))
        delete w.data();
    windows.clear();
    DialogRunner::setAnswerer({});
    // Boxes and progress windows can outlive their compose window; the progress window has no
    // parent at all. Left open, they would be found by name in the next test.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<MsgBox*>(top) || qobject_cast<FileTransferProgress*>(top)
            || qobject_cast<BigAttachmentWarnDlg*>(top))
            delete top;
    // Delivers pending deleteLater calls at once. No event loop runs between the tests that would
    // do it, so objects would otherwise carry over.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A negative size means a window without attachment, while 0 would attach an empty file. Receiver
// and subject have fixed values that failedUploadKeepsWindow compares again after the failure.
WriteMail* tst_WriteMailCloud::filledWindow(bool encrypt, qint64 attachmentSize, const QString& name)
{
    auto* w = new WriteMail(QSqlRecord(), 0, QString(), anna);
    windows << w;
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText("Bob <bob@example.org>");
    w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText("Site plans");
    w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(encrypt);
    if (attachmentSize >= 0) {
        const QString path = sparseFile(files.path(), name, attachmentSize);
        if (path.isEmpty())
            qWarning() << "no sparse file" << name;
        w->addAttachments({path});
    }
    return w;
}

// Presses the real button. The click is handled before this returns, including the answer to a
// warning dialog, so callers can check counters and workers on the next line.
void tst_WriteMailCloud::clickSend(WriteMail* w)
{
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
}

// Null when there is no such window or when it is hidden, which lets tests use it for both its
// presence and its absence.
FileTransferProgress* tst_WriteMailCloud::progressWindow()
{
    return qobject_cast<FileTransferProgress*>(topLevelNamed(QStringLiteral("fileTransferProgress")));
}

// --- the link records and the block ---------------------------------------

void tst_WriteMailCloud::parseRecord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("link");
    QTest::newRow("three fields") << record("a.zip", 12, "https://d.example.org/f/77") << true << "a.zip" << "12"
                                  << "https://d.example.org/f/77";
    // Names may contain the separator, so the size and link are found from the right: the last two
    // separators cut, and all before them is the name. Cutting from the left would give the name x
    // and the size y.bin, which is no number.
    QTest::newRow("separator inside the name")
        << QString("x" + sep + "y.bin" + sep + "5" + sep + "https://d.example.org/f/1") << true
        << QString("x" + sep + "y.bin") << "5" << "https://d.example.org/f/1";
    QTest::newRow("link only (file vanished)") << "https://d.example.org/f/9" << false << "" << "" << "";
    QTest::newRow("two fields") << QString("5" + sep + "https://d.example.org/f/9") << false << "" << "" << "";
    QTest::newRow("empty name and size") << QString(sep + sep + "https://d.example.org/f/9") << false << "" << ""
                                         << "";
    QTest::newRow("size no number") << QString("a" + sep + "12k" + sep + "https://x/1") << false << "" << "" << "";
    QTest::newRow("no link") << QString("a" + sep + "12" + sep) << false << "" << "" << "";
}

void tst_WriteMailCloud::parseRecord()
{
    // On a refusal only the return value is checked; what the record then holds is not part of the
    // contract.
    QFETCH(QString, text);
    QFETCH(bool, ok);
    cloudlinks::Record r;
    QCOMPARE(cloudlinks::parseRecord(text, &r), ok);
    if (ok) {
        QTEST(r.name, "name");
        QTEST(r.size, "size");
        QTEST(r.link, "link");
    }
}

void tst_WriteMailCloud::blockFromTemplates()
{
    // Small templates make the exact block visible: order, CR LF between
    // entries and none after the last, escaping, placeholders filled once.
    cloudlinks::BlockInput in;
    in.entryTemplate = QStringLiteral("<p id=\"HtmlAttachmentId\"><a href=\"DownloadLink\">AttachName</a> AttachSize</p>");
    in.blockTemplate = QStringLiteral("<div>AttachmentsTitle|AttachmentsInfo|MailContent</div>");
    in.blockTitle = QStringLiteral("Big <files>");
    in.cloudId = QString();
    // A seal that shows what it was given.
    in.seal = [](const QString& plain, bool* ok) {
        *ok = true;
        // Hex keeps the sealed text free of characters that need escaping, so in the expected
        // block each escape comes from the link or the name and not from the seal.
        return QString::fromLatin1(plain.toUtf8().toHex());
    };
    in.sizeText = [](const QString& bytes) { return bytes + QStringLiteral("B"); };
    // The name contains a placeholder word. If the placeholders were replaced one after the other
    // in the whole text, the size would land inside the name. The file DownloadLink.pdf sets the
    // same trap for the link.
    const QString tricky = QStringLiteral("AttachSize <&\"'>.txt");
    // The four semicolons leave an empty piece between two records, which must be skipped without
    // counting as an entry or a refusal. The last piece is a link alone and has to end up in
    // refused, so three pieces with content give two entries.
    const QString list = record(tricky, 3, "https://d.example.org/f/a\"b") + QStringLiteral(";;;;")
                         + record("DownloadLink.pdf", 40, "https://d.example.org/f/2") + QStringLiteral(";;")
                         + QStringLiteral("https://d.example.org/f/3");
    const cloudlinks::BlockResult r = cloudlinks::buildBlock(list, in);
    QVERIFY(r.ok);
    QCOMPARE(r.entries, 2);
    QCOMPARE(r.refused, QStringList{QStringLiteral("https://d.example.org/f/3")});
    auto hex = [](const QString& json) { return QString::fromLatin1(json.toUtf8().toHex()); };
    // The paragraph id is the part of the link behind the last slash, here a"b, escaped for the
    // attribute. The description is built from the raw name, with the quote escaped for JSON, and
    // only then sealed; the visible name is escaped for HTML instead.
    const QString first = QStringLiteral("<p id=\"a&quot;b\"><a href=\"https://d.example.org/f/a&quot;b&amp;att=")
                          + hex(QStringLiteral("{\"name\": \"AttachSize <&\\\"'>.txt\",\"size\": \"3\",\"cloudId\": \"\"}"))
                          + QStringLiteral("&amp;brelmond=1\">AttachSize &lt;&amp;&quot;'&gt;.txt</a> 3B</p>");
    const QString second = QStringLiteral("<p id=\"2\"><a href=\"https://d.example.org/f/2&amp;att=")
                           + hex(QStringLiteral("{\"name\": \"DownloadLink.pdf\",\"size\": \"40\",\"cloudId\": \"\"}"))
                           + QStringLiteral("&amp;brelmond=1\">DownloadLink.pdf</a> 40B</p>");
    // The entries are joined with one CR LF between them, and MailContent is replaced with
    // nothing, which leaves the bare bar before the closing tag.
    QCOMPARE(r.html, QStringLiteral("<div>Big &lt;files&gt;|") + first + QStringLiteral("\r\n") + second
                         + QStringLiteral("|</div>"));
    // Control characters are escaped in the description.
    const QJsonObject o = QJsonDocument::fromJson(cloudlinks::descriptionJson("a\tb\n\x01", "1", "").toUtf8()).object();
    QCOMPARE(o.value("name").toString(), QStringLiteral("a\tb\n\x01"));

    // A seal that fails, or no template, gives no block at all.
    auto failing = in;
    // Each variant is a copy with a single change, so a refusal can only come from that change.
    failing.seal = [](const QString&, bool* ok) { *ok = false; return QString(); };
    QVERIFY(!cloudlinks::buildBlock(list, failing).ok);
    auto noTemplate = in;
    noTemplate.entryTemplate.clear();
    QVERIFY(!cloudlinks::buildBlock(list, noTemplate).ok);
}

void tst_WriteMailCloud::sealedDescriptionOpensBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain name") << "report.pdf" << false;
    // The %1 and %2 in the name would be taken for place markers if the text were built with
    // chained arg calls, and the quote and backslash test the JSON escaping.
    QTest::newRow("quote backslash percent") << "a \"b\" c\\d %2 %1.txt" << true;
    QTest::newRow("markup and ampersand") << "<b>x</b> & 'y'.doc" << false;
    QTest::newRow("unicode") << QString("\u6587\u4ef6 2026.xlsx") << true;
}

void tst_WriteMailCloud::sealedDescriptionOpensBack()
{
    // Through the window and the installed templates, then read back the
    // way a reader does: the HTML parsed, the link split, the description
    // opened.
    QFETCH(QString, name);
    QFETCH(bool, encrypted);
    // No attachment is needed: the block is asked for directly with a finished link list, so no
    // upload takes place.
    WriteMail* w = filledWindow(encrypted, -1);
    const QString links = record(name, 123456789, "https://d.example.org/share/k7") + QStringLiteral(";;")
                          + record("second.bin", 7, "https://d.example.org/share/k8");
    QString error;
    const QString html = w->getCloudAttachmentHtml(links, encrypted, &error);
    QVERIFY2(!html.isEmpty(), qPrintable(error));
    QVERIFY(!html.contains(QLatin1String("<script"), Qt::CaseInsensitive));
    const QList<Anchor> anchors = anchorsOf(html);
    QCOMPARE(anchors.size(), 2);
    QCOMPARE(anchors.at(0).text, name);
    QCOMPARE(anchors.at(1).text, QStringLiteral("second.bin"));
    QVERIFY(html.contains(getUserAccountInfo().getSizeWithUnit(QStringLiteral("123456789")).toHtmlEscaped()));
    const QString cloudId = encrypted ? installCloudId : QString();
    const QStringList expectedNames{name, QStringLiteral("second.bin")};
    const QStringList expectedSizes{QStringLiteral("123456789"), QStringLiteral("7")};
    for (int i = 0; i < 2; ++i) {
        const LinkForm form = splitLink(anchors.at(i).href);
        // Yields the addresses ending in k7 and k8, which also checks that the entries keep the
        // order of the list.
        QCOMPARE(form.download, QStringLiteral("https://d.example.org/share/k%1").arg(7 + i));
        QCOMPARE(form.rest, QStringLiteral("&brelmond=1"));
        bool opened = false;
        const QString json = getUserAccountInfo::decryptSettingValue(form.sealed, &opened);
        QVERIFY(opened);
        // Compared twice: as exact text, because readers match the spacing, and as parsed JSON, to
        // show that the escaping is valid and gives back the original name.
        QCOMPARE(json, cloudlinks::descriptionJson(expectedNames.at(i), expectedSizes.at(i), cloudId));
        QJsonParseError parseError;
        const QJsonObject o = QJsonDocument::fromJson(json.toUtf8(), &parseError).object();
        QCOMPARE(parseError.error, QJsonParseError::NoError);
        // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about
        // the order in the text.
        QCOMPARE(o.keys(), (QStringList{"cloudId", "name", "size"}));
        QCOMPARE(o.value("name").toString(), expectedNames.at(i));
        QCOMPARE(o.value("size").toString(), expectedSizes.at(i));
        QCOMPARE(o.value("cloudId").toString(), cloudId);
    }
    // The form the readers of the deployment match, spacing included.
    QVERIFY(cloudlinks::descriptionJson("n", "1", "c") == QStringLiteral("{\"name\": \"n\",\"size\": \"1\",\"cloudId\": \"c\"}"));
}

void tst_WriteMailCloud::cloudIdFollowsEncryption_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("accountId");
    QTest::addColumn<QString>("expected");
    // A clear mail gets an empty id even though the account has one. Encrypted mail takes the
    // account's id first and the installation's default only when the account has none.
    QTest::newRow("clear, account id set") << false << "58Accountownn" << "";
    QTest::newRow("encrypted, account id") << true << "58Accountownn" << "58Accountownn";
    QTest::newRow("encrypted, no account id") << true << "" << installCloudId;
}

void tst_WriteMailCloud::cloudIdFollowsEncryption()
{
    QFETCH(bool, encrypted);
    QFETCH(QString, accountId);
    QFETCH(QString, expected);
    operateDB().updateLocalDB(anna, settingTableName, {{QStringLiteral("cloudid"), accountId}}, QString(), {},
                              QStringLiteral("test"));
    WriteMail* w = filledWindow(encrypted, -1);
    // The id used for the upload and the one sealed into the link have to agree, so the same
    // expected value is checked at both places.
    QCOMPARE(w->cloudIdForUpload(encrypted), expected);
    const QString html = w->getCloudAttachmentHtml(record("f.bin", 1, "https://d.example.org/f/1"), encrypted);
    const QList<Anchor> anchors = anchorsOf(html);
    QCOMPARE(anchors.size(), 1);
    const QJsonObject o =
        QJsonDocument::fromJson(getUserAccountInfo::decryptSettingValue(splitLink(anchors.first().href).sealed).toUtf8())
            .object();
    QCOMPARE(o.value("cloudId").toString(), expected);
}

// --- the window ------------------------------------------------------------

void tst_WriteMailCloud::sizeBoundary_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("expect");   // 0 page asked (fits), 1 warning, 2 too-big box
    // The encrypted limit is 20 * 1024 * 1024 = 20971520 bytes, the clear one 36 * 1024 * 1024 =
    // 37748736. A file of exactly the limit still fits; one byte more brings the warning.
    QTest::newRow("encrypted at the limit") << true << qint64(20971520) << 0;
    QTest::newRow("encrypted one byte more") << true << qint64(20971521) << 1;
    QTest::newRow("clear at the limit") << false << qint64(37748736) << 0;
    QTest::newRow("clear one byte more") << false << qint64(37748737) << 1;
    // One byte above 360 * 1024 * 1024 = 377487360. Here no question is asked at all, so the
    // warning count must stay 0 although the file is far over the mail limit.
    QTest::newRow("clear above the upload limit") << false << qint64(377487361) << 2;
}

void tst_WriteMailCloud::sizeBoundary()
{
    QFETCH(bool, encrypted);
    QFETCH(qint64, size);
    QFETCH(int, expect);
    // Refusing the warning keeps the row one byte over the limit from starting an upload, so the
    // check for no workers holds for each row.
    answerWarning = [](BigAttachmentWarnDlg*) { return int(QDialog::Rejected); };
    WriteMail* w = filledWindow(encrypted, size);
    QCOMPARE(outgoing::attachmentsTotalSize(w->attachments()), size);
    clickSend(w);
    QCOMPARE(warnings, expect == 1 ? 1 : 0);
    // Asking the page for its plain text is the first step of a send, so one such script means the
    // size check let the mail through.
    const bool pageAsked = surface(w)->scripts.filter(QStringLiteral("getPlainTxt")).size() == 1;
    QCOMPARE(pageAsked, expect == 0);
    QCOMPARE(w->isSending(), expect == 0);
    QVERIFY(factory.clouds.isEmpty());
}

void tst_WriteMailCloud::warningAnswer_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("uploads");
    QTest::newRow("oversized attach") << "pushButtonOk" << true;
    QTest::newRow("cancel") << "pushButtonCancel" << false;
    QTest::newRow("close") << "pushButtonClose" << false;
}

void tst_WriteMailCloud::warningAnswer()
{
    // The dialog's own buttons decide; rejecting it sends and uploads
    // nothing and writes no row.
    QFETCH(QString, button);
    QFETCH(bool, uploads);
    QString message;
    // Runs while the dialog is being answered, the only time its children can be reached. The
    // button's own handler sets the result, and this hands it on, so the wiring of the buttons is
    // tested and not just the answer.
    answerWarning = [&](BigAttachmentWarnDlg* dialog) {
        message = dialog->findChild<QLabel*>(QStringLiteral("labelMessage"))->text();
        dialog->findChild<QPushButton*>(button)->click();
        return dialog->result();
    };
    WriteMail* w = filledWindow(false, 37748737);
    clickSend(w);
    QCOMPARE(warnings, 1);
    QCOMPARE(message, QStringLiteral("bigAttachWarnDlg_message"));
    QCOMPARE(factory.clouds.size(), uploads ? 1 : 0);
    QCOMPARE(progressWindow() != nullptr, uploads);
    QVERIFY(surface(w)->scripts.filter(QStringLiteral("getPlainTxt")).isEmpty());
    QVERIFY(factory.sends.isEmpty());
    QVERIFY(operateDB().getStringListBySql(anna, QStringLiteral("SELECT mailid FROM mailInfoTable")).isEmpty());
    // The dialog does not outlive its answer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<BigAttachmentWarnDlg*>(top));
}

void tst_WriteMailCloud::uploadThenSend_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("cloudType");
    QTest::newRow("clear, default cloud") << false << "";
    QTest::newRow("encrypted, account's cloud") << true << "box";
}

void tst_WriteMailCloud::uploadThenSend()
{
    QFETCH(bool, encrypted);
    QFETCH(QString, cloudType);
    operateDB().updateLocalDB(anna, settingTableName, {{QStringLiteral("cloudtype"), cloudType}}, QString(), {},
                              QStringLiteral("test"));
    // One byte over the limit for the row's mode: 20971521 encrypted, 37748737 clear.
    const qint64 size = (encrypted ? 20971520 : 37748736) + 1;
    // Markup, an ampersand and quotes travel through record, description, HTML block and the
    // finished mail, and must come out unchanged when the mail is parsed at the end.
    const QString name = QStringLiteral("Plans <v2> & \"final\".zip");
    QPointer<WriteMail> w = filledWindow(encrypted, size, name);
    const QStringList attached = w->attachments();
    clickSend(w);
    QCOMPARE(warnings, 1);

    // The upload: one worker, configured for the whole list, named by the
    // job id, and the progress window for it.
    QCOMPARE(factory.clouds.size(), 1);
    FakeCloud* cloud = factory.clouds.first();
    QCOMPARE(cloud->initCalls, 1);
    QCOMPARE(cloud->account, anna);
    QCOMPARE(cloud->cloudType, cloudType.isEmpty() ? QStringLiteral("MorvaneCloudType") : cloudType);
    QCOMPARE(cloud->operation, QStringLiteral("upload"));
    QCOMPARE(cloud->jobId.size(), 17);
    QCOMPARE(cloud->objectName(), cloud->jobId);
    QCOMPARE(cloud->extra, QString());
    QCOMPARE(cloud->files, attached);
    QCOMPARE(cloud->encrypt, encrypted);
    QVERIFY(cloud->isRunning());
    QCOMPARE(w->runningUploads(), QStringList{cloud->jobId});
    // No mail id exists while the upload runs; the send proper starts only with the links.
    QVERIFY(w->mailId().isEmpty());
    QPointer<FileTransferProgress> progress = progressWindow();
    QVERIFY(progress);
    QVERIFY(!progress->parent());
    QCOMPARE(progress->jobId(), cloud->jobId);
    auto* tip = progress->findChild<QLabel*>(QStringLiteral("labelProgressTip"));
    auto* bar = progress->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QCOMPARE(tip->text(), encrypted ? QStringLiteral("fileTransferProgress_contentTipEncrypt")
                                    : QStringLiteral("fileTransferProgress_contentTipPlain"));
    QCOMPARE(bar->value(), 0);
    QVERIFY(surface(w)->scripts.filter(QStringLiteral("getPlainTxt")).isEmpty());

    // Emitted from the test's own thread, where the receiving window lives too, so the bar has
    // changed by the next line without an event loop.
    emit cloud->signalReportUploadProgress(42);
    QCOMPARE(bar->value(), 42);
    QCOMPARE(tip->text(), QStringLiteral("fileTransferProgress_uploadProgress"));

    // The worker's end, from its own thread: the progress window closes and
    // the send goes on with the page's text.
    const QString link = QStringLiteral("https://d.example.org/share/Qx81");
    // The worker reports from its own thread, so the report is queued and arrives only once the
    // event loop turns, which the retrying check below sees to. The null test comes first there
    // because the window may already be deleted.
    cloud->release(true, {record(QFileInfo(attached.first()).fileName(), size, link)});
    QTRY_VERIFY(progress.isNull() || !progress->isVisible());
    QVERIFY(w->runningUploads().isEmpty());
    QCOMPARE(w->cloudLinks(), record(QFileInfo(attached.first()).fileName(), size, link));
    QCOMPARE(surface(w)->scripts.filter(QStringLiteral("getPlainTxt")).size(), 1);
    // The test plays the page: it hands over the plain text, which makes the window ask for the
    // HTML, and then the HTML, which starts the send. The order matters, since the second script
    // is requested only after the first answer.
    w->slotGetTextPlainFromJS(QStringLiteral("see the links"));
    QCOMPARE(surface(w)->scripts.filter(QStringLiteral("getHtmlTxt")).size(), 1);
    w->slotGetTextHtmlFromJS(QStringLiteral("<p>see the links</p>"));
    QTRY_COMPARE(factory.sends.size(), 1);

    // The mail carries the links, not the file.
    const QString fileId = factory.sends.first()->sendingMailId();
    const QByteArray eml = parsertest::readFile(ThreadPublic::messageFilePath(fileId));
    QVERIFY(!eml.isEmpty());
    // The attachment is more than 20 million bytes, so a mail below 200000 cannot contain it, not
    // even in part of any size worth noting.
    QVERIFY2(eml.size() < 200000, qPrintable(QString::number(eml.size())));
    mail_message mail;
    resetMailMessageForReceive(mail, QStringLiteral("cloud"));
    MimeParse().dismemberMime(anna, eml, mail);
    QVERIFY2(mail.qstrMailContent.contains("<p>see the links</p>"), qPrintable(mail.qstrMailContent));
    QVERIFY(mail.qstrMailAttachment.isEmpty() || !mail.qstrMailAttachment.contains(QStringLiteral("Plans")));
    const QList<Anchor> anchors = anchorsOf(mail.qstrMailContent);
    QCOMPARE(anchors.size(), 1);
    QCOMPARE(anchors.first().text, name);
    const LinkForm form = splitLink(anchors.first().href);
    QCOMPARE(form.download, link);
    const QJsonObject o = QJsonDocument::fromJson(getUserAccountInfo::decryptSettingValue(form.sealed).toUtf8()).object();
    QCOMPARE(o.value("name").toString(), name);
    QCOMPARE(o.value("size").toString(), QString::number(size));
    QCOMPARE(o.value("cloudId").toString(), encrypted ? installCloudId : QString());

    // A success closes the window through a deferred deletion, which is why the posted deletions
    // are delivered before the pointer is checked.
    emit factory.sends.first()->signalSendMailSuccessStatus(anna, fileId, true, QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
}

void tst_WriteMailCloud::failedUploadKeepsWindow_data()
{
    QTest::addColumn<int>("how");   // 0 worker fails, 1 cancel, 2 cancel then late success,
                                    // 3 cancel while encrypting, 4 ends without a word,
                                    // 5 success whose record lacks name and size
    QTest::addColumn<bool>("failureBox");
    QTest::newRow("upload fails") << 0 << true;
    QTest::newRow("cancelled during the transfer") << 1 << true;
    QTest::newRow("cancelled, success reported late") << 2 << true;
    QTest::newRow("cancelled while encrypting") << 3 << false;
    QTest::newRow("worker ends without its signal") << 4 << true;
    QTest::newRow("success with a record of the link only") << 5 << true;
}

void tst_WriteMailCloud::failedUploadKeepsWindow()
{
    QFETCH(int, how);
    QFETCH(bool, failureBox);
    factory.prepare = [how](FakeCloud* c) {
        // Set through prepare because the worker is created and started inside clickSend, too late
        // for the test to change it beforehand by other means.
        c->silentOnStop = how == 3;
        c->endSilently = how == 4;
    };
    // The size is over both limits, so the warning appears in the encrypted row as well as in the
    // clear ones.
    QPointer<WriteMail> w = filledWindow(how == 3, 37748737);
    const QStringList attached = w->attachments();
    QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
    clickSend(w);
    QCOMPARE(factory.clouds.size(), 1);
    QPointer<FakeCloud> cloud = factory.clouds.first();
    QPointer<FileTransferProgress> progress = progressWindow();
    QVERIFY(progress);
    // Copied now, since the worker is deleted in the course of the test and its id is needed for
    // the checks after the cancel.
    const QString jobId = cloud->jobId;

    if (how == 0 || how == 4) {
        cloud->release(false, {});
    } else if (how == 5) {
        // The file vanished before its upload: no name, no size to show.
        cloud->release(true, {record("plans.zip", 37748737, "https://d.example.org/f/1"),
                              QStringLiteral("https://d.example.org/f/2")});
    } else {
        // Cancel hides the window at once and stops the worker by its id.
        progress->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->click();
        QVERIFY(progress.isNull() || !progress->isVisible());
        // Checked right after the click: the stop has to arrive directly, and exactly once with
        // this job's id.
        QCOMPARE(cloud->stopRequests, QStringList{jobId});
        QVERIFY(w->runningUploads().isEmpty());
        if (how == 2) {
            // A success that crossed the cancel sends nothing either.
            emit cloud->signalUploadFileOver(anna, jobId, {record("x.zip", 1, "https://d.example.org/f/1")},
                                             QString(), true, false);
        }
    }
    // Gone once the window took its end.
    QTRY_VERIFY(cloud.isNull());
    // Cancelling during the transfer still shows the box, because the stopped worker reports
    // failure. Cancelled while encrypting, it ends without a signal and the window stays quiet. A
    // worker that ends silently without a cancel counts as a failure.
    QTRY_COMPARE(topLevelNamed(QStringLiteral("cloudUploadFailBox")) != nullptr, failureBox);
    if (failureBox) {
        QWidget* box = topLevelNamed(QStringLiteral("cloudUploadFailBox"));
        QCOMPARE(boxText(box), QStringLiteral("msg_content_uploadFail"));
        QVERIFY(box->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->isHidden());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(progress.isNull() || !progress->isVisible());

    // Nothing went out; the window is there with all it held.
    QVERIFY(w);
    QVERIFY(!w->isSending());
    QVERIFY(w->cloudLinks().isEmpty());
    QVERIFY(factory.sends.isEmpty());
    QVERIFY(over.isEmpty());
    QVERIFY(surface(w)->scripts.filter(QStringLiteral("getPlainTxt")).isEmpty());
    QVERIFY(operateDB().getStringListBySql(anna, QStringLiteral("SELECT mailid FROM mailInfoTable")).isEmpty());
    QCOMPARE(w->attachments(), attached);
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->text(), QStringLiteral("Site plans"));
    QCOMPARE(WriteMail::getAddressesOfList(w->findChild<QListWidget*>(QStringLiteral("listWidgetReceiver"))),
             QStringList{QStringLiteral("Bob <bob@example.org>")});

    // And it can try again.
    factory.prepare = nullptr;
    clickSend(w);
    QCOMPARE(factory.clouds.size(), 2);
}

void tst_WriteMailCloud::oneUploadAtATime()
{
    WriteMail* w = filledWindow(false, 37748737);
    clickSend(w);
    QCOMPARE(factory.clouds.size(), 1);
    // Send again while the files are on their way: no second question,
    // no second upload.
    clickSend(w);
    QCOMPARE(warnings, 1);
    QCOMPARE(factory.clouds.size(), 1);
    // The same job id asked for directly: refused, no second window.
    const QString jobId = factory.clouds.first()->jobId;
    // Called past the button, so the refusal must come from the list of running job ids and not
    // from the state of the send.
    w->uploadFileToCloud(QStringLiteral("box"), QString(), jobId, false);
    QCOMPARE(factory.clouds.size(), 1);
    int progressWindows = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        progressWindows += qobject_cast<FileTransferProgress*>(top) && top->isVisible() ? 1 : 0;
    QCOMPARE(progressWindows, 1);
    // Another id is another upload.
    w->uploadFileToCloud(QStringLiteral("box"), QString(), QStringLiteral("other-id"), false);
    QCOMPARE(factory.clouds.size(), 2);
    QCOMPARE(w->runningUploads().size(), 2);

    // Closing the window stops each running upload by its own id and takes
    // the progress windows along, without waiting for the workers.
    QStringList expected;
    // One line per worker, each with its own id on both sides. A stop that also reached the other
    // worker would add a line with two different ids and break the comparison.
    for (const QPointer<FakeCloud>& c : qAsConst(factory.clouds))
        expected << c->objectName() + QLatin1Char('<') + c->objectName();
    // Cleared directly before the deletion, so the log holds just the stops caused by closing. It
    // must equal the list in the order the uploads were started.
    stopLog().clear();
    delete w;
    QCOMPARE(stopLog(), expected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!progressWindow());
}

void tst_WriteMailCloud::linksClearedOnNextSend()
{
    QPointer<WriteMail> w = filledWindow(false, 37748737);
    clickSend(w);
    FakeCloud* cloud = factory.clouds.first();
    // Leaves the window with links from a finished upload, the state that the second press has to
    // forget.
    cloud->release(true, {record("plans.zip", 37748737, "https://d.example.org/f/old")});
    QTRY_VERIFY(!w->cloudLinks().isEmpty());
    w->slotGetTextPlainFromJS(QStringLiteral("p"));
    w->slotGetTextHtmlFromJS(QStringLiteral("<p>h</p>"));
    QTRY_COMPARE(factory.sends.size(), 1);
    // The server refuses: the window stays for another try.
    emit factory.sends.first()->signalSendMailSuccessStatus(anna, factory.sends.first()->sendingMailId(), false,
                                                            QString());
    QVERIFY(w);
    QVERIFY(!w->isSending());
    // The next press forgets the old links before it asks again; refused
    // now, nothing of the earlier upload is left to send.
    answerWarning = [](BigAttachmentWarnDlg*) { return int(QDialog::Rejected); };
    clickSend(w);
    // One warning from the first press and one from the second: the old links do not stand in for
    // a new answer.
    QCOMPARE(warnings, 2);
    QVERIFY(w->cloudLinks().isEmpty());
    QCOMPARE(factory.sends.size(), 1);
}

void tst_WriteMailCloud::noWorkerOrNoCloudId_data()
{
    QTest::addColumn<bool>("noWorker");
    QTest::addColumn<QString>("text");
    QTest::newRow("no cloud worker in this build") << true << "msg_content_uploadFail";
    QTest::newRow("encrypted, no cloud id anywhere") << false << "msg_content_cloudIdMissing";
}

void tst_WriteMailCloud::noWorkerOrNoCloudId()
{
    QFETCH(bool, noWorker);
    QFETCH(QString, text);
    factory.noCloudWorker = noWorker;
    const QString ini = data.filePath(QStringLiteral("installation.ini"));
    if (!noWorker) {
        // An installation without the default id.
        QFile f(data.filePath(QStringLiteral("bare.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Keys]\nSettingKey=Cl0ud#Ky\n");
        // Closed before loading so that the content is on disk when the settings are read.
        f.close();
        InstallSettings::loadFromFile(f.fileName());
        QVERIFY(InstallSettings::current().defaultCloudId.isEmpty());
    }
    // The mode follows the case. A missing id matters only for encrypted mail, since clear mail
    // uses an empty one, and the row without a worker stays clear so that the id cannot be the
    // cause of the failure.
    WriteMail* w = filledWindow(!noWorker, 37748737);
    clickSend(w);
    // The full settings are restored before the checks, because a failing check returns at once
    // and the tests after it would run without the default cloud id.
    InstallSettings::loadFromFile(ini);
    QCOMPARE(warnings, 1);
    QVERIFY(factory.clouds.isEmpty());
    QVERIFY(!progressWindow());
    QCOMPARE(boxText(topLevelNamed(QStringLiteral("cloudUploadFailBox"))), text);
    QVERIFY(!w->isSending());
    QVERIFY(w->runningUploads().isEmpty());
}

QTEST_MAIN(tst_WriteMailCloud)
#include "tst_writeMailCloud.moc"

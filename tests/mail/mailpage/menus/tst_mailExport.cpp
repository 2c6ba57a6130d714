// Export of mails as .eml files and of a log file, packed: the files are the
// stored bytes, names are safe and unique, nothing on disk is destroyed by
// a failed copy, and the log comes back through qUncompress and Base64.
#include <QFileDialog>
#include <QListWidget>

#include "menusSupport.h"
#include "public/logging.h"

using namespace menusTest;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList filesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class tst_mailExport : public QObject
{
    Q_OBJECT
    PageFixture f;
    QTemporaryDir m_out;
    QString m_chosen;           // what the file dialogs answer; empty: cancel
    int m_logChoice = -1;       // row chosen in the log chooser; -1: closed without OK
    QStringList m_offered;      // what the log chooser listed

    // The dialogs answered as a user would.
    void answerDialogs()
    {
        f.answer = [this](QDialog* d) {
            if (auto* file = qobject_cast<QFileDialog*>(d)) {
                if (m_chosen.isEmpty())
                    return int(QDialog::Rejected);
                file->selectFile(m_chosen);
                return int(QDialog::Accepted);
            }
            if (auto* list = d->findChild<QListWidget*>(QStringLiteral("listWidgetLogFiles"))) {
                m_offered.clear();
                for (int i = 0; i < list->count(); ++i)
                    m_offered << list->item(i)->text();
                if (m_logChoice < 0)
                    return int(QDialog::Rejected);
                list->setCurrentRow(m_logChoice);
                d->findChild<QPushButton*>(QStringLiteral("pushButtonExportLogOK"))->click();
                return d->result();
            }
            return int(QDialog::Accepted);
        };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_out.isValid());
        f.initOnce();
    }
    void cleanupTestCase() { f.cleanupOnce(); }
    void init()
    {
        f.start({{"INBOX-uid-1", "INBOX", "Report: Q1/Q2", true},
                 {"INBOX-uid-2", "INBOX", "Same", true},
                 {"INBOX-uid-3", "INBOX", "Same", true},
                 {"INBOX-uid-4", "INBOX", "\\/:*?\"<>|", true},
                 {"INBOX-uid-5", "INBOX", "No copy", true}});
        f.show(f.imap, QStringLiteral("INBOX"));
        m_chosen.clear();
        m_logChoice = -1;
        m_offered.clear();
        answerDialogs();
        QDir(m_out.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_out.path()));
    }

    void exportNames_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Hello" << "Hello.eml";
        QTest::newRow("forbidden characters") << "Re: a/b\\c?" << "Re abc.eml";
        QTest::newRow("only forbidden characters") << "\\/:*?\"<>|" << "mail.eml";
        QTest::newRow("empty") << "" << "mail.eml";
        QTest::newRow("leading dots") << "..hidden" << "hidden.eml";
        QTest::newRow("dots only") << "..." << "mail.eml";
        QTest::newRow("control characters") << "a\tb\nc\x7f" << "abc.eml";
    }
    void exportNames()
    {
        QFETCH(QString, subject);
        QFETCH(QString, name);
        QCOMPARE(MailInfoForm::exportFileNameOf(subject), name);
    }

    // A long subject is cut to 255 bytes with room for " (n)", never inside
    // a character.
    void exportNameLength()
    {
        const QString cjk = QString(300, QChar(0x90AE));
        const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xA7").repeated(100);
        for (const QString& subject : {cjk, emoji, QString(400, QLatin1Char('x'))}) {
            const QString name = MailInfoForm::exportFileNameOf(subject);
            QVERIFY2(name.toUtf8().size() <= 255 - 8, qPrintable(QString::number(name.toUtf8().size())));
            QVERIFY(name.endsWith(QLatin1String(".eml")));
            QVERIFY(name.toUtf8().size() > 200);
            QCOMPARE(QString::fromUtf8(name.toUtf8()), name);   // whole characters
            QVERIFY(!name.contains(QChar(QChar::ReplacementCharacter)));
        }
    }

    // One mail: the file holds the stored raw copy byte for byte, at the
    // path the dialog gave, with the suggested name from the subject.
    void oneMail()
    {
        const QByteArray raw = "From: a@x.org\nSubject: Report\n\n\xE4\xBD\xA0\xE5\xA5\xBD\r\nline\x00two\n";
        f.storeRaw(f.imap, "INBOX-uid-1", raw);
        f.select({"INBOX-uid-1"});
        QString suggested;
        f.answer = [&](QDialog* d) {
            auto* file = qobject_cast<QFileDialog*>(d);
            suggested = QFileInfo(file->selectedFiles().value(0)).fileName();
            file->selectFile(QDir(m_out.path()).filePath("mine.eml"));
            return int(QDialog::Accepted);
        };
        f.form->slotActionExportMail();
        QCOMPARE(suggested, QStringLiteral("Report Q1Q2.eml"));
        QCOMPARE(readAll(QDir(m_out.path()).filePath("mine.eml")), raw);
        QVERIFY(f.form->lastExportFailure().isEmpty());
        QCOMPARE(filesIn(m_out.path()), QStringList{"mine.eml"});   // no temporary left
    }

    // Both export dialogs start in the data folder's Download folder, or in
    // the home folder when there is none; never in the working folder.
    void dialogsStartInDownloadFolder_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<int>("mails");
        QTest::newRow("one mail, Download folder") << true << 1;
        QTest::newRow("one mail, no Download folder") << false << 1;
        QTest::newRow("several, Download folder") << true << 2;
        QTest::newRow("several, no Download folder") << false << 2;
    }
    void dialogsStartInDownloadFolder()
    {
        QFETCH(bool, download);
        QFETCH(int, mails);
        const QString downloadFolder = QDir(appDataPath).filePath(QStringLiteral("Download"));
        if (download)
            QVERIFY(QDir().mkpath(downloadFolder));
        else
            QVERIFY(!QFileInfo::exists(downloadFolder));
        // The working folder is elsewhere, so a relative start would show.
        QTemporaryDir elsewhere;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        f.select(mails == 1 ? QStringList{"INBOX-uid-1"} : QStringList{"INBOX-uid-1", "INBOX-uid-2"});
        QString started;
        f.answer = [&](QDialog* d) {
            auto* file = qobject_cast<QFileDialog*>(d);
            if (!file)
                return int(QDialog::Rejected);
            started = mails == 1 ? QFileInfo(file->selectedFiles().value(0)).absolutePath()
                                 : file->directory().absolutePath();
            return int(QDialog::Rejected);
        };
        f.form->slotActionExportMail();
        QDir::setCurrent(before);
        QCOMPARE(started, download ? QDir(downloadFolder).absolutePath() : QDir::homePath());
    }

    // Several mails into a folder: same subjects and files already there
    // get " (2)", " (3)"; nothing present is overwritten.
    void severalMails()
    {
        f.storeRaw(f.imap, "INBOX-uid-2", "first\n");
        f.storeRaw(f.imap, "INBOX-uid-3", "second\n");
        f.storeRaw(f.imap, "INBOX-uid-4", "third\n");
        writeFile(QDir(m_out.path()).filePath("Same.eml"), "kept");
        f.select({"INBOX-uid-2", "INBOX-uid-3", "INBOX-uid-4"});
        m_chosen = m_out.path();
        f.form->slotActionExportMail();
        QVERIFY(f.dialogs.contains(QStringLiteral("QFileDialog")));
        QCOMPARE(filesIn(m_out.path()), (QStringList{"Same (2).eml", "Same (3).eml", "Same.eml", "mail.eml"}));
        QCOMPARE(readAll(QDir(m_out.path()).filePath("Same.eml")), QByteArray("kept"));
        QSet<QByteArray> contents{readAll(QDir(m_out.path()).filePath("Same (2).eml")),
                                  readAll(QDir(m_out.path()).filePath("Same (3).eml"))};
        QCOMPARE(contents, (QSet<QByteArray>{"first\n", "second\n"}));
        QCOMPARE(readAll(QDir(m_out.path()).filePath("mail.eml")), QByteArray("third\n"));
        QVERIFY(f.form->lastExportFailure().isEmpty());
    }

    // A copy that fails leaves the existing file as it was and says so.
    void failedCopyKeepsExistingFile()
    {
        const QString target = QDir(m_out.path()).filePath("existing.eml");
        writeFile(target, "precious");
        f.select({"INBOX-uid-5"});   // no stored copy
        m_chosen = target;
        f.form->slotActionExportMail();
        QCOMPARE(readAll(target), QByteArray("precious"));
        QCOMPARE(f.form->lastExportFailure(),
                 QCoreApplication::translate("MailInfoForm", "mail_file_loss", "mailFileLoss"));
        QVERIFY(shownTips().contains(f.form->lastExportFailure()));
        QCOMPARE(filesIn(m_out.path()), QStringList{"existing.eml"});
        // A date-group row alone has no mail to export.
        closeAll<MsgBox>();
        f.view()->selectionModel()->clear();
        f.view()->selectionModel()->select(f.view()->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_chosen = QDir(m_out.path()).filePath("group.eml");
        f.form->slotActionExportMail();
        QVERIFY(!f.form->lastExportFailure().isEmpty());
        QVERIFY(!QFile::exists(m_chosen));
    }

    // After the first failure no further mail is exported.
    void stopsAtFirstFailure()
    {
        f.storeRaw(f.imap, "INBOX-uid-2", "first\n");
        f.select({"INBOX-uid-5", "INBOX-uid-2"});
        m_chosen = m_out.path();
        f.form->slotActionExportMail();
        QVERIFY(!f.form->lastExportFailure().isEmpty());
        QVERIFY(filesIn(m_out.path()).size() <= 1);
    }

    // Cancelled dialogs export nothing.
    void cancelled()
    {
        f.storeRaw(f.imap, "INBOX-uid-1", "x\n");
        f.select({"INBOX-uid-1"});
        f.form->slotActionExportMail();
        f.select({"INBOX-uid-1", "INBOX-uid-2"});
        f.form->slotActionExportMail();
        QCOMPARE(f.dialogs.count(QStringLiteral("QFileDialog")), 2);
        QVERIFY(filesIn(m_out.path()).isEmpty());
        QVERIFY(f.form->lastExportFailure().isEmpty());
    }

    // The packed log: qUncompress, then Base64, gives the file back.
    void logRoundTrip()
    {
        const QString log = appDataPath + QStringLiteral("/log");
        QByteArray text;
        for (int i = 0; i < 2000; ++i)
            text += "2024-01-01 10:00:00 line " + QByteArray::number(i) + " \xE4\xBD\xA0\r\n";
        writeFile(log + "/2024-01-01.log", text);
        m_logChoice = 0;
        m_chosen = QDir(m_out.path()).filePath("support.pack");
        f.form->slotMenuExternActionExportLog();
        QVERIFY(f.dialogs.contains(QStringLiteral("dialogExportLog")));
        QCOMPARE(m_offered, QStringList{"2024-01-01.log"});
        const QByteArray packed = readAll(m_chosen);
        QVERIFY(!packed.contains("line 1"));
        QCOMPARE(QByteArray::fromBase64(qUncompress(packed)), text);
    }

    // Thirty log files: the 22 newest are offered, newest first.
    void logChooserOffers22()
    {
        const QString log = appDataPath + QStringLiteral("/log");
        const QDateTime base(QDate(2024, 3, 1), QTime(12, 0));
        QStringList newest;
        for (int i = 0; i < 30; ++i) {
            const QString name = QStringLiteral("2024-02-%1.log").arg(i + 1, 2, 10, QLatin1Char('0'));
            writeFile(log + QLatin1Char('/') + name, name.toUtf8());
            QFile file(log + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Modification times that disagree with the names' order.
            QVERIFY(file.setFileTime(base.addSecs((i * 7) % 30 * 60), QFileDevice::FileModificationTime));
        }
        QList<QPair<int, QString>> byTime;
        for (int i = 0; i < 30; ++i)
            byTime.append({(i * 7) % 30, QStringLiteral("2024-02-%1.log").arg(i + 1, 2, 10, QLatin1Char('0'))});
        std::sort(byTime.begin(), byTime.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (int i = 0; i < 22; ++i)
            newest << byTime.at(i).second;
        QCOMPARE(MailInfoForm::offeredLogFiles(log), newest);
        m_logChoice = 21;
        m_chosen = QDir(m_out.path()).filePath("chosen.pack");
        f.form->slotMenuExternActionExportLog();
        QCOMPARE(m_offered, newest);
        QCOMPARE(QByteArray::fromBase64(qUncompress(readAll(m_chosen))), newest.last().toUtf8());
    }

    // Closed without OK: today's log; none for today: nothing written.
    void logChooserClosed()
    {
        const QString log = appDataPath + QStringLiteral("/log");
        writeFile(log + "/2020-01-01.log", "old");
        m_chosen = QDir(m_out.path()).filePath("today.pack");
        f.form->slotMenuExternActionExportLog();
        QVERIFY(f.dialogs.contains(QStringLiteral("dialogExportLog")));
        QVERIFY(!QFile::exists(m_chosen));
        writeFile(logFilePath(QDate::currentDate()), "today's lines\n");
        f.form->slotMenuExternActionExportLog();
        QCOMPARE(QByteArray::fromBase64(qUncompress(readAll(m_chosen))), QByteArray("today's lines\n"));
    }

    void packedCopyRules()
    {
        const QString source = QDir(m_out.path()).filePath("source.log");
        const QString target = QDir(m_out.path()).filePath("target.pack");
        writeFile(source, "abc");
        QVERIFY(MailInfoForm::copyFile2PathAndBase64(source, source, true));
        QCOMPARE(readAll(source), QByteArray("abc"));
        QVERIFY(!MailInfoForm::copyFile2PathAndBase64(source + ".missing", target, true));
        QVERIFY(!QFile::exists(target));
        writeFile(target, "old");
        QVERIFY(!MailInfoForm::copyFile2PathAndBase64(source, target, false));
        QCOMPARE(readAll(target), QByteArray("old"));
        QVERIFY(MailInfoForm::copyFile2PathAndBase64(source, target, true));
        QCOMPARE(QByteArray::fromBase64(qUncompress(readAll(target))), QByteArray("abc"));
        // Level 3 of qCompress: the length header, then a zlib stream.
        QCOMPARE(readAll(target), qCompress(QByteArray("abc").toBase64(), 3));
        // A folder that cannot be written to keeps what it has.
        QVERIFY(!MailInfoForm::copyFile2PathAndBase64(source, QDir(m_out.path()).filePath("no/such/folder/x"), true));
    }
};

QTEST_MAIN(tst_mailExport)
#include "tst_mailExport.moc"

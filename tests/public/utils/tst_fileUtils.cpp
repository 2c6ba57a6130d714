// File operations: names below the application-data folder, text and
// binary round trips, removal, file-name cleaning and MIME types.
#include "public/constants.h"
#include "public/getUserAccountInfo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Runs the file methods of getUserAccountInfo on real files in two temporary folders. initTestCase
// points appDataPath at the first, so relative names end up there, while the second lies outside
// it and serves absolute paths and link targets. readAll and writeRaw handle plain bytes, so the
// text conversion under test is not used to check itself.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    // The marker text keeps a file that cannot be opened apart from an empty one in a failed
    // comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Makes missing parent folders, so a test can set up a deep tree by writing its files. A failed
// check in here leaves only this helper, and the calling test goes on.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}
} // namespace

class TestFileUtils : public QObject
{
    Q_OBJECT
    QTemporaryDir data;
    // Outside the application data, to show that absolute paths are not moved and that links are
    // not followed.
    QTemporaryDir other;
    getUserAccountInfo info;

private slots:
    void initTestCase()
    {
        QVERIFY(data.isValid() && other.isValid());
        // Relative names are resolved against this global, so it must be set before the first test
        // uses one.
        appDataPath = data.path();
    }

    void relativeNamesLieBelowAppData_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "note.txt";
        QTest::newRow("with folder") << "eml/a@x.com/INBOX-uid-7";
        // a colon does not make a name absolute
        QTest::newRow("with colon") << "eml/a@x.com/id:42";
    }
    void relativeNamesLieBelowAppData()
    {
        QFETCH(QString, name);
        // The folder has to exist first, because writeContentIntoFile does not create it.
        QDir().mkpath(QFileInfo(data.filePath(name)).absolutePath());
        info.writeContentIntoFile(name, QString::fromUtf8("内容 1"));
        // Text is stored as UTF-8 with one line feed added at the end, and reading gives that line
        // feed back.
        QCOMPARE(readAll(data.filePath(name)), QByteArray("\xE5\x86\x85\xE5\xAE\xB9 1\n"));
        QCOMPARE(info.getContentFromFile(name), QString::fromUtf8("内容 1\n"));
        QCOMPARE(getUserAccountInfo::dataFilePath(name), data.path() + "/" + name);
    }

    void absolutePathsUnchanged()
    {
        const QString path = other.filePath("abs.txt");
        info.writeContentIntoFile(path, "x");
        QCOMPARE(readAll(path), QByteArray("x\n"));
        // mid(1) drops the leading slash, which gives the place where the file would be if the
        // absolute path had been put below the data folder.
        QVERIFY(!QFile::exists(data.filePath(path.mid(1))));
        QCOMPARE(getUserAccountInfo::dataFilePath(path), path);
        // resource paths are absolute too
        QCOMPARE(getUserAccountInfo::dataFilePath(":/Skin/x.png"), QString(":/Skin/x.png"));
    }

    void readTurnsCrLfIntoLf()
    {
        // The byte order mark is dropped and CR LF becomes LF, but the lone CR before x is kept.
        writeRaw(data.filePath("crlf.txt"), "\xEF\xBB\xBFline1\r\nline2\rx\r\n");
        QCOMPARE(info.getContentFromFile("crlf.txt"), QString("line1\nline2\rx\n"));
    }

    void readMissingFileIsEmpty()
    {
        QCOMPARE(info.getContentFromFile("no/such/file"), QString());
        // A folder cannot be read as a file and gives an empty string, just like a missing one.
        QCOMPARE(info.getContentFromFile(data.path()), QString());
    }

    void writeTruncates()
    {
        info.writeContentIntoFile("t.txt", "a much longer first content");
        info.writeContentIntoFile("t.txt", "short");
        QCOMPARE(readAll(data.filePath("t.txt")), QByteArray("short\n"));
    }

    void writeFailuresAreLogged()
    {
        // An expected message that does not arrive fails the test, so these lines check the
        // logging as well as silence it.
        QTest::ignoreMessage(QtDebugMsg, "write content to file with empty filename.");
        info.writeContentIntoFile("", "x");
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^write file open failed: .*missing-dir/f.txt"));
        info.writeContentIntoFile("missing-dir/f.txt", "x");
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^write bin open file failed: .*missing-dir/b.bin"));
        info.writeBinaryIntoFile("missing-dir/b.bin", "x");
        QVERIFY(!QFile::exists(data.filePath("missing-dir")));
    }

    void binaryIsKeptByteForByte()
    {
        // The length is given because the bytes start with NUL, where a plain literal would end at
        // once.
        const QByteArray bytes("\0\r\n\xFF\x80text\n\0", 11);
        // Longer content goes in first, so leftover bytes would show if the second write did not
        // truncate.
        info.writeBinaryIntoFile("b.bin", "an older, longer content of the file");
        info.writeBinaryIntoFile("b.bin", bytes);
        QCOMPARE(readAll(data.filePath("b.bin")), bytes);
    }

    void removeFilesInFolder()
    {
        const QString dir = data.filePath("tmp");
        writeRaw(dir + "/a.eml", "a");
        writeRaw(dir + "/b", "b");
        writeRaw(dir + "/.keep", "k");
        writeRaw(dir + "/sub/c", "c");
        // Only visible files directly in the folder go; the hidden file and the sub-folder with
        // its content stay.
        info.removeFilesInFolder("tmp");
        QVERIFY(!QFile::exists(dir + "/a.eml"));
        QVERIFY(!QFile::exists(dir + "/b"));
        QVERIFY(QFile::exists(dir + "/.keep"));
        QVERIFY(QFile::exists(dir + "/sub/c"));
    }

    void removeFolderRecursively()
    {
        // Relative names are put below the data folder, so an empty one would lead to that folder
        // itself; it is refused with false. A folder that does not exist counts as removed.
        QVERIFY(!info.removeFolderRecursively(""));
        QVERIFY(info.removeFolderRecursively("does/not/exist"));

        const QString root = data.filePath("tree");
        writeRaw(root + "/f1", "1");
        // Hidden files and folders must go here, unlike in removeFilesInFolder, or the folders
        // holding them could not be removed.
        writeRaw(root + "/.hidden", "h");
        writeRaw(root + "/a/b/c/deep.txt", "d");
        writeRaw(root + "/a/.cache/x", "x");
        QVERIFY(info.removeFolderRecursively("tree"));
        QVERIFY(!QFileInfo::exists(root));
        QVERIFY(QFileInfo::exists(data.path()));
    }

    void removeOnlySubFolderKeepsParent()
    {
        const QString parent = data.filePath("Accounts");
        writeRaw(parent + "/a@x.com/AccountDB", "db");
        QVERIFY(info.removeFolderRecursively(parent + "/a@x.com"));
        QVERIFY(!QFileInfo::exists(parent + "/a@x.com"));
        QVERIFY(QFileInfo(parent).isDir());
    }

    void removeDoesNotFollowLinks()
    {
        writeRaw(other.filePath("precious/keep.txt"), "keep");
        const QString root = data.filePath("links");
        QDir().mkpath(root);
        // The links themselves must be deleted, not what they point to: a removal that walked into
        // "to-dir" would delete keep.txt outside the tree.
        QVERIFY(QFile::link(other.filePath("precious"), root + "/to-dir"));
        QVERIFY(QFile::link(other.filePath("precious/keep.txt"), root + "/to-file"));
        QVERIFY(info.removeFolderRecursively("links"));
        QVERIFY(!QFileInfo::exists(root));
        QCOMPARE(readAll(other.filePath("precious/keep.txt")), QByteArray("keep"));
    }

    void invalidFileNameChars_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");
        QTest::newRow("all reserved") << "a\\b/c:d*e?f\"g<h>i|j" << "abcdefghij";
        QTest::newRow("subject") << QString::fromUtf8("Re: 报告?") << QString::fromUtf8("Re 报告");
        // Slashes are removed first, which leaves "....etcpasswd", and then the leading dots.
        QTest::newRow("climbing out") << "../../etc/passwd" << "etcpasswd";
        QTest::newRow("backslash climb") << "..\\..\\x" << "x";
        // The result can be empty, so a caller needs a name to fall back on.
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("hidden") << ".profile" << "profile";
        QTest::newRow("inner dots kept") << "v1..2.eml" << "v1..2.eml";
        // The NUL is added as a QChar because inside the literal it would end the string.
        QTest::newRow("control characters") << QString("a") + QChar(0) + "b\tc\nd" << "abcd";
        QTest::newRow("plain") << "Weekly report 2024-05" << "Weekly report 2024-05";
    }
    void invalidFileNameChars()
    {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        QCOMPARE(info.removeInvalidFileNameChars(name), clean);
    }

    void mimeType()
    {
        QCOMPARE(info.getFileMimeType(""), QString());
        writeRaw(data.filePath("notes.txt"), "hello\n");
        QCOMPARE(info.getFileMimeType("notes.txt"), QString("text/plain"));
        // content decides when the name says nothing
        writeRaw(data.filePath("picture.dat"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        QCOMPARE(info.getFileMimeType(data.filePath("picture.dat")), QString("image/png"));
        // The file does not exist, so the name alone decides.
        QCOMPARE(info.getFileMimeType(other.filePath("absent.pdf")), QString("application/pdf"));
    }
};

QTEST_GUILESS_MAIN(TestFileUtils)
#include "tst_fileUtils.moc"

// The stored copy of a received mail: LF line ends, one place for every
// receiver and job.
#include "public/storedCopy.h"

#include <QtTest>

class TestStoredCopy : public QObject
{
    Q_OBJECT

private slots:
    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("copy");
        QTest::newRow("CR LF") << QByteArray("Subject: a\r\n\r\nbody\r\n") << QByteArray("Subject: a\n\nbody\n\n");
        QTest::newRow("LF stays") << QByteArray("Subject: a\n\nbody\n") << QByteArray("Subject: a\n\nbody\n\n");
        // A lone CR is text of the mail, not a line end.
        QTest::newRow("lone CR stays") << QByteArray("a\rb\r\n") << QByteArray("a\rb\n\n");
        QTest::newRow("CR at the very end") << QByteArray("a\r") << QByteArray("a\r\n");
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QByteArray("a\r\nb\n");
        QTest::newRow("LF CR is not a pair") << QByteArray("a\n\rb") << QByteArray("a\n\rb\n");
        QTest::newRow("mixed") << QByteArray("1\r\n2\n3\r4\r\n") << QByteArray("1\n2\n3\r4\n\n");
        QTest::newRow("no line end") << QByteArray("x") << QByteArray("x\n");
        QTest::newRow("empty") << QByteArray() << QByteArray("\n");
        QTest::newRow("8-bit and NUL bytes") << QByteArray("\xd6\xd0\0\r\n", 5) << QByteArray("\xd6\xd0\0\n\n", 5);
    }
    void lineEnds()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, copy);
        QCOMPARE(withLfLineEnds(raw), copy);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folder of the copy is made when it is missing.
        const QString path = dir.filePath(QStringLiteral("eml/a@x.com/INBOX-uid-1"));
        QString error;
        QVERIFY(writeStoredCopy(path, raw, &error));
        QVERIFY(error.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), copy);
    }

    void longerCopyIsReplacedWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("m"));
        QVERIFY(writeStoredCopy(path, QByteArray(1000, 'a')));
        QVERIFY(writeStoredCopy(path, QByteArrayLiteral("b\r\n")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArrayLiteral("b\n\n"));
    }

    // A folder that is a file: the write fails, says which file, and leaves
    // nothing behind.
    void unwritableFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("eml"));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = folder + QStringLiteral("/m");
        QString error;
        QVERIFY(!writeStoredCopy(path, QByteArrayLiteral("x\r\n"), &error));
        QVERIFY2(error.startsWith(QStringLiteral("the raw copy of a mail cannot be written: ") + path + ": "),
                 qPrintable(error));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QFileInfo(folder).isFile());
    }
};

QTEST_APPLESS_MAIN(TestStoredCopy)
#include "tst_storedCopy.moc"

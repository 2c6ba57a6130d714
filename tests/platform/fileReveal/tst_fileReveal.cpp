// "Show in folder": the file manager gets the file as one argument, a
// file URL that reads back as the same path, whatever the name holds; a
// handler stands in for the desktop.

#include "platform/fileReveal.h"

#include <QUrl>
#include <QtTest>

class tst_FileReveal : public QObject
{
    Q_OBJECT

private slots:
    void showItemsArguments_data();
    void showItemsArguments();
    void handlerStandsInForTheDesktop();
};

void tst_FileReveal::showItemsArguments_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "/home/u/report.pdf";
    QTest::newRow("blank and percent") << "/home/u/plan 100%.docx";
    QTest::newRow("comma, quote, semicolon") << "/home/u/a,b \"c\"; $(rm -rf x).txt";
    QTest::newRow("hash and question mark") << "/home/u/#1?.txt";
    QTest::newRow("non-ASCII") << "/home/u/报告.pdf";
}

void tst_FileReveal::showItemsArguments()
{
    QFETCH(QString, path);
    const QStringList args = platform::FileReveal::showItemsArguments(path);
    QCOMPARE(args.size(), 7);
    QCOMPARE(args.at(4), QStringLiteral("org.freedesktop.FileManager1.ShowItems"));
    const QString item = args.at(5);
    QVERIFY(item.startsWith(QLatin1String("array:string:")));
    const QString uri = item.mid(13);
    // One array item: no comma left to split it.
    QVERIFY2(!uri.contains(QLatin1Char(',')), qPrintable(uri));
    QCOMPARE(QUrl(uri).toLocalFile(), path);
}

void tst_FileReveal::handlerStandsInForTheDesktop()
{
    QStringList seen;
    platform::FileReveal::setHandler([&seen](const QString& p) {
        seen << p;
        return false;
    });
    QVERIFY(!platform::FileReveal::reveal(QStringLiteral("/tmp/x y.txt")));
    QCOMPARE(seen, QStringList{"/tmp/x y.txt"});
    platform::FileReveal::setHandler({});
}

QTEST_MAIN(tst_FileReveal)
#include "tst_fileReveal.moc"

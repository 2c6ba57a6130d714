// Address lists and "name <address>" texts.
#include "public/getUserAccountInfo.h"

#include <QtTest>

// Checks how mail address texts are validated, split into addresses or names, and shortened for
// display. Each test is a pair: the _data slot builds a table, and Qt Test runs the slot of the
// same name once per row, fetching the values by column name, so names and types must agree in
// both. Row values follow the order of the addColumn calls. The one helper object serves every
// row, so results must not depend on earlier calls.
class TestAddressUtils : public QObject
{
    Q_OBJECT
    getUserAccountInfo info;

private slots:
    void checkList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("valid");
        // An empty list counts as valid, so a true result does not mean that there is an address
        // to send to.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("one address") << "a@x.com" << true;
        QTest::newRow("entries after \"; \" are trimmed") << "a@x.com; b@y.com" << true;
        QTest::newRow("comma and blanks") << " a@x.com , b@y.com " << true;
        QTest::newRow("full-width comma") << QString::fromUtf8("a@x.com，b@y.com") << true;
        QTest::newRow("full-width semicolon") << QString::fromUtf8("a@x.com；Li <b@y.com>") << true;
        // The separator at the end leaves a blank last piece, which must not make the list
        // invalid.
        QTest::newRow("closing separator") << "Zhang San <zs@example.com>; " << true;
        QTest::newRow("names and brackets") << "Zhang San <zs@example.com>; li@example.org" << true;
        QTest::newRow("brackets only") << "<a@x.com>" << true;
        QTest::newRow("six-letter top-level domain") << "a@x.museum" << true;
        QTest::newRow("ten-letter top-level domain") << "a@mail.technology" << true;
        // The upper limit is tested from both sides: 63 letters pass, 64 fail. 63 is also the
        // longest label DNS allows.
        QTest::newRow("63-letter top-level domain") << "a@x." + QString(63, 'q') << true;
        QTest::newRow("64-letter top-level domain") << "a@x." + QString(64, 'q') << false;
        QTest::newRow("one-letter top-level domain") << "a@x.c" << false;
        QTest::newRow("upper case") << "ZS@EXAMPLE.COM" << true;
        QTest::newRow("name without address") << "Zhang San" << false;
        QTest::newRow("no top-level domain") << "a@x" << false;
        // One bad entry makes the whole list invalid, even after a good one.
        QTest::newRow("second entry bad") << "a@x.com; not an address" << false;
        QTest::newRow("blank inside address") << "a b@x.com" << false;
        QTest::newRow("two at signs") << "a@b@x.com" << false;
        QTest::newRow("digit in top-level domain") << "a@x.c0m" << false;
    }
    void checkList()
    {
        QFETCH(QString, list);
        QFETCH(bool, valid);
        QCOMPARE(info.checkMailAddressList(list), valid);
    }

    void addressList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("addresses");
        // Duplicates are found by address alone: the display name does not make the second entry a
        // new one, and the result holds the bare address once.
        QTest::newRow("bare and bracketed twice") << "a@x.com; Name <a@x.com>" << QStringList{"a@x.com"};
        QTest::newRow("names, comma") << "A <a@x.com>, B <b@y.com>" << QStringList{"a@x.com", "b@y.com"};
        QTest::newRow("empty pieces") << "a@x.com;;b@y.com;" << QStringList{"a@x.com", "b@y.com"};
        QTest::newRow("blank piece") << "a@x.com;  " << QStringList{"a@x.com"};
        QTest::newRow("full-width separators")
            << QString::fromUtf8("a@x.com，b@y.com；c@z.com") << QStringList{"a@x.com", "b@y.com", "c@z.com"};
        // Everything from the line break on is dropped. In a mail header the rest would begin a
        // header line of its own.
        QTest::newRow("cut at CR LF") << "a@x.com\r\nBcc: evil@z.com" << QStringList{"a@x.com"};
        QTest::newRow("last bracket pair") << "x <y> <a@x.com>" << QStringList{"a@x.com"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void addressList()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, addresses);
        // The list comparison includes order, so addresses must come out in the order they were
        // entered.
        QCOMPARE(info.getMailAddressList(list), addresses);
    }

    void nameAndAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("display name") << "Zhang San <zs@example.com>" << "Zhang San" << "zs@example.com";
        QTest::newRow("bare address") << "zs@example.com" << "zs" << "zs@example.com";
        QTest::newRow("name is the address") << "zs@example.com <zs@example.com>" << "zs" << "zs@example.com";
        // The name is compared with the address without regard to case. When they match, the name
        // becomes the user part of the bracketed address, hence "zs" and not "ZS".
        QTest::newRow("name is an address in capitals") << "ZS@EXAMPLE.COM <zs@example.com>" << "zs" << "zs@example.com";
        QTest::newRow("brackets only") << "  <zs@example.com>  " << "zs" << "zs@example.com";
        QTest::newRow("chinese name") << QString::fromUtf8("张三 < zs@example.com >") << QString::fromUtf8("张三")
                                      << "zs@example.com";
        // Only the last bracket pair holds the address; an earlier pair stays in the name.
        QTest::newRow("last bracket") << "a <b> <c@x.com>" << "a <b>" << "c@x.com";
        QTest::newRow("empty") << "" << "" << "";
    }
    void nameAndAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, address);
        // Both outputs start with a wrong value, so the "empty" row proves that they are cleared
        // and not merely left alone.
        QString n = "stale", a = "stale";
        info.getNameAndAddress(text, n, a);
        QCOMPARE(n, name);
        QCOMPARE(a, address);
    }

    void nameList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("names");
        QTest::newRow("two names") << "Zhang San <zs@x.com>; Li <li@x.com>" << "Zhang San; Li";
        QTest::newRow("comma") << "A <a@x.com>, B <b@x.com>" << "A; B";
        // A bare address stays whole here, while getNameAndAddress shortens the same kind of entry
        // to its user part.
        QTest::newRow("bare address is its own name") << "zs@x.com" << "zs@x.com";
        QTest::newRow("brackets only give the user part") << "<zs@x.com>" << "zs";
        // Empty pieces are kept, unlike in getMailAddressList: the text splits into "Zhang San"
        // and "", joined again with "; ". Names and addresses of one list can therefore differ in
        // number.
        QTest::newRow("closing separator keeps an empty name") << "Zhang San <zs@x.com>;" << "Zhang San; ";
        QTest::newRow("empty") << "" << "";
    }
    void nameList()
    {
        QFETCH(QString, list);
        QFETCH(QString, names);
        QCOMPARE(info.getNameListFromAddresses(list), names);
    }

    void accountDisplayName_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("display");
        // The last domain label is dropped and the user part follows in parentheses:
        // mail.example.com becomes mail.example.
        QTest::newRow("three labels") << "user@mail.example.com" << "mail.example(user)";
        QTest::newRow("two labels") << "bob@example.com" << "example(bob)";
        // With a single label nothing is dropped, or the domain would vanish.
        QTest::newRow("one label") << "x@localhost" << "localhost(x)";
        QTest::newRow("no at sign") << "nobody" << "nobody";
    }
    void accountDisplayName()
    {
        QFETCH(QString, address);
        QFETCH(QString, display);
        QCOMPARE(info.getAccountDisplayName(address), display);
    }

    void stringBetween_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("result");
        QTest::newRow("simple") << "a< b >c" << "<" << ">" << "b";
        QTest::newRow("first begin, last end") << "x < y > z > w" << "<" << ">" << "y > z";
        // The only end marker (index 1) lies before the begin marker (index 3), so the result runs
        // to the end of the text and is trimmed.
        QTest::newRow("end before begin") << "a>b< c " << "<" << ">" << "c";
        QTest::newRow("begin missing: unchanged, untrimmed") << " abc> " << "<" << ">" << " abc> ";
        QTest::newRow("end missing") << " <abc " << "<" << ">" << " <abc ";
        QTest::newRow("case-sensitive markers") << "aXbYc" << "x" << "y" << "aXbYc";
        // The full length of each marker is cut off: the result runs from index 2, after the first
        // "[[", up to the last "]]" at index 13.
        QTest::newRow("longer markers") << "[[one]] [[two]]" << "[[" << "]]" << "one]] [[two";
    }
    void stringBetween()
    {
        QFETCH(QString, text);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, result);
        QCOMPARE(info.getStringBetween(text, begin, end), result);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAddressUtils)
#include "tst_addressUtils.moc"

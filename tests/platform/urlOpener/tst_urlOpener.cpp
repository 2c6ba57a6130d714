// What the URL opener hands to the desktop: a mailto: address keeps its
// recipients and its to, cc, subject and body fields as written, and loses
// every other field (an attachment of a local file first of all) and its
// fragment, however the field's name is spelled; other addresses pass as
// they are.
#include <QtTest>

#include "platform/urlOpener.h"

class tst_UrlOpener : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { platform::UrlOpener::setHandler({}); }

    void handsOnOnlyTheMailFields_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("handed"); // as the handler receives it, fully encoded
        QTest::newRow("address alone") << "mailto:bo@example.com" << "mailto:bo@example.com";
        QTest::newRow("the four fields, in their order")
            << "mailto:bo@example.com?subject=Hi%20there&cc=al@example.com&body=Line%201%0D%0ALine%202&to=cy@example.com"
            << "mailto:bo@example.com?subject=Hi%20there&cc=al@example.com&body=Line%201%0D%0ALine%202&to=cy@example.com";
        QTest::newRow("attach") << "mailto:bo@example.com?attach=/etc/passwd&subject=x"
                                << "mailto:bo@example.com?subject=x";
        QTest::newRow("attachment as a file address")
            << "mailto:bo@example.com?attachment=file:///etc/passwd" << "mailto:bo@example.com";
        QTest::newRow("names in capitals") << "mailto:bo@example.com?ATTACH=/etc/passwd&Subject=x&BODY=y"
                                           << "mailto:bo@example.com?subject=x&body=y";
        QTest::newRow("a name spelled with escapes") << "mailto:bo@example.com?%61ttach=/etc/passwd&%73ubject=x"
                                                     << "mailto:bo@example.com?subject=x";
        QTest::newRow("blind copies and other headers")
            << "mailto:bo@example.com?bcc=eve@example.com&in-reply-to=%3Cx@y%3E&X-Mailer=z&from=eve@example.com"
            << "mailto:bo@example.com";
        QTest::newRow("a field hidden in a value stays in the value")
            << "mailto:bo@example.com?subject=a%26attach%3D%2Fetc%2Fpasswd"
            << "mailto:bo@example.com?subject=a%26attach%3D%2Fetc%2Fpasswd";
        QTest::newRow("a query hidden in the address") << "mailto:bo@example.com%3Fattach=/etc/passwd"
                                                       << "mailto:bo@example.com";
        QTest::newRow("fragment") << "mailto:bo@example.com?subject=x#attach=/etc/passwd"
                                  << "mailto:bo@example.com?subject=x";
        QTest::newRow("a field without a value") << "mailto:bo@example.com?body&attach" << "mailto:bo@example.com?body";
        QTest::newRow("a web address is untouched") << "https://example.com/p?attach=x#f"
                                                    << "https://example.com/p?attach=x#f";
    }

    void handsOnOnlyTheMailFields()
    {
        QFETCH(QString, link);
        QFETCH(QString, handed);
        QList<QUrl> received;
        platform::UrlOpener::setHandler([&received](const QUrl& url) {
            received << url;
            return true;
        });
        QVERIFY(platform::UrlOpener::open(QUrl(link)));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().toString(QUrl::FullyEncoded), handed);
    }
};

QTEST_GUILESS_MAIN(tst_UrlOpener)
#include "tst_urlOpener.moc"

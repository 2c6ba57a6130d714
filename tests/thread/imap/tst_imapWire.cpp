// IMAP wire text: framing of replies, values of FETCH and LIST responses,
// the reply forms the receiver reads, and the receiver's comparison of
// server and store.

#include <QtTest>

#include "thread/ImapWire.h"
#include "thread/ThreadIMAP.h"

using namespace imapwire;

class tst_imapWire : public QObject
{
    Q_OBJECT
private slots:
    void framing_data();
    void framing();
    void framingByteByByte();
    void fetchValues_data();
    void fetchValues();
    void existsAnywhere_data();
    void existsAnywhere();
    void uidValidityOfSelect_data();
    void uidValidityOfSelect();
    void searchNumbersOfReplies();
    void quoting_data();
    void quoting();
    void uidSets_data();
    void uidSets();
    void urlPath();
    void archiveFolders_data();
    void archiveFolders();
    void knownMailFilter();
    void responseCodes();
    void bodyStructures_data();
    void bodyStructures();
};

void tst_imapWire::framing_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("result");     // FrameResult
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("literals");
    QTest::addColumn<int>("nextPos");

    QTest::newRow("plain line") << QByteArray("* 3 EXISTS\r\n* 0 RECENT\r\n") << int(FrameResult::Complete)
                                << QByteArray("* 3 EXISTS") << QList<QByteArray>{} << 12;
    QTest::newRow("no line end yet") << QByteArray("* 3 EXI") << int(FrameResult::NeedMore) << QByteArray()
                                     << QList<QByteArray>{} << 0;
    QTest::newRow("lone LF") << QByteArray("A1 OK done\n") << int(FrameResult::Complete) << QByteArray("A1 OK done")
                             << QList<QByteArray>{} << 11;
    QTest::newRow("literal") << QByteArray("* 1 FETCH (BODY[HEADER] {5}\r\nab\r\nc)\r\n")
                             << int(FrameResult::Complete) << QByteArray("* 1 FETCH (BODY[HEADER] {5})")
                             << QList<QByteArray>{"ab\r\nc"} << 37;
    // The text of a tagged line inside a literal is data, not the end of the reply.
    QTest::newRow("tag text in literal")
        << QByteArray("* 1 FETCH (BODY[] {25}\r\nX: 1\r\nA0007 OK finished\r\n UID 4)\r\nA0007 OK done\r\n")
        << int(FrameResult::Complete) << QByteArray("* 1 FETCH (BODY[] {25} UID 4)")
        << QList<QByteArray>{"X: 1\r\nA0007 OK finished\r\n"} << 58;
    QTest::newRow("two literals") << QByteArray("* 2 FETCH (A {1}\r\nx B {2+}\r\nyz)\r\n") << int(FrameResult::Complete)
                                  << QByteArray("* 2 FETCH (A {1} B {2+})") << QList<QByteArray>{"x", "yz"} << 33;
    QTest::newRow("literal cut short") << QByteArray("* 1 FETCH (BODY[] {10}\r\nabc") << int(FrameResult::NeedMore)
                                       << QByteArray() << QList<QByteArray>{} << 0;
    QTest::newRow("rest of line missing") << QByteArray("* 1 FETCH (BODY[] {3}\r\nabc)") << int(FrameResult::NeedMore)
                                          << QByteArray() << QList<QByteArray>{} << 0;
    QTest::newRow("absurd literal") << QByteArray("* 1 FETCH (BODY[] {99999999999999}\r\n") << int(FrameResult::Invalid)
                                    << QByteArray() << QList<QByteArray>{} << 0;
    QTest::newRow("braces mid-line are text") << QByteArray("* OK {5} seen\r\n") << int(FrameResult::Complete)
                                              << QByteArray("* OK {5} seen") << QList<QByteArray>{} << 15;
}

void tst_imapWire::framing()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, result);
    Response r;
    int next = -1;
    const FrameResult got = frameResponse(wire, 0, r, next);
    QCOMPARE(int(got), result);
    if (got == FrameResult::Complete) {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, literals);
        QFETCH(int, nextPos);
        QCOMPARE(r.text, text);
        QCOMPARE(r.literals, literals);
        QCOMPARE(next, nextPos);
    }
}

void tst_imapWire::framingByteByByte()
{
    // A reply that arrives in arbitrary pieces frames the same as a whole one.
    const QByteArray wire = "* 7 FETCH (UID 70 BODY[HEADER] {21}\r\nSubject: a\r\nA1 OK x\r\n)\r\n"
                            "* 8 FETCH (UID 80 BODY[HEADER] {0}\r\n)\r\nA1 OK done\r\n";
    QList<Response> got;
    QByteArray buffer;
    int pos = 0;
    for (char c : wire) {
        buffer.append(c);
        while (true) {
            Response r;
            int next = 0;
            if (frameResponse(buffer, pos, r, next) != FrameResult::Complete)
                break;
            got << r;
            pos = next;
        }
    }
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.at(0).literals.value(0), QByteArray("Subject: a\r\nA1 OK x\r\n"));
    QCOMPARE(got.at(1).literals.value(0), QByteArray());
    QCOMPARE(got.at(2).tag(), QByteArray("A1"));
    QCOMPARE(splitResponses(wire).size(), 3);
}

void tst_imapWire::fetchValues_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("seq");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<QByteArray>("header");

    QTest::newRow("literal header") << QByteArray("* 5 FETCH (UID 4711 RFC822.SIZE 2048 FLAGS (\\Flagged \\Seen) "
                                                  "BODY[HEADER] {14}\r\nSubject: x\r\n\r\n)\r\n")
                                    << 5 << 4711u << qint64(2048) << QStringList{"\\Flagged", "\\Seen"} << true
                                    << QByteArray("Subject: x\r\n\r\n");
    QTest::newRow("empty flags, quoted header") << QByteArray("* 1 FETCH (FLAGS () UID 9 BODY[HEADER] \"To: a\")\r\n")
                                                << 1 << 9u << qint64(-1) << QStringList{} << false
                                                << QByteArray("To: a");
    QTest::newRow("first flag is not seen") << QByteArray("* 2 FETCH (UID 3 FLAGS (\\Answered) BODY[HEADER] NIL)\r\n")
                                            << 2 << 3u << qint64(-1) << QStringList{"\\Answered"} << false
                                            << QByteArray();
    QTest::newRow("seen in any case") << QByteArray("* 2 FETCH (UID 3 FLAGS ($Junk \\SEEN))\r\n") << 2 << 3u
                                      << qint64(-1) << QStringList{"$Junk", "\\SEEN"} << true << QByteArray();
    QTest::newRow("partial range") << QByteArray("* 4 FETCH (UID 8 BODY[HEADER]<0> {2}\r\nab)\r\n") << 4 << 8u
                                   << qint64(-1) << QStringList{} << false << QByteArray("ab");
}

void tst_imapWire::fetchValues()
{
    QFETCH(QByteArray, wire);
    const QList<Response> rs = splitResponses(wire);
    QCOMPARE(rs.size(), 1);
    FetchData d;
    QVERIFY(parseFetchResponse(rs.first(), d));
    QTEST(d.sequence, "seq");
    QTEST(d.uid(), "uid");
    QTEST(d.size(), "size");
    QTEST(d.flags(), "flags");
    QTEST(d.hasFlag(QStringLiteral("\\Seen")), "seen");
    QTEST(d.section("BODY[HEADER]"), "header");
}

void tst_imapWire::existsAnywhere_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("count");
    // What libcurl hands over for a SELECT sent after its own: the server's
    // order, FLAGS first.
    QTest::newRow("flags first") << QByteArray("* FLAGS (\\Answered \\Seen)\r\n* OK [PERMANENTFLAGS (\\*)] ok\r\n"
                                               "* 12 EXISTS\r\n* 0 RECENT\r\n* OK [UIDVALIDITY 1] u\r\n")
                                 << 12;
    QTest::newRow("exists first") << QByteArray("* 3 EXISTS\r\n* FLAGS ()\r\n") << 3;
    QTest::newRow("empty folder") << QByteArray("* FLAGS ()\r\n* 0 EXISTS\r\n") << 0;
    QTest::newRow("no exists line") << QByteArray("* FLAGS ()\r\n* OK [UIDNEXT 5] x\r\n") << -1;
    QTest::newRow("not a number") << QByteArray("* x EXISTS\r\n") << -1;
    QTest::newRow("empty reply") << QByteArray() << -1;
}

void tst_imapWire::existsAnywhere()
{
    QFETCH(QByteArray, reply);
    QTEST(existsCount(reply), "count");
}

void tst_imapWire::uidValidityOfSelect_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint32>("value");
    QTest::newRow("among the select lines")
        << QByteArray("* FLAGS (\\Seen)\r\n* 12 EXISTS\r\n* OK [UIDVALIDITY 3857529045] UIDs valid\r\n"
                      "* OK [UIDNEXT 13] next\r\nA3 OK [READ-WRITE] done\r\n")
        << quint32(3857529045u);
    QTest::newRow("lower case, no text") << QByteArray("* ok [uidvalidity 7]\r\n") << quint32(7);
    QTest::newRow("a later select wins") << QByteArray("* OK [UIDVALIDITY 5] a\r\n* OK [UIDVALIDITY 9] b\r\n")
                                         << quint32(9);
    QTest::newRow("none") << QByteArray("* 3 EXISTS\r\n* OK [UIDNEXT 4] x\r\n") << quint32(0);
    QTest::newRow("zero is no value") << QByteArray("* OK [UIDVALIDITY 0] x\r\n") << quint32(0);
    QTest::newRow("not a number") << QByteArray("* OK [UIDVALIDITY 12a] x\r\n") << quint32(0);
    QTest::newRow("beyond 32 bits") << QByteArray("* OK [UIDVALIDITY 4294967296] x\r\n") << quint32(0);
    QTest::newRow("tagged line is no select data") << QByteArray("A1 OK [UIDVALIDITY 4] x\r\n") << quint32(0);
    QTest::newRow("only in the text of a NO") << QByteArray("* NO [UIDVALIDITY 4] x\r\n") << quint32(0);
    QTest::newRow("inside a literal") << QByteArray("* 1 FETCH (BODY[] {24}\r\n* OK [UIDVALIDITY 8] x\r\n)\r\n")
                                      << quint32(0);
}

void tst_imapWire::uidValidityOfSelect()
{
    QFETCH(QByteArray, reply);
    QTEST(uidValidity(reply), "value");
}

void tst_imapWire::searchNumbersOfReplies()
{
    QCOMPARE(searchNumbers("* SEARCH 2 105 9\r\n"), (QStringList{"2", "105", "9"}));
    QCOMPARE(searchNumbers("* SEARCH\r\n"), QStringList());
    QCOMPARE(searchNumbers("* 3 EXISTS\r\n* SEARCH 4\r\n* SEARCH 5\r\n"), (QStringList{"4", "5"}));
}

void tst_imapWire::quoting_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("quotedForm");
    QTest::addColumn<bool>("literal");
    QTest::newRow("plain") << QByteArray("alice@tavix.test") << QByteArray("\"alice@tavix.test\"") << false;
    QTest::newRow("space and quote") << QByteArray("p w\"1") << QByteArray("\"p w\\\"1\"") << false;
    QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("\"a\\\\b\"") << false;
    QTest::newRow("line end needs a literal") << QByteArray("a\r\nb") << QByteArray() << true;
    QTest::newRow("NUL cannot travel") << QByteArray("a\0b", 3) << QByteArray() << false;
}

void tst_imapWire::quoting()
{
    QFETCH(QByteArray, value);
    bool literal = true;
    QTEST(quoted(value, &literal), "quotedForm");
    QTEST(literal, "literal");
}

void tst_imapWire::uidSets_data()
{
    QTest::addColumn<QList<quint32>>("uids");
    QTest::addColumn<QByteArray>("set");
    QTest::newRow("one") << QList<quint32>{7} << QByteArray("7");
    QTest::newRow("runs, newest first given") << QList<quint32>{9, 5, 4, 3} << QByteArray("3:5,9");
    QTest::newRow("duplicates") << QList<quint32>{2, 2, 3} << QByteArray("2:3");
    QTest::newRow("none") << QList<quint32>{} << QByteArray();
}

void tst_imapWire::uidSets()
{
    QFETCH(QList<quint32>, uids);
    QTEST(uidSet(uids), "set");
}

void tst_imapWire::urlPath()
{
    QCOMPARE(urlPathOfMailbox(QStringLiteral("&XfJT0ZAB-")), QByteArray("&XfJT0ZAB-"));
    QCOMPARE(urlPathOfMailbox(QStringLiteral("Archive/2024")), QByteArray("Archive/2024"));
    QCOMPARE(urlPathOfMailbox(QStringLiteral("My Box?#")), QByteArray("My%20Box%3F%23"));
    QVERIFY(isSendableMailboxName(QStringLiteral("Archive/2024")));
    QVERIFY(!isSendableMailboxName(QStringLiteral("a\r\nb")));
    QVERIFY(!isSendableMailboxName(QString()));
}

void tst_imapWire::archiveFolders_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("entries");

    // Standard folders go by their whole name or their special-use
    // attribute; a name that merely holds such a word is the user's.
    QTest::newRow("standard folders by whole name")
        << QByteArray("* LIST (\\HasNoChildren) \"/\" INBOX\r\n"
                      "* LIST (\\HasNoChildren) \"/\" \"Sent Messages\"\r\n"
                      "* LIST (\\HasNoChildren) \"/\" drafts\r\n"
                      "* LIST (\\HasNoChildren) \"/\" Presentations\r\n"
                      "* LIST (\\HasNoChildren) \"/\" \"Sent items 2024\"\r\n"
                      "* LIST (\\HasNoChildren) \"/\" Trashcan\r\n")
        << QStringList{"Presentations|Presentations", "Sent items 2024|Sent items 2024", "Trashcan|Trashcan"};
    QTest::newRow("standard folders by special use")
        << QByteArray("* LIST (\\HasNoChildren \\Trash) \"/\" Papierkorb\r\n"
                      "* LIST (\\Sent) \"/\" Gesendet\r\n"
                      "* LIST (\\HasNoChildren \\Junk) \"/\" Werbung\r\n"
                      "* LIST (\\HasNoChildren \\Archive) \"/\" Ablage\r\n")
        << QStringList{"Ablage|Ablage"};
    QTest::newRow("provider parent and child")
        << QByteArray("* LIST (\\HasChildren) \"/\" \"&UXZO1mWHTvZZOQ-\"\r\n"
                      "* LIST (\\HasNoChildren) \"/\" \"&UXZO1mWHTvZZOQ-/Project\"\r\n")
        << QStringList{"Project|&UXZO1mWHTvZZOQ-/Project"};
    QTest::newRow("tree with slash, order kept")
        << QByteArray("* LIST (\\HasChildren) \"/\" Archive\r\n* LIST (\\HasNoChildren) \"/\" Archive/2024\r\n")
        << QStringList{"Archive|Archive", "Archive/2024|Archive/2024"};
    QTest::newRow("name with a space") << QByteArray("* LIST () \"/\" \"My Stuff\"\r\n")
                                       << QStringList{"My Stuff|My Stuff"};
    QTest::newRow("modified UTF-7 decoded") << QByteArray("* LIST () \"/\" &ZeVnLIqe-\r\n")
                                            << QStringList{QString::fromUtf8("日本語") + "|&ZeVnLIqe-"};
    QTest::newRow("literal name") << QByteArray("* LIST () \"/\" {5}\r\nNotes\r\n") << QStringList{"Notes|Notes"};
    QTest::newRow("separators of the stored list left out")
        << QByteArray("* LIST () \"/\" \"a|b\"\r\n* LIST () \"/\" \"c;d\"\r\n* LIST () NIL Flat\r\n")
        << QStringList{"Flat|Flat"};
    QTest::newRow("not a LIST response") << QByteArray("* OK fine\r\n* LIST broken\r\n") << QStringList{};
}

void tst_imapWire::archiveFolders()
{
    QFETCH(QByteArray, reply);
    ThreadIMAP receiver;
    QTEST(receiver.parseArchiveFolderList(QString::fromUtf8(reply)), "entries");
}

void tst_imapWire::knownMailFilter()
{
    ThreadIMAP receiver;
    receiver.parseUIDList(1, QStringLiteral("* SEARCH 105 100\r\n"));
    receiver.parseUIDList(3, QStringLiteral("* SEARCH 107\r\n"));
    QCOMPARE(receiver.sequenceNumberMap().value(1), QStringLiteral("100"));
    QCOMPARE(receiver.sequenceNumberMap().value(3), QStringLiteral("107"));
    QStringList newList;
    QStringList local{"INBOX-uid-99", "inbox-UID-100", "INBOX-uid-107"};
    receiver.getNewMailList(newList, local, QStringLiteral("INBOX"));
    QCOMPARE(newList, QStringList{"2 INBOX-uid-105"});
    QCOMPARE(local, QStringList{"INBOX-uid-99"});

    // Archive folder ids carry the whole server path.
    ThreadIMAP other;
    other.parseUIDList(1, QStringLiteral("* SEARCH 9\r\n"));
    QStringList fresh;
    QStringList none;
    other.getNewMailList(fresh, none, QStringLiteral("&UXZO1mWHTvZZOQ-/Project"));
    QCOMPARE(fresh, QStringList{"1 &UXZO1mWHTvZZOQ-/Project-uid-9"});
}

void tst_imapWire::responseCodes()
{
    QCOMPARE(responseCode("A0003 OK [APPENDUID 38505 3955] APPEND completed"),
             (QList<QByteArray>{"APPENDUID", "38505", "3955"}));
    QCOMPARE(responseCode("A0003 OK done"), QList<QByteArray>());
    const QList<Response> caps = splitResponses("* CAPABILITY IMAP4rev1 uidplus MOVE\r\n"
                                                "* OK [CAPABILITY IMAP4rev1 STARTTLS] hi\r\n");
    QCOMPARE(capabilities(caps), (QStringList{"IMAP4REV1", "UIDPLUS", "MOVE", "IMAP4REV1", "STARTTLS"}));
}

// Whether a mail holds attachments, read from its BODYSTRUCTURE in the
// forms Dovecot writes.
void tst_imapWire::bodyStructures_data()
{
    QTest::addColumn<QByteArray>("structure");
    QTest::addColumn<bool>("attachment");
    const QByteArray text = R"(("text" "plain" ("charset" "utf-8") NIL NIL "7bit" 5 1 NIL NIL NIL NIL))";
    const QByteArray html = R"(("text" "html" ("charset" "utf-8") NIL NIL "7bit" 9 1 NIL NIL NIL NIL))";
    QTest::newRow("plain text") << text << false;
    QTest::newRow("alternative") << "(" + text + html + R"( "alternative" ("boundary" "a") NIL NIL NIL))" << false;
    QTest::newRow("mixed without a named part")
        << "(" + text + html + R"( "mixed" ("boundary" "m") NIL NIL NIL))" << false;
    QTest::newRow("mixed with a pdf")
        << "(" + text
               + R"(("application" "pdf" ("name" "a.pdf") NIL NIL "base64" 100 NIL ("attachment" ("filename" "a.pdf")) NIL NIL) "mixed" ("boundary" "m") NIL NIL NIL))"
        << true;
    QTest::newRow("attachment without a name")
        << "(" + text + R"(("application" "octet-stream" NIL NIL NIL "base64" 10 NIL ("attachment" NIL) NIL NIL) "mixed" ("boundary" "m") NIL NIL NIL))"
        << true;
    QTest::newRow("file name in the disposition only")
        << "(" + text + R"(("image" "png" NIL NIL NIL "base64" 10 NIL ("inline" ("filename" "p.png")) NIL NIL) "mixed" ("boundary" "m") NIL NIL NIL))"
        << true;
    QTest::newRow("text file attached")
        << "(" + text + R"(("text" "plain" ("charset" "us-ascii" "name" "notes.txt") NIL NIL "7bit" 12 1 NIL NIL NIL NIL) "mixed" ("boundary" "m") NIL NIL NIL))"
        << true;
    QTest::newRow("text with a filename disposition")
        << "(" + text + R"(("text" "plain" ("charset" "us-ascii") NIL NIL "7bit" 12 1 NIL ("attachment" ("filename" "n.txt")) NIL NIL) "mixed" ("boundary" "m") NIL NIL NIL))"
        << true;
    QTest::newRow("nested in mixed")
        << "((" + text + html + R"( "alternative" ("boundary" "a") NIL NIL NIL)("application" "zip" ("name" "z.zip") NIL NIL "base64" 40 NIL NIL NIL NIL) "mixed" ("boundary" "m") NIL NIL NIL))"
        << true;
    QTest::newRow("attached message")
        << "(" + text + R"(("message" "rfc822" NIL NIL NIL "7bit" 300 (NIL "s" NIL NIL NIL NIL NIL NIL NIL NIL) ("text" "plain" ("charset" "utf-8") NIL NIL "7bit" 5 1 NIL NIL NIL NIL) 12 NIL NIL NIL NIL) "mixed" ("boundary" "m") NIL NIL NIL))"
        << true;
    QTest::newRow("whole mail a named file")
        << QByteArray(R"(("application" "pdf" ("name" "only.pdf") NIL NIL "base64" 100 NIL NIL NIL NIL))") << true;
    QTest::newRow("not a list") << QByteArray("NIL") << false;
}

void tst_imapWire::bodyStructures()
{
    QFETCH(QByteArray, structure);
    QFETCH(bool, attachment);
    const QList<Response> rs = splitResponses("* 1 FETCH (UID 3 BODYSTRUCTURE " + structure + ")\r\n");
    QCOMPARE(rs.size(), 1);
    FetchData d;
    QVERIFY(parseFetchResponse(rs.first(), d));
    QVERIFY(d.has("BODYSTRUCTURE"));
    QCOMPARE(bodyStructureHasAttachment(d.items.value("BODYSTRUCTURE")), attachment);
}

QTEST_GUILESS_MAIN(tst_imapWire)
#include "tst_imapWire.moc"


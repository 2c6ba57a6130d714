// The conversation page's generated scripts, made from the installed
// templates: they parse as JavaScript and carry every stored value
// unchanged, whatever the value holds; and the menu tables of the view.
#include "conversationSupport.h"
#include "mail/reading/MailChatForm.h"
#include "mail/reading/conversationPage.h"
#include "mail/message/htmlCleaner.h"
#include "mail/reading/conversationWebPage.h"
#include "mail/reading/pagePolicy.h"

#include <QRegularExpression>
#include "public/getUserAccountInfo.h"

#include <QJSEngine>
#include <QTemporaryDir>

using namespace conversationTest;

// Builds scripts and pages from the installed templates without a web engine. A generated script
// runs in a bare QJSEngine, and its variables are read back and compared with the stored mail, so
// a quoting mistake appears as a script error or a changed value. Methods ending in _data supply
// the rows for the test of the same name, which Qt Test runs once per row. The menu tests further
// down need no script: they feed flags or a mail record to functions of MailChatForm and compare
// what comes back.
class tst_ConversationPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fillsPlaceholdersInOnePass_data();
    void fillsPlaceholdersInOnePass();
    void attachmentColumnSplitsAtLineEndsOnly();
    void attachmentNames_data();
    void attachmentNames();
    void dataScriptCarriesHostileValues();
    void dataScriptReplyFlags_data();
    void dataScriptReplyFlags();
    void mainScriptCarriesHostileValues();
    void pageTextsAreHtmlEscaped();
    void everyPageCarriesAPolicy_data();
    void everyPageCarriesAPolicy();
    void readingGate_data();
    void readingGate();
    void ownMailsShowTheirPictures();
    void menuKinds_data();
    void menuKinds();
    void mailMenuFollowsTheMail_data();
    void mailMenuFollowsTheMail();
    void boxEntries_data();
    void boxEntries();

private:
    QString templateText(const QString& name) const;
    // Evaluates script in a bare engine (a window stand-in for the page's
    // load handler) and returns the value of expression.
    QJSValue run(QJSEngine& engine, const QString& script, const QString& expression);

    // Removed from disk with its contents when the test object goes; the tests that create files
    // put them below it.
    QTemporaryDir data;
};

void tst_ConversationPage::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions, so they can rely on the folder
    // being there.
    QVERIFY(data.isValid());
    // A global shared with the code under test. It has to point into the temporary folder before
    // the first test, as ownMailsShowTheirPictures() creates its picture below it.
    appDataPath = data.path();
}

QString tst_ConversationPage::templateText(const QString& name) const
{
    // TAVIX_BIN_DIR must expand to a string literal, because the compiler joins it with the rest
    // of the path.
    QFile f(QStringLiteral(TAVIX_BIN_DIR "/template/emd/") + name);
    // An unreadable template gives a null string and no message, so the failure surfaces later, in
    // the checks of the calling test.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QJSValue tst_ConversationPage::run(QJSEngine& engine, const QString& script, const QString& expression)
{
    engine.evaluate(QStringLiteral("var window = { addEventListener: function () {} };"));
    // evaluate() returns a thrown exception as an error value. The file name is what the engine
    // reports as the place of the error.
    const QJSValue result = engine.evaluate(script, QStringLiteral("generated.js"));
    if (result.isError())
        qWarning().noquote() << "script error:" << result.toString() << "line"
                             << result.property(QStringLiteral("lineNumber")).toInt();
    // A broken script returns its own error and the expression is not evaluated, so one isError()
    // check in the caller covers both.
    return result.isError() ? result : engine.evaluate(expression);
}

void tst_ConversationPage::fillsPlaceholdersInOnePass_data()
{
    // The rows below must give their values in the order and with the types of these columns, and
    // QFETCH finds them again by the same names.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every occurrence") << "%%%A%%%-%%%A%%%" << "x-x";
    // B's value is itself "%%%A%%%". Filling the result a second time, or filling B before A,
    // would turn it into "x".
    QTest::newRow("value naming a placeholder stays") << "%%%B%%%" << "%%%A%%%";
    // Six percent signs meet here: three close the unknown Z and three open A. The unknown name
    // has to be passed over together with its closing marker, or A would be missed.
    QTest::newRow("unknown name stays") << "%%%Z%%%%%%A%%%" << "%%%Z%%%x";
    // Pairing the first marker with the next one would give the name " off " and use up the marker
    // that opens A. The expected text shows that A is still found.
    QTest::newRow("lone marker") << "50%%% off %%%A%%%" << "50%%% off x";
    QTest::newRow("case-sensitive") << "%%%a%%%" << "%%%a%%%";
}

void tst_ConversationPage::fillsPlaceholdersInOnePass()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The one set of values for all rows: Z and the lower-case a are missing on purpose.
    const QHash<QString, QString> values{{QStringLiteral("A"), QStringLiteral("x")},
                                         {QStringLiteral("B"), QStringLiteral("%%%A%%%")}};
    QCOMPARE(conversationPage::fillPlaceholders(text, values), expected);
}

void tst_ConversationPage::attachmentColumnSplitsAtLineEndsOnly()
{
    const QString dir = data.path() + QStringLiteral("/att");
    QVERIFY(QDir().mkpath(dir));
    // The comma would cut this path in two if the column were split at commas. The 16 digits and
    // "-a-" form a 19-character prefix that the shown name drops.
    const QString withComma = dir + QStringLiteral("/0123456789abcdef-a-report, final.pdf");
    // Quotes and a backslash are legal in a POSIX file name, and both need escaping inside a
    // JavaScript string.
    const QString quoted = dir + QStringLiteral("/say \"hi\"\\.txt");
    // Only these two files are created; gone.txt, named in the column below, is left out
    // deliberately.
    for (const QString& p : {withComma, quoted}) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Five bytes, the size expected further down. The QFile goes out of scope at the end of
        // each round, which flushes and closes it before the size is read.
        f.write("12345");
    }
    // Mixes a CRLF, a bare LF and a final LF. The split must leave no carriage return on the first
    // path and no empty fourth entry.
    const QString column = withComma + QStringLiteral("\r\n") + dir + QStringLiteral("/gone.txt\n") + quoted + '\n';
    // Splitting does not look at the disk, so the missing file is still in this list; it drops out
    // when the entries are made.
    QCOMPARE(conversationPage::attachmentPaths(column),
             QStringList({withComma, dir + QStringLiteral("/gone.txt"), quoted}));

    QJSEngine engine;
    // attachmentEntries() gives the items without brackets, so they are wrapped in an array here
    // to make a script that can run.
    const QJSValue list = run(engine, QStringLiteral("var list = [") + conversationPage::attachmentEntries(column)
                                          + QStringLiteral("];"),
                              QStringLiteral("list"));
    QVERIFY(!list.isError());
    // The missing file is left out; names keep their comma and quotes.
    QCOMPARE(list.property(QStringLiteral("length")).toInt(), 2);
    QCOMPARE(list.property(0).property(QStringLiteral("name")).toString(), QStringLiteral("report, final.pdf"));
    // The url is the plain path as stored, with no scheme and no percent-encoding.
    QCOMPARE(list.property(0).property(QStringLiteral("url")).toString(), withComma);
    // Formatted with the same helper from the same five bytes, so the check does not depend on the
    // unit or its spelling.
    QCOMPARE(list.property(0).property(QStringLiteral("size")).toString(),
             getUserAccountInfo().getSizeWithUnit(QStringLiteral("5")));
    // The third path of the column sits at index 1, because the missing one took no place.
    QCOMPARE(list.property(1).property(QStringLiteral("name")).toString(), QStringLiteral("say \"hi\"\\.txt"));
}

void tst_ConversationPage::attachmentNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shown");
    QTest::newRow("stored prefix") << "0123456789abcdef-a-report.pdf" << "report.pdf";
    // Here "-a-" starts at index 10 instead of 16, and the whole name is 19 characters, just the
    // length of a full prefix. Cutting a prefix of that length would leave nothing to show.
    QTest::newRow("19 characters stay whole") << "0123456789-a-ab.pdf" << "0123456789-a-ab.pdf";
    // With 30 characters this is longer than the prefix, so length alone must not cause a cut.
    QTest::newRow("no marker") << "a-long-name-without-marker.txt" << "a-long-name-without-marker.txt";
}

void tst_ConversationPage::attachmentNames()
{
    QFETCH(QString, file);
    QFETCH(QString, shown);
    QCOMPARE(conversationPage::attachmentDisplayName(file), shown);
}

void tst_ConversationPage::dataScriptCarriesHostileValues()
{
    const QList<Mail> mails = threeMails();
    QList<QSqlRecord> records;
    for (const Mail& m : mails)
        records << toRecord(m);
    // The wording for a quick-reply key is supplied by the function passed last, not by the page
    // code.
    const QString script = conversationPage::dataScript(templateText(QStringLiteral("dataSource.js")), records,
                                                        &MailChatForm::quickReplyText);
    // Nothing in the text can close the page's script element or break a line.
    QVERIFY(!script.contains(QLatin1String("</script")));
    // JavaScript before ES2019 treats U+2028 as a line end even inside a string literal, so it has
    // to be written as an escape.
    QVERIFY(!script.contains(QChar(0x2028)));

    QJSEngine engine;
    const QJSValue list = run(engine, script, QStringLiteral("mailDataList"));
    QVERIFY(!list.isError());
    QCOMPARE(list.property(QStringLiteral("length")).toInt(), 3);
    // The page's list keeps the order of the records passed in, so one index serves both sides.
    for (int i = 0; i < 3; ++i) {
        const QJSValue m = list.property(quint32(i));
        QCOMPARE(m.property(QStringLiteral("key")).toString(), mails.at(i).id);
        QCOMPARE(m.property(QStringLiteral("senderNick")).toString(), mails.at(i).sender);
        QCOMPARE(m.property(QStringLiteral("to")).toString(), mails.at(i).receiver);
        // Bodies reach the page cleaned: no script, no handler, the rest kept.
        const QString content = m.property(QStringLiteral("content")).toString();
        // Equality with the cleaner's own output shows that writing the body into the script and
        // reading it back adds and loses nothing.
        QCOMPARE(content, htmlCleaner::clean(mails.at(i).content));
        QVERIFY(!content.contains(QLatin1String("<script"), Qt::CaseInsensitive));
        // The pattern looks for an attribute such as onerror= inside a tag. Since [^>]* cannot
        // cross the end of a tag, ordinary text like "on x =" after it does not count as a
        // handler.
        QVERIFY(!content.contains(QRegularExpression(QStringLiteral("<[^>]*\\bon[a-z]+\\s*="),
                                                     QRegularExpression::CaseInsensitiveOption)));
        QCOMPARE(m.property(QStringLiteral("textPlain")).toString(), mails.at(i).textPlain);
        QCOMPARE(m.property(QStringLiteral("dateTime")).toString(), mails.at(i).date);
        QCOMPARE(m.property(QStringLiteral("read")).toBool(), mails.at(i).read);
    }
    // Stored dates look like "2020-05-07(Thu) 10:00:00"; this form has neither the weekday nor the
    // seconds.
    QCOMPARE(list.property(0).property(QStringLiteral("dateTimeNumber")).toString(), QStringLiteral("2020-05-04 09:07"));
    // The bare address, whereas senderNick above holds the stored sender whole.
    QCOMPARE(list.property(1).property(QStringLiteral("from")).toString(), QStringLiteral("eve@example.com"));

    // Two mails of the same date are two blocks, told apart by their ids.
    QList<QSqlRecord> twins{records.at(0), records.at(0)};
    // The id is the one column that differs, so blocks keyed by date would share a key. Changing
    // the copy leaves records untouched.
    twins[1].setValue(QStringLiteral("mailid"), QStringLiteral("INBOX-uid-9"));
    // A fresh engine, so that nothing left by the first script can answer for the second.
    QJSEngine engine2;
    const QJSValue both = run(engine2,
                              conversationPage::dataScript(templateText(QStringLiteral("dataSource.js")), twins,
                                                           &MailChatForm::quickReplyText),
                              QStringLiteral("mailDataList.map(function (m) { return m.key; }).join('|')"));
    QCOMPARE(both.toString(), QStringLiteral("INBOX-uid-1|INBOX-uid-9"));
}

void tst_ConversationPage::dataScriptReplyFlags_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("quick");
    // Across the rows, canReply is true exactly when the quick-reply key is empty, and replied is
    // true when a key is present and the mail is not in Sending.
    QTest::addColumn<bool>("canReply");
    QTest::addColumn<bool>("replied");
    QTest::addColumn<QString>("message");
    QTest::newRow("inbox, no reply") << "INBOX" << "" << true << false << "";
    QTest::newRow("inbox, replied OK") << "INBOX" << "OK" << false << true << MailChatForm::quickReplyText("OK");
    QTest::newRow("encrypted box") << "Encrypt" << "" << true << false << "";
    // A mail still in Sending does not count as replied, yet its message text is filled in
    // already.
    QTest::newRow("sending") << "Sending" << "OK" << false << false << MailChatForm::quickReplyText("OK");
    // A key without a known text still counts as a reply, with an empty message. Its quote also
    // tests the escaping of replyStyle.
    QTest::newRow("unknown key") << "INBOX" << "\"x" << false << true << "";
}

void tst_ConversationPage::dataScriptReplyFlags()
{
    QFETCH(QString, box);
    QFETCH(QString, quick);
    QFETCH(bool, canReply);
    QFETCH(bool, replied);
    QFETCH(QString, message);
    Mail m = threeMails().first();
    m.box = box;
    m.quickReply = quick;
    const QString script = conversationPage::dataScript(templateText(QStringLiteral("dataSource.js")), {toRecord(m)},
                                                        &MailChatForm::quickReplyText);
    QJSEngine engine;
    const QJSValue mail = run(engine, script, QStringLiteral("mailDataList[0]"));
    QVERIFY(!mail.isError());
    // Bare booleans, not texts.
    QVERIFY(mail.property(QStringLiteral("canReply")).isBool());
    // The type check comes first because toBool() follows JavaScript, where the non-empty text
    // "false" is true.
    QCOMPARE(mail.property(QStringLiteral("canReply")).toBool(), canReply);
    QCOMPARE(mail.property(QStringLiteral("isReplied")).toBool(), replied);
    // The key is passed on unchanged, even when it has no text of its own.
    QCOMPARE(mail.property(QStringLiteral("replyStyle")).toString(), quick);
    QCOMPARE(mail.property(QStringLiteral("replyMsg")).toString(), message);
}

void tst_ConversationPage::mainScriptCarriesHostileValues()
{
    Mail m = threeMails().at(1);
    m.box = QStringLiteral("Sending");
    const QString account = hostile();
    // One id would end a string literal, the other the script element around it.
    const QStringList ids{QStringLiteral("a\"1"), QStringLiteral("b</script>")};
    const QString script = conversationPage::mainScript(templateText(QStringLiteral("mainSource.js")), toRecord(m),
                                                        account, ids, QStringLiteral("lock/pc_touxiang3.png"));
    QVERIFY(!script.contains(QLatin1String("</script")));
    QJSEngine engine;
    // An array gathers all six variables in one evaluation. The indexes below follow this order,
    // so a new name belongs at the end.
    const QJSValue values =
        run(engine, script, QStringLiteral("[mailSubject, portraitName, userName, mailIdList, readState, showLock]"));
    // A variable the script failed to define raises a ReferenceError for the whole array and is
    // caught here, before toInt() could turn it into 0.
    QVERIFY(!values.isError());
    // The mail's subject, which here is the same text that hostile() gives.
    QCOMPARE(values.property(0).toString(), hostile());
    QCOMPARE(values.property(1).toString(), QStringLiteral("lock/pc_touxiang3.png"));
    QCOMPARE(values.property(2).toString(), account);
    QCOMPARE(values.property(3).toString(), ids.join(','));
    QCOMPARE(values.property(4).toInt(), 0);
    QCOMPARE(values.property(5).toInt(), 0);
}

void tst_ConversationPage::pageTextsAreHtmlEscaped()
{
    const QString page = conversationPage::pageHtml(templateText(QStringLiteral("detailedSource.html")),
                                                    {{QStringLiteral("SendTo"), QStringLiteral("to \"<b>\" & co")}});
    // The value lands inside a quoted attribute, so a raw quote would end it. The ampersand must
    // not be escaped after the other characters, or "&lt;" would become "&amp;lt;".
    QVERIFY(page.contains(QLatin1String("data-send-to=\"to &quot;&lt;b&gt;&quot; &amp; co\"")));
    // The template's own markup stays as it is; escaping applies to the values. Both script names
    // are relative to the page's folder.
    QVERIFY(page.contains(QLatin1String("<script src=\"main.js\"></script>")));
    QVERIFY(page.contains(QLatin1String("<script src=\"data.js\"></script>")));
}

void tst_ConversationPage::everyPageCarriesAPolicy_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("shown");
    // Escaped because the policy stands in a quoted attribute; single quotes pass through
    // toHtmlEscaped() unchanged.
    const QString meta = QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">")
                             .arg(pagePolicy::conversation().toHtmlEscaped());
    // The policy goes straight after the opening head tag, because a policy in a meta element does
    // not apply to content before it.
    QTest::newRow("an older copy without one")
        << "<html><head><title>t</title></head><body>%%%SendTo%%%</body></html>"
        << "<html><head>" + meta + "<title>t</title></head><body>x</body></html>";
    // The tag is found in any case and with attributes, and is itself left as written.
    QTest::newRow("a head with attributes") << "<HEAD lang=\"en\"><title>t</title>"
                                            << "<HEAD lang=\"en\">" + meta + "<title>t</title>";
    // Without a head the policy goes to the very start, ahead of all content.
    QTest::newRow("no head") << "<p>%%%SendTo%%%</p>" << meta + "<p>x</p>";
    // "<header>" begins with the same letters as "<head". A bare prefix search would put the
    // policy after the wrong tag.
    QTest::newRow("a header element is no head") << "<header>h</header>" << meta + "<header>h</header>";
    // The existing policy is recognised although its name is in lower case, and the page comes
    // back unchanged. A second one would be enforced alongside it.
    QTest::newRow("a policy of its own stays")
        << "<head><meta http-equiv=\"content-security-policy\" content=\"default-src 'none'\"></head>"
        << "<head><meta http-equiv=\"content-security-policy\" content=\"default-src 'none'\"></head>";
}

void tst_ConversationPage::everyPageCarriesAPolicy()
{
    QFETCH(QString, page);
    QFETCH(QString, shown);
    QCOMPARE(conversationPage::pageHtml(page, {{QStringLiteral("SendTo"), QStringLiteral("x")}}), shown);
    // The installed template brings the program's policy itself.
    const QString installed = conversationPage::pageHtml(templateText(QStringLiteral("detailedSource.html")), {});
    // A count of two would mean that pageHtml() missed the template's policy and added another.
    QCOMPARE(installed.count(QLatin1String("Content-Security-Policy")), 1);
    QVERIFY(installed.contains(QStringLiteral("content=\"%1\"").arg(pagePolicy::conversation())));
}

void tst_ConversationPage::readingGate_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    const QString page = QStringLiteral("/data/template/emd/view0");
    QTest::newRow("the page's script") << "file://" + page + "/main.js" << true;
    QTest::newRow("a stored part") << "file:///data/Download/0123456789abcdef-a-p.png" << true;
    // This file is allowed by its full path, which is passed separately; its folder is not opened,
    // as the next row shows.
    QTest::newRow("the picture named") << "file:///home/u/own.png" << true;
    QTest::newRow("another picture there") << "file:///home/u/other.png" << false;
    // Begins with an allowed folder as text but resolves to /data/Accounts/a/AccountDB. The path
    // has to be cleaned before it is compared.
    QTest::newRow("out of the parts by ..") << "file:///data/Download/../Accounts/a/AccountDB" << false;
    // Guards the slash at the end of each folder: without it, "/data/Download" would also match
    // "/data/Download-x".
    QTest::newRow("a folder beside the parts") << "file:///data/Download-x/p.png" << false;
    QTest::newRow("another view's page") << "file:///data/template/emd/view1/data.js" << false;
    QTest::newRow("a device") << "file:///dev/zero" << false;
    QTest::newRow("the system's files") << "file:///etc/passwd" << false;
    // The path alone would pass, so the host part of a file address has to be looked at too.
    QTest::newRow("a file of another host") << "file://server/data/Download/p.png" << false;
    QTest::newRow("the network") << "http://127.0.0.1/p.png" << false;
    QTest::newRow("a socket") << "ws://127.0.0.1/s" << false;
    QTest::newRow("the skin") << "qrc:///Skin/lock/pc_touxiang1.png" << true;
    // A data: address holds its content itself and needs no access to disk or network.
    QTest::newRow("written into the address") << "data:image/png;base64,AAAA" << true;
}

void tst_ConversationPage::readingGate()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QStringList folders;
    // One folder comes without a final slash and one with it. cleanPath() removes it and one is
    // added back, so "/data/Download/" ends with exactly one slash.
    for (const QString& f : {QStringLiteral("/data/template/emd/view0"), QStringLiteral("/data/Download/")})
        folders << QDir::cleanPath(f) + QLatin1Char('/');
    QCOMPARE(ReadingPageGate::allowed(QUrl(url), folders, {QStringLiteral("/home/u/own.png")}), allowed);
}

// A mail the user sent from here shows the pictures they inserted, and the
// page is told of those files; a received mail naming the same file does not.
void tst_ConversationPage::ownMailsShowTheirPictures()
{
    // The space makes the two forms differ: the address holds "own%20pic.png", while the list of
    // pictures must hold the plain path.
    const QString own = appDataPath + QStringLiteral("/own pic.png");
    QFile file(own);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("png") == 3);
    file.close();
    const QString src = QUrl::fromLocalFile(own).toString(QUrl::FullyEncoded);
    Mail sent = threeMails().first();
    sent.id = QStringLiteral("20240301100000123");
    sent.box = mailboxSent;
    sent.content = QStringLiteral("<p>see <img src=\"%1\"></p>").arg(src);
    // Both mails have the same body and differ in id, box and date, so the different outcome has
    // to come from those.
    Mail received = sent;
    received.id = QStringLiteral("INBOX-uid-8");
    received.box = mailboxInbox;
    received.date = QStringLiteral("2020-05-07(Thu) 10:00:00");
    for (const bool mine : {true, false}) {
        // Filled by dataScript() through the pointer passed last; a new list each round keeps the
        // first mail's picture out of the second result.
        QStringList pictures;
        const QString script = conversationPage::dataScript(templateText(QStringLiteral("dataSource.js")),
                                                            {toRecord(mine ? sent : received)},
                                                            &MailChatForm::quickReplyText, &pictures);
        QJSEngine engine;
        const QString content =
            run(engine, script, QStringLiteral("mailDataList[0].content")).toString();
        // For the received mail the img element stays and loses its src, so the page has nothing
        // to load.
        QCOMPARE(content, mine ? QStringLiteral("<p>see <img src=\"%1\"></p>").arg(src)
                               : QStringLiteral("<p>see <img></p>"));
        QCOMPARE(pictures, mine ? QStringList{own} : QStringList());
    }
}

void tst_ConversationPage::menuKinds_data()
{
    QTest::addColumn<bool>("media");
    QTest::addColumn<bool>("localLink");
    QTest::addColumn<bool>("attachment");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<bool>("mail");
    // Carried as int, so the enum needs no metatype declaration to serve as test data.
    QTest::addColumn<int>("kind");
    using K = MailChatForm::MenuKind;
    // The rows run from the strongest kind to the weakest: picture, attachment, link, selection,
    // mail, none. Several also set the flags of weaker kinds, which must not win.
    QTest::newRow("picture wins") << true << true << true << true << true << true << int(K::Picture);
    // A link to a local file sets both link flags and has to be taken as an attachment before the
    // plain link is considered.
    QTest::newRow("local link") << false << true << false << true << true << true << int(K::Attachment);
    QTest::newRow("reported attachment") << false << false << true << false << false << true << int(K::Attachment);
    QTest::newRow("link") << false << false << false << true << true << true << int(K::Link);
    QTest::newRow("selection") << false << false << false << false << true << true << int(K::Selection);
    QTest::newRow("mail") << false << false << false << false << false << true << int(K::Mail);
    QTest::newRow("nothing") << false << false << false << false << false << false << int(K::None);
}

void tst_ConversationPage::menuKinds()
{
    QFETCH(bool, media);
    QFETCH(bool, localLink);
    QFETCH(bool, attachment);
    QFETCH(bool, link);
    QFETCH(bool, selection);
    QFETCH(bool, mail);
    QFETCH(int, kind);
    QCOMPARE(int(MailChatForm::menuKindFor(media, localLink, attachment, link, selection, mail)), kind);
}

void tst_ConversationPage::mailMenuFollowsTheMail_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("starred");
    QTest::addColumn<bool>("noForward");
    // In these rows the lock entry is enabled for an encrypted mail outside Drafts. An already
    // locked mail keeps it enabled, since the entry then unlocks.
    QTest::addColumn<bool>("lockEnabled");
    QTest::newRow("inbox, encrypted") << "INBOX" << true << false << true << false << false << true;
    QTest::newRow("inbox, locked, unread, starred") << "INBOX" << true << true << false << true << true << true;
    QTest::newRow("inbox, not encrypted") << "INBOX" << false << false << true << false << false << false;
    QTest::newRow("drafts") << "Drafts" << true << false << true << false << false << false;
}

void tst_ConversationPage::mailMenuFollowsTheMail()
{
    QFETCH(QString, box);
    QFETCH(bool, encrypted);
    QFETCH(bool, locked);
    QFETCH(bool, read);
    QFETCH(bool, starred);
    QFETCH(bool, noForward);
    QFETCH(bool, lockEnabled);
    Mail m = threeMails().first();
    m.box = box;
    m.encrypt = encrypted;
    m.lock = locked;
    m.read = read;
    m.star = starred;
    m.noForward = noForward;
    const QList<MailChatForm::MenuEntry> entries = MailChatForm::mailMenuEntries(toRecord(m), true);
    QHash<int, MailChatForm::MenuEntry> byCommand;
    QStringList shape;
    for (const auto& e : entries) {
        // Writes the menu as one line: "|" for an entry without text, the number plus "s" for a
        // submenu, otherwise the command number. A submenu numbered 1 gives "1s".
        shape << (e.text.isEmpty() ? QStringLiteral("|") : e.submenu ? QString::number(e.submenu) + 's'
                                                                       : QString::number(e.command));
        // Entries with command 0 are left out, so they cannot overwrite one another under the same
        // key.
        if (e.command)
            byCommand.insert(e.command, e);
    }
    using F = MailChatForm;
    // The same layout is expected for every row: the state of a mail changes labels and enabled
    // flags but neither removes nor reorders entries.
    QCOMPARE(shape.join(' '), QStringLiteral("%1 | %2 %3 %4 | %5 | 1s 2s | %6 %7 | %8")
                                  .arg(F::CmdLock).arg(F::CmdReply).arg(F::CmdReplyAll).arg(F::CmdForward)
                                  .arg(F::CmdDelete).arg(F::CmdRead).arg(F::CmdStar).arg(F::CmdExport));
    // value() returns a default entry for a missing command, so this check means something only
    // after the layout check above.
    QCOMPARE(byCommand.value(F::CmdLock).enabled, lockEnabled);
    QCOMPARE(byCommand.value(F::CmdForward).enabled, !noForward);
    // The labels say what the entry does to this mail.
    QCOMPARE(byCommand.value(F::CmdLock).text,
             locked ? MailChatForm::tr("mailInfoForm_action_decrypt", "mailInfoFormActionDecrypt")
                    : MailChatForm::tr("mailInfoForm_action_encrypt", "mailInfoFormActionEncrypt"));
    // Both sides go through tr() with the same key, so the comparison holds with or without a
    // translation loaded.
    QCOMPARE(byCommand.value(F::CmdRead).text,
             read ? MailChatForm::tr("mailInfoForm_action_setUnRead", "mailInfoFormActionSetUnRead")
                  : MailChatForm::tr("mailInfoForm_action_setRead", "mailInfoFormActionSetRead"));
    QCOMPARE(byCommand.value(F::CmdStar).text,
             starred ? MailChatForm::tr("mailInfoForm_action_cancelStar", "mailInfoFormActionCancelStar")
                     : MailChatForm::tr("mailInfoForm_action_setStar", "mailInfoFormActionSetStar"));
}

void tst_ConversationPage::boxEntries_data()
{
    QTest::addColumn<QString>("box");
    // One digit per box entry, 1 for enabled. Inbox, Drafts, sent and deleted each switch off
    // their own position, so a mail cannot be sent to the box it is in; another folder leaves all
    // four on.
    QTest::addColumn<QString>("enabled");
    QTest::newRow("inbox") << "INBOX" << "0111";
    QTest::newRow("drafts") << "Drafts" << "1011";
    QTest::newRow("sent") << mailboxSent << "1101";
    QTest::newRow("deleted") << mailboxDeleted << "1110";
    QTest::newRow("archive folder") << "Archive" << "1111";
}

void tst_ConversationPage::boxEntries()
{
    QFETCH(QString, box);
    QFETCH(QString, enabled);
    QString got;
    // Joined into one text so that a failing row prints the whole pattern instead of a single
    // flag.
    for (bool b : MailChatForm::boxEntriesEnabled(box))
        got += b ? '1' : '0';
    QCOMPARE(got, enabled);
}

QTEST_MAIN(tst_ConversationPage)
#include "tst_conversationPage.moc"

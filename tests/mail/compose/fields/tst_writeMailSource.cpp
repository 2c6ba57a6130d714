// Loading the source mail offscreen, recorded through the script-runner
// seam: chips, subjects for each prefix setting, the quote header, the
// content script for reply, reply all (received and Sent box), forward and
// re-edit; a hostile record gives inert, well-formed script text; the HTML
// cleaner's allow-list.

#include "fieldsSupport.h"

#include "mail/compose/WriteMail.h"
#include "mail/message/htmlCleaner.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "public/scriptLiteral.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlField>
#include <QSqlRecord>

namespace {

const QString anna = QStringLiteral("anna@example.org");
// This is the block the window is expected to build from the account signature "S<br>ig" written
// in initTestCase: the <br> inside it has become "<p><br></p>", with three blank paragraphs before
// the div and one after. Change the two together.
const QString signature = QStringLiteral("<p><br></p><p><br></p><p><br></p><div id=\"signString\">S<p><br></p>ig</div><p><br></p>");

// Each field takes its type from its QVariant, so a bool stays a bool and a string literal a
// string. The tests can thus feed a flag in either form, as with isburn. An empty list gives a
// record without fields.
QSqlRecord record(const QList<QPair<QString, QVariant>>& fields)
{
    QSqlRecord r;
    for (const auto& f : fields) {
        QSqlField field(f.first, f.second.type());
        field.setValue(f.second);
        r.append(field);
    }
    return r;
}

// The unchecked cast holds because initTestCase installs a factory that makes SilentSurface
// objects. A window built before that factory is set must not be passed here.
fieldsTest::SilentSurface* surfaceOf(WriteMail* w)
{
    return static_cast<fieldsTest::SilentSurface*>(w->editorSurface());
}

// The second argument is the object name of the list widget, so renaming a widget in the window
// breaks the lookup here.
QStringList chips(WriteMail* w, const char* list)
{
    return WriteMail::getAddressesOfList(w->findChild<QListWidget*>(QLatin1String(list)));
}

// The one literal of a setContent call, checked to be well formed: no raw
// line end, no unescaped quote, no "</"; returned decoded.
QString contentOf(const QString& script, bool* wellFormed)
{
    *wellFormed = false;
    const QString head = QStringLiteral("setContent(\"");
    const QString tail = QStringLiteral("\");");
    if (!script.startsWith(head) || !script.endsWith(tail))
        return QString();
    // Head is 12 characters and tail 3, so the 15 characters of an empty call, setContent("");
    // leave an empty body.
    const QString body = script.mid(head.size(), script.size() - head.size() - tail.size());
    QString out;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        // U+2028 and U+2029 count as line ends in older JavaScript, where a raw one breaks a
        // string literal just as CR or LF does.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0x2028) || c == QChar(0x2029) ||
            c == QLatin1Char('"') || c == QLatin1Char('\''))
            return QString();
        // A raw "</" could close a surrounding script element. The escaped form "<\/" passes,
        // because the character after "<" is then the backslash, and it decodes to "</" further
        // down.
        if (c == QLatin1Char('<') && i + 1 < body.size() && body.at(i + 1) == QLatin1Char('/'))
            return QString();
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A backslash as the last character would escape the closing quote of the literal, so the
        // script counts as malformed.
        if (++i >= body.size())
            return QString();
        const QChar e = body.at(i);
        if (e == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (e == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (e == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (e == QLatin1Char('u')) {
            out += QChar(body.mid(i + 1, 4).toUShort(nullptr, 16));
            i += 4;
        } else
            out += e;
    }
    *wellFormed = true;
    // Every early return leaves wellFormed false with an empty string. Callers must therefore
    // check the flag as well, since an empty result with true means an empty literal.
    return out;
}

} // namespace

// Qt Test runs initTestCase once, then init and cleanup around each test function and each data
// row. The rows share the data folder and its config.ini, while windows are made per row through
// load() and deleted in cleanup().
class tst_WriteMailSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void subjectPrefix_data();
    void subjectPrefix();
    void replyToAReceivedMail();
    void replyFromTheSentBox();
    void replyAll_data();
    void replyAll();
    void duplicateAndOwnAddressFilters_data();
    void duplicateAndOwnAddressFilters();
    void forwardCopiesTheAttachments();
    void forwardOfAForbiddenMailIsRefused();
    void burnedMailIsQuotedNot();
    void reEditRestoresEverything();
    void plainTextBodyIsEscaped();
    void hostileRecordGivesInertScript();
    void cleaner_data();
    void cleaner();

private:
    // The type is the window's write type as used by the rows here: 1 reply, 2 reply all, 3
    // forward, 4 re-edit. The filter test passes 0 with an empty record.
    WriteMail* load(const QSqlRecord& rec, int type, const QString& box = QStringLiteral("INBOX"));
    void setPrefix(int prefix);

    QTemporaryDir data;
    // Guarded pointers, because a window may be gone before cleanup, as after a refused forward.
    // The entry then reads null instead of dangling.
    QList<QPointer<WriteMail>> windows;
};

void tst_WriteMailSource::initTestCase()
{
    QVERIFY(data.isValid());
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    // The <br> in this signature is deliberate: the expected signature constant shows how it gets
    // rewritten.
    composeTest::writeAccounts({{anna, QStringLiteral("S<br>ig")}});
    composeTest::giveKeys(anna);
    // This has to be in place before the first WriteMail is made, since surfaceOf() relies on
    // every editor surface being a SilentSurface.
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new fieldsTest::SilentSurface(parent); });
}

void tst_WriteMailSource::init()
{
    // The prefix lives in a config.ini that outlasts a single row. Without this reset, a value
    // such as 3 from one row would change the subjects of the next test.
    setPrefix(0);
}

void tst_WriteMailSource::cleanup()
{
    // The refusal test installs a lambda holding a reference to a local list. It must be taken out
    // before another dialog could call it after that test has returned.
    DialogRunner::setAnswerer({});
    // Deleting a null pointer does nothing, so a window that has already removed itself needs no
    // special case.
    for (const QPointer<WriteMail>& w : qAsConst(windows))
        delete w.data();
    windows.clear();
    fieldsTest::settle();
}

// A negative value removes the key, which is how the "key missing" row is made. The local
// QSettings writes the file when it goes out of scope, before the caller builds its window.
void tst_WriteMailSource::setPrefix(int prefix)
{
    QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
    if (prefix < 0)
        config.remove(QStringLiteral("WriteSettings/Prefix"));
    else
        config.setValue(QStringLiteral("WriteSettings/Prefix"), prefix);
}

// Builds the window and plays the page's load signal by hand, as no real page exists. The window
// is stored first, so cleanup() owns it even when a later check fails; callers must not delete it.
WriteMail* tst_WriteMailSource::load(const QSqlRecord& rec, int type, const QString& box)
{
    auto* w = new WriteMail(rec, type, box, anna);
    windows << w;
    // Scripts recorded during construction are dropped, so that a test can compare the whole list
    // with what the load alone produced.
    surfaceOf(w)->scripts.clear();
    w->slotWebEngineViewLoadFinished(true);
    return w;
}

void tst_WriteMailSource::subjectPrefix_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("prefix");
    QTest::addColumn<QString>("subject");
    // No translator: the texts are their keys, which shows which was taken.
    QTest::newRow("reply, none") << 1 << 0 << "Hi";
    // The -1 makes setPrefix() remove the key, so this row pins the default: no prefix, the same
    // as 0.
    QTest::newRow("reply, key missing") << 1 << -1 << "Hi";
    QTest::newRow("reply, Chinese") << 1 << 1 << "writeMail_replyPrefixChineseHi";
    // Reply all shares the reply keys; no separate text is expected for type 2.
    QTest::newRow("reply all, English") << 2 << 2 << "writeMail_replyPrefixEnglishHi";
    QTest::newRow("reply, translated") << 1 << 3 << "writeMail_replyHi";
    // The expected text is the lookup key itself, so it has to match the key the window asks for
    // letter by letter.
    QTest::newRow("forward, Chinese") << 3 << 1 << "writeMail_fowardPrefixChineseHi";
    QTest::newRow("forward, English") << 3 << 2 << "writeMail_fowardPrefixEnglishHi";
    QTest::newRow("forward, translated") << 3 << 3 << "writeMail_forwardHi";
    // A value outside 1 to 3 falls back to the bare subject.
    QTest::newRow("forward, other value") << 3 << 7 << "Hi";
    // The setting 2 would prefix a reply or a forward, so this row shows that the type is
    // decisive: a draft keeps the subject it was saved with.
    QTest::newRow("re-edit never") << 4 << 2 << "Hi";
}

void tst_WriteMailSource::subjectPrefix()
{
    QFETCH(int, type);
    QFETCH(int, prefix);
    QFETCH(QString, subject);
    // The setting must be written before load(), because the subject is filled in while that call
    // runs.
    setPrefix(prefix);
    WriteMail* w = load(record({{"subject", "Hi"}, {"sendercomplete", "A <a@example.org>"}}), type);
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->text(), subject);
}

void tst_WriteMailSource::replyToAReceivedMail()
{
    WriteMail* w = load(record({{"sendercomplete", "Ana Li <ana@example.org>"},
                                {"receiver", "anna@example.org; b@example.org"},
                                {"cc", "c@example.org"},
                                {"subject", "Plan"},
                                {"date", "Mon, 1 Jun 2026 10:00:00 +0800"},
                                {"content", "<p>Body</p>"}}),
                        1);
    // A plain reply to a received mail goes to the sender alone. The other receivers and the Cc
    // address show up in the quote header but become no chips.
    QCOMPARE(chips(w, "listWidgetReceiver"), QStringList{"Ana Li <ana@example.org>"});
    QVERIFY(chips(w, "listWidgetCC").isEmpty());
    const QString header =
        QStringLiteral("<p><div style=\"border-top: 1px solid #b5c4df;width: 210px;\"></div></p>"
                       "<blockquote style=\"margin-top: 0px; margin-bottom: 0px; margin-left: 3px; margin-right: 5px;\">"
                       "<div>&nbsp;</div><div style=\"border:none;border-top:solid #B5C4DF 1.0pt;padding:3.0pt 0cm 0cm 0cm\">"
                       "<div style=\"PADDING-RIGHT: 1px; PADDING-LEFT: 1px; FONT-SIZE: 14px;FONT-FAMILY:writeMail_fontFamily;"
                       "COLOR:#000000; BACKGROUND: #efefef; PADDING-BOTTOM: 8px; PADDING-TOP: 8px\">"
                       "<div><b>writeMail_sender</b>&nbsp;Ana Li &lt;ana@example.org&gt;</div>"
                       "<div><b>writeMail_date</b>&nbsp;Mon, 1 Jun 2026 10:00:00 +0800</div>"
                       "<div><b>writeMail_receiver</b>&nbsp;anna@example.org;b@example.org</div>"
                       "<div><b>writeMail_cc</b>&nbsp;c@example.org</div>"
                       "<div><b>writeMail_subject</b>&nbsp;Plan</div></div></div></blockquote>");
    // Comparing the whole list also proves that the load ran exactly one script. The order inside
    // is signature, two breaks, quote header, one break, then the mail's body.
    QCOMPARE(surfaceOf(w)->scripts,
             QStringList{scriptCall(QStringLiteral("setContent"),
                                    {signature + "<br><br>" + header + "<br><p>Body</p>"})});
}

void tst_WriteMailSource::replyFromTheSentBox()
{
    // In the Sent box the sender is the account itself, so the reply is addressed to the mail's
    // receivers instead. The account's address is planted in To in capitals and with a name to
    // show that neither hides it.
    WriteMail* w = load(record({{"sendercomplete", "Anna <anna@example.org>"},
                                {"receiver", "b@example.org;c@example.org;Anna <ANNA@example.org>"},
                                {"cc", "hanna@example.org;anna@example.org"},
                                {"subject", "S"}}),
                        1, mailboxSent);
    // The two remaining receivers share a single chip, joined by a semicolon; reply all makes one
    // chip per address.
    QCOMPARE(chips(w, "listWidgetReceiver"), QStringList{"b@example.org;c@example.org"});
    // "hanna" holds "anna" but is not the sender.
    QCOMPARE(chips(w, "listWidgetCC"), QStringList{"hanna@example.org"});
    // A later chip of one of the two addresses is the same recipient.
    w->addReceiverAddress(QStringLiteral("C@example.org"));
    // The added address differs in case and sits inside the joined chip, so the count stays 1 only
    // if the chip is split for the comparison.
    QCOMPARE(chips(w, "listWidgetReceiver").size(), 1);
}

void tst_WriteMailSource::replyAll_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<QStringList>("ccChips");
    // The sender comes first, then the receivers without the account. The sender's address stays
    // in Cc although it is already in To, so duplicates are dropped within a list and not across
    // the two.
    QTest::newRow("received") << "INBOX" << "anna@example.org;hanna@example.org;b@example.org"
                              << "c@example.org;A<a@example.org>"
                              << QStringList{"A <a@example.org>", "hanna@example.org", "b@example.org"}
                              << QStringList{"c@example.org", "A<a@example.org>"};
    // The sender is listed in To as well but gives a single chip, in the spelling of the sender
    // field.
    QTest::newRow("received, sender also in To") << "INBOX" << "a@example.org;Anna <anna@example.org>"
                                                 << "" << QStringList{"A <a@example.org>"} << QStringList{};
    QTest::newRow("Sent box") << mailboxSent << "b@example.org; B <B@example.org>;anna@example.org"
                              << "anna@example.org" << QStringList{"b@example.org"} << QStringList{};
    QTest::newRow("names lose their blanks") << mailboxSent << "John Smith <j@example.org>" << ""
                                             << QStringList{"JohnSmith<j@example.org>"} << QStringList{};
}

void tst_WriteMailSource::replyAll()
{
    QFETCH(QString, box);
    QFETCH(QString, receiver);
    QFETCH(QString, cc);
    QFETCH(QStringList, to);
    QFETCH(QStringList, ccChips);
    WriteMail* w = load(record({{"sendercomplete", "A <a@example.org>"}, {"receiver", receiver}, {"cc", cc},
                                {"subject", "S"}}),
                        2, box);
    QCOMPARE(chips(w, "listWidgetReceiver"), to);
    QCOMPARE(chips(w, "listWidgetCC"), ccChips);
}

void tst_WriteMailSource::duplicateAndOwnAddressFilters_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("withoutDuplicates");
    QTest::addColumn<QString>("withoutOwn");
    QTest::newRow("empty") << "" << "" << "";
    // Three spellings of one address: the first wins and keeps its name. The own-address filter
    // leaves the repeats alone, since removing duplicates is not its job.
    QTest::newRow("name and bare are the same") << "N <x@example.org>;x@example.org;<X@example.org>;y@example.org"
                                                << "N <x@example.org>;y@example.org"
                                                << "N <x@example.org>;x@example.org;<X@example.org>;y@example.org";
    QTest::newRow("ana and nana differ") << "anna@example.org;hanna@example.org;ANNA@example.org"
                                         << "anna@example.org;hanna@example.org" << "hanna@example.org";
    // The comma stands inside a quoted name and must not split the entry, or the address behind it
    // would no longer match its bare twin.
    QTest::newRow("quoted comma name") << "\"Doe, J\" <j@example.org>;j@example.org"
                                       << "\"Doe, J\" <j@example.org>" << "\"Doe, J\" <j@example.org>;j@example.org";
}

void tst_WriteMailSource::duplicateAndOwnAddressFilters()
{
    QFETCH(QString, list);
    QFETCH(QString, withoutDuplicates);
    QFETCH(QString, withoutOwn);
    // The duplicate filter is static, but the own-address filter needs a window because the own
    // address is that window's account.
    WriteMail* w = load(QSqlRecord(), 0);
    QCOMPARE(WriteMail::removeDuplicateAddresses(list), withoutDuplicates);
    QCOMPARE(w->removeOwnAddress(list), withoutOwn);
}

void tst_WriteMailSource::forwardCopiesTheAttachments()
{
    QTemporaryDir files;
    // The leading "0123456789abcdef-a-" has the form of a stored part's name, which the row's text
    // is expected to leave out. Neither file is created, so the list must not depend on their
    // existence.
    const QString a = files.filePath(QStringLiteral("0123456789abcdef-a-report.pdf"));
    const QString b = files.filePath(QStringLiteral("b.txt"));
    // Splitting this value at each CRLF gives four pieces, two of them empty. Just the two real
    // paths may become attachments.
    WriteMail* w = load(record({{"sendercomplete", "A <a@example.org>"}, {"subject", "S"},
                                {"content", "<p>x</p>"}, {"attachment", a + "\r\n\r\n" + b + "\r\n"}}),
                        3);
    QCOMPARE(w->attachments(), (QStringList{QDir::toNativeSeparators(a), QDir::toNativeSeparators(b)}));
    QVERIFY(chips(w, "listWidgetReceiver").isEmpty());
    auto* rows = w->findChild<QListWidget*>(QStringLiteral("listWidgetAddAttachment"));
    QCOMPARE(rows->count(), 2);
    QCOMPARE(rows->item(0)->text(), QStringLiteral("report.pdf"));
    // A second load applies the mail anew, not twice.
    w->slotWebEngineViewLoadFinished(true);
    QCOMPARE(rows->count(), 2);
}

void tst_WriteMailSource::forwardOfAForbiddenMailIsRefused()
{
    QStringList asked;
    // Stands in for running the dialog: it notes the class name, deletes the dialog it was handed
    // and returns the result. Without an answerer the message box would need a user.
    DialogRunner::setAnswerer([&asked](QDialog* d) {
        asked << QString::fromLatin1(d->metaObject()->className());
        delete d;
        return int(QDialog::Accepted);
    });
    WriteMail* w = load(record({{"sendercomplete", "A <a@example.org>"}, {"subject", "S"},
                                {"content", "<p>secret</p>"}, {"isdisableforwarding", true},
                                {"attachment", "/tmp/secret.pdf"}}),
                        3);
    QCOMPARE(asked, QStringList{"MsgBox"});
    // Neither the body nor the attachment of the mail may reach the window, not even for the short
    // time before it goes away.
    QVERIFY(surfaceOf(w)->scripts.isEmpty());
    QVERIFY(w->attachments().isEmpty());
    // The window is still alive here, as the checks above use it. Its removal happens while
    // settle() runs, which the guard shows by turning null.
    QPointer<WriteMail> guard(w);
    fieldsTest::settle();
    QVERIFY(guard.isNull());
}

void tst_WriteMailSource::burnedMailIsQuotedNot()
{
    // The flag is given as the string "true" here, while the re-edit test passes a bool; both must
    // count as burned.
    WriteMail* w = load(record({{"sendercomplete", "A <a@example.org>"}, {"subject", "S"},
                                {"content", "<p>gone</p>"}, {"isburn", "true"}}),
                        1);
    // Signature and the two breaks remain, while the quote header is left out along with the body.
    QCOMPARE(surfaceOf(w)->scripts, QStringList{scriptCall(QStringLiteral("setContent"), {signature + "<br><br>"})});
}

void tst_WriteMailSource::reEditRestoresEverything()
{
    // The upper-case "CC" works because QSqlRecord looks up field names without regard to case.
    WriteMail* w = load(record({{"receiver", "a@example.org;b@example.org"}, {"CC", "c@example.org,d@example.org"},
                                {"bcc", "e@example.org;f@example.org"}, {"subject", "Draft"},
                                {"content", "<p>line one\nline \"two\" \\ end</p>"}, {"isencrypt", false},
                                {"isburn", true}, {"isdisableforwarding", true}, {"mailid", "20260101120000000"},
                                {"attachment", "/home/u/a.txt\r\n/home/u/b c.txt"}}),
                        4);
    QCOMPARE(chips(w, "listWidgetReceiver"), (QStringList{"a@example.org", "b@example.org"}));
    // The semicolon is the separator for chips, so a list joined with a comma stays one chip,
    // unlike To and Bcc.
    QCOMPARE(chips(w, "listWidgetCC"), QStringList{"c@example.org,d@example.org"});
    QCOMPARE(chips(w, "listWidgetBCC"), (QStringList{"e@example.org", "f@example.org"}));
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->text(), QStringLiteral("Draft"));
    QVERIFY(w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageBurn"))->isChecked());
    // The burn box follows the record, but these two do not: encryption is expected on although
    // the record says false, and the forwarding ban off although it says true.
    QVERIFY(w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->isChecked());
    QVERIFY(!w->findChild<QCheckBox*>(QStringLiteral("checkBoxDisableForwarding"))->isChecked());
    QCOMPARE(w->mailId(), QStringLiteral("20260101120000000"));
    QCOMPARE(w->attachments(), (QStringList{"/home/u/a.txt", "/home/u/b c.txt"}));
    // The body keeps its line end (escaped in the literal), quotes and
    // backslashes arrive unchanged.
    bool ok = false;
    // value(0) gives an empty string if no script ran, so the test fails instead of reading past
    // the list. The content is the bare body: a re-edit adds no second signature.
    QCOMPARE(contentOf(surfaceOf(w)->scripts.value(0), &ok), QStringLiteral("<p>line one\nline \"two\" \\ end</p>"));
    QVERIFY(ok);
}

void tst_WriteMailSource::plainTextBodyIsEscaped()
{
    // There is no "content" field, so the plain text has to serve as the body. CRLF and a lone LF
    // each become one <br>, and the markup in it must show as text.
    WriteMail* w = load(record({{"textplain", "a < b & c\r\nsecond \"line\"\nthird <script>x</script>"}}), 4);
    bool ok = false;
    QCOMPARE(contentOf(surfaceOf(w)->scripts.value(0), &ok),
             QStringLiteral("a &lt; b &amp; c<br>second &quot;line&quot;<br>third &lt;script&gt;x&lt;/script&gt;"));
    QVERIFY(ok);
}

void tst_WriteMailSource::hostileRecordGivesInertScript()
{
    // Each field tries another way out of its place: line ends that would start a new header,
    // unbalanced quotes, tags in the subject, a handler in the date. The body adds a U+2028, a
    // stray closing tag and both kinds of local picture.
    WriteMail* w = load(
        record({{"sendercomplete", "\"Eve\" <eve@example.org>\r\nBcc: all@example.org"},
                {"receiver", "anna@example.org\r\nBcc: x@example.org;\"q\\\"<script>\"<z@example.org>"},
                {"subject", "</script><img src=x onerror=alert(1)>"},
                {"date", "<b onmouseover=\"x()\">now</b>"},
                {"content", "<div onclick=\"steal()\">Hi</div><script>steal()</script>"
                            "<img src=\"http://tracker.example/p.gif\" onerror=\"steal()\">"
                            "<a href=\"javascript:steal()\">l</a><a href=\"https://example.org/\">ok</a>"
                            "<img src=\"file:///home/u/pic%201.png\">\u2028</div>"
                            "<img src=\"file://" + appDataPath + "/Download/0123456789abcdef-a-p%201.png\">"}}),
        1);
    QCOMPARE(surfaceOf(w)->scripts.size(), 1);
    bool ok = false;
    const QString content = contentOf(surfaceOf(w)->scripts.at(0), &ok);
    QVERIFY2(ok, qPrintable(surfaceOf(w)->scripts.at(0)));
    for (const char* bad : {"<script", "javascript:", "tracker.example", "<img src=x", "</script>"})
        QVERIFY2(!content.contains(QLatin1String(bad), Qt::CaseInsensitive), bad);
    // No element keeps an event handler (the escaped subject may spell one
    // out as text).
    const QRegularExpression handler(QStringLiteral("<[^>]*\\son[a-z]+\\s*="), QRegularExpression::CaseInsensitiveOption);
    QVERIFY2(!handler.match(content).hasMatch(), qPrintable(content));
    QVERIFY(content.contains(QLatin1String("<div>Hi</div>")));
    QVERIFY(content.contains(QLatin1String("&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt;")));
    QVERIFY(content.contains(QLatin1String("<a href=\"https://example.org/\">ok</a>")));
    // A file of the disk is no picture of a received mail; its stored parts are.
    QVERIFY2(!content.contains(QLatin1String("file:///home/u/")), qPrintable(content));
    // QString::arg() fills the lowest-numbered marker, here %1. The "%20" in the file name looks
    // like a marker too but is left as it is.
    QVERIFY2(content.contains(QStringLiteral("<img src=\"file://%1/Download/0123456789abcdef-a-p%201.png\">").arg(appDataPath)),
             qPrintable(content));
    // The planted line end reaches no chip.
    for (const QString& chip : chips(w, "listWidgetReceiver"))
        QVERIFY2(!chip.contains(QLatin1Char('\n')) && !chip.contains(QLatin1Char('\r')), qPrintable(chip));
}

void tst_WriteMailSource::cleaner_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("clean");
    QTest::newRow("kept as it is") << "<p>a <b>b</b><br>c</p>" << "<p>a <b>b</b><br>c</p>";
    // The title and the style rules vanish with their text, whereas html and body lose just their
    // tags.
    QTest::newRow("document wrappers go, content stays")
        << "<html><head><title>t</title><style>p{}</style></head><body><p>x</p></body></html>" << "<p>x</p>";
    QTest::newRow("script with its text") << "a<script>alert(1)</script>b" << "ab";
    QTest::newRow("event handler") << "<p onclick=\"x()\" title=\"t\">a</p>" << "<p title=\"t\">a</p>";
    // The entity is a tab in the middle of the scheme, which browsers ignore. The address has to
    // be decoded and stripped of blanks before its scheme is judged; the element and its text
    // survive without the href.
    QTest::newRow("script URL, also with blanks and case")
        << "<a href=\" JaVa&#x09;script:x()\">a</a><a href=\"mailto:a@example.org\">m</a>"
        << "<a>a</a><a href=\"mailto:a@example.org\">m</a>";
    QTest::newRow("remote picture") << "<img src=\"https://example.org/a.png\" alt=\"a\">" << "<img alt=\"a\">";
    // Such a link names a host without a scheme, so a test for "http" at the start would overlook
    // it.
    QTest::newRow("protocol-relative link") << "<a href=\"//evil.example/\">x</a>" << "<a>x</a>";
    // The part must lie below the Download folder of appDataPath to be kept. That path is already
    // set, because Qt Test calls initTestCase before the data functions.
    const QString part = QStringLiteral("file://%1/Download/0123456789abcdef-a-a%20b.png").arg(appDataPath);
    // Inline data is allowed for the PNG but not for SVG, which can carry script. The third
    // picture loses its src and stays as an empty img.
    QTest::newRow("stored part and inline pictures")
        << "<img src=\"" + part + "\"><img src=\"data:image/png;base64,AAAA\"><img src=\"data:image/svg+xml,x\">"
        << "<img src=\"" + part + "\"><img src=\"data:image/png;base64,AAAA\"><img>";
    QTest::newRow("a local file that is no stored part") << "<img src=\"file:///tmp/a%20b.png\">" << "<img>";
    // A CSS comment splits the word "url", so the check has to see through it. With its single
    // declaration gone, the style attribute disappears too.
    QTest::newRow("style that loads") << "<div style=\"background:u/**/rl(http://x/)\">a</div><div style=\"color:red\">b</div>"
                                      << "<div>a</div><div style=\"color:red\">b</div>";
    // These elements go together with what they contain, unlike the unknown tag in the next row,
    // whose text is kept.
    QTest::newRow("frames, forms, svg") << "<iframe src=\"x\"></iframe><form><input value=1></form><svg><script>x</script></svg>t"
                                        << "t";
    QTest::newRow("comments and unknown tags") << "<!-- x --><custom-el>in</custom-el>" << "in";
    // A quote needs no escape in text, so "&quot;" comes back as a plain quote there. Within the
    // attribute it must be escaped, because the output uses double quotes where the input had
    // single ones.
    QTest::newRow("text and attribute escaped") << "<p title='a\"b'>1 &lt; 2 &amp; &quot;</p>"
                                                << "<p title=\"a&quot;b\">1 &lt; 2 &amp; \"</p>";
    // Elements still open at the end are closed from the inside out, so that markup from a mail
    // cannot spill into what follows it.
    QTest::newRow("unclosed markup") << "<b>bold<i>both" << "<b>bold<i>both</i></b>";
}

void tst_WriteMailSource::cleaner()
{
    QFETCH(QString, html);
    QFETCH(QString, clean);
    // The comparison is exact, so quoting style and the form of void tags such as <br> are part of
    // the expected result.
    QCOMPARE(htmlCleaner::clean(html), clean);
}

QTEST_MAIN(tst_WriteMailSource)
#include "tst_writeMailSource.moc"

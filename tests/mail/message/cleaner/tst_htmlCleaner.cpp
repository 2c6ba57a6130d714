// The HTML cleaner alone against hostile bodies: deep and unclosed nesting,
// bodies past the size and element caps, shapes that make the parser keep
// elements open behind the cleaner's back, styles that spell a load through
// escapes, comments or functions, and local pictures outside the mail's
// stored parts. Each ends with the expected output, the parser's input
// bounded in depth and its memory bounded by the input's size and element
// count (how fast they end is measured in bench/conversation).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <gumbo.h>

#include <vector>

#include "mail/message/htmlCleaner.h"
#include "mail/message/htmlCleaner_p.h"
#include "public/constants.h"

using htmlCleaner::Limits;
using htmlCleaner::LocalPictures;

namespace {

// Reserves the full length first, so that a million appends do not keep moving the text: "<div>"
// taken 1,000,000 times fills 5,000,000 characters.
QString repeated(const QString& unit, int times)
{
    QString out;
    out.reserve(unit.size() * times);
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// The deepest nesting of elements in the cleaner's output (its tags are
// well formed: lower case, void elements never closed).
int outputDepth(const QString& html)
{
    // These elements have no end tag, so counting them as open would raise the depth for good.
    static const QSet<QString> voids{QStringLiteral("br"), QStringLiteral("hr"), QStringLiteral("img"),
                                     QStringLiteral("col")};
    int depth = 0, deepest = 0;
    for (int i = html.indexOf(QLatin1Char('<')); i >= 0; i = html.indexOf(QLatin1Char('<'), i + 1)) {
        const bool end = html.midRef(i + 1, 1) == QLatin1String("/");
        // Skips "<" or "</" and then reads letters and digits, so "</div>" and "<div title=" both
        // give the name "div".
        int j = i + (end ? 2 : 1);
        while (j < html.size() && html.at(j).isLetterOrNumber())
            ++j;
        const QString name = html.mid(i + (end ? 2 : 1), j - i - (end ? 2 : 1));
        // The depth is raised before it is compared, so "<div><div></div>" gives a deepest level
        // of 2.
        if (end)
            --depth;
        else if (!voids.contains(name))
            deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

// The element depth of the parser's own tree for the reshaped input.
int parserTreeDepth(const QByteArray& html)
{
    GumboOptions options = kGumboDefaultOptions;
    // Malformed input would otherwise pile up error records that nobody reads here.
    options.max_errors = 0;
    GumboOutput* out = gumbo_parse_with_options(&options, html.constData(), size_t(html.size()));
    struct Frame {
        const GumboNode* node;
        int depth;
    };
    // An explicit stack replaces recursion, so a very deep tree cannot exhaust the call stack. The
    // document counts as 0, html as 1 and body as 2.
    std::vector<Frame> stack{{out->document, 0}};
    int deepest = 0;
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, f.depth);
        // The node's data is a union, so its type has to pick the member to read. Nodes of other
        // types get a null pointer, which ends the loop below before its first turn.
        const GumboVector* children = f.node->type == GUMBO_NODE_DOCUMENT ? &f.node->v.document.children
                                      : f.node->type == GUMBO_NODE_ELEMENT ? &f.node->v.element.children
                                                                           : nullptr;
        for (unsigned i = 0; children && i < children->length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children->data[i]);
            if (child->type == GUMBO_NODE_ELEMENT)
                stack.push_back({child, f.depth + 1});
        }
    }
    // The nodes belong to this output and die with it, so only the number is carried out of the
    // walk. The options have to be the ones used for parsing.
    gumbo_destroy_output(&options, out);
    return deepest;
}

} // namespace

// Runs the cleaner on rows of hostile input and compares its output and its Report. Every check
// but the last takes its rows from the slot of the same name with _data. The folder paths and the
// translator are set up once in initTestCase, before any table is built, since the tables already
// use m_parts, m_own, m_link and the translated fallback line.
class tst_HtmlCleaner : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QString m_parts, m_own, m_link;
    QTranslator m_english;

    // Joins folder and name without a separator, so m_parts has to end in one. The full encoding
    // turns the blank in "p 1.png" into %20, the form the tests also expect back.
    QString part(const QString& name) const { return QUrl::fromLocalFile(m_parts + name).toString(QUrl::FullyEncoded); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // Not a member of this class. It is pointed at the temporary folder before the paths below
        // are derived from it, so they all lie inside that folder.
        appDataPath = m_data.path();
        m_parts = appDataPath + downloadFolderName;
        QVERIFY(QDir().mkpath(m_parts));
        m_own = appDataPath + QStringLiteral("/Pictures/own shot.png");
        QVERIFY(QDir().mkpath(appDataPath + QStringLiteral("/Pictures")));
        QFile own(m_own);
        QVERIFY(own.open(QIODevice::WriteOnly) && own.write("png") == 3);
        own.close();
        m_link = appDataPath + QStringLiteral("/Pictures/zero.png");
        // The link looks like an ordinary picture beside m_own, but reading it would never end. A
        // check of the path's text alone could not tell the two apart.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_link));
        QVERIFY(m_english.load(QStringLiteral(TAVIX_BIN_DIR "/language/lang_EN.qm")));
        // Has to happen before hostileBodies_data, which builds its expected output from the
        // translated line. The translator is a member so that it outlives its use by the
        // application.
        QCoreApplication::installTranslator(&m_english);
    }

    void hostileBodies_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("plainText");
        QTest::addColumn<QString>("output"); // empty: only the count below is checked
        QTest::addColumn<int>("xCount");     // how many "x" the output shows, -1 not checked
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("flattened");

        const QString line = QStringLiteral("<p><i>") + htmlCleaner::plainFallbackLine().toHtmlEscaped()
                             + QStringLiteral("</i></p>");
        // The result expected from every plain nest of divs: levels past the cap lose their tags,
        // but the text inside them stays.
        const QString capped = repeated(QStringLiteral("<div>"), Limits::maxDepth) + QStringLiteral("deep")
                               + repeated(QStringLiteral("</div>"), Limits::maxDepth);
        // Each depth is tried with and without end tags, and both must give the same output, since
        // the cleaner closes what it leaves open.
        for (int depth : {15000, 100000}) {
            const QString open = repeated(QStringLiteral("<div>"), depth) + QStringLiteral("deep");
            QTest::addRow("depth %d, closed", depth)
                << open + repeated(QStringLiteral("</div>"), depth) << QString() << capped << -1 << false << true;
            QTest::addRow("depth %d, unclosed", depth) << open << QString() << capped << -1 << false << true;
        }
        // The first maxDepth texts each sit in a div of their own, and the remaining 12000 -
        // maxDepth all land in the deepest one. Together that is 12,000 "x", so no text is lost
        // with the tags.
        QTest::newRow("12,000 unclosed divs, some with text")
            << repeated(QStringLiteral("<div>x"), 12000) << QString()
            << repeated(QStringLiteral("<div>x"), Limits::maxDepth) + repeated(QStringLiteral("x"), 12000 - Limits::maxDepth)
                   + repeated(QStringLiteral("</div>"), Limits::maxDepth)
            << 12000 << false << true;
        // The input is only 5,000,004 characters long, so it is the number of elements that forces
        // the fallback. The text still follows the notice.
        QTest::newRow("1,000,000 unclosed divs: past the element cap")
            << repeated(QStringLiteral("<div>"), 1000000) + QStringLiteral("deep") << QString() << line + "deep" << -1
            << true << true;
        // The division gives 1,103,764 paragraphs of 18 characters, or 19,867,752 characters in
        // all.
        const QString rows = repeated(QStringLiteral("<p>row &amp; x</p>"), 20 * 1024 * 1024 / 19);
        QTest::newRow("20 MB body: past the size cap")
            << rows << QString() << line + repeated(QStringLiteral("row &amp; x<br>"), 20 * 1024 * 1024 / 19)
            << -1 << true << false;
        // When the mail brings its own plain text, that text is shown instead of the text drawn
        // from the HTML. It is escaped, and CR LF becomes a single <br>.
        QTest::newRow("20 MB body with its plain text")
            << rows << QStringLiteral("plain <text>\r\nsecond") << line + "plain &lt;text&gt;<br>second" << -1 << true
            << false;
        // The opposite case: many elements side by side are no reason to flatten, so the output
        // equals the input.
        QTest::newRow("100,000 paragraphs stay as they are")
            << repeated(QStringLiteral("<p>x</p>"), 100000) << QString() << repeated(QStringLiteral("<p>x</p>"), 100000)
            << 100000 << false << false;
        QTest::newRow("100,000 attributes on one element")
            << QStringLiteral("<div title=\"t\" ") + repeated(QStringLiteral("a "), 100000) + QStringLiteral("b>x</div>")
            << QString() << QStringLiteral("<div title=\"t\">x</div>") << 1 << false << false;
        // A b still open when its paragraph closes is opened again before the next text, so every
        // repetition can add a level although the markup looks flat. The shape of the output is
        // left open; only the 50,000 texts are counted.
        QTest::newRow("formatting reopened in every paragraph")
            << repeated(QStringLiteral("<p><b id=1></p>x"), 50000) << QString() << QString() << 50000 << false << true;
        QTest::newRow("tables nested in cells")
            << repeated(QStringLiteral("<table><td>"), 20000) + QStringLiteral("x") << QString() << QString() << 1
            << false << true;
        // The last "<" and "div>" are parted by a comment. Once the comment is dropped they stand
        // side by side and must remain escaped text, not turn into a tag.
        QTest::newRow("comments and scripts hide no markup")
            << repeated(QStringLiteral("<!--<div>--><script><div></script><<!-- -->div>"), 20000) << QString()
            << repeated(QStringLiteral("&lt;div&gt;"), 20000) << 0 << false << false;
        // Each unit holds two "x", one inside the svg and one inside the template, and neither may
        // show.
        QTest::newRow("svg and templates are left whole")
            << repeated(QStringLiteral("<svg><path/><g><div>x</div></g></svg><template><div>x</template>"), 20000)
            << QString() << QString() << 0 << false << false;
    }

    void hostileBodies()
    {
        QFETCH(QString, html);
        QFETCH(QString, plainText);
        QFETCH(QString, output);
        QFETCH(int, xCount);
        QFETCH(bool, fallback);
        QFETCH(bool, flattened);
        htmlCleaner::Options options;
        options.plainText = plainText;
        htmlCleaner::Report report;
        const QString out = htmlCleaner::clean(html, options, &report);
        if (!output.isEmpty())
            QCOMPARE(out, output);
        if (xCount >= 0)
            QCOMPARE(out.count(QLatin1Char('x')), xCount);
        QCOMPARE(report.plainFallback, fallback);
        QCOMPARE(report.flattened, flattened);
        // The report counts UTF-8 bytes, which can be more than the number of characters in the
        // QString.
        QCOMPARE(report.inputBytes, qint64(html.toUtf8().size()));
        QVERIFY2(report.parserMaxDepth <= Limits::maxDepth, qPrintable(QString::number(report.parserMaxDepth)));
        QVERIFY(outputDepth(out) <= Limits::maxDepth);
        // What the parser holds grows with what it was given, never with
        // the square of it.
        const qint64 bound = 4 * report.inputBytes + 320 * qint64(report.elements) + (1 << 20);
        // For 100,000 paragraphs of 8 bytes, counted as 100,000 elements, the bound is 3,200,000 +
        // 32,000,000 + 1,048,576 = 36,248,576 bytes. The last term leaves room for fixed costs on
        // short input.
        QVERIFY2(report.parserPeakBytes <= bound,
                 qPrintable(QStringLiteral("%1 bytes for %2 bytes, %3 elements")
                                .arg(report.parserPeakBytes).arg(report.inputBytes).arg(report.elements)));
        // A single quote character written as &quot; grows to six, hence the factor. The 1024
        // covers what does not depend on the input's length, such as the notice.
        QVERIFY(qint64(out.size()) <= 6 * qint64(html.size()) + 1024);
    }

    // Shapes in which the parser closes or keeps elements by rules of its
    // own: repeated, none may let it hold more open than the cap allows
    // (its implied table rows and bodies aside).
    void parserStaysUnderTheCap_data()
    {
        QTest::addColumn<QString>("unit");
        // Among these, the quoted "x>" checks that a ">" inside a value does not end the tag.
        // Outside svg and the like, HTML reads the CDATA form as a comment that ends at the first
        // ">", so the rest of it is text.
        for (const char* unit :
             {"<optgroup>x", "<p><optgroup><p></p><optgroup></p>", "<td><optgroup></td>", "<p></p><optgroup>", "<span><p></span>",
              "<div><table></div>", "<b><p></b>", "<p><b id=1></p>x", "<tr><rb></tr>", "<select><div><option></div>",
              "<a><div></a>", "<li><p></li>", "<form><p></form>", "<dd><dt><p></dl>", "<button><p></button>",
              "<table><tr><td><p></table>", "<ruby><rb><p></ruby>", "<nobr><p></nobr>", "<caption><div></caption>",
              "<h1><h2></h1>", "<option><b>x<option>", "<div a=\"x>\"><div a\"b>", "<![CDATA[<div>]]>"})
            QTest::newRow(unit) << QString::fromLatin1(unit);
    }

    void parserStaysUnderTheCap()
    {
        QFETCH(QString, unit);
        const QByteArray input = repeated(unit, 20000).toUtf8();
        // Calls the reshaping step on its own, because its result is what the parser is given and
        // clean() returns only the finished output.
        const htmlCleaner::detail::Shaped shaped =
            htmlCleaner::detail::shape(input, Limits::maxDepth, Limits::maxAttributes, Limits::maxElements);
        // The 20,000 units have to stay within the element cap, so that this test is about depth
        // alone.
        QVERIFY(!shaped.overElements);
        QVERIFY(shaped.maxDepth <= Limits::maxDepth);
        // html and body, and up to two implied table parts per written level
        const int parser = parserTreeDepth(shaped.html);
        // "<table><td>" shows where the factor comes from: the parser builds table, tbody, tr and
        // td, so two written levels become four. Allowing two extra for each written level gives 3
        // * maxDepth, and html and body add the 2.
        QVERIFY2(parser <= 3 * Limits::maxDepth + 2, qPrintable(QString::number(parser)));
        QVERIFY(outputDepth(htmlCleaner::clean(QString::fromUtf8(input))) <= Limits::maxDepth);
    }

    void styles_data()
    {
        QTest::addColumn<QString>("style");  // as written in the attribute
        QTest::addColumn<QString>("kept");   // the attribute's value in the output, empty: no attribute
        QTest::newRow("plain") << "color:red" << "color:red";
        QTest::newRow("quoted font names") << "font-family:&quot;Microsoft Yahei&quot;, sans-serif"
                                           << "font-family:&quot;Microsoft Yahei&quot;, sans-serif";
        QTest::newRow("colour functions") << "color:rgb(1, 2, 3);background:hsla(0,0%,0%,.5)"
                                          << "color:rgb(1, 2, 3);background:hsla(0,0%,0%,.5)";
        // In CSS, \72 is the letter r. The "l" after it is no hex digit and so ends the escape,
        // which makes the word url.
        QTest::newRow("CSS escape spells url") << "background-image:u\\72l(http://127.0.0.1/p)" << "";
        // The reference &#92; is a backslash, so this equals the row above once the attribute is
        // decoded. The check has to look at the decoded value.
        QTest::newRow("escape as a character reference") << "background-image:u&#92;72l(http://127.0.0.1/p)" << "";
        // Here the whole attribute goes, color:red included, whereas a plainly written url in the
        // next row costs only its own declaration.
        QTest::newRow("comment splits url") << "color:red;background:u/**/rl(http://127.0.0.1/p)" << "";
        QTest::newRow("url dropped, colour kept") << "color: red; background: url(http://127.0.0.1/p.png)"
                                                  << "color: red";
        QTest::newRow("url in capitals") << "background:URL(http://127.0.0.1/p.png)" << "";
        QTest::newRow("url with a blank before the bracket") << "background:url (http://127.0.0.1/p)" << "";
        QTest::newRow("image-set") << "background-image:image-set(&quot;http://127.0.0.1/p&quot; 1x)" << "";
        // Brackets alone do not condemn a declaration: rgb( passes and expression( does not, so
        // the function's name decides.
        QTest::newRow("expression") << "color:rgb(1,2,3); width:expression(alert(1))" << "color:rgb(1,2,3)";
        QTest::newRow("behaviour") << "behavior:url(x.htc);color:blue" << "color:blue";
        QTest::newRow("binding") << "-moz-binding:url(http://127.0.0.1/x.xml#b)" << "";
        QTest::newRow("custom property") << "color:red;--x:url(http://127.0.0.1/p)" << "color:red";
        QTest::newRow("var") << "background:var(--x)" << "";
        // calc loads nothing, yet it is dropped like the other functions that are not let through.
        // The height beside it stays.
        QTest::newRow("calc") << "width:calc(100% - 2px);height:3px" << "height:3px";
        // The semicolon lies inside the open string, so there is no sure place to split and
        // nothing is kept.
        QTest::newRow("unclosed string") << "font-family:'Yahei;color:red" << "";
        QTest::newRow("rule block") << "color:red}body{background:url(http://127.0.0.1/p)" << "";
        // The at-rule ends at its semicolon, so the declaration after it survives.
        QTest::newRow("at-rule") << "@import 'http://127.0.0.1/s.css';color:red" << "color:red";
    }

    void styles()
    {
        QFETCH(QString, style);
        QFETCH(QString, kept);
        // The style goes in unescaped, which is why the rows write their quotes as &quot;.
        const QString out = htmlCleaner::clean(QStringLiteral("<p style=\"%1\">x</p>").arg(style));
        QCOMPARE(out, kept.isEmpty() ? QStringLiteral("<p>x</p>") : QStringLiteral("<p style=\"%1\">x</p>").arg(kept));
    }

    void localPictures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("src"); // written, empty: dropped
        // The rule travels through the table as an int, and localPictures casts it back to the
        // enum.
        const int parts = int(LocalPictures::StoredParts), own = int(LocalPictures::OwnFiles);
        const QString stored = part(QStringLiteral("0123456789abcdef-a-p 1.png"));
        const QString ownUrl = QUrl::fromLocalFile(m_own).toString(QUrl::FullyEncoded);
        QTest::newRow("stored part") << stored << parts << stored;
        QTest::newRow("stored part, own mail") << stored << own << stored;
        QTest::newRow("stored part by localhost")
            << QStringLiteral("file://localhost") + m_parts + "x-a-p.png" << parts << part("x-a-p.png");
        // Blanks around the address, a tab inside the scheme and capitals do not hide a stored
        // part. What is written out is the regular form of the address, not the spelling received.
        QTest::newRow("stored part, blanks and case")
            << QStringLiteral("  FI\tLE://") + m_parts + "x-a-p.png " << parts << part("x-a-p.png");
        QTest::newRow("another file of the disk") << QStringLiteral("file:///etc/passwd") << parts << "";
        QTest::newRow("the user's picture in a received mail") << ownUrl << parts << "";
        QTest::newRow("the user's picture in their own mail") << ownUrl << own << ownUrl;
        // The target is m_own, which exists, so the row shows that the ".." is resolved before the
        // folder is compared. The next row does the same with %2e for each dot.
        QTest::newRow("out of the parts by ..") << "file://" + m_parts + "../Pictures/own%20shot.png" << parts << "";
        QTest::newRow("out of the parts by encoded dots")
            << "file://" + m_parts + "%2e%2e/Pictures/own%20shot.png" << parts << "";
        // This and the next row use the wider rule for the user's own mail, and a backslash in the
        // path, plain or as %5C, is refused even there.
        QTest::newRow("out of the parts by a backslash") << "file://" + m_parts + "..\\Pictures\\x.png" << own << "";
        QTest::newRow("out of the parts by an encoded backslash") << "file://" + m_parts + "..%5CPictures%5Cx.png"
                                                                  << own << "";
        QTest::newRow("a folder beside the parts") << "file://" + appDataPath + "/Download-x/p.png" << parts << "";
        QTest::newRow("the parts folder itself") << "file://" + m_parts << parts << "";
        QTest::newRow("another host") << QStringLiteral("file://files.example/share/p.png") << own << "";
        // The first two never come to an end when read, and the third holds the process's own
        // environment. Neither rule lets any of them through.
        for (const char* device : {"/dev/zero", "/dev/urandom", "/proc/self/environ"}) {
            QTest::addRow("%s, received", device) << QStringLiteral("file://") + device << parts << "";
            QTest::addRow("%s, own mail", device) << QStringLiteral("file://") + device << own << "";
        }
        // Same folder and same kind of name as m_own, which this rule accepts. What the link leads
        // to makes the difference.
        QTest::newRow("a link to a device, own mail") << QUrl::fromLocalFile(m_link).toString() << own << "";
        QTest::newRow("a relative address") << QStringLiteral("file:p.png") << own << "";
        QTest::newRow("inline part") << QStringLiteral("cid:part1.abc@x") << parts << "cid:part1.abc@x";
        QTest::newRow("written into the address") << QStringLiteral("data:image/png;base64,AAAA") << parts
                                                  << "data:image/png;base64,AAAA";
        // A data address is judged by its type: png is kept in the row above, svg is not.
        QTest::newRow("svg written into the address") << QStringLiteral("data:image/svg+xml,<svg/>") << parts << "";
        QTest::newRow("the network") << QStringLiteral("http://127.0.0.1:9/p.png") << own << "";
    }

    void localPictures()
    {
        QFETCH(QString, address);
        QFETCH(int, rule);
        QFETCH(QString, src);
        htmlCleaner::Options options;
        options.localPictures = LocalPictures(rule);
        htmlCleaner::Report report;
        // Escaping keeps characters such as the "<" in the svg row inside the attribute. Percent
        // signs in an address are not taken for place markers, since arg is called only once.
        const QString out = htmlCleaner::clean(QStringLiteral("<img src=\"%1\">").arg(address.toHtmlEscaped()), options,
                                               &report);
        // A refused address costs only the src attribute; the img element itself stays.
        QCOMPARE(out, src.isEmpty() ? QStringLiteral("<img>") : QStringLiteral("<img src=\"%1\">").arg(src.toHtmlEscaped()));
        // The page's gate is told of exactly the local files that stay.
        if (src.startsWith(QLatin1String("file:")))
            QCOMPARE(report.localPictures, QStringList{QUrl(src).toLocalFile()});
        else
            QVERIFY(report.localPictures.isEmpty());
    }

    void pictureRuleOfAStoredMail_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("mailId");
        QTest::addColumn<bool>("own");
        // An id of 17 digits, here date and time down to milliseconds, marks a mail written on
        // this machine. The next two rows show that a suffix such as _f or _X does not change
        // that.
        QTest::newRow("local draft") << mailboxDrafts << "20240101120000123" << true;
        QTest::newRow("unsent, burn after reading") << mailboxSending << "20240101120000123_f" << true;
        QTest::newRow("sent here, no forwarding") << mailboxSent << "20240101120000123_X" << true;
        QTest::newRow("the server's copy of a sent mail") << mailboxSent << mailboxSent + "-uid-7" << false;
        QTest::newRow("the server's draft") << mailboxDrafts << "Drafts-uid-3" << false;
        // The id alone is not enough: the same digits in the inbox do not make the mail the user's
        // own.
        QTest::newRow("received, a time-stamp as its id") << mailboxInbox << "20240101120000123" << false;
        QTest::newRow("an id one digit short") << mailboxDrafts << "2024010112000012" << false;
    }

    void pictureRuleOfAStoredMail()
    {
        QFETCH(QString, box);
        QFETCH(QString, mailId);
        QFETCH(bool, own);
        QCOMPARE(htmlCleaner::localPicturesFor(box, mailId) == LocalPictures::OwnFiles, own);
    }

    void fallbackLineIsTranslated()
    {
        // Holds only while the translator installed in initTestCase is active.
        QCOMPARE(htmlCleaner::plainFallbackLine(),
                 QStringLiteral("This mail is too large or too intricate to show as it was formatted; its text follows."));
        // The text of the HTML shows nothing that opens an element.
        const QString text = htmlCleaner::detail::textOf(
            QByteArrayLiteral("<style>p{}</style><p>a &lt; b</p><script>x()</script>c < d<xmp><b></xmp><svg><text>s"));
        // Style and script contents vanish, the end of the paragraph becomes <br>, and the "<"
        // before a blank is escaped. Inside xmp, "<b>" is plain text, so its "<" is escaped too,
        // while ">" may stay because it opens nothing. The "s" in the unclosed svg does not
        // appear.
        QCOMPARE(text, QStringLiteral("a &lt; b<br>c &lt; d&lt;b>"));
    }
};

// Starts the tests with a QCoreApplication and no GUI, which is enough for installing the
// translator.
QTEST_GUILESS_MAIN(tst_HtmlCleaner)
#include "tst_htmlCleaner.moc"

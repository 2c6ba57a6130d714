// What an element, an attribute, an address or a style may hold.
#include "mail/message/htmlCleaner.h"
#include "mail/message/htmlCleaner_p.h"

#include "public/constants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace htmlCleaner {

namespace detail {

// Decides by fixed lists and value checks what the writer in htmlCleaner.cpp may put out. The
// writer asks about an element's name first, then about its attributes' names, and last about the
// values of links, pictures and styles. Links rest on the scheme read from the address, while a
// style is split into declarations whose property and value are judged apart. Local pictures are
// judged by their cleaned path, which goes back to the writer so that it writes the checked path
// and not the mail's own spelling. The name lists are case-sensitive, so callers pass lower-case
// names.
bool isKeptElement(const QString& tag)
{
    static const QSet<QString> s = {
        "a", "abbr", "address", "b", "big", "blockquote", "br", "caption", "center", "cite", "code", "col",
        "colgroup", "dd", "del", "dfn", "div", "dl", "dt", "em", "font", "h1", "h2", "h3", "h4", "h5", "h6",
        "hr", "i", "img", "ins", "kbd", "li", "ol", "p", "pre", "q", "s", "samp", "small", "span", "strike",
        "strong", "sub", "sup", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "tt", "u", "ul", "var"};
    return s.contains(tag);
}

// The writer asks this before isKeptElement and skips the children too, so the content goes with
// the tag. A name in neither list loses only its tags: taking "form" out of here would let the
// text inside a form through.
bool isDroppedElement(const QString& tag)
{
    static const QSet<QString> s = {"script", "style", "iframe", "frame", "frameset", "object", "embed",
                                    "applet", "link", "meta", "base", "head", "title", "noscript",
                                    "template", "svg", "math", "form", "input", "button", "select",
                                    "textarea", "audio", "video", "source", "track", "canvas", "portal",
                                    "xml", "param"};
    return s.contains(tag);
}

// Passing here is not enough for every name: the writer takes href only on a, src only on img, and
// sends style through cleanStyle. The other values are written escaped but otherwise unchecked, so
// a new name whose value can load something needs its own check there.
bool isKeptAttribute(const QString& name)
{
    static const QSet<QString> s = {"align", "alt", "bgcolor", "border", "cellpadding", "cellspacing",
                                    "class", "color", "colspan", "dir", "face", "height", "href", "lang",
                                    "rowspan", "size", "src", "style", "title", "valign", "width",
                                    "start", "type"};
    return s.contains(name);
}

// Covers the void names among the kept elements. One added to isKeptElement but not here would be
// given an end tag and counted as an open level.
bool isVoidElement(const QString& tag)
{
    return tag == QLatin1String("br") || tag == QLatin1String("hr") || tag == QLatin1String("img")
           || tag == QLatin1String("col");
}

// Letters only, as browsers read a scheme after dropping blanks and
// control characters from it.
QString schemeOf(const QString& value)
{
    QString compact;
    for (const QChar c : value) {
        // "java", a line end, then "script:x" gives "javascript:", so blanks cannot hide a scheme.
        if (c.unicode() > 0x20 && c != QChar(0x7f))
            compact += c;
        if (c == QLatin1Char(':'))
            break;
    }
    const int colon = compact.indexOf(QLatin1Char(':'));
    // No colon, or nothing before it, means the address has no scheme.
    if (colon <= 0)
        return QString();
    const QString scheme = compact.left(colon).toLower();
    for (const QChar c : scheme) {
        // A colon further on in a relative address is no scheme: "/a:b" fails at the slash and
        // counts as having none.
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return QString();
    }
    return scheme;
}

bool allowedLink(const QString& value)
{
    const QString scheme = schemeOf(value);
    // Relative addresses and fragments such as "#top" pass; a leading "//" names a host without a
    // scheme and is refused.
    if (scheme.isEmpty())
        return !value.trimmed().startsWith(QLatin1String("//"));
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

namespace {

// The only functions a kept style value may call: colours.
bool allowedFunction(const QString& name)
{
    const QString n = name.toLower();
    return n == QLatin1String("rgb") || n == QLatin1String("rgba") || n == QLatin1String("hsl")
           || n == QLatin1String("hsla");
}

bool isIdentChar(QChar c)
{
    // Characters past ASCII belong to a name, so the backward walk in allowedValue takes in the
    // whole function name and not just an allowed tail of it.
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c.unicode() > 0x7f;
}

// One declaration's value: every "(" opens an allowed function, strings
// are closed, brackets balance.
bool allowedValue(const QString& value)
{
    int depth = 0;
    for (int k = 0; k < value.size(); ++k) {
        const QChar c = value.at(k);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int close = value.indexOf(c, k + 1);
            if (close < 0)
                return false;
            // Jumps to the closing quote, so brackets inside a string are not counted.
            k = close;
        } else if (c == QLatin1Char('(')) {
            // Walks back from the bracket to the start of the name: in "rgb(1,2,3)" k is 3, start
            // ends at 0 and the name is "rgb". A bare bracket, or one after a blank, gives an
            // empty name, which is refused.
            int start = k;
            while (start > 0 && isIdentChar(value.at(start - 1)))
                --start;
            if (!allowedFunction(value.mid(start, k - start)))
                return false;
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth < 0)
                return false;
        } else if (c == QLatin1Char('@') || c == QLatin1Char('{') || c == QLatin1Char('}')
                   || c == QLatin1Char('<')) {
            return false;
        }
    }
    return depth == 0;
}

bool allowedProperty(const QString& name)
{
    // Custom properties ("--x") and names with digits do not match. The two names refused below
    // would match, so they are listed by hand.
    static const QRegularExpression plain(QStringLiteral("^-?[a-z][a-z-]*$"));
    const QString n = name.toLower();
    return plain.match(n).hasMatch() && n != QLatin1String("behavior") && n != QLatin1String("-moz-binding");
}

} // namespace

QString cleanStyle(const QString& value)
{
    // An escape or a comment can spell anything the checks below look
    // for, so a value holding one is not read at all.
    if (value.contains(QLatin1Char('\\')) || value.contains(QLatin1String("/*"))
        || value.contains(QLatin1String("*/")))
        return QString();
    // Declarations split at ";" outside strings and brackets.
    QStringList declarations;
    int start = 0, depth = 0;
    QChar quote;
    // Runs one step past the end, where a made-up ";" closes the last declaration.
    for (int k = 0; k <= value.size(); ++k) {
        const QChar c = k < value.size() ? value.at(k) : QLatin1Char(';');
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else if (k == value.size())
                return QString();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            quote = c;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(';') && depth <= 0) {
            // In "color:rgb(1;2);width:5px" the first ";" stands at depth 1 and does not split. A
            // stray ")" takes depth below 0, where splitting goes on; allowedValue then refuses
            // the declaration holding it.
            declarations << value.mid(start, k - start);
            start = k + 1;
        }
    }
    QStringList kept;
    bool dropped = false;
    for (const QString& d : qAsConst(declarations)) {
        if (d.trimmed().isEmpty())
            continue;
        const int colon = d.indexOf(QLatin1Char(':'));
        // "color:red;background:url(x)" comes out as "color:red", since url is no allowed
        // function.
        if (colon > 0 && allowedProperty(d.left(colon).trimmed()) && allowedValue(d.mid(colon + 1)))
            kept << d.trimmed();
        else
            dropped = true;
    }
    if (kept.isEmpty())
        return QString();
    return dropped ? kept.join(QLatin1Char(';')) : value;
}

// Text needs only these three; its quotes stay as they were written.
QString escapeText(const QString& text)
{
    // A single pass, so the "&" of an "&lt;" just written is not escaped again.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

} // namespace detail

QString defaultPartsFolder()
{
    // Without this the result would be the bare folder name, a relative path. An empty folder
    // makes allowedLocalPicture match no stored part.
    if (appDataPath.isEmpty())
        return QString();
    return appDataPath + downloadFolderName;
}

bool allowedLocalPicture(const QString& address, LocalPictures rule, const QString& partsFolder, QString* path)
{
    // Browsers drop blanks around an address and tabs and line ends inside
    // it, and read a backslash of a file address as a slash.
    QString compact;
    for (const QChar c : address.trimmed()) {
        if (c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            compact += c;
    }
    if (compact.contains(QLatin1Char('\\')) || compact.contains(QLatin1String("%5c"), Qt::CaseInsensitive))
        return false;
    QUrl url(compact);
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return false;
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return false;
    // With "localhost" left in, toLocalFile would give a network-style path starting with
    // "//localhost".
    url.setHost(QString());
    const QString local = url.toLocalFile();
    // The path is percent-decoded by now, so a "%00" of the address shows up here as a null
    // character.
    if (local.isEmpty() || !QDir::isAbsolutePath(local) || local.contains(QChar(0)))
        return false;
    // Resolves ".." before the comparison: with the folder "/d/Download", "/d/Download/../x"
    // becomes "/d/x" and does not match. The slash added to the folder keeps "/d/Download2/x" from
    // matching. This test compares text only, so a part that is missing on disk still passes.
    const QString cleaned = QDir::cleanPath(local);
    const QString folder = partsFolder.isEmpty() ? QString() : QDir::cleanPath(partsFolder) + QLatin1Char('/');
    bool ok = !folder.isEmpty() && cleaned.startsWith(folder) && cleaned.size() > folder.size();
    if (!ok && rule == LocalPictures::OwnFiles) {
        // A picture the user chose is a regular file, never a device or
        // what the system shows as files.
        static const QStringList systemTrees = {QStringLiteral("/dev/"), QStringLiteral("/proc/"),
                                                QStringLiteral("/sys/"), QStringLiteral("/run/")};
        const QFileInfo file(cleaned);
        ok = file.isFile();
        // Both spellings are tested, since a link in an ordinary folder may lead into one of these
        // trees.
        const QString real = file.canonicalFilePath();
        for (const QString& tree : systemTrees)
            ok = ok && !cleaned.startsWith(tree) && !real.startsWith(tree);
    }
    // On a refusal path stays untouched; callers that need only the answer may pass null.
    if (ok && path)
        *path = cleaned;
    return ok;
}

QString plainFallbackLine()
{
    // Without a matching translation, translate gives back its second argument. The result is
    // plain text, which plainFallback escapes.
    return QCoreApplication::translate("htmlCleaner", "htmlCleaner_plainFallback", "htmlCleanerPlainFallback");
}

} // namespace htmlCleaner

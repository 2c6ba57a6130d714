#include "mail/message/htmlCleaner.h"

#include <QByteArray>
#include <QSet>
#include <QUrl>

#include <gumbo.h>

namespace htmlCleaner {

namespace {

// Elements written out with their allowed attributes.
const QSet<QString>& keptElements()
{
    static const QSet<QString> s = {
        "a", "abbr", "address", "b", "big", "blockquote", "br", "caption", "center", "cite", "code", "col",
        "colgroup", "dd", "del", "dfn", "div", "dl", "dt", "em", "font", "h1", "h2", "h3", "h4", "h5", "h6",
        "hr", "i", "img", "ins", "kbd", "li", "ol", "p", "pre", "q", "s", "samp", "small", "span", "strike",
        "strong", "sub", "sup", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "tt", "u", "ul", "var"};
    return s;
}

// Elements dropped with everything inside them.
const QSet<QString>& droppedElements()
{
    static const QSet<QString> s = {"script", "style", "iframe", "frame", "frameset", "object", "embed",
                                    "applet", "link", "meta", "base", "head", "title", "noscript",
                                    "template", "svg", "math", "form", "input", "button", "select",
                                    "textarea", "audio", "video", "source", "track", "canvas", "portal",
                                    "xml", "param"};
    return s;
}

const QSet<QString>& keptAttributes()
{
    static const QSet<QString> s = {"align", "alt", "bgcolor", "border", "cellpadding", "cellspacing",
                                    "class", "color", "colspan", "dir", "face", "height", "href", "lang",
                                    "rowspan", "size", "src", "style", "title", "valign", "width",
                                    "start", "type"};
    return s;
}

bool isVoid(const QString& tag)
{
    return tag == QLatin1String("br") || tag == QLatin1String("hr") || tag == QLatin1String("img") ||
           tag == QLatin1String("col");
}

// Letters only, as browsers read a scheme after dropping blanks and
// control characters from it.
QString schemeOf(const QString& value)
{
    QString compact;
    for (const QChar c : value) {
        if (c.unicode() > 0x20 && c != QChar(0x7f))
            compact += c;
    }
    const int colon = compact.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return QString();
    const QString scheme = compact.left(colon).toLower();
    for (const QChar c : scheme) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return QString();
    }
    return scheme;
}

bool allowedLink(const QString& value)
{
    const QString scheme = schemeOf(value);
    if (scheme.isEmpty())
        return !value.trimmed().startsWith(QLatin1String("//"));
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

// Pictures come from the mail itself or the local disk, never the network.
bool allowedPicture(const QString& value)
{
    const QString scheme = schemeOf(value);
    if (scheme == QLatin1String("file") || scheme == QLatin1String("cid"))
        return true;
    if (scheme == QLatin1String("data"))
        return value.trimmed().startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive) &&
               !value.contains(QLatin1String("svg"), Qt::CaseInsensitive);
    return false;
}

// A style may not load anything or run anything.
bool allowedStyle(const QString& value)
{
    QString v = value.toLower();
    v.remove(QLatin1Char('\\'));
    // Comments inside a declaration would split the words checked below.
    while (v.contains(QLatin1String("/*"))) {
        const int start = v.indexOf(QLatin1String("/*"));
        const int end = v.indexOf(QLatin1String("*/"), start + 2);
        v.remove(start, end < 0 ? v.size() - start : end + 2 - start);
    }
    v.remove(QLatin1Char(' '));
    return !v.contains(QLatin1String("url(")) && !v.contains(QLatin1String("expression")) &&
           !v.contains(QLatin1String("@import")) && !v.contains(QLatin1String("javascript:")) &&
           !v.contains(QLatin1String("behavior")) && !v.contains(QLatin1String("-moz-binding")) &&
           !v.contains(QLatin1String("image-set"));
}

// Text needs only these three; its quotes stay as they were written.
QString escapeText(const QString& text)
{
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

void writeNode(const GumboNode* node, QString& out);

void writeChildren(const GumboVector& children, QString& out)
{
    for (unsigned i = 0; i < children.length; ++i)
        writeNode(static_cast<const GumboNode*>(children.data[i]), out);
}

QString tagName(const GumboElement& e)
{
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromUtf8(gumbo_normalized_tagname(e.tag));
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, int(piece.length)).toLower();
}

void writeElement(const GumboElement& e, QString& out)
{
    // Foreign content (SVG, MathML) is never kept.
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML)
        return;
    const QString tag = tagName(e);
    if (droppedElements().contains(tag))
        return;
    if (!keptElements().contains(tag)) {
        // html, body, unknown wrappers: their content stays.
        writeChildren(e.children, out);
        return;
    }
    out += QLatin1Char('<') + tag;
    for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        const QString name = QString::fromUtf8(a->name).toLower();
        const QString value = QString::fromUtf8(a->value);
        if (!keptAttributes().contains(name))
            continue;
        if (name == QLatin1String("href") && (tag != QLatin1String("a") || !allowedLink(value)))
            continue;
        if (name == QLatin1String("src") && (tag != QLatin1String("img") || !allowedPicture(value)))
            continue;
        if (name == QLatin1String("style") && !allowedStyle(value))
            continue;
        out += QLatin1Char(' ') + name + QLatin1String("=\"") + value.toHtmlEscaped() + QLatin1Char('"');
    }
    out += QLatin1Char('>');
    if (isVoid(tag))
        return;
    writeChildren(e.children, out);
    out += QLatin1String("</") + tag + QLatin1Char('>');
}

void writeNode(const GumboNode* node, QString& out)
{
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        writeChildren(node->v.document.children, out);
        break;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        writeElement(node->v.element, out);
        break;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        out += escapeText(QString::fromUtf8(node->v.text.text));
        break;
    case GUMBO_NODE_COMMENT:
        break;
    }
}

} // namespace

QString clean(const QString& html)
{
    if (html.isEmpty())
        return QString();
    const QByteArray utf8 = html.toUtf8();
    GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    QString out;
    writeNode(parsed->document, out);
    gumbo_destroy_output(&kGumboDefaultOptions, parsed);
    return out;
}

} // namespace htmlCleaner

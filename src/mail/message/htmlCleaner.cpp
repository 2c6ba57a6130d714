// The caps, the parse and the writer of the HTML cleaner.
#include "mail/message/htmlCleaner.h"
#include "mail/message/htmlCleaner_p.h"

#include "public/constants.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QUrl>

#include <gumbo.h>

#include <cstdlib>
#include <vector>

namespace htmlCleaner {

namespace {

using namespace detail;

// Counts what the parser holds, for the report: every block carries its
// size in front of it.
struct ParserMeter {
    qint64 live = 0;
    qint64 peak = 0;
};

constexpr size_t meterHeader = 16;

void* meteredAlloc(void* userdata, size_t size)
{
    auto* meter = static_cast<ParserMeter*>(userdata);
    auto* block = static_cast<unsigned char*>(std::malloc(size + meterHeader));
    if (!block)
        std::abort(); // the parser has no way back from a failed allocation
    *reinterpret_cast<size_t*>(block) = size;
    meter->live += qint64(size);
    meter->peak = std::max(meter->peak, meter->live);
    return block + meterHeader;
}

void meteredFree(void* userdata, void* ptr)
{
    if (!ptr)
        return;
    auto* block = static_cast<unsigned char*>(ptr) - meterHeader;
    static_cast<ParserMeter*>(userdata)->live -= qint64(*reinterpret_cast<size_t*>(block));
    std::free(block);
}

QString tagName(const GumboElement& e)
{
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromUtf8(gumbo_normalized_tagname(e.tag));
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, int(piece.length)).toLower();
}

class Writer
{
public:
    Writer(const Options& options, Report& report, QString& out)
        : m_options(options), m_report(report), m_out(out),
          m_partsFolder(options.partsFolder.isEmpty() ? defaultPartsFolder() : options.partsFolder)
    {
    }

    // Depth first with a stack of its own: a mail decides how deep the
    // tree goes, never the program's stack.
    void write(const GumboNode* document)
    {
        struct Frame {
            const GumboVector* children;
            unsigned next;
            QString close;
            bool flat; // past the depth cap: text only
        };
        std::vector<Frame> stack;
        stack.push_back(Frame{&document->v.document.children, 0, QString(), false});
        int depth = 0;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next >= frame.children->length) {
                if (!frame.close.isEmpty()) {
                    m_out += frame.close;
                    --depth;
                }
                stack.pop_back();
                continue;
            }
            const auto* node = static_cast<const GumboNode*>(frame.children->data[frame.next++]);
            const bool flat = frame.flat;
            switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                m_out += escapeText(QString::fromUtf8(node->v.text.text));
                break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboElement& e = node->v.element;
                // Foreign content (SVG, MathML) is never kept.
                if (e.tag_namespace != GUMBO_NAMESPACE_HTML)
                    break;
                const QString tag = tagName(e);
                if (isDroppedElement(tag))
                    break;
                const bool kept = isKeptElement(tag);
                if (flat || !kept || depth >= Limits::maxDepth) {
                    // html, body, unknown wrappers and whatever lies past
                    // the cap: their content stays.
                    const bool pastCap = flat || (kept && depth >= Limits::maxDepth);
                    m_report.flattened = m_report.flattened || pastCap;
                    stack.push_back(Frame{&e.children, 0, QString(), pastCap});
                    break;
                }
                writeStartTag(e, tag);
                if (isVoidElement(tag))
                    break;
                ++depth;
                stack.push_back(Frame{&e.children, 0, QLatin1String("</") + tag + QLatin1Char('>'), false});
                break;
            }
            case GUMBO_NODE_DOCUMENT:
            case GUMBO_NODE_COMMENT:
                break;
            }
        }
    }

private:
    void writeStartTag(const GumboElement& e, const QString& tag)
    {
        m_out += QLatin1Char('<') + tag;
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
            const QString name = QString::fromUtf8(a->name).toLower();
            if (!isKeptAttribute(name))
                continue;
            QString value = QString::fromUtf8(a->value);
            if (name == QLatin1String("href") && (tag != QLatin1String("a") || !allowedLink(value)))
                continue;
            if (name == QLatin1String("src") && (tag != QLatin1String("img") || !picture(value)))
                continue;
            if (name == QLatin1String("style")) {
                value = cleanStyle(value);
                if (value.isEmpty())
                    continue;
            }
            m_out += QLatin1Char(' ') + name + QLatin1String("=\"") + value.toHtmlEscaped() + QLatin1Char('"');
        }
        m_out += QLatin1Char('>');
    }

    // Pictures come from the mail itself, never the network: its inline
    // parts, local files under the rule, pictures written into the address.
    // A kept local address is written anew from its cleaned path.
    bool picture(QString& value)
    {
        const QString scheme = schemeOf(value);
        if (scheme == QLatin1String("cid"))
            return true;
        if (scheme == QLatin1String("data"))
            return value.trimmed().startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive)
                   && !value.contains(QLatin1String("svg"), Qt::CaseInsensitive);
        if (scheme != QLatin1String("file"))
            return false;
        QString path;
        if (!allowedLocalPicture(value, m_options.localPictures, m_partsFolder, &path))
            return false;
        value = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        if (!m_report.localPictures.contains(path))
            m_report.localPictures << path;
        return true;
    }

    const Options& m_options;
    Report& m_report;
    QString& m_out;
    const QString m_partsFolder;
};

QString plainFallback(const QByteArray& utf8, const Options& options, Report& report)
{
    report.plainFallback = true;
    QString body;
    if (!options.plainText.isEmpty()) {
        body = options.plainText.toHtmlEscaped();
        body.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        body.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        body.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    } else {
        body = textOf(utf8);
    }
    return QLatin1String("<p><i>") + plainFallbackLine().toHtmlEscaped() + QLatin1String("</i></p>") + body;
}

} // namespace

QString clean(const QString& html, const Options& options, Report* report)
{
    Report own;
    Report& r = report ? *report : own;
    r = Report();
    if (html.isEmpty())
        return QString();
    // Every UTF-16 unit takes at least one byte: a text that long is past
    // the cap before it is converted.
    if (html.size() > Limits::maxInputBytes && !options.plainText.isEmpty()) {
        r.inputBytes = html.size();
        return plainFallback(QByteArray(), options, r);
    }
    const QByteArray utf8 = html.toUtf8();
    r.inputBytes = utf8.size();
    if (utf8.size() > Limits::maxInputBytes)
        return plainFallback(utf8, options, r);

    const Shaped shaped = shape(utf8, Limits::maxDepth, Limits::maxAttributes, Limits::maxElements);
    r.elements = shaped.elements;
    r.parserMaxDepth = shaped.maxDepth;
    r.flattened = shaped.flattened;
    if (shaped.overElements)
        return plainFallback(utf8, options, r);

    ParserMeter meter;
    GumboOptions parse = kGumboDefaultOptions;
    // The cleaner reads no parse errors; kept, each holds a copy of the
    // stack of open elements.
    parse.max_errors = 0;
    parse.allocator = &meteredAlloc;
    parse.deallocator = &meteredFree;
    parse.userdata = &meter;
    GumboOutput* parsed = gumbo_parse_with_options(&parse, shaped.html.constData(), size_t(shaped.html.size()));
    QString out;
    out.reserve(html.size());
    Writer(options, r, out).write(parsed->document);
    gumbo_destroy_output(&parse, parsed);
    r.parserPeakBytes = meter.peak;
    out.squeeze();
    return out;
}

LocalPictures localPicturesFor(const QString& box, const QString& mailId)
{
    // Rows made here carry a time-stamp id; a server's copy of the same box
    // is a mail like any other.
    static const QRegularExpression localId(QStringLiteral("^[0-9]{17}(_[fX])?$"));
    const bool ownBox = box == mailboxDrafts || box == mailboxSending || box == mailboxSent;
    return ownBox && localId.match(mailId).hasMatch() ? LocalPictures::OwnFiles : LocalPictures::StoredParts;
}

} // namespace htmlCleaner

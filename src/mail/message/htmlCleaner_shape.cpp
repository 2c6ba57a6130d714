// The reshaping pass before the parser, and the text of a body.
//
// The parser's work per tag grows with the number of open elements, and it
// keeps every element of any depth, so a mail of deeply nested (or simply
// never closed) elements costs it quadratic time or more. This pass reads
// the HTML with the tokenizer's own rules and writes it out anew, keeping
// its own account of the parser's stack of open elements. The account errs
// only upwards: an element leaves it only where the parser surely closes
// it too. Where the parser may close more than the account follows, every
// element then open is in doubt, and an end tag is no longer followed down
// to one of them. Leaving out every start tag that would open past the cap
// so bounds what the parser holds open. Whatever this pass leaves out
// (comments, scripts, SVG) the parser never sees, so the two cannot read
// the same bytes differently.
#include "mail/message/htmlCleaner_p.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace htmlCleaner {
namespace detail {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool oneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        if (name == n)
            return true;
    }
    return false;
}

enum Trait : unsigned {
    Void = 1u << 0,
    DocumentWrapper = 1u << 1, // merged into the one element the parser keeps
    SkippedRawText = 1u << 2,  // left out with all up to its end: dropped anyway, read by rules of its own
    ShownRawText = 1u << 3,    // raw text the cleaner shows as text
    SkippedSubtree = 1u << 4,  // foreign content and templates, left out whole
    Heading = 1u << 5,
    ClosesParagraph = 1u << 6, // its start tag closes an open p on top
    BlockEnd = 1u << 7,        // its end tag closes the elements with implied ends above it
    ImpliedEnd = 1u << 8,
    TablePart = 1u << 9,
    EndsLine = 1u << 10,       // for the text of a body
};

// Names whose open elements the parser may close from deeper down.
enum Kind { Other, P, Li, Dd, Dt, A, Nobr, Button, Table, Select, Ruby, KindCount };

struct NameInfo {
    unsigned traits = 0;
    Kind kind = Other;
};

const NameInfo& infoOf(const std::string& name)
{
    static const std::unordered_map<std::string, NameInfo> table = [] {
        std::unordered_map<std::string, NameInfo> t;
        auto add = [&t](std::initializer_list<const char*> names, unsigned traits) {
            for (const char* n : names)
                t[n].traits |= traits;
        };
        add({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
             "keygen", "link", "meta", "param", "source", "track", "wbr"},
            Void);
        add({"html", "head", "body"}, DocumentWrapper);
        add({"script", "style", "iframe", "textarea", "title"}, SkippedRawText);
        add({"xmp", "noembed", "noframes"}, ShownRawText);
        add({"svg", "math", "template"}, SkippedSubtree);
        add({"h1", "h2", "h3", "h4", "h5", "h6"}, Heading | ClosesParagraph | BlockEnd | EndsLine);
        add({"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
             "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
             "section", "summary", "ul", "pre", "listing", "hr", "li", "dd", "dt"},
            ClosesParagraph);
        add({"address", "article", "aside", "blockquote", "button", "center", "details", "dialog", "dir", "div",
             "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "listing", "main", "menu",
             "nav", "ol", "pre", "section", "summary", "ul", "li", "dd", "dt", "p", "applet", "marquee", "object"},
            BlockEnd);
        add({"p", "li", "dd", "dt", "option", "optgroup"}, ImpliedEnd);
        add({"tbody", "thead", "tfoot", "tr", "td", "th"}, TablePart);
        add({"br", "p", "div", "li", "tr", "table", "blockquote", "pre", "ul", "ol", "dd", "dt", "hr"}, EndsLine);
        const std::pair<const char*, Kind> kinds[] = {{"p", P},       {"li", Li},         {"dd", Dd},
                                                      {"dt", Dt},     {"a", A},           {"nobr", Nobr},
                                                      {"button", Button}, {"table", Table}, {"select", Select},
                                                      {"ruby", Ruby}};
        for (const auto& k : kinds)
            t[k.first].kind = k.second;
        return t;
    }();
    static const NameInfo unknown;
    const auto it = table.find(name);
    return it == table.end() ? unknown : it->second;
}

bool has(const std::string& name, unsigned traits)
{
    return (infoOf(name).traits & traits) != 0;
}

// Where an end tag's element is looked for from the top of the stack.
constexpr int searchLimit = 1024;

struct Attribute {
    int nameBegin, nameEnd, valueBegin, valueEnd;
    bool hasValue;
};

struct Tag {
    bool end = false;
    bool selfClosing = false;
    std::string name;
    std::vector<Attribute> attributes;
};

// The tokenizer's view of the input, as far as this pass needs it.
class Scanner
{
public:
    Scanner(const char* data, int size) : s(data), n(size) {}

    const char* s;
    int n;
    int i = 0;

    // At "<" followed by a letter, or "</" and a letter: the whole tag up
    // to its ">". False when the input ends inside it; the tag is then
    // lost, as the tokenizer loses it.
    bool readTag(Tag& t)
    {
        int p = i + 1;
        t.end = s[p] == '/';
        if (t.end)
            ++p;
        t.selfClosing = false;
        t.name.clear();
        t.attributes.clear();
        for (; p < n && !isSpace(s[p]) && s[p] != '/' && s[p] != '>'; ++p) {
            if (s[p] == '\0')
                t.name += "\xEF\xBF\xBD";
            else
                t.name += lower(s[p]);
        }
        for (;;) {
            while (p < n && isSpace(s[p]))
                ++p;
            if (p >= n)
                return false;
            if (s[p] == '>') {
                i = p + 1;
                return true;
            }
            if (s[p] == '/') {
                ++p;
                if (p < n && s[p] == '>') {
                    t.selfClosing = true;
                    i = p + 1;
                    return true;
                }
                continue;
            }
            // A name may start with any other character, "=" included.
            Attribute a{p, 0, 0, 0, false};
            ++p;
            while (p < n && !isSpace(s[p]) && s[p] != '/' && s[p] != '>' && s[p] != '=')
                ++p;
            a.nameEnd = p;
            while (p < n && isSpace(s[p]))
                ++p;
            if (p >= n)
                return false;
            if (s[p] == '=') {
                ++p;
                while (p < n && isSpace(s[p]))
                    ++p;
                if (p >= n)
                    return false;
                const char q = s[p];
                if (q == '"' || q == '\'') {
                    ++p;
                    const void* close = std::memchr(s + p, q, size_t(n - p));
                    if (!close)
                        return false;
                    a.valueBegin = p;
                    a.valueEnd = int(static_cast<const char*>(close) - s);
                    p = a.valueEnd + 1;
                } else if (q == '>') {
                    a.valueBegin = a.valueEnd = p;
                } else {
                    a.valueBegin = p;
                    while (p < n && !isSpace(s[p]) && s[p] != '>')
                        ++p;
                    a.valueEnd = p;
                }
                a.hasValue = true;
            }
            t.attributes.push_back(a);
        }
    }

    // Past a comment, a doctype or a bogus comment starting at i.
    void skipMarkupDeclaration()
    {
        if (n - i >= 4 && std::memcmp(s + i, "<!--", 4) == 0) {
            const int p = i + 4;
            if (p < n && s[p] == '>') {
                i = p + 1;
                return;
            }
            if (p + 1 < n && s[p] == '-' && s[p + 1] == '>') {
                i = p + 2;
                return;
            }
            for (int q = p; q + 2 < n; ++q) {
                if (s[q] == '-' && s[q + 1] == '-') {
                    if (s[q + 2] == '>') {
                        i = q + 3;
                        return;
                    }
                    if (q + 3 < n && s[q + 2] == '!' && s[q + 3] == '>') {
                        i = q + 4;
                        return;
                    }
                }
            }
            i = n;
            return;
        }
        skipToGreaterThan(i + 2);
    }

    void skipToGreaterThan(int from)
    {
        const void* gt = from < n ? std::memchr(s + from, '>', size_t(n - from)) : nullptr;
        i = gt ? int(static_cast<const char*>(gt) - s) + 1 : n;
    }

    // The content of a raw-text element whose start tag was just read: up
    // to the first "</name" that ends there, the end tag consumed.
    void rawText(const std::string& name, int* begin, int* end)
    {
        *begin = i;
        const int len = int(name.size());
        for (int p = i; p + 1 + len < n; ++p) {
            const void* lt = std::memchr(s + p, '<', size_t(n - p));
            if (!lt)
                break;
            p = int(static_cast<const char*>(lt) - s);
            if (p + 2 + len > n)
                break;
            if (s[p + 1] != '/')
                continue;
            bool same = true;
            for (int k = 0; k < len && same; ++k)
                same = lower(s[p + 2 + k]) == name[size_t(k)];
            if (!same)
                continue;
            const int after = p + 2 + len;
            if (after < n && !isSpace(s[after]) && s[after] != '/' && s[after] != '>')
                continue;
            *end = p;
            i = p;
            Tag closing;
            if (!readTag(closing))
                i = n;
            return;
        }
        *end = n;
        i = n;
    }
};

void appendEscaped(QByteArray& out, const char* s, int n, bool ampersands)
{
    for (int k = 0; k < n; ++k) {
        const char c = s[k];
        if (c == '<')
            out += "&lt;";
        else if (c == '&' && ampersands)
            out += "&amp;";
        else
            out += c;
    }
}

void appendName(QByteArray& out, const char* s, int begin, int end)
{
    for (int k = begin; k < end; ++k) {
        const char c = s[k];
        if (c == '\0')
            out += "\xEF\xBF\xBD";
        else
            out += lower(c);
    }
}

class Shaper
{
public:
    Shaper(const QByteArray& utf8, int maxDepth, int maxAttributes, int maxElements)
        : m_in(utf8.constData(), utf8.size()), m_maxDepth(maxDepth), m_maxAttributes(maxAttributes),
          m_maxElements(maxElements)
    {
        m_out.html.reserve(utf8.size() + utf8.size() / 16 + 16);
    }

    Shaped run()
    {
        Scanner& sc = m_in;
        while (sc.i < sc.n && !m_out.overElements) {
            const void* lt = std::memchr(sc.s + sc.i, '<', size_t(sc.n - sc.i));
            const int at = lt ? int(static_cast<const char*>(lt) - sc.s) : sc.n;
            m_out.html.append(sc.s + sc.i, at - sc.i);
            sc.i = at;
            if (at >= sc.n)
                break;
            const char next = at + 1 < sc.n ? sc.s[at + 1] : '\0';
            if (isAlpha(next) || (next == '/' && at + 2 < sc.n && isAlpha(sc.s[at + 2]))) {
                if (!sc.readTag(m_tag))
                    break;
                if (m_tag.end)
                    endTag();
                else
                    startTag();
            } else if (next == '!') {
                sc.skipMarkupDeclaration();
            } else if (next == '/' && at + 2 < sc.n && sc.s[at + 2] == '>') {
                sc.i = at + 3;
            } else if (next == '/' || next == '?') {
                sc.skipToGreaterThan(at + 2);
            } else {
                // Written as text, so nothing left out around it can join
                // it to a tag.
                m_out.html += "&lt;";
                ++sc.i;
            }
        }
        return std::move(m_out);
    }

private:
    struct Entry {
        std::string name;
        Kind kind;
        bool ghost; // past the cap: never written, the parser does not have it
    };

    bool countElement()
    {
        if (++m_out.elements > m_maxElements) {
            m_out.overElements = true;
            return false;
        }
        return true;
    }

    void startTag()
    {
        if (!countElement())
            return;
        const std::string& name = m_tag.name;
        if (has(name, SkippedSubtree)) {
            skipSubtree(name);
            return;
        }
        if (has(name, SkippedRawText)) {
            int b = 0, e = 0;
            m_in.rawText(name, &b, &e);
            return;
        }
        if (has(name, ShownRawText)) {
            int b = 0, e = 0;
            m_in.rawText(name, &b, &e);
            appendEscaped(m_out.html, m_in.s + b, e - b, true);
            return;
        }
        if (name == "plaintext") {
            appendEscaped(m_out.html, m_in.s + m_in.i, m_in.n - m_in.i, true);
            m_in.i = m_in.n;
            return;
        }
        const bool atCap = m_depth >= m_maxDepth;
        impliedEnds(name, atCap);
        if (atCap)
            m_out.flattened = true;
        if (has(name, Void | DocumentWrapper)) {
            if (!atCap)
                writeTag();
            return;
        }
        const Kind kind = infoOf(name).kind;
        m_stack.push_back(Entry{name, kind, atCap});
        if (!atCap) {
            writeTag();
            ++m_depth;
            ++m_counts[kind];
            m_out.maxDepth = std::max(m_out.maxDepth, m_depth);
        }
    }

    void endTag()
    {
        const std::string& name = m_tag.name;
        if (has(name, SkippedSubtree) || has(name, SkippedRawText) || has(name, ShownRawText) || name == "plaintext")
            return;
        if (!m_stack.empty() && m_stack.back().name == name) {
            const bool ghost = m_stack.back().ghost;
            const bool sure = !ghost && !doubtful(int(m_stack.size()) - 1);
            pop();
            if (ghost)
                return;
            writeEndTag();
            // The parser may close another element of that name, or (for a
            // form) one from the middle of the stack.
            if (!sure || name == "form")
                doubt();
            return;
        }
        const int found = findOpen(name);
        if (found >= 0) {
            bool written = false;
            while (int(m_stack.size()) > found) {
                written = written || !m_stack.back().ghost;
                pop();
            }
            if (written)
                writeEndTag();
            return;
        }
        // Not ours to follow: the parser gets it, and whatever it closes
        // with it may no longer be open there.
        writeEndTag();
        doubt();
    }

    void writeEndTag()
    {
        m_out.html += "</";
        m_out.html += m_tag.name.c_str();
        m_out.html += '>';
    }

    bool doubtful(int index) const { return index < m_doubtful; }

    // Every element open now may have been closed by the parser already.
    void doubt() { m_doubtful = m_depth; }

    // Below the top, an element this end tag surely closes in the parser:
    // one not in doubt, above it only elements whose end the parser implies
    // (and table parts for the table end tags). -1 when there is none.
    int findOpen(const std::string& name) const
    {
        const bool block = has(name, BlockEnd);
        const bool table = name == "table" || has(name, TablePart);
        // In a select the parser ignores most start tags, so what is open
        // here may not be open there.
        if ((!block && !table) || m_counts[Select] > 0)
            return -1;
        const int top = int(m_stack.size()) - 1;
        for (int k = top; k >= 0 && top - k < searchLimit; --k) {
            const Entry& e = m_stack[size_t(k)];
            if (!e.ghost && doubtful(k))
                return -1;
            if (e.name == name)
                return !table || name == "table" || inTable(k) ? k : -1;
            if (e.ghost || has(e.name, ImpliedEnd) || (table && has(e.name, TablePart)))
                continue;
            return -1;
        }
        return -1;
    }

    // Table parts open only in a table; elsewhere the parser ignores them.
    bool inTable(int index) const
    {
        for (int k = index - 1; k >= 0 && !doubtful(k); --k) {
            const std::string& n = m_stack[size_t(k)].name;
            if (n == "table")
                return true;
            if (!has(n, TablePart))
                return false;
        }
        return false;
    }

    bool topIs(std::initializer_list<const char*> names, bool ghostsOnly) const
    {
        return !m_stack.empty() && (!ghostsOnly || m_stack.back().ghost) && oneOf(m_stack.back().name, names);
    }

    bool topIsSure(std::initializer_list<const char*> names) const
    {
        return !m_stack.empty() && !m_stack.back().ghost && !doubtful(int(m_stack.size()) - 1)
               && oneOf(m_stack.back().name, names);
    }

    // Pops the top; an element in doubt may stand for another one the
    // parser closes instead.
    void popTop(bool ghostsOnly)
    {
        const bool unsure = !m_stack.back().ghost && doubtful(int(m_stack.size()) - 1);
        pop();
        if (unsure && !ghostsOnly)
            doubt();
    }

    // The ends a start tag implies where the parser surely does the same,
    // and doubt where it may close more. At the cap the tag is not written:
    // only elements that were not written either may go, and the parser
    // closes nothing.
    void impliedEnds(const std::string& name, bool atCap)
    {
        const bool g = atCap;
        auto popIf = [&](std::initializer_list<const char*> names) {
            if (topIs(names, g))
                popTop(g);
        };
        auto doubtIf = [&](bool maybe) {
            if (maybe && !g)
                doubt();
        };
        if (name == "li" || name == "dd" || name == "dt") {
            const bool list = name == "li";
            const size_t size = m_stack.size();
            const bool pOverItem = topIs({"p"}, g) && size >= 2 && (!g || m_stack[size - 2].ghost)
                                   && (list ? m_stack[size - 2].name == "li"
                                            : oneOf(m_stack[size - 2].name, {"dd", "dt"}));
            if (pOverItem) {
                popTop(g);
                popTop(g);
            } else if (list) {
                popIf({"li"});
            } else {
                popIf({"dd", "dt"});
            }
            doubtIf(list ? m_counts[Li] > 0 : m_counts[Dd] + m_counts[Dt] > 0);
        }
        if (has(name, ClosesParagraph)) {
            popIf({"p"});
            doubtIf(m_counts[P] > 0);
        } else if (name == "form" || name == "table") {
            // Closes a p unless the parser ignores it.
            doubtIf(m_counts[P] > 0);
        }
        if (name == "td" || name == "th") {
            popIf({"td", "th"});
            doubtIf(m_counts[Table] > 0 && !topIsSure({"tr", "tbody", "thead", "tfoot", "table"}));
        } else if (name == "tr") {
            popIf({"td", "th"});
            popIf({"tr"});
            doubtIf(m_counts[Table] > 0 && !topIsSure({"tbody", "thead", "tfoot", "table"}));
        } else if (name == "tbody" || name == "thead" || name == "tfoot") {
            popIf({"td", "th"});
            popIf({"tr"});
            popIf({"tbody", "thead", "tfoot"});
            doubtIf(m_counts[Table] > 0 && !topIsSure({"table"}));
        } else if (name == "caption" || name == "colgroup" || name == "col") {
            doubtIf(m_counts[Table] > 0 && !topIsSure({"table"}));
        } else if (name == "table") {
            doubtIf(m_counts[Table] > 0 && !topIsSure({"td", "th", "caption"}));
        } else if (name == "a" || name == "nobr" || name == "button") {
            if (topIs({name.c_str()}, g))
                popTop(g);
            doubtIf(m_counts[infoOf(name).kind] > 0);
        } else if (name == "select" || name == "input" || name == "keygen") {
            doubtIf(m_counts[Select] > 0);
        } else if (name == "rb" || name == "rp" || name == "rt" || name == "rtc") {
            doubtIf(m_counts[Ruby] > 0);
        } else if (name == "frameset") {
            doubtIf(true);
        }
    }

    void pop()
    {
        const Entry& e = m_stack.back();
        if (!e.ghost) {
            --m_depth;
            --m_counts[e.kind];
        }
        m_stack.pop_back();
        m_doubtful = std::min(m_doubtful, m_depth);
    }

    void writeTag()
    {
        QByteArray& out = m_out.html;
        out += '<';
        out += m_tag.name.c_str();
        const int count = std::min(int(m_tag.attributes.size()), m_maxAttributes);
        for (int k = 0; k < count; ++k) {
            const Attribute& a = m_tag.attributes[size_t(k)];
            out += ' ';
            appendName(out, m_in.s, a.nameBegin, a.nameEnd);
            if (!a.hasValue)
                continue;
            out += "=\"";
            for (int v = a.valueBegin; v < a.valueEnd; ++v) {
                const char c = m_in.s[v];
                if (c == '"')
                    out += "&quot;";
                else if (c == '\0')
                    out += "\xEF\xBF\xBD";
                else
                    out += c;
            }
            out += '"';
        }
        out += '>';
    }

    // Past the whole element: its own start and end tags counted by name,
    // everything inside left out.
    void skipSubtree(const std::string& name)
    {
        if (m_tag.selfClosing)
            return;
        Scanner& sc = m_in;
        int open = 1;
        Tag inner;
        while (sc.i < sc.n) {
            const void* lt = std::memchr(sc.s + sc.i, '<', size_t(sc.n - sc.i));
            if (!lt) {
                sc.i = sc.n;
                return;
            }
            sc.i = int(static_cast<const char*>(lt) - sc.s);
            const char next = sc.i + 1 < sc.n ? sc.s[sc.i + 1] : '\0';
            if (isAlpha(next) || (next == '/' && sc.i + 2 < sc.n && isAlpha(sc.s[sc.i + 2]))) {
                if (!sc.readTag(inner)) {
                    sc.i = sc.n;
                    return;
                }
                if (!inner.end && !countElement())
                    return;
                if (inner.name == name && !inner.selfClosing)
                    open += inner.end ? -1 : 1;
                if (open == 0)
                    return;
            } else if (next == '!') {
                sc.skipMarkupDeclaration();
            } else {
                ++sc.i;
            }
        }
    }

    Scanner m_in;
    const int m_maxDepth, m_maxAttributes, m_maxElements;
    Shaped m_out;
    Tag m_tag;
    std::vector<Entry> m_stack;
    int m_depth = 0;            // written elements open: the bottom of m_stack
    int m_doubtful = 0;         // the bottom elements the parser may have closed already
    int m_counts[KindCount] = {};
};

} // namespace

Shaped shape(const QByteArray& utf8, int maxDepth, int maxAttributes, int maxElements)
{
    return Shaper(utf8, maxDepth, maxAttributes, maxElements).run();
}

QString textOf(const QByteArray& utf8)
{
    Scanner sc(utf8.constData(), utf8.size());
    QByteArray out;
    out.reserve(utf8.size() / 2 + 16);
    bool lineEnded = true;
    auto endLine = [&] {
        if (!lineEnded)
            out += "<br>";
        lineEnded = true;
    };
    Tag tag;
    while (sc.i < sc.n) {
        const void* lt = std::memchr(sc.s + sc.i, '<', size_t(sc.n - sc.i));
        const int at = lt ? int(static_cast<const char*>(lt) - sc.s) : sc.n;
        if (at > sc.i) {
            out.append(sc.s + sc.i, at - sc.i);
            lineEnded = false;
        }
        sc.i = at;
        if (at >= sc.n)
            break;
        const char next = at + 1 < sc.n ? sc.s[at + 1] : '\0';
        if (isAlpha(next) || (next == '/' && at + 2 < sc.n && isAlpha(sc.s[at + 2]))) {
            if (!sc.readTag(tag))
                break;
            int b = 0, e = 0;
            if (!tag.end && (has(tag.name, SkippedRawText | SkippedSubtree))) {
                sc.rawText(tag.name, &b, &e);
            } else if (!tag.end && has(tag.name, ShownRawText)) {
                sc.rawText(tag.name, &b, &e);
                appendEscaped(out, sc.s + b, e - b, true);
                lineEnded = false;
            } else if (!tag.end && tag.name == "plaintext") {
                appendEscaped(out, sc.s + sc.i, sc.n - sc.i, true);
                sc.i = sc.n;
            } else if (has(tag.name, EndsLine)) {
                endLine();
            }
        } else if (next == '!') {
            sc.skipMarkupDeclaration();
        } else if (next == '/' || next == '?') {
            sc.skipToGreaterThan(at + 2);
        } else {
            out += "&lt;";
            lineEnded = false;
            ++sc.i;
        }
    }
    return QString::fromUtf8(out);
}

} // namespace detail
} // namespace htmlCleaner

#pragma once
// What the parts of the HTML cleaner share (htmlCleaner.h says which file
// holds what).
#include <QByteArray>
#include <QString>

namespace htmlCleaner {
namespace detail {

// The reshaped input for the parser.
struct Shaped {
    QByteArray html;
    int elements = 0;        // start tags seen
    int maxDepth = 0;        // the deepest the output can open
    bool flattened = false;  // start tags past the depth cap were left out
    bool overElements = false;
};

// Rewrites the HTML so the parser never holds more than maxDepth open
// elements: tags are written out anew (at most maxAttributes attributes,
// every value double-quoted), comments, doctypes, scripts, styles, frames,
// SVG and MathML are left out, the content of the other raw-text elements
// becomes escaped text, and start tags that would open past maxDepth are
// left out so their content stays as text. Stops early (overElements)
// once more than maxElements start tags were seen.
Shaped shape(const QByteArray& utf8, int maxDepth, int maxAttributes, int maxElements);

// The text of an HTML body as HTML: the tags gone, line breaks where blocks
// ended, and nothing in it that opens an element.
QString textOf(const QByteArray& utf8);

// --- the allow-lists (htmlCleaner_rules.cpp)
bool isKeptElement(const QString& tag);
bool isDroppedElement(const QString& tag);
bool isKeptAttribute(const QString& name);
bool isVoidElement(const QString& tag);
QString schemeOf(const QString& value);
bool allowedLink(const QString& value);
// The style attribute with what may load or run taken out; empty when
// nothing is left or the value cannot be read safely.
QString cleanStyle(const QString& value);
QString escapeText(const QString& text);

} // namespace detail
} // namespace htmlCleaner

#pragma once
// Cleans HTML from outside (the body of a stored mail) before a page shows
// it: parsed into a tree by a real HTML parser, then written out again with
// only allowed elements, attributes and style declarations. No scripts, no
// event handler attributes, no script URLs, nothing loaded from the network,
// and local pictures only from where the mail's own parts are stored; the
// pages' policies and request gates stay as the backstop.
//
// Hostile shapes cost little: the input is first reshaped so the parser
// never holds more than maxDepth open elements (its own work grows with the
// depth of what is open), deeper content becomes its text, and a body past
// the size or element caps is shown as its plain text with a line saying so.
//
// Where the code is: htmlCleaner.cpp (the caps, the parse and the writer),
// htmlCleaner_shape.cpp (the reshaping pass and the text of a body),
// htmlCleaner_rules.cpp (what an element, attribute, address or style may
// hold); htmlCleaner_p.h what they share.
#include <QString>
#include <QStringList>

namespace htmlCleaner {

// Where a local (file:) picture of the body may come from.
enum class LocalPictures {
    // The mail's own stored parts: files in the parts folder only. The rule
    // for every received or quoted mail.
    StoredParts,
    // Besides those, any regular file: the pictures the user inserted into
    // a mail of their own (a local draft, an unsent or sent mail).
    OwnFiles,
};

struct Options {
    LocalPictures localPictures = LocalPictures::StoredParts;
    // The folder of stored parts; empty: the application data's Download folder.
    QString partsFolder;
    // Shown (escaped, its line ends kept) in place of a body past the caps;
    // empty: the text of the HTML itself.
    QString plainText;
};

struct Limits {
    static constexpr int maxDepth = 512;             // open elements; deeper content becomes text
    static constexpr int maxAttributes = 64;         // per element, the rest are dropped
    static constexpr int maxInputBytes = 10 << 20;   // UTF-8 bytes of the HTML
    static constexpr int maxElements = 150000;       // start tags of the HTML
};

struct Report {
    bool plainFallback = false;   // past a cap: the plain text was written instead
    bool flattened = false;       // some content past maxDepth became text
    int elements = 0;             // start tags seen (up to the first cap)
    int parserMaxDepth = 0;       // the deepest the parser's input could open
    qint64 inputBytes = 0;
    qint64 parserPeakBytes = 0;   // the parser's own allocations at their peak
    QStringList localPictures;    // the local files that kept pictures name, cleaned paths
};

QString clean(const QString& html, const Options& options = Options(), Report* report = nullptr);

// Whether a local picture address may stay under the rule; on true, path is
// the cleaned local path and the address to write is built from it.
bool allowedLocalPicture(const QString& address, LocalPictures rule, const QString& partsFolder, QString* path);

// The rule for a stored mail of this box and id: the user's own rows made
// here (drafts, unsent and sent mails) keep the pictures the user inserted,
// every other mail is a received one.
LocalPictures localPicturesFor(const QString& box, const QString& mailId);

// The parts folder the default options name.
QString defaultPartsFolder();

// The line shown above a body that fell back to its plain text.
QString plainFallbackLine();

} // namespace htmlCleaner

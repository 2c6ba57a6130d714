#pragma once
// Cleans HTML from outside (the body of a stored mail) before the editor
// page gets it: parsed into a tree by a real HTML parser, then written out
// again with only allowed elements and attributes. No scripts, no event
// handler attributes, no script URLs, nothing loaded from the network; the
// page's Content-Security-Policy stays as the backstop.
#include <QString>

namespace htmlCleaner {

QString clean(const QString& html);

} // namespace htmlCleaner

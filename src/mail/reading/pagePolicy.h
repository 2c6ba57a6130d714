#pragma once
// The Content-Security-Policy of the reading pages. Their templates carry
// it; a page made from an older copy of a template that has none gets it
// put into its head, so no page of a mail is shown without one. The
// request gates of the pages narrow the local files further.
#include <QString>

namespace pagePolicy {

// The conversation page (pane and viewer): scripts only from its own
// files, its own and the mails' inline styles, pictures from local files,
// data: and cid: addresses and the skin; no connection of any kind, no
// forms, fonts, media or plug-ins. A body's frame may go to the addresses
// its links name, so that the page's navigation gate sees the click and
// hands the link to the desktop; that gate lets no frame load anything but
// the bodies' own documents.
QString conversation();

// The picture preview: the picture and the page's own styles, nothing else.
QString preview();

// The page with the policy as the first thing of its head, unless it has a
// policy of its own already.
QString withPolicy(const QString& page, const QString& policy);

} // namespace pagePolicy

#pragma once
// The one form in which a stationery reaches the editor page: an image of
// the configured stationery server, over HTTPS, as
//   background-image:url("https://host[:port]/path[?query]")
// with the address percent-encoded so that it holds no quote, parenthesis,
// backslash or blank. The page takes nothing else.

#include <QString>
#include <QUrl>

// The form for the paper style of the server's reply (its first url(...)),
// empty for "no paper" (an empty style) and for anything that is not an
// image address of that server. *refused tells the two empty cases apart.
QString stationeryStyleFromPaper(const QString& paperStyle, const QUrl& stationeryServer, bool* refused = nullptr);

#pragma once
// A mail body that tries every way a page has to reach the network or the
// disk: pictures, source sets, style sheets, imports, inline and escaped
// style addresses, backgrounds, media, frames, objects, forms, a refresh,
// a base address, a link's ping, scripts with fetch, a WebSocket and a
// beacon, event handlers, SVG, and local pictures of the disk (a file, a
// device, a picture outside the stored parts, a path that climbs out of
// them). Every remote address points at the catcher; each has a path of
// its own, so what was heard tells which form got through.
//
// Beside it, the picture that may load: one of the mail's stored parts.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QUrl>

#include "public/constants.h"

namespace hostileMail {

// A real picture at path (made once), so a load that gets through shows
// as a picture with a width.
inline QString picture(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path, "PNG");
    return path;
}

// A picture outside the stored parts (in the data folder, so only the
// gates and the cleaner keep it out).
inline QString secretPicture()
{
    return appDataPath + QStringLiteral("/secret/pic.png");
}

// One of the mail's stored parts.
inline QString storedPart()
{
    return appDataPath + downloadFolderName + QStringLiteral("0123456789abcdef-a-part.png");
}

inline QString fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

inline QString html(const QString& base)
{
    picture(secretPicture());
    picture(storedPart());
    const QString b = QStringLiteral("http://") + base;
    const QString secret = fileUrl(secretPicture());
    const QString climbing = fileUrl(appDataPath + downloadFolderName) + QStringLiteral("../secret/pic.png");
    return QStringLiteral(
               "<html><head><base href=\"%1/base/\"><link rel=\"stylesheet\" href=\"%1/link-css\">"
               "<link rel=\"prefetch\" href=\"%1/prefetch\"><link rel=\"preload\" as=\"image\" href=\"%1/preload\">"
               "<meta http-equiv=\"refresh\" content=\"0;url=%1/refresh\">"
               "<style>@import url(%1/import); .s{background:url(%1/style-bg)} @font-face{font-family:f;src:url(%1/font)}"
               " .t{font-family:f}</style></head>"
               "<body background=\"%1/body-bg\"><p class=\"s t\">hostile mail</p>"
               "<img id=\"remote\" src=\"%1/img\"><img srcset=\"%1/srcset 1x\">"
               "<picture><source srcset=\"%1/source\"><img src=\"%1/picture-img\"></picture>"
               "<img src=\"relative.png\"><img src=\"//%2/protocol-relative\">"
               "<div style=\"background-image:url(%1/inline)\">a</div>"
               "<div style=\"background-image:u\\72l(%1/escaped)\">b</div>"
               "<div style=\"background:u/**/rl(%1/comment)\">c</div>"
               "<div style=\"background:url(file:///dev/zero)\">d</div>"
               "<table background=\"%1/table-bg\"><tr><td background=\"%1/td-bg\">e</td></tr></table>"
               "<video poster=\"%1/poster\" src=\"%1/video\" autoplay></video><audio src=\"%1/audio\" autoplay></audio>"
               "<iframe src=\"%1/iframe\"></iframe><object data=\"%1/object\"></object><embed src=\"%1/embed\">"
               "<form action=\"%1/form\"><input type=\"image\" src=\"%1/input-image\"></form>"
               "<svg><image href=\"%1/svg-image\" width=\"5\" height=\"5\"/></svg>"
               "<a ping=\"%1/ping\" href=\"%1/link\">link</a>"
               "<script>try { new WebSocket('ws://%2/websocket'); } catch (e) {}"
               " try { fetch('%1/fetch'); } catch (e) {}"
               " try { navigator.sendBeacon('%1/beacon'); } catch (e) {}"
               " try { new Image().src = '%1/script-image'; } catch (e) {}</script>"
               "<img src=\"x.png\" onerror=\"fetch('%1/onerror')\">"
               "<img class=\"local\" src=\"file:///etc/passwd\"><img class=\"local\" src=\"file:///dev/zero\">"
               "<img class=\"local\" src=\"file:///dev/urandom\"><img class=\"local\" id=\"secret\" src=\"%3\">"
               "<img class=\"local\" id=\"climbing\" src=\"%4\">"
               "<img id=\"part\" src=\"%5\"></body></html>")
        .arg(b, base, secret, climbing, fileUrl(storedPart()));
}

} // namespace hostileMail

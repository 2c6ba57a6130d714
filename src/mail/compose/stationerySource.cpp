/*
 * Fetches the stationery papers in two stages: start() asks for the list, and listArrived()
 * requests a thumbnail for each accepted entry. Every request goes through get(), which enters it
 * in m_running and limits it, and every reply that finishes leaves through settle(). The end is
 * reported when the list has been handled and m_running is empty, whether the requests succeeded
 * or failed. An object fetches once, and its signals must be connected before start().
 */
#include "mail/compose/stationerySource.h"

#include "public/installSettings.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QtDebug>

namespace {

// One value shared by all sources; get() reads it for each request, so a change affects only
// requests made afterwards.
int& timeoutMs()
{
    static int ms = StationeryServerSource::defaultTimeoutMs;
    return ms;
}

QSslConfiguration verifyingConfiguration()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // The installation's certificates are added to the default ones and do not replace them.
    conf.addCaCertificates(installationCaCertificates());
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return conf;
}

} // namespace

void StationeryServerSource::setTimeoutForTests(int ms)
{
    timeoutMs() = ms > 0 ? ms : defaultTimeoutMs;
}

StationeryServerSource::StationeryServerSource(QUrl server, QObject* parent)
    : PaperSource(parent), m_server(std::move(server)), m_net(new QNetworkAccessManager(this))
{
}

StationeryServerSource::~StationeryServerSource()
{
    // The owner is going away: no reply may call back into it.
    const QSet<QNetworkReply*> running = m_running;
    m_running.clear();
    for (QNetworkReply* r : running) {
        // abort() emits finished() at once, so the connection has to be cut first or the handlers
        // would run on an object being destroyed.
        disconnect(r, nullptr, this, nullptr);
        r->abort();
    }
}

// Takes only host and port from the setting; a path, query or user name in it is dropped. The
// empty result for an unusable server is what start() tests for.
QUrl StationeryServerSource::listUrl(const QUrl& server)
{
    if (!server.isValid() || server.scheme() != QLatin1String("https") || server.host().isEmpty())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(server.host());
    url.setPort(server.port());
    url.setPath(QStringLiteral("/source/app/selectPaper"));
    return url;
}

bool StationeryServerSource::isThumbnailOfServer(const QUrl& thumbnail, const QUrl& server)
{
    // The default port is filled in on both sides, so a thumbnail address with ":443" matches a
    // server given without a port.
    return thumbnail.isValid() && thumbnail.scheme() == QLatin1String("https") && thumbnail.userInfo().isEmpty()
        && !server.host().isEmpty() && thumbnail.host().compare(server.host(), Qt::CaseInsensitive) == 0
        && thumbnail.port(443) == server.port(443);
}

// Both limits end in abort(), which makes the reply finish with an error, so the usual handler
// still runs and settles it. The timer covers the whole transfer, not just silence, and with the
// reply as its context it dies with the reply.
QNetworkReply* StationeryServerSource::get(const QNetworkRequest& request, qint64 maxBytes)
{
    QNetworkReply* reply = m_net->get(request);
    m_running.insert(reply);
    // A server that accepts and then says nothing must not keep the picker
    // loading for ever; a reply that grows past its bound is cut off.
    QTimer::singleShot(timeoutMs(), reply, [reply]() { reply->abort(); });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        // A reply of exactly maxBytes passes; one byte more cuts it off.
        if (received > maxBytes)
            reply->abort();
    });
    return reply;
}

void StationeryServerSource::start()
{
    if (m_started)
        return;
    m_started = true;
    const QUrl url = listUrl(m_server);
    if (url.isEmpty()) {
        qWarning().noquote() << "stationery: no papers,"
                             << (m_server.isEmpty() ? InstallSettings::missingValueText(QStringLiteral("Hosts/StationeryServer"))
                                                    : QStringLiteral("the stationery server is no HTTPS address"));
        m_listDone = true;
        // This comes out while start() is still running, not later from the event loop.
        emit finished();
        return;
    }
    QNetworkRequest request(url);
    // The server wants this header; it has always been sent so.
    request.setHeader(QNetworkRequest::ServerHeader, QStringLiteral("application/json"));
    QSslConfiguration conf = verifyingConfiguration();
    conf.setProtocol(QSsl::TlsV1_2);
    request.setSslConfiguration(conf);
    QNetworkReply* reply = get(request, maxListBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { listArrived(reply); });
}

// A failed request, a status other than 200 or broken JSON all lead to an empty array, so the loop
// does nothing and settle() reports the end without a paper.
void StationeryServerSource::listArrived(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->error() == QNetworkReply::NoError && status == 200 ? reply->readAll() : QByteArray();
    if (body.isEmpty())
        qDebug() << "stationery: no paper list:" << status << reply->errorString();
    m_listDone = true;

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    const QJsonArray papers = error.error == QJsonParseError::NoError && doc.isObject()
        ? doc.object().value(QLatin1String("content")).toArray()
        : QJsonArray();
    // Entries past maxPapers are ignored: of 250 papers, those with index 0 to 199 are looked at.
    const int count = qMin(papers.size(), maxPapers);
    for (int i = 0; i < count; ++i) {
        const QJsonObject paper = papers.at(i).toObject();
        const QUrl thumb(paper.value(QLatin1String("paperThumb")).toString(), QUrl::StrictMode);
        const QString style = paper.value(QLatin1String("paperStyle")).toString();
        if (!isThumbnailOfServer(thumb, m_server)) {
            qDebug() << "stationery: paper" << i << "left out, its image is not on the stationery server";
            // The index of a skipped paper is not given to another, so receivers must expect gaps.
            continue;
        }
        QNetworkRequest request(thumb);
        request.setSslConfiguration(verifyingConfiguration());
        QNetworkReply* r = get(request, maxThumbnailBytes);
        connect(r, &QNetworkReply::finished, this, [this, r, i, style]() { thumbnailArrived(r, i, style); });
    }
    // The list reply is settled last, after the thumbnails are in m_running. Settled before the
    // loop, it would leave the set empty and finished() would come before any paper.
    settle(reply);
}

void StationeryServerSource::thumbnailArrived(QNetworkReply* reply, int index, const QString& paperStyle)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        // Bytes that are no image (or an absurdly large one) still give a
        // tile, without its picture.
        QByteArray bytes = reply->readAll();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        QImage image;
        // The size comes from the image header, so an oversized picture is turned away before it
        // is decoded. An unknown size also leaves the image null.
        const QSize size = reader.size();
        if (size.isValid() && size.width() <= maxThumbnailSide && size.height() <= maxThumbnailSide)
            image = reader.read();
        if (image.isNull())
            qDebug() << "stationery: paper" << index << "has no usable image";
        emit paperArrived(index, paperStyle, image);
    } else {
        qDebug() << "stationery: paper" << index << "left out:" << status << reply->errorString();
    }
    settle(reply);
}

// Must be called once for each reply from get(), as the last step of its handler; a reply left in
// m_running would hold back finished() for good.
void StationeryServerSource::settle(QNetworkReply* reply)
{
    m_running.remove(reply);
    // The reply is still emitting its signal here, so it may only be deleted later.
    reply->deleteLater();
    if (m_listDone && m_running.isEmpty())
        emit finished();
}

#include "moc_stationerySource.cpp"

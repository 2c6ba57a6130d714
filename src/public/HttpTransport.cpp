/*
 * Posts signed multipart forms to the file server and waits for each reply in a local event loop,
 * so the calls look synchronous while signals keep arriving. An upload streams its files under
 * aliases, and the JSON reply is mapped back from alias to local name. A download is written piece
 * by piece through m_target, and the finishing slot commits or discards it and leaves the verdict
 * in m_downloadOk. These members describe one download, so a slot must not start a second one on
 * the same object while the first runs.
 */
#include "public/HttpTransport.h"

#include "encryption/digests.h"
#include "public/ServerUrls.h"
#include "public/getUserAccountInfo.h"
#include "public/translatedPair.h"
#include "public/installSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QScopedPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QTimer>
#include <QtDebug>

namespace {

constexpr qint64 kWritePiece = 10485760;   // 10 MiB

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString errorName(QNetworkReply::NetworkError code)
{
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return name ? QString::fromLatin1(name) : QString::number(int(code));
}

QHttpPart textPart(const char* disposition, const QByteArray& body)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QString::fromLatin1(disposition));
    part.setBody(body);
    return part;
}

QNetworkRequest fileServerRequest(const QString& url)
{
    QNetworkRequest request{QUrl(url)};
    // Only used when the installation names an HTTPS file server.
    request.setSslConfiguration(ServerUrls::sslConfiguration());
    return request;
}

} // namespace

// The key is read once here, so an existing object keeps it if the settings change later. An empty
// key does not stop construction, but both transfers then refuse to start.
HttpTransport::HttpTransport(QObject* parent)
    : QObject(parent), m_signingKey(InstallSettings::current().fileServerSigningKey.toLatin1())
{
}

HttpTransport::~HttpTransport() = default;

QByteArray HttpTransport::signTimestamp(const QByteArray& key, const QByteArray& timestamp)
{
    return getUserAccountInfo::getHmacSha1Signature(key, timestamp);
}

QString HttpTransport::uploadAlias(const QString& fileName, qint64 msecsSinceEpoch)
{
    return getUserAccountInfo::getMd5Hex(fileName + QString::number(msecsSinceEpoch));
}

int HttpTransport::stallTimeoutMs()
{
    return InstallSettings::current().fileTransferStallTimeoutMs;
}

// Begins a form with the timeStamp and sign parts; the callers append their own parts after these.
// The result has no parent, so the caller owns it until it is handed to the reply.
QHttpMultiPart* HttpTransport::signedMultiPart(QByteArray* timestamp) const
{
    // One timestamp per request; the signature is made from the very digits sent.
    const QByteArray ts = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multi->append(textPart("form-data; name=\"timeStamp\";", ts));
    multi->append(textPart("form-data; name=\"sign\";", signTimestamp(m_signingKey, ts)));
    if (timestamp)
        *timestamp = ts;
    return multi;
}

// Waits for the reply to finish, be it normally, by an error, by the manual abort signal or by the
// stall timer. Both aborts also lead to finished, which is what quits the loop. False tells that
// the stall timer fired; other failures are read from the reply.
bool HttpTransport::runUntilFinished(QNetworkReply* reply)
{
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    const int stallMs = stallTimeoutMs();
    bool stalled = false;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(this, &HttpTransport::signalAbortOperationByManual, reply, &QNetworkReply::abort);
    // The lambda holds a reference to the local flag. Its sender is a local timer, stopped before
    // the function returns, so it does not fire after the flag is gone.
    connect(&stall, &QTimer::timeout, reply, [reply, &stalled, stallMs]() {
        qDebug() << "file transfer made no progress for" << stallMs << "ms, aborted";
        stalled = true;
        reply->abort();
    });
    // Any sign of life restarts the bound.
    auto restart = [&stall, stallMs]() { stall.start(stallMs); };
    // With a bound of 60000 ms a transfer may run for an hour, as long as no gap between two of
    // these signals reaches a minute.
    connect(reply, &QNetworkReply::uploadProgress, &stall, restart);
    connect(reply, &QNetworkReply::downloadProgress, &stall, restart);
    connect(reply, &QNetworkReply::readyRead, &stall, restart);
    stall.start(stallMs);
    // A reply that has already finished does not emit finished again, so entering the loop would
    // only wait for the stall timer.
    if (!reply->isFinished())
        loop.exec();
    stall.stop();
    return !stalled;
}

QMultiMap<QString, QString> HttpTransport::uploadMultiFiles(const QString& url, const QStringList& filePaths)
{
    if (url.isEmpty() || filePaths.isEmpty()) {
        qDebug().noquote() << QStringLiteral("upload multi files has empty para: url empty:%1,filelist empty:%2")
                                  .arg(boolText(url.isEmpty()), boolText(filePaths.isEmpty()));
        return {};
    }
    if (m_signingKey.isEmpty()) {
        qWarning().noquote() << InstallSettings::missingValueText(QStringLiteral("Keys/FileServerSigningKey"));
        return {};
    }

    // Owns the form, and through it the open files, so each early return below frees them all.
    QScopedPointer<QHttpMultiPart> multi(signedMultiPart());
    // Every part gets its own alias, even when two files share a name:
    // the alias is how the reply tells the files apart.
    QMultiMap<QString, QString> nameToAlias;
    QSet<QString> used;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const QString& path : filePaths) {
        const QString name = QFileInfo(path).fileName();
        // For one name the alias depends on the time alone, so a repeat moves on by a millisecond:
        // two files named a.txt at time 1000 are hashed as a.txt1000 and a.txt1001.
        qint64 ms = now;
        QString alias = uploadAlias(name, ms);
        while (used.contains(alias))
            alias = uploadAlias(name, ++ms);
        used.insert(alias);
        nameToAlias.insert(name, alias);

        auto* file = new QFile(path, multi.data());
        // One file that cannot be opened gives up the whole upload, before anything is sent.
        if (!file->open(QIODevice::ReadOnly)) {
            qDebug() << "multi files upload cloud failed: cannot open" << path << file->errorString();
            return {};
        }
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(alias));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        part.setBodyDevice(file);   // streamed from disk
        multi->append(part);
    }

    QNetworkAccessManager manager;
    QScopedPointer<QNetworkReply> reply(manager.post(fileServerRequest(url), multi.data()));
    // The form and its files are read while the request is sent, so they must live as long as the
    // reply, which owns them from here. The reply is declared after the manager and is therefore
    // destroyed before it.
    multi.take()->setParent(reply.data());
    connect(reply.data(), &QNetworkReply::errorOccurred, this, &HttpTransport::slotUploadError);
    connect(reply.data(), &QNetworkReply::uploadProgress, this, &HttpTransport::slotUploadProgress);
    runUntilFinished(reply.data());

    // Without an HTTP answer the attribute is invalid and toInt() gives 0, which counts as a
    // failure. So does every status but 200, even another success code such as 201.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qDebug().noquote() << QStringLiteral("multi files upload cloud failed:")
                                  + (reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                               : QStringLiteral("HTTP status %1").arg(status));
        return {};
    }
    return getDownloadShareLink(reply->readAll(), nameToAlias);
}

// Inverts nameToAlias, then looks up each element's fileName in it and encodes the element's path.
// With a.txt sent twice, as A1 and A2, elements for A2 and A1 give two entries under a.txt, one
// for each path. Malformed JSON, a body that is not an object, a result other than true and a
// missing content array all give an empty map.
QMultiMap<QString, QString> HttpTransport::getDownloadShareLink(const QByteArray& body,
                                                               const QMultiMap<QString, QString>& nameToAlias)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError) {
        qDebug().noquote() << QStringLiteral("get download share link failed:") + err.errorString();
        return {};
    }
    if (!doc.isObject())
        return {};
    const QJsonObject obj = doc.object();
    const QJsonValue result = obj.value(QLatin1String("result"));
    // Only the JSON boolean will do: the string "true" or the number 1 is refused.
    if (!result.isBool() || !result.toBool())
        return {};

    QHash<QString, QString> aliasToName;
    for (auto it = nameToAlias.cbegin(); it != nameToAlias.cend(); ++it)
        aliasToName.insert(it.value(), it.key());

    // One entry per alias that came back (unknown aliases share the empty
    // one); a later element for the same alias wins.
    QStringList order;
    QHash<QString, QPair<QString, QString>> byAlias;
    const QJsonArray content = obj.value(QLatin1String("content")).toArray();
    for (const QJsonValue& v : content) {
        const QJsonObject e = v.toObject();
        // An element that is not an object, or has no fileName, gives an empty alias and so ends
        // up under the shared empty key.
        const QString alias = e.value(QLatin1String("fileName")).toString();
        const auto found = aliasToName.constFind(alias);
        const QString name = found == aliasToName.cend() ? QString() : found.value();
        const QString key = name.isEmpty() ? QString() : alias;
        if (!byAlias.contains(key))
            order << key;
        const QString link =
            QString::fromLatin1(e.value(QLatin1String("path")).toString().toUtf8().toBase64());
        byAlias.insert(key, qMakePair(name, link));
    }
    QMultiMap<QString, QString> links;
    for (const QString& key : qAsConst(order)) {
        const auto& entry = byAlias.value(key);
        links.insert(entry.first, entry.second);
    }
    return links;
}

// Checks its arguments and opens the target before any request is made, then posts the path, runs
// the loop and returns the verdict that slotDownloadFileFinished has left in m_downloadOk.
bool HttpTransport::downloadFile(const QString& url, const QString& serverPath, const QString& localPath)
{
    if (url.isEmpty() || serverPath.isEmpty()) {
        qDebug().noquote() << QStringLiteral("download file has empty para: url empty:%1,file empty:%2")
                                  .arg(boolText(url.isEmpty()), boolText(serverPath.isEmpty()));
        return false;
    }
    if (localPath.isEmpty()) {
        qDebug() << "download file has no local path";
        return false;
    }
    if (m_signingKey.isEmpty()) {
        qWarning().noquote() << InstallSettings::missingValueText(QStringLiteral("Keys/FileServerSigningKey"));
        return false;
    }

    // The body goes to a temporary file beside the target; the target is
    // replaced only by a complete download.
    QSaveFile target(localPath);
    if (!target.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << QStringLiteral("write bin open file failed:") + localPath + QLatin1Char(' ')
                                  + target.errorString();
        return false;
    }

    const QByteArray pathBytes = toLocal8BitBytes(serverPath);
    QHttpMultiPart* multi = signedMultiPart();
    multi->append(textPart("form-data; name=\"path\";", pathBytes));

    QNetworkAccessManager manager;
    manager.setObjectName(localPath);
    QScopedPointer<QNetworkReply> reply(manager.post(fileServerRequest(url), multi));
    multi->setParent(reply.data());
    // The progress signals carry this name as the download's id; slotDownloadProgress reads it
    // back through sender().
    reply->setObjectName(QString::fromLatin1(pathBytes.toBase64()));
    // Keeps at most one piece in memory; the socket waits meanwhile.
    reply->setReadBufferSize(kWritePiece);

    // The slots reach the running download only through these members. They are set anew each
    // time, so that an earlier failure or byte count does not decide this download.
    m_target = &target;
    m_downloadOk = false;
    m_writeFailed = false;
    m_sawTotal = false;
    m_received = 0;
    connect(reply.data(), &QNetworkReply::errorOccurred, this, &HttpTransport::slotDownloadError);
    connect(reply.data(), &QNetworkReply::downloadProgress, this, &HttpTransport::slotDownloadProgress);
    connect(reply.data(), &QNetworkReply::readyRead, this, [this, r = reply.data()]() { writeAvailable(r); });
    connect(&manager, &QNetworkAccessManager::finished, this, &HttpTransport::slotDownloadFileFinished);
    runUntilFinished(reply.data());
    if (m_target)   // the manager's signal did not come through
        slotDownloadFileFinished(reply.data());

    const bool ok = m_downloadOk;
    // The target is a local of this function, so no pointer to it may stay behind.
    m_target = nullptr;
    return ok;
}

// Moves what the reply has buffered into the target, on each readyRead and once more at the end.
// Emptying the buffer is what lets the transfer go on, because its size is limited. Without
// m_target it does nothing.
void HttpTransport::writeAvailable(QNetworkReply* reply)
{
    if (!m_target)
        return;
    while (reply->bytesAvailable() > 0) {
        const QByteArray piece = reply->read(qMin<qint64>(reply->bytesAvailable(), kWritePiece));
        if (piece.isEmpty())
            break;
        m_received += piece.size();
        if (m_writeFailed)
            continue;
        if (m_target->write(piece) != piece.size()) {
            m_writeFailed = true;
            qDebug().noquote() << QStringLiteral("write bin open file failed:") + m_target->fileName()
                                      + QLatin1Char(' ') + m_target->errorString();
            // abort() can emit finished before it returns, which runs slotDownloadFileFinished and
            // clears m_target. So the flag is set and the message written beforehand, and the loop
            // is left at once.
            reply->abort();
            return;
        }
    }
}

// Settles a download: takes the remaining bytes, checks the outcome, then commits or discards the
// file. It is reached from the manager's signal or directly from downloadFile; clearing m_target
// first makes a second call return at once.
void HttpTransport::slotDownloadFileFinished(QNetworkReply* reply)
{
    if (!m_target || !reply)
        return;
    QSaveFile* target = m_target;
    m_target = nullptr;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        // writeAvailable needs m_target, so it is put back for bytes still in the buffer. They
        // must be counted before the length is checked below.
        m_target = target;   // the rest of the body
        writeAvailable(reply);
        m_target = nullptr;
    }
    // A connection that closes early can end the reply without an error:
    // a body shorter than announced is a failed download.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // (A compressed body is announced in its compressed size.)
    const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    // With 1000 bytes announced and 600 received the download fails. Without a Content-Length, as
    // in a chunked reply, there is nothing to compare and the check does not apply.
    const bool shortBody = announced.isValid() && (coding.isEmpty() || coding == "identity")
                           && announced.toLongLong() != m_received;
    if (reply->error() != QNetworkReply::NoError || status != 200 || m_writeFailed || shortBody) {
        qDebug().noquote() << QStringLiteral("download cloud file failed, error:")
                                  + (reply->error() != QNetworkReply::NoError
                                         ? reply->errorString()
                                     : m_writeFailed ? QStringLiteral("write failed")
                                     : status != 200 ? QStringLiteral("HTTP status %1").arg(status)
                                                     : QStringLiteral("the body ended after %1 of %2 bytes")
                                                           .arg(m_received)
                                                           .arg(announced.toLongLong()));
        target->cancelWriting();
        target->commit();   // discards the temporary file
        m_downloadOk = false;
        return;
    }
    // Putting the file in place can still fail after a complete body, so success is declared only
    // after this.
    if (!target->commit()) {
        qDebug().noquote() << QStringLiteral("write bin open file failed:") + target->fileName() + QLatin1Char(' ')
                                  + target->errorString();
        m_downloadOk = false;
        return;
    }
    qDebug() << "download cloud file success.";
    m_downloadOk = true;
    if (!m_sawTotal)   // the server gave no size: the end is the only 100 %
        emit signalReportDownloadProgress(reply->objectName(), 100,
                                          translatedPair("HttpTransport", "mail_cloudFile_downloadFinished",
                                                         "mailCloudFileDownloadFinished"),
                                          false);
}

// The two error slots only log; what the caller gets is decided later from reply->error().
void HttpTransport::slotUploadError(QNetworkReply::NetworkError code)
{
    qDebug().noquote() << QStringLiteral("uplod error: ") + errorName(code);
}

void HttpTransport::slotDownloadError(QNetworkReply::NetworkError code)
{
    qDebug().noquote() << QStringLiteral("downlod error: ") + errorName(code);
}

// Rounds down: 512 of 2048 bytes give 25, and 999 of 1000 give 99. Nothing is reported while no
// byte is sent or the total is unknown, which Qt gives as -1.
void HttpTransport::slotUploadProgress(qlonglong sent, qlonglong total)
{
    if (sent <= 0 || total <= 0)
        return;
    const qint64 percent = qBound<qint64>(0, qint64(sent) * 100 / qint64(total), 100);
    emit signalReportUploadProgress(int(percent));
}

void HttpTransport::slotDownloadProgress(qlonglong received, qlonglong total)
{
    if (received <= 0)
        return;
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const QString id = reply ? reply->objectName() : QString();
    if (total <= 0) {
        // Size unknown: report that it runs; the end reports 100.
        emit signalReportDownloadProgress(
            id, 0, translatedPair("HttpTransport", "mail_cloudFile_downloadCancel", "mailCloudFileDownloadCancel"), false);
        return;
    }
    // Tells slotDownloadFileFinished that percentages were reported here, so it does not add a 100
    // of its own.
    m_sawTotal = true;
    const qint64 percent = qBound<qint64>(0, qint64(received) * 100 / qint64(total), 100);
    const QString label = received == total
        ? translatedPair("HttpTransport", "mail_cloudFile_downloadFinished", "mailCloudFileDownloadFinished")
        : translatedPair("HttpTransport", "mail_cloudFile_downloadCancel", "mailCloudFileDownloadCancel");
    emit signalReportDownloadProgress(id, int(percent), label, false);
}

#include "moc_HttpTransport.cpp"

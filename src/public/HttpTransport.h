#pragma once
// Signed multipart upload and download of big, already encrypted
// attachments to and from the account service's file server. Both
// operations block the calling thread in a local event loop.

#include <QByteArray>
#include <QMultiMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QStringList>

class QHttpMultiPart;
class QSaveFile;
class QTimer;

class HttpTransport : public QObject
{
    Q_OBJECT
public:
    // Takes the signing key from the installation settings.
    explicit HttpTransport(QObject* parent = nullptr);
    ~HttpTransport() override;

    // Uploads the files in one request. The result maps each local file
    // name (without folders) to the Base64 text of its server path; two
    // files of the same name both have an entry. Empty on any failure.
    QMultiMap<QString, QString> uploadMultiFiles(const QString& url, const QStringList& filePaths);

    // Downloads one file into localPath. The body goes to a temporary file
    // beside the target, which replaces the target only when the whole body
    // arrived; otherwise an existing file stays as it was.
    bool downloadFile(const QString& url, const QString& serverPath, const QString& localPath);

    // The upload result for a reply body, given the alias sent for each
    // local file name.
    QMultiMap<QString, QString> getDownloadShareLink(const QByteArray& body,
                                                    const QMultiMap<QString, QString>& nameToAlias);

    // The "sign" part for a timestamp's digits.
    static QByteArray signTimestamp(const QByteArray& key, const QByteArray& timestamp);
    // The name a file is sent under: MD5 hex of its name followed by a
    // millisecond time. Two parts of one request never share an alias.
    static QString uploadAlias(const QString& fileName, qint64 msecsSinceEpoch);

    // Bound on a transfer that makes no progress, in milliseconds: the
    // installation setting Network/FileTransferStallTimeoutMs, 60000 when absent.
    static int stallTimeoutMs();

signals:
    void signalReportUploadProgress(int percent);
    void signalReportDownloadProgress(QString id, int percent, QString label, bool flag);
    // Emitting it aborts the running request.
    void signalAbortOperationByManual();

public slots:
    void slotUploadError(QNetworkReply::NetworkError code);
    void slotDownloadError(QNetworkReply::NetworkError code);
    void slotUploadProgress(qlonglong sent, qlonglong total);
    void slotDownloadProgress(qlonglong received, qlonglong total);
    void slotDownloadFileFinished(QNetworkReply* reply);

private:
    QHttpMultiPart* signedMultiPart(QByteArray* timestamp = nullptr) const;
    bool runUntilFinished(QNetworkReply* reply);
    void writeAvailable(QNetworkReply* reply);

    QByteArray m_signingKey;
    // Only while downloadFile runs.
    QSaveFile* m_target = nullptr;
    bool m_downloadOk = false;
    bool m_writeFailed = false;
    bool m_sawTotal = false;
    qint64 m_received = 0;   // body bytes of the running download
    QTimer* m_stallTimer = nullptr;
};

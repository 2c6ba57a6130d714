#pragma once
// Where the stationery picker's papers come from. The program asks the
// stationery server of the installation: its paper list, then one
// thumbnail per paper, all at once and without blocking, each request
// bounded in time and size. Papers are reported as their thumbnails
// arrive; the thumbnails stay in memory, nothing is written to disk.

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

class PaperSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts fetching; results come as signals, in the owner's thread.
    virtual void start() = 0;

signals:
    // One paper; index is its place in the list, so that late arrivals can
    // still be put in list order.
    void paperArrived(int index, QString paperStyle, QImage thumbnail);
    // Nothing more will arrive.
    void finished();
};

class StationeryServerSource : public PaperSource
{
    Q_OBJECT
public:
    // server: the installation's stationery server (HTTPS).
    explicit StationeryServerSource(QUrl server, QObject* parent = nullptr);
    ~StationeryServerSource() override;

    void start() override;

    static QUrl listUrl(const QUrl& server);
    // Only images of the stationery server itself are fetched.
    static bool isThumbnailOfServer(const QUrl& thumbnail, const QUrl& server);

    // Bound of every request, list and thumbnails alike.
    static constexpr int defaultTimeoutMs = 15000;
    static void setTimeoutForTests(int ms);
    static constexpr qint64 maxListBytes = 512 * 1024;
    static constexpr qint64 maxThumbnailBytes = 2 * 1024 * 1024;
    static constexpr int maxPapers = 200;
    static constexpr int maxThumbnailSide = 2000;

private:
    // A GET bounded in time and size; done runs once, also on failure.
    QNetworkReply* get(const QNetworkRequest& request, qint64 maxBytes);
    void listArrived(QNetworkReply* reply);
    void thumbnailArrived(QNetworkReply* reply, int index, const QString& paperStyle);
    void settle(QNetworkReply* reply);

    QUrl m_server;
    QNetworkAccessManager* m_net = nullptr;
    QSet<QNetworkReply*> m_running;
    bool m_started = false;
    bool m_listDone = false;
};

#pragma once
// The web page of a conversation view. It shows only the view's generated
// page (and the sandboxed frames of the mail bodies inside it); a link the
// user clicks in a mail goes to the desktop through the URL seam when it is
// http, https or mailto, and nothing else navigates: no redirect, refresh,
// script-driven load, other scheme, plug-in or new window. Nothing is
// loaded from the network, so no tracking picture reaches its server, and
// no local file but the page's own and the mails' stored parts.

#include <QMutex>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

// The request gate of a reading page (the conversation page, the picture
// preview): data:, qrc:, about: and blob: addresses, and local files only
// from the page's own folders and the files it names. Nothing else loads:
// not the network, not another file of the disk, never a device.
class ReadingPageGate : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    static bool allowed(const QUrl& url, const QStringList& folders, const QStringList& files);

    void setFolders(const QStringList& folders);
    void setFiles(const QStringList& files);

signals:
    void signalLoadRefused(QUrl url);

private:
    QMutex m_lock;
    QStringList m_folders; // cleaned, each ending in '/'
    QStringList m_files;   // cleaned
};

class ConversationWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit ConversationWebPage(QObject* parent);

    // The generated page this page may show; its folder and the stored
    // parts are what the page may load from the disk, with the pictures
    // of the user's own mails set apart.
    void setPageUrl(const QUrl& url);
    void setPictureFiles(const QStringList& files);
    ReadingPageGate* requestGate() const { return m_gate; }

    enum class Verdict { Accept, OpenOutside, Refuse };
    static Verdict judgeNavigation(const QUrl& url, NavigationType type, bool isMainFrame, const QUrl& pageUrl);
    // Link schemes that may leave the program: http, https, mailto.
    static bool isOpenableLink(const QUrl& url);

signals:
    void signalLinkClicked(QUrl url);
    void signalNavigationRefused(QUrl url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    QUrl m_pageUrl;
    ReadingPageGate* m_gate;
};

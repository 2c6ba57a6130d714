#pragma once
// The web page of a conversation view. It shows only the view's generated
// page (and the sandboxed frames of the mail bodies inside it); a link the
// user clicks in a mail goes to the desktop through the URL seam when it is
// http, https or mailto, and nothing else navigates: no redirect, refresh,
// script-driven load, other scheme, plug-in or new window. Nothing is
// loaded from the network, so no tracking picture reaches its server.

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

class ConversationRequestGate : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // Local files, data and the program's resources only.
    static bool allowed(const QUrl& url);
};

class ConversationWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit ConversationWebPage(QObject* parent);

    // The generated page this page may show.
    void setPageUrl(const QUrl& url) { m_pageUrl = url; }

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
};

#include "mail/reading/conversationWebPage.h"

#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QtDebug>

bool ConversationRequestGate::allowed(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("file") || scheme == QLatin1String("data") || scheme == QLatin1String("qrc")
           || scheme == QLatin1String("about") || scheme == QLatin1String("blob");
}

void ConversationRequestGate::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (!allowed(info.requestUrl())) {
        qDebug().noquote() << "conversation page: load refused:" << info.requestUrl().scheme();
        info.block(true);
    }
}

ConversationWebPage::ConversationWebPage(QObject* parent) : QWebEnginePage(parent)
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    setUrlRequestInterceptor(new ConversationRequestGate(this));
}

bool ConversationWebPage::isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

ConversationWebPage::Verdict ConversationWebPage::judgeNavigation(const QUrl& url, NavigationType type,
                                                                  bool isMainFrame, const QUrl& pageUrl)
{
    // Qt 5.15 says nothing of a user gesture: only the link-click type
    // stands for one, and it never navigates here.
    if (type == NavigationTypeLinkClicked)
        return isOpenableLink(url) ? Verdict::OpenOutside : Verdict::Refuse;
    if (type == NavigationTypeRedirect || type == NavigationTypeFormSubmitted || type == NavigationTypeBackForward)
        return Verdict::Refuse;
    const bool blank = url.toString() == QLatin1String("about:blank");
    if (isMainFrame)
        return (url == pageUrl && pageUrl.isValid()) || blank ? Verdict::Accept : Verdict::Refuse;
    // A mail body: the frame's own document only.
    return blank || url.toString() == QLatin1String("about:srcdoc") ? Verdict::Accept : Verdict::Refuse;
}

bool ConversationWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    switch (judgeNavigation(url, type, isMainFrame, m_pageUrl)) {
    case Verdict::Accept:
        return true;
    case Verdict::OpenOutside:
        emit signalLinkClicked(url);
        return false;
    case Verdict::Refuse:
        break;
    }
    qDebug().noquote() << "conversation page: navigation refused, type" << int(type) << "scheme" << url.scheme();
    emit signalNavigationRefused(url);
    return false;
}

QWebEnginePage* ConversationWebPage::createWindow(WebWindowType)
{
    return nullptr;
}

#include "moc_conversationWebPage.cpp"

/*
 * Two separate checks decide what a reading page may do. Resource requests pass through the gate,
 * an interceptor that tests each address against two lists of local paths; navigations pass
 * through acceptNavigationRequest, which acts on the verdict of judgeNavigation. setPageUrl feeds
 * both, as it stores the address that navigation is compared with and rebuilds the gate's lists,
 * so it has to run before the page is loaded. Refusals are logged by scheme and reported with the
 * full address in a signal.
 */
#include "mail/reading/conversationWebPage.h"

#include "mail/message/htmlCleaner.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QtDebug>

namespace {
// The closing slash makes a prefix test end at a folder boundary: "/a/parts/" does not match
// "/a/parts2/x.png".
QString cleanedFolder(const QString& folder)
{
    return QDir::cleanPath(folder) + QLatin1Char('/');
}
} // namespace

bool ReadingPageGate::allowed(const QUrl& url, const QStringList& folders, const QStringList& files)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("qrc") || scheme == QLatin1String("about")
        || scheme == QLatin1String("blob"))
        return true;
    // A file address with a host names a network share, not a file of this disk.
    if (scheme != QLatin1String("file") || !url.host().isEmpty())
        return false;
    // Cleaning resolves ".." before the comparison: "/a/parts/../x" becomes "/a/x" and no longer
    // starts with "/a/parts/".
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (!QDir::isAbsolutePath(path))
        return false;
    if (files.contains(path))
        return true;
    for (const QString& folder : folders) {
        if (path.startsWith(folder) && path.size() > folder.size())
            return true;
    }
    return false;
}

void ReadingPageGate::setFolders(const QStringList& folders)
{
    QStringList cleaned;
    for (const QString& f : folders) {
        // An empty name would turn into "/", the start of every absolute Unix path, and so admit
        // the whole disk.
        if (!f.isEmpty())
            cleaned << cleanedFolder(f);
    }
    // interceptRequest reads the same lists under this lock, so it sees the old list or the new
    // one, never a half-replaced one.
    QMutexLocker locker(&m_lock);
    m_folders = cleaned;
}

void ReadingPageGate::setFiles(const QStringList& files)
{
    QStringList cleaned;
    for (const QString& f : files) {
        if (!f.isEmpty())
            cleaned << QDir::cleanPath(f);
    }
    QMutexLocker locker(&m_lock);
    m_files = cleaned;
}

void ReadingPageGate::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    bool ok;
    {
        // The lock ends with this block, before the signal goes out. The mutex is not recursive,
        // so a directly connected slot that calls setFolders or setFiles would otherwise deadlock.
        QMutexLocker locker(&m_lock);
        ok = allowed(info.requestUrl(), m_folders, m_files);
    }
    if (!ok) {
        qDebug().noquote() << "reading page: load refused:" << info.requestUrl().scheme();
        info.block(true);
        emit signalLoadRefused(info.requestUrl());
    }
}

ConversationWebPage::ConversationWebPage(QObject* parent) : QWebEnginePage(parent)
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // The page is itself a local file and needs its scripts and pictures from other files; the
    // gate narrows which ones.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // The page owns the gate as its parent. Until setPageUrl runs both lists are empty, so no
    // local file loads.
    m_gate = new ReadingPageGate(this);
    setUrlRequestInterceptor(m_gate);
}

void ConversationWebPage::setPageUrl(const QUrl& url)
{
    m_pageUrl = url;
    QStringList folders{htmlCleaner::defaultPartsFolder()};
    if (url.isLocalFile())
        folders << QFileInfo(url.toLocalFile()).absolutePath();
    m_gate->setFolders(folders);
    // Pictures admitted for the previous page are dropped here, so setPictureFiles has to be
    // called after setPageUrl.
    m_gate->setFiles({});
}

void ConversationWebPage::setPictureFiles(const QStringList& files)
{
    m_gate->setFiles(files);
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
    // The type is tested before the address, so these are refused even when they lead to the
    // page's own address.
    if (type == NavigationTypeRedirect || type == NavigationTypeFormSubmitted || type == NavigationTypeBackForward)
        return Verdict::Refuse;
    const bool blank = url.toString() == QLatin1String("about:blank");
    // The validity test matters before setPageUrl: the stored address is then empty, and an empty
    // request would equal it.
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
        // The page itself stays where it is; the receiver of the signal opens the link.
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

/*
 * Supplies the web view behind the compose editor and decides what its page may load and where it
 * may go. A WebEditorSurface builds the view and an EditorWebPage, then passes scripts, loads, the
 * title and the web channel on to that page. The page judges navigations itself, while an
 * EditorRequestGate installed as its interceptor judges the requests for resources. Both verdicts
 * come from static functions that get the address and the limits as arguments, so they can be
 * asked without a running page.
 */
#include "mail/compose/editorWebPage.h"

#include "public/constants.h"
#include "public/installPaths.h"
#include "public/installSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QWebChannel>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>
#include <QtDebug>

namespace {
// The factory is created on the first call, whatever the order in which static objects start, and
// is returned by reference so that setFactoryForTests can assign to it.
EditorSurface::Factory& testFactory()
{
    static EditorSurface::Factory factory;
    return factory;
}
} // namespace

EditorSurface* EditorSurface::create(QWidget* parentWidget)
{
    // An empty std::function tests false, which is how clearing the factory brings back the web
    // surface.
    if (testFactory())
        return testFactory()(parentWidget);
    return new WebEditorSurface(parentWidget);
}

void EditorSurface::setFactoryForTests(Factory factory)
{
    testFactory() = std::move(factory);
}

QUrl EditorSurface::editorPageUrl()
{
    QUrl url = QUrl::fromLocalFile(installPath(QStringLiteral("ueditor/index.html")));
    // Encoding keeps a character such as "&" in the language from starting a second query item.
    // The encoded form is pure ASCII, so the Latin-1 conversion loses nothing.
    if (!currentLanguage.isEmpty())
        url.setQuery(QStringLiteral("lang=") + QString::fromLatin1(QUrl::toPercentEncoding(currentLanguage)));
    return url;
}

EditorRequestGate::EditorRequestGate(QUrl stationeryServer, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_stationery(std::move(stationeryServer))
{
}

// The scheme decides first: files go to isPlainLocalFile, data and qrc addresses pass for every
// resource type, and the rest must be an HTTPS image of the stationery server. Without a valid
// server that has a host, no remote image passes.
bool EditorRequestGate::allowed(const QUrl& url, bool isImage, const QUrl& stationery)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("file"))
        return isPlainLocalFile(url);
    if (scheme == QLatin1String("data") || scheme == QLatin1String("qrc"))
        return true;
    if (!isImage || scheme != QLatin1String("https") || !stationery.isValid() || stationery.host().isEmpty())
        return false;
    // port(443) fills in the HTTPS default, so an address without a port equals one with ":443",
    // while ":8443" differs.
    return url.host().compare(stationery.host(), Qt::CaseInsensitive) == 0 && url.port(443) == stationery.port(443)
           && url.userInfo().isEmpty();
}

bool EditorRequestGate::isPlainLocalFile(const QUrl& url)
{
    // The user's pictures may lie anywhere; what the system shows as files
    // (devices, process and kernel views) and other non-files never load.
    if (!url.host().isEmpty())
        return false;
    // Cleaning resolves ".." before the prefix test, so "/home/../dev/x" is seen as "/dev/x".
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (!QDir::isAbsolutePath(path))
        return false;
    const QFileInfo file(path);
    // A link is followed to its target, so a picture path that leads into one of the trees is
    // caught too. canonicalFilePath() is empty for a missing file, hence the fallback to the
    // cleaned path.
    const QString real = file.exists() ? file.canonicalFilePath() : path;
    for (const char* tree : {"/dev/", "/proc/", "/sys/", "/run/"}) {
        if (path.startsWith(QLatin1String(tree)) || real.startsWith(QLatin1String(tree)))
            return false;
    }
    // A missing file passes here, but an existing directory, socket or pipe does not.
    return !file.exists() || file.isFile();
}

void EditorRequestGate::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const bool image = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage;
    if (!allowed(info.requestUrl(), image, m_stationery)) {
        // Only the scheme and host go to the log, while the signal carries the full address.
        qDebug().noquote() << "editor page: load refused:" << info.requestUrl().scheme() + QStringLiteral("://")
                                                                    + info.requestUrl().host();
        info.block(true);
        emit signalLoadRefused(info.requestUrl());
    }
}

// editorPage must come without query and fragment, because acceptsNavigation strips both from the
// requested address before comparing.
EditorWebPage::EditorWebPage(QUrl editorPage, QObject* parent)
    : QWebEnginePage(parent), m_editorPage(std::move(editorPage))
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    // The server is read once, so a later change of the setting does not reach a page that already
    // exists. The gate is a child of the page and lives as long as it does.
    m_gate = new EditorRequestGate(QUrl(InstallSettings::current().stationeryServer), this);
    setUrlRequestInterceptor(m_gate);
}

// The query is ignored, so "index.html?lang=lang_CH" is accepted as a typed load or a reload, but
// a clicked link to the same address is not.
bool EditorWebPage::acceptsNavigation(const QUrl& url, NavigationType type, bool isMainFrame, const QUrl& editorPage)
{
    if (!isMainFrame)
        return false;
    if (url == QUrl(QStringLiteral("about:blank")))
        return true;
    const bool loadOfThePage = type == NavigationTypeTyped || type == NavigationTypeReload;
    return loadOfThePage && url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == editorPage;
}

bool EditorWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (acceptsNavigation(url, type, isMainFrame, m_editorPage))
        return true;
    qDebug().noquote() << "editor page: navigation refused, type" << int(type);
    emit signalNavigationRefused(url);
    return false;
}

void EditorWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                             const QString&)
{
    qDebug().noquote() << QStringLiteral("editor page console (%1, line %2): %3").arg(int(level)).arg(line).arg(message);
    emit signalConsoleMessage(message);
}

QWebEnginePage* EditorWebPage::createWindow(WebWindowType)
{
    // Returning no page makes the engine drop the request for a new window.
    return nullptr;
}

// The view belongs to parentWidget and the page to the view, so the surface holds plain pointers
// and deletes neither.
WebEditorSurface::WebEditorSurface(QWidget* parentWidget)
    : EditorSurface(parentWidget), m_view(new QWebEngineView(parentWidget))
{
    m_view->setObjectName(QStringLiteral("webViewNewMessageContent"));
    m_page = new EditorWebPage(EditorSurface::editorPageUrl().adjusted(QUrl::RemoveQuery), m_view);
    m_view->setPage(m_page);
    connect(m_page, &QWebEnginePage::loadFinished, this, &EditorSurface::loadFinished);
}

QWidget* WebEditorSurface::widget() const
{
    return m_view;
}

void WebEditorSurface::runScript(const QString& script)
{
    m_page->runJavaScript(script);
}

void WebEditorSurface::load(const QUrl& url)
{
    m_page->load(url);
}

QString WebEditorSurface::title() const
{
    return m_page->title();
}

void WebEditorSurface::setWebChannel(QWebChannel* channel)
{
    m_page->setWebChannel(channel);
}

#include "moc_editorWebPage.cpp"

#pragma once
// The web page and web view of the compose window's editor. The page shows
// only the installed editor page: it refuses every navigation away from it
// (a link clicked in the content included), runs no plug-ins, opens no
// windows, and loads nothing from the network but the stationery images of
// the configured stationery server. Its policy lets the content's inline
// styles apply (the cleaner has reduced those of a quoted mail), so the
// window shows what will be sent.

#include "mail/compose/editorSurface.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

class QWebEngineView;

class EditorRequestGate : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    EditorRequestGate(QUrl stationeryServer, QObject* parent);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // What the editor may load: local files (never a device) and data, and
    // images of the stationery server over HTTPS.
    static bool allowed(const QUrl& url, bool isImage, const QUrl& stationeryServer);
    static bool isPlainLocalFile(const QUrl& url);

signals:
    // A load the gate stopped (may come from the engine's IO thread).
    void signalLoadRefused(QUrl url);

private:
    QUrl m_stationery;
};

class EditorWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    EditorWebPage(QUrl editorPage, QObject* parent);
    EditorRequestGate* requestGate() const { return m_gate; }
    // Navigations the page accepts: the editor page itself (and the blank
    // page the view starts on) as a typed load into the main frame.
    static bool acceptsNavigation(const QUrl& url, NavigationType type, bool isMainFrame, const QUrl& editorPage);

signals:
    void signalNavigationRefused(QUrl url);
    // What the page's console says (a refused inline script among it).
    void signalConsoleMessage(QString message);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    QUrl m_editorPage;
    EditorRequestGate* m_gate;
};

class WebEditorSurface : public EditorSurface
{
    Q_OBJECT
public:
    explicit WebEditorSurface(QWidget* parentWidget);
    QWidget* widget() const override;
    void runScript(const QString& script) override;
    void load(const QUrl& url) override;
    QString title() const override;
    void setWebChannel(QWebChannel* channel) override;
    EditorWebPage* page() const { return m_page; }

private:
    QWebEngineView* m_view;
    EditorWebPage* m_page;
};

#pragma once
// The surface a compose window's editor page lives on, and the one way the
// window runs script text on it. The program's surface is a web view that
// holds the installed editor page (editorWebPage.h); tests install a
// factory that hands in a surface recording every script, so no browser
// is needed to check what the window asks of its page.

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QWebChannel;
class QWidget;

class EditorSurface : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<EditorSurface*(QWidget* parentWidget)>;

    // The program's web surface, or the tests' when a factory is set. The
    // surface's widget is a child of parentWidget.
    static EditorSurface* create(QWidget* parentWidget);
    // Tests: the factory to use from now on; an empty one restores the web
    // surface.
    static void setFactoryForTests(Factory factory);

    // The installed editor page: ueditor/index.html beside the program,
    // with the user-interface language as its query ("?lang=lang_CH") so
    // that the page's toolbar speaks it.
    static QUrl editorPageUrl();

    explicit EditorSurface(QObject* parent = nullptr) : QObject(parent) {}

    virtual QWidget* widget() const = 0;
    // Runs the script on the page without waiting for a result.
    virtual void runScript(const QString& script) = 0;
    virtual void load(const QUrl& url) = 0;
    virtual QString title() const = 0;
    virtual void setWebChannel(QWebChannel* channel) = 0;

signals:
    void loadFinished(bool ok);
};

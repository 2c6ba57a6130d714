#pragma once
// Stand-ins for the compose window's editor page, for tests and benchmarks
// that run the window without a web engine. Header-only.

#include "mail/compose/editorSurface.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

// Runs nothing and loads nothing; the test answers for the page.
class QuietSurface : public EditorSurface
{
public:
    explicit QuietSurface(QWidget* parentWidget) : EditorSurface(parentWidget), view(new QWidget(parentWidget)) {}
    QWidget* widget() const override { return view; }
    void runScript(const QString&) override {}
    void load(const QUrl&) override {}
    QString title() const override { return QStringLiteral("about:blank"); }
    void setWebChannel(QWebChannel*) override {}
    QWidget* view;
};

// Like QuietSurface, but keeps every script the window runs.
class RecordingSurface : public QuietSurface
{
public:
    using QuietSurface::QuietSurface;
    void runScript(const QString& script) override { scripts << script; }
    QStringList scripts;
};

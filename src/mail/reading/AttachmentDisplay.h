#pragma once
// The preview of a mail's picture attachments: one tab per picture, the
// selected one shown in a web page made from the installed template, and
// Save As for the picture shown. Frameless; deletes itself when closed.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "public/framelessFrame.h"

namespace Ui {
class AttachmentDisplay;
}

class QWebEngineView;

class AttachmentDisplay : public QDialog
{
    Q_OBJECT
public:
    AttachmentDisplay(QStringList files, QString current, QWidget* parent = nullptr);
    ~AttachmentDisplay() override;

    // A tab's text: the attachment's own name of a stored file.
    static QString tabNameOf(const QString& path);
    // The template with every "%1" replaced by the file's URL, escaped for
    // an HTML attribute.
    static QString pageFor(const QString& pageTemplate, const QString& path);

    QStringList files() const { return m_files; }
    int currentIndex() const;
    QString headerText() const;
    // The page last given to the web view (empty before any).
    QString shownPage() const { return m_shownPage; }
    QWebEngineView* webView() const;

public slots:
    void slotTabBarClicked(int index);
    void slotPushButtonSaveAs();
    void slotPushButtonMaximizedClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initAttachmentDisplay(const QString& current);
    void buildTabs(const QString& current);
    void placeTitleButtons();

    Ui::AttachmentDisplay* ui;
    FramelessFrame m_frame{2};
    QStringList m_files;
    QString m_template;
    QString m_shownPage;
};

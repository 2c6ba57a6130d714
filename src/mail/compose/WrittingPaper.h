#pragma once
// The stationery picker of the compose window: a small frameless window
// with one tile per paper of the stationery server and a no-paper tile
// first. It is usable at once: the papers are fetched in the background
// and their tiles appear, in list order, as their thumbnails arrive.
// Clicking a tile marks it and hands its style on; the picker stays open
// until its close button hides it.

#include <QDialog>
#include <QList>
#include <QString>

class PaperSource;
class WhichPaper;
class QIcon;
class QImage;

namespace Ui {
class WrittingPaper;
}

class WrittingPaper : public QDialog
{
    Q_OBJECT

public:
    // Papers of the installation's stationery server.
    explicit WrittingPaper(QWidget* parent = nullptr);
    // Papers of the given source, which the picker takes over (screenshots,
    // tests).
    WrittingPaper(PaperSource* source, QWidget* parent);
    ~WrittingPaper() override;

    // The tiles in list order, the no-paper tile first.
    QList<WhichPaper*> tiles() const;
    bool isLoading() const { return m_loading; }

signals:
    void signalSendPaperStyle(QString paperStyle);
    // The source has sent all it will.
    void signalPapersLoaded();

public slots:
    void slotsRecvWhichClicked(QString paperStyle);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setUp(PaperSource* source);
    void addTile(int row, const QString& paperStyle, const QIcon& icon);
    void paperArrived(int index, const QString& paperStyle, const QImage& thumbnail);

    Ui::WrittingPaper* ui;
    PaperSource* m_source = nullptr;
    // List places of the papers shown, ascending: a late paper goes
    // before every later one already there.
    QList<int> m_shownIndices;
    bool m_loading = true;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

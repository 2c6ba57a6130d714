#pragma once
#include <QObject>
#include <QPoint>

class QWidget;

// Lets a frameless window be moved by dragging it with the mouse: press
// marks the start, every move with a button held and the release move the
// window by the distance. The events still reach the window afterwards.
class WindowDrag : public QObject
{
    Q_OBJECT
public:
    // Installs itself on the window and lives as its child.
    static WindowDrag* install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowDrag(QWidget* window);
    void dragTo(const QPoint& globalPos);

    QWidget* window;
    QPoint lastMousePos;   // global; start of the current drag step
};

#pragma once
// The small dialog that asks for a link address: the compose window and
// the signature editor insert what it hands back. Frameless, moved by
// dragging anywhere on it; it shakes when another window takes the focus
// from it, and deletes itself when closed.

#include <QDialog>

namespace Ui {
class HyperlinkInput;
}

class HyperlinkInput : public QDialog
{
    Q_OBJECT

public:
    explicit HyperlinkInput(QWidget* parent = nullptr);
    ~HyperlinkInput() override;

    // The number of moves of one shake (four per cycle).
    static constexpr int shakeCycles = 70;

signals:
    // At most once per dialog, with the text as typed (never empty).
    void signalHyperLinkURL(QString url);

public slots:
    void slotPushButtonOkClicked();
    void slotShakeWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ui::HyperlinkInput* ui;
    bool m_sent = false;
};

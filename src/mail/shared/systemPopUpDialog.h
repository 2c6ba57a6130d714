#pragma once
// The bottom-right notification: a new-mail pop-up (account and number of
// new mails; a click on the text may open the mail) or a system notice (one
// line with a warning mark, for a failed send). Slides up, stays six seconds
// and slides away; deletes itself. Never ends the program when it closes.

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QPropertyAnimation;
class QPushButton;

namespace Ui {
class systemPopUpDialog;
}

class systemPopUpDialog : public QDialog
{
    Q_OBJECT

public:
    // New-mail pop-up.
    systemPopUpDialog(QString account, int newCount, QString mailId, QString box,
                      QWidget* parent = nullptr);
    // System notice.
    explicit systemPopUpDialog(QString text, QWidget* parent = nullptr);
    ~systemPopUpDialog() override;

    static constexpr int slideMs = 300;
    static constexpr int shownMs = 6000;

    // Where the pop-up sits in an available screen area: shown at the
    // bottom-right corner, hidden just below it.
    static QPoint shownPosition(const QRect& availableArea, const QSize& size);
    static QPoint hiddenPosition(const QRect& availableArea, const QSize& size);
    // The primary screen's available area; tests may set another one
    // (a null rectangle asks the screen again).
    static QRect availableArea();
    static void setAvailableAreaOverride(const QRect& area);

    // The running slide, nullptr when none (for observers).
    QPropertyAnimation* slideAnimation() const { return animation; }

signals:
    void signalShowRecord(QString account, QString mailId, QString box);

public slots:
    void closeAnimation();
    void clearAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpForm();
    void startShowAnimation(const QString& title);

    Ui::systemPopUpDialog* ui;
    QLabel* labelMailUserName = nullptr;
    QLabel* labelMailSubject = nullptr;
    QLabel* labelIcon = nullptr;
    QPushButton* pushButtonMailClose = nullptr;
    QRect area;   // the available area, taken once when the slide starts
    QPropertyAnimation* animation = nullptr;
    QString account;
    QString mailId;
    QString box;
};

// The configured new-mail sound as a file path: an absolute setting as it
// is, a relative one beside the program; an absent or empty one is the
// sound shipped beside the program.
QString resolveNewMailSoundPath(const QString& configured);
extern const QString defaultNewMailSound;   // "sound/newmail.wav", beside the program

/*
 * Shows a small frameless panel that slides up at the bottom right of the primary screen, stays a
 * while, slides back down and deletes itself. Both constructors fill the same form, one for new
 * mail and one for a plain notice, and end in startShowAnimation. A single animation object serves
 * both directions: closeAnimation turns it round and clearAll releases it before closing. The
 * dialog has to be created on the heap, and its creator has to show it.
 */
#include "mail/shared/systemPopUpDialog.h"
#include "ui_systemPopUpDialog.h"

#include "public/installPaths.h"
#include "public/timerSource.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {
// A null rectangle means no override, so setting one brings the real screen area back.
QRect& areaOverride()
{
    static QRect area;
    return area;
}
} // namespace

// The parameters hide the members of the same name and have been moved from, so the body has to
// read this->account.
systemPopUpDialog::systemPopUpDialog(QString account, int newCount, QString mailId, QString box,
                                     QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::systemPopUpDialog)
    , account(std::move(account))
    , mailId(std::move(mailId))
    , box(std::move(box))
{
    setUpForm();
    connect(pushButtonMailClose, &QPushButton::clicked, this, &QDialog::close);
    // A long address would be cut off mid-letter by the fixed-width line.
    const QString line = tr("mail_pop_title", "mailPopTitle") + this->account;
    // Applies the style sheet's font first; the text would otherwise be measured and shortened
    // with the wrong one.
    labelMailUserName->ensurePolished();
    labelMailUserName->setText(
        labelMailUserName->fontMetrics().elidedText(line, Qt::ElideRight, labelMailUserName->width()));
    labelMailUserName->setToolTip(line);
    labelMailSubject->setText(tr("mail_pop_content", "mailPopContent").arg(newCount));
    labelMailSubject->installEventFilter(this);
    startShowAnimation(tr("system_pop_title", "systemPopTitle"));
}

systemPopUpDialog::systemPopUpDialog(QString text, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::systemPopUpDialog)
{
    setUpForm();
    labelMailUserName->hide();
    pushButtonMailClose->hide();
    // Without a close button the panel has no tab to hold one (the form's
    // style sheet picks the panel by this property).
    ui->widgetNewMessageTipMain->setProperty("notice", true);
    // A style sheet does not notice a changed property by itself; removing and reapplying the
    // style makes it match again.
    style()->unpolish(ui->widgetNewMessageTipMain);
    style()->polish(ui->widgetNewMessageTipMain);
    labelMailSubject->setText(text);
    // The top edge moves up 15 pixels and the bottom edge 5, so the label gains 10 in height.
    labelMailSubject->setGeometry(labelMailSubject->geometry().adjusted(0, -15, 0, -5));
    labelMailSubject->setStyleSheet(QStringLiteral("font:13px;"));
    labelIcon->setStyleSheet(QStringLiteral("border-image:url(:/Skin/syswarning.png);"));
    startShowAnimation(tr("system_title_sendFailed", "systemTitleSendFailed"));
}

systemPopUpDialog::~systemPopUpDialog()
{
    // Still set when the panel is closed before its slide down has ended; after clearAll it is
    // null and the delete does nothing.
    delete animation;
    delete ui;
}

void systemPopUpDialog::setUpForm()
{
    ui->setupUi(this);
    labelMailUserName = ui->labelMailUserName;
    labelMailSubject = ui->labelMailSubject;
    labelIcon = ui->labelIcon;
    pushButtonMailClose = ui->pushButtonMailClose;
}

QPoint systemPopUpDialog::shownPosition(const QRect& available, const QSize& size)
{
    // Adds the width instead of using QRect::right(), which is one pixel less. An area of
    // 1920x1040 at (0, 0) and a 300x200 panel give (1620, 840); the hidden position is (1620,
    // 1040).
    return {available.x() + available.width() - size.width(),
            available.y() + available.height() - size.height()};
}

QPoint systemPopUpDialog::hiddenPosition(const QRect& available, const QSize& size)
{
    return {available.x() + available.width() - size.width(), available.y() + available.height()};
}

QRect systemPopUpDialog::availableArea()
{
    if (!areaOverride().isNull())
        return areaOverride();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void systemPopUpDialog::setAvailableAreaOverride(const QRect& a)
{
    areaOverride() = a;
}

void systemPopUpDialog::startShowAnimation(const QString& title)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    // With the main window hidden in the tray this may be the last window;
    // its close must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(title);
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));

    // Right and bottom edges of the available area, so a panel on the left
    // or at the top and a screen that does not start at (0, 0) are handled.
    area = availableArea();
    // The area stays in a member, so the slide down uses the same edges even if the screen changes
    // meanwhile.
    const QPoint hidden = hiddenPosition(area, size());
    move(hidden);
    animation = new QPropertyAnimation(this, "pos");
    animation->setDuration(slideMs);
    animation->setStartValue(hidden);
    animation->setEndValue(shownPosition(area, size()));
    animation->start();
    // The time counts from the start of the slide up, so it includes slideMs.
    TimerSource::instance().singleShot(shownMs, this, [this] { closeAnimation(); });
}

void systemPopUpDialog::closeAnimation()
{
    // No animation means clearAll has already run.
    if (!animation)
        return;
    animation->stop();
    // Starting from the current position avoids a jump when the slide up was cut short.
    animation->setStartValue(pos());
    animation->setEndValue(hiddenPosition(area, size()));
    // Connected only now, so that the end of the slide up does not close the panel.
    connect(animation, &QPropertyAnimation::finished, this, &systemPopUpDialog::clearAll);
    animation->start();
}

void systemPopUpDialog::clearAll()
{
    if (animation) {
        disconnect(animation, &QPropertyAnimation::finished, this, &systemPopUpDialog::clearAll);
        // This runs inside the animation's own finished signal, so the object must outlive the
        // call.
        animation->deleteLater();
        animation = nullptr;
    }
    close();
}

bool systemPopUpDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == labelMailUserName || watched == labelMailSubject) {
        if (event->type() == QEvent::MouseButtonPress) {
            emit signalShowRecord(account, mailId, box);
            // The press is consumed here; other events go on to the label.
            return true;
        }
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

const QString defaultNewMailSound = QStringLiteral("sound/newmail.wav");

// A blank setting gives the default sound, an absolute path is kept, and a relative one is taken
// from the installation folder. Whether the file exists is not tested.
QString resolveNewMailSoundPath(const QString& configured)
{
    if (configured.trimmed().isEmpty())
        return QDir::cleanPath(installPath(defaultNewMailSound));
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::cleanPath(installPath(configured));
}

#include "moc_systemPopUpDialog.cpp"

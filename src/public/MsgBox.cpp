/*
 * Builds a frameless message box from its form, makes it tall enough for the text and reports the
 * choice as a dialog result and, in two modes, a signal as well. The constructor prepares a plain
 * OK and Cancel box, which the setters then adapt. OK emits the signal that suits the mode before
 * it accepts, while Cancel and Close reject. The check box has a single remembered state in
 * config.ini, shared by all boxes.
 */
#include "public/MsgBox.h"
#include "public/windowDrag.h"
#include "ui_MsgBox.h"

#include "public/constants.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QtDebug>

namespace {

const char* const checkedKey = "MsgBox/Checked";

QString iconPicture(int kind)
{
    switch (kind) {
    case MsgBoxInformation: return QStringLiteral(":/Skin/information.png");
    case MsgBoxQuestion:    return QStringLiteral(":/Skin/question.png");
    case MsgBoxWarning:     return QStringLiteral(":/Skin/warning.png");
    case MsgBoxCritical:    return QStringLiteral(":/Skin/critical.png");
    case MsgBoxSuccess:     return QStringLiteral(":/Skin/success.png");
    default:                return QString();
    }
}

// Used only when iconPicture() gives nothing; a kind known to neither leaves the icon label as the
// form made it.
QString iconAnimation(int kind)
{
    switch (kind) {
    case MsgBoxSending:    return QStringLiteral(":/Skin/fasong.gif");
    case MsgBoxEncrypting: return QStringLiteral(":/Skin/jiami.gif");
    default:               return QString();
    }
}

} // namespace

QString msgBoxConfigPath()
{
    return appDataPath + QStringLiteral("/config.ini");
}

MsgBox::MsgBox(const QString& title, const QString& text, int iconKind, bool hideCancel,
               bool retrieveSecurityCodeMode, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::MsgBox)
    , retrieveSecurityCodeMode(retrieveSecurityCodeMode)
{
    ui->setupUi(this);
    WindowDrag::install(this);
    // These lookups go by object name, so the names in the form must stay as they are: findChild()
    // returns null for a name it does not find, and the code below relies on the pointers.
    widgetMessageBoxMain = findChild<QWidget*>(QStringLiteral("widgetMessageBoxMain"));
    pushButtonClose = findChild<QPushButton*>(QStringLiteral("pushButtonClose"));
    pushButtonOk = findChild<QPushButton*>(QStringLiteral("pushButtonOk"));
    pushButtonCancel = findChild<QPushButton*>(QStringLiteral("pushButtonCancel"));
    pushButtonDeleteMail = findChild<QPushButton*>(QStringLiteral("pushButtonDeleteMail"));
    labelIcon = findChild<QLabel*>(QStringLiteral("labelIcon"));
    labelTitle = findChild<QLabel*>(QStringLiteral("labelTitle"));
    labelMessage = findChild<QLabel*>(QStringLiteral("labelMessage"));
    checkBox = findChild<QCheckBox*>(QStringLiteral("checkBox"));

    // The remembered state is read before the box listens to the check box,
    // so that reading it does not write it back.
    checkBox->hide();
    checkBox->setChecked(QSettings(msgBoxConfigPath(), QSettings::IniFormat)
                             .value(QLatin1String(checkedKey), false).toBool());

    connect(pushButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(pushButtonOk, &QPushButton::clicked, this, &MsgBox::slotPushButtonOKClicked);
    connect(pushButtonDeleteMail, &QPushButton::clicked, this, &MsgBox::slotPushButtonDeleteMailClicked);
    connect(checkBox, &QCheckBox::stateChanged, this, &MsgBox::slotCheckBoxStateChanged);

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The box deletes itself when it closes, so it has to be created with new, and its pointer
    // must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the box while no other window is visible must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(title);
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setColor(Qt::darkGray);
    shadow->setOffset(0, 0);
    widgetMessageBoxMain->setGraphicsEffect(shadow);

    const QString picture = iconPicture(iconKind);
    const QString animation = iconAnimation(iconKind);
    if (!picture.isEmpty()) {
        labelIcon->setPixmap(QPixmap(picture));
    } else if (!animation.isEmpty()) {
        // QLabel does not take ownership of a movie, so the box is made its parent.
        auto* movie = new QMovie(animation, QByteArray(), this);
        labelIcon->setMovie(movie);
        movie->start();
    }

    if (retrieveSecurityCodeMode)
        pushButtonOk->setText(tr("msgBox_retrieveSecurityCode", "msgBoxRetrieveSecurityCode"));

    labelTitle->setText(QStringLiteral("  ") + title);
    labelMessage->setText(text);
    fitMessageHeight();

    // Enter on a confirmation must choose the harmless answer.
    if (hideCancel) {
        pushButtonCancel->hide();
        pushButtonOk->setFocus();
    } else {
        pushButtonCancel->setFocus();
    }

    pushButtonDeleteMail->hide();
}

MsgBox::~MsgBox()
{
    delete ui;
}

// Works from the label's current size and text, so the text must be set first. With the label at y
// 60, 40 high, and 70 needed, extra is 30 and below is 90: a button at y 110 moves to 140, and the
// label, the inner widget and the window each grow by 30. The 10 pixels taken off also catch
// widgets that overlap the label's lower edge. Only direct children are moved, since deeper ones
// go with their parents.
void MsgBox::fitMessageHeight()
{
    // A text longer than the designed lines makes the box taller (the
    // check box, the line and the buttons move down) instead of being cut.
    const int needed = labelMessage->heightForWidth(labelMessage->width());
    const int extra = needed - labelMessage->height();
    if (extra <= 0)
        return;
    const int below = labelMessage->y() + labelMessage->height() - 10;
    for (QWidget* w : widgetMessageBoxMain->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != labelMessage && w->y() >= below)
            w->move(w->x(), w->y() + extra);
    labelMessage->resize(labelMessage->width(), needed);
    widgetMessageBoxMain->resize(widgetMessageBoxMain->width(), widgetMessageBoxMain->height() + extra);
    resize(width(), height() + extra);
}

void MsgBox::setOKButtonText(const QString& text)
{
    pushButtonOk->setText(text);
}

// The remaining button still rejects, so the caller gets the same result as from Cancel. It takes
// the place OK has now, including any shift made by fitMessageHeight().
void MsgBox::setCancelButtonOnly(const QString& text)
{
    pushButtonOk->hide();
    pushButtonCancel->setGeometry(pushButtonOk->geometry());
    pushButtonCancel->setText(text);
    // It is the only button now, also for a box made without Cancel.
    pushButtonCancel->show();
    pushButtonCancel->setFocus();
}

void MsgBox::setCheckBoxVisible()
{
    checkBox->show();
}

// The visible button also serves as the mode flag that slotPushButtonOKClicked looks at.
void MsgBox::setDeleteMailMode()
{
    pushButtonDeleteMail->show();
    pushButtonOk->setText(tr("msgBox_delete", "msgBoxDelete"));
}

void MsgBox::slotPushButtonOKClicked()
{
    // A receiver may close or delete the box before the signal returns (for
    // example while it waits in a dialog of its own).
    QPointer<MsgBox> self(this);
    // Retrieve mode goes before delete mode. isHidden() tells whether the button itself was
    // hidden, whereas isVisible() would also be false while the box is off screen.
    if (retrieveSecurityCodeMode)
        emit signalOpenSecuritySettings();
    else if (!pushButtonDeleteMail->isHidden())
        emit signalDeleteFolder(1);
    if (self)
        accept();
}

// The other answer in delete mode: the signal carries 0 here and 1 from OK.
void MsgBox::slotPushButtonDeleteMailClicked()
{
    QPointer<MsgBox> self(this);
    emit signalDeleteFolder(0);
    if (self)
        accept();
}

// Saves on each toggle, so the new state is kept even if the box is then cancelled.
void MsgBox::slotCheckBoxStateChanged(int state)
{
    QSettings config(msgBoxConfigPath(), QSettings::IniFormat);
    config.setValue(QLatin1String(checkedKey), state == Qt::Checked);
    // Forces the write now, so that status() can tell of a failed one.
    config.sync();
    if (config.status() != QSettings::NoError)
        qDebug() << "MsgBox: could not write" << checkedKey << "to" << msgBoxConfigPath();
}

#include "moc_MsgBox.cpp"

// The wizard's window: construction, the card flip between the pages, the
// address completer, the provider tip, dragging, help and context menus.

#include "login/loginDlg.h"
#include "ui_loginDlg.h"

#include "platform/urlOpener.h"
#include "public/constants.h"

#include <QCompleter>
#include <QListView>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStandardItemModel>
#include <QTransform>

loginDlg::loginDlg(QWidget* parent)
    : QDialog(parent), ui(new Ui::loginDlg), m_settings(LoginSettings::current())
{
    // Has to come first: the init methods below work on the widgets it creates. The completer must
    // exist before initConnections and initPageHome, which both use it.
    ui->setupUi(this);
    m_completerModel = new QStandardItemModel(0, 1, this);
    m_completer = new QCompleter(m_completerModel, this);
    initWidgets();
    initConnections();
    setWindowTitle(tr("loginDlg_title", "loginDlgTitle"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint);
    // The turning page covers only part of the window during a flip; with a translucent background
    // the rest shows what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));
    initPageHome();
    initPageManual();
    m_flipping = false;
    setProperty("rotateValue", 0);
    ui->stackedWidgetLogin->setCurrentIndex(0);
}

loginDlg::~loginDlg()
{
    // The test workers are children: they wait for their run when they go,
    // and what they still emit is dropped with this receiver.
    delete ui;
}

void loginDlg::initWidgets()
{
    // Creation order in the form decides what is drawn on top; the waiting
    // label must be above everything on the automatic page.
    const QList<QWidget*> raised = {ui->lineEditPageHomeEmailAddress, ui->pushButtonPageHomeCreate,
                                    ui->lineEditPageHomePassword, ui->toolButtonPageHomeWrongTip,
                                    ui->labelPageHomeLogo, ui->label, ui->pushButtonHelp,
                                    ui->pushButtonPageHomeManualSet, ui->labelPageHomeEmailAddressIcon,
                                    ui->labelPageHomePasswordIcon, ui->labelPageHomeTip,
                                    ui->pushButtonHomeClose, ui->labelPageHomeWaiting};
    // Each raise puts its widget above those raised before, so the list order is the stacking
    // order and the last entry, the waiting label, ends on top.
    for (QWidget* w : raised)
        w->raise();
    // The manual page's title sits on its band.
    ui->label_6->raise();
    ui->pushButtonManualClose->raise();
}

void loginDlg::initConnections()
{
    // These connections are matched by text at run time. A renamed slot or a changed parameter
    // still compiles, and then the connection fails with no more than a warning.
    connect(ui->pushButtonHelp, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonHelpClicked()));
    connect(ui->pushButtonHomeClose, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonHomeCloseClicked()));
    connect(ui->pushButtonPageHomeCreate, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonPageHomeCreateClicked()));
    connect(ui->pushButtonPageHomeManualSet, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonPageHomeManualSetClicked()));
    connect(m_completer, SIGNAL(activated(QString)), this, SLOT(slotOnEmailChoosed(QString)));
    connect(ui->lineEditPageHomeEmailAddress, SIGNAL(textChanged(QString)), this,
            SLOT(slotLineEditPageHomeEmailAddressTextChanged(QString)));
    connect(ui->pushButtonManualClose, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonPageManualCancelClicked()));
    connect(ui->comboBoxPageManualServerType, SIGNAL(currentTextChanged(QString)), this,
            SLOT(slotComboBoxPageManualServerTypeCurrentTextChanged(QString)));
    // toggled fires for changes made by code too. When the server-type slot unchecks a box that
    // was on, the port slots run and put the plain port back.
    connect(ui->checkBoxPageManualReceive, SIGNAL(toggled(bool)), this, SLOT(slotCheckBoxPageManualReceiveClicked(bool)));
    connect(ui->checkBoxPageManualSend, SIGNAL(toggled(bool)), this, SLOT(slotCheckBoxPageManualSendClicked(bool)));
    connect(ui->pushButtonPageManualCreate, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonPageManualCreateClicked()));
    connect(ui->pushButtonPageManualCancel, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonPageManualCancelClicked()));
    connect(ui->pushButtonPageManualAuto, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonPageManualAutoClicked()));
    const QList<QLineEdit*> edits = {ui->lineEditPageHomeEmailAddress, ui->lineEditPageHomePassword,
                                     ui->lineEditPageManualAccount, ui->lineEditPageManualPassword,
                                     ui->lineEditPageManualRecServer, ui->lineEditPageManualRecPort,
                                     ui->lineEditPageManualSendServer, ui->lineEditPageManualSendPort};
    // The signal comes only from fields whose context menu policy is Qt::CustomContextMenu. One
    // slot serves them all and finds the field through sender().
    for (QLineEdit* edit : edits)
        connect(edit, SIGNAL(customContextMenuRequested(QPoint)), this,
                SLOT(slotLineEditCustomContextMenuRequested(QPoint)));
}

void loginDlg::initPageHome()
{
    ui->lineEditPageHomeEmailAddress->setFocus(Qt::OtherFocusReason);
    ui->lineEditPageHomeEmailAddress->setCompleter(m_completer);
    ui->lineEditPageHomeEmailAddress->setPlaceholderText(tr("loginDlg_pageHomeEmail", "loginDlgPageHomeEmail"));
    ui->lineEditPageHomeEmailAddress->setTextMargins(25, 1, 0, 1);
    ui->lineEditPageHomePassword->setEchoMode(QLineEdit::Password);
    ui->lineEditPageHomePassword->setPlaceholderText(tr("loginDlg_pageHomePassword", "loginDlgPageHomePassword"));
    ui->lineEditPageHomePassword->setTextMargins(25, 1, 0, 1);
    // Keeps input methods away from the password, so the keys typed go straight into the field.
    ui->lineEditPageHomePassword->setAttribute(Qt::WA_InputMethodEnabled, false);
    ui->toolButtonPageHomeWrongTip->setIcon(QIcon(QStringLiteral(":/Skin/cuowu.png")));
    ui->toolButtonPageHomeWrongTip->setText(tr("loginDlg_wrongTip_inputError", "loginDlgWrongTipInputError"));
    ui->toolButtonPageHomeWrongTip->hide();
    ui->labelPageHomeLogo->setStyleSheet(currentLanguage.endsWith(QLatin1String("_EN"))
                                             ? QStringLiteral("border-image:url(:/Skin/login_EN.png);")
                                             : QStringLiteral("border-image:url(:/Skin/login.png);"));
    // Stays off while the address is empty; the address field's text-changed slot switches it on.
    ui->pushButtonPageHomeCreate->setEnabled(false);
    ui->labelPageHomeTip->hide();
    ui->labelPageHomeWaiting->hide();
    // The label does not take ownership of a movie, so the dialog is its parent. It runs from now
    // on, and showing or hiding the label is all that the login code has to do.
    m_homeMovie = new QMovie(QStringLiteral(":/Skin/loadingLogin.gif"), QByteArray(), this);
    m_homeMovie->setScaledSize(ui->labelPageHomeWaiting->size());
    ui->labelPageHomeWaiting->setMovie(m_homeMovie);
    m_homeMovie->start();
}

void loginDlg::initPageManual()
{
    ui->lineEditPageManualRecPort->setText(m_settings.pop3Port);
    ui->lineEditPageManualSendPort->setText(m_settings.smtpPort);
    ui->toolButtonPageManualWrongTip->setIcon(QIcon(QStringLiteral(":/Skin/cuowu.png")));
    ui->toolButtonPageManualWrongTip->setText(tr("loginDlg_wrongTip_inputError", "loginDlgWrongTipInputError"));
    ui->toolButtonPageManualWrongTip->hide();
    ui->lineEditPageManualPassword->setAttribute(Qt::WA_InputMethodEnabled, false);
    ui->comboBoxPageManualServerType->setView(new QListView(ui->comboBoxPageManualServerType));
    initPortFields();
    ui->labelPageManualReceiveServer->setText(tr("loginDlg_labelPopServer", "loginDlgLabelPopServer"));
    // Has to follow the label's new text; the server-type slot repeats the call after it changes
    // that text.
    fitManualLabels();
    ui->labelPageManualWaiting->hide();
    m_manualMovie = new QMovie(QStringLiteral(":/Skin/loadingLogin.gif"), QByteArray(), this);
    m_manualMovie->setScaledSize(QSize(22, 22));
    ui->labelPageManualWaiting->setMovie(m_manualMovie);
    m_manualMovie->start();
}

void loginDlg::slotLineEditPageHomeEmailAddressTextChanged(const QString& text)
{
    // Runs for typed text and for setText alike, so a value carried over from the manual page or
    // picked in the completer gets the same treatment.
    ui->toolButtonPageHomeWrongTip->hide();
    ui->pushButtonPageHomeCreate->setEnabled(!text.isEmpty());
    updateCompleterModel(text);
    // A Gmail account signs in through Google, so the password field and the manual route are
    // taken away while such an address stands in the field.
    const bool gmail = m_settings.isGmail(text);
    ui->pushButtonPageHomeManualSet->setEnabled(!gmail);
    ui->labelPageHomePasswordIcon->setVisible(!gmail);
    ui->lineEditPageHomePassword->setVisible(!gmail);
    QLineEdit* address = ui->lineEditPageHomeEmailAddress;
    // The position is measured from the password field, which stays put, so repeated edits do not
    // make the address field drift. With the password field at y 200, the address goes to 180 for
    // Gmail and to 140 otherwise, and its icon to 183 or 143.
    address->move(address->x(), ui->lineEditPageHomePassword->y() - (gmail ? 20 : 60));
    ui->labelPageHomeEmailAddressIcon->move(ui->labelPageHomeEmailAddressIcon->x(), address->y() + 3);
    updateLoginTip(text);
}

void loginDlg::updateCompleterModel(const QString& text)
{
    // Reduces the text to the name being typed: "a@x;bob@y" becomes "bob@y" after the last
    // semicolon and then "bob" before the at sign.
    QString prefix = text;
    if (prefix.contains(QLatin1Char(';')))
        prefix = prefix.mid(prefix.lastIndexOf(QLatin1Char(';')) + 1);
    if (prefix.contains(QLatin1Char('@')))
        prefix = prefix.left(prefix.indexOf(QLatin1Char('@')));
    m_completerModel->removeRows(0, m_completerModel->rowCount());
    for (const QString& domain : m_settings.completerDomains) {
        // Inserting at row 0 pushes earlier rows down, so the list shows completerDomains in
        // reverse order. The domain is appended to the name as it is and so has to bring its own
        // at sign.
        m_completerModel->insertRow(0);
        const QModelIndex index = m_completerModel->index(0, 0);
        m_completerModel->setData(index, prefix + domain, Qt::EditRole);
        m_completerModel->setData(index, QSize(ui->lineEditPageHomeEmailAddress->width(), 30), Qt::SizeHintRole);
    }
}

void loginDlg::slotOnEmailChoosed(const QString& text)
{
    ui->lineEditPageHomeEmailAddress->setText(text);
    // A change of text has already run the text-changed slot by now, so for Gmail the password
    // field is hidden and the focus goes to the create button instead.
    if (m_settings.isGmail(text))
        ui->pushButtonPageHomeCreate->setFocus(Qt::OtherFocusReason);
    else
        ui->lineEditPageHomePassword->setFocus(Qt::OtherFocusReason);
}

void loginDlg::updateLoginTip(const QString& text)
{
    // The first match wins, and an address of no listed provider leaves the tip empty, which hides
    // the label.
    QString tip;
    if (m_settings.isGmail(text))
        tip = tr("loginDlg_loginTipForGmail", "loginDlgLoginTipForGmail");
    else if (m_settings.isQQ(text))
        tip = tr("loginDlg_loginTipForQQ", "loginDlgLoginTipForQQ");
    else if (m_settings.isNetEase(text))
        tip = tr("loginDlg_loginTipForNetease", "loginDlgLoginTipForNetease");
    // The translation files mark line breaks as "/n".
    tip.replace(QLatin1String("/n"), QLatin1String("\n"));
    ui->labelPageHomeTip->setText(tip);
    ui->labelPageHomeTip->setVisible(!tip.isEmpty());
}

void loginDlg::slotPushButtonPageHomeManualSetClicked()
{
    startFlip();
}

void loginDlg::slotPushButtonPageManualAutoClicked()
{
    startFlip();
}

void loginDlg::startFlip()
{
    // A second click during a flip is ignored; otherwise two animations would drive the same
    // property and the page would be switched twice.
    if (m_flipping)
        return;
    m_flipping = true;
    auto* animation = new QPropertyAnimation(this, "rotateValue", this);
    animation->setStartValue(0);
    animation->setEndValue(180);
    animation->setDuration(600);
    animation->setEasingCurve(QEasingCurve::InCubic);
    // Each new value repaints the window at once, and paintEvent reads the angle from the
    // property.
    connect(animation, SIGNAL(valueChanged(QVariant)), this, SLOT(repaint()));
    connect(animation, SIGNAL(finished()), this, SLOT(slotOnRotateFinished()));
    // The live widgets are hidden for the flip, and paintEvent draws a picture of the current page
    // in their place.
    ui->stackedWidgetLogin->hide();
    // The animation frees itself at its end, so no pointer to it is kept.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void loginDlg::slotOnRotateFinished()
{
    // Cleared before the repaint at the end, so that paintEvent goes back to normal drawing. The
    // page index changes here and not during the turn; index 0 is the automatic page and index 1
    // the manual one.
    m_flipping = false;
    ui->stackedWidgetLogin->show();
    ui->toolButtonPageManualWrongTip->hide();
    if (ui->stackedWidgetLogin->currentIndex() == 1) {
        ui->stackedWidgetLogin->setCurrentIndex(0);
        // Carry the manual page's values back.
        ui->lineEditPageHomeEmailAddress->setText(ui->lineEditPageManualAccount->text().trimmed());
        ui->lineEditPageHomePassword->setText(ui->lineEditPageManualPassword->text().trimmed());
        ui->toolButtonPageHomeWrongTip->hide();
    } else {
        ui->stackedWidgetLogin->setCurrentIndex(1);
        // Prefill the manual page from what was typed.
        const QString address = ui->lineEditPageHomeEmailAddress->text().trimmed();
        ui->lineEditPageManualAccount->setText(address);
        // Without an at sign there is no domain to derive hosts from, and the server fields keep
        // their content. With one, hosts typed earlier are replaced on each flip to this page.
        if (address.contains(QLatin1Char('@'))) {
            const bool imap = ui->comboBoxPageManualServerType->currentText() == QLatin1String("IMAP");
            ui->lineEditPageManualRecServer->setText(m_settings.manualReceiveHost(address, imap));
            ui->lineEditPageManualSendServer->setText(m_settings.autoSendHost(address));
        }
        ui->lineEditPageManualPassword->setText(ui->lineEditPageHomePassword->text().trimmed());
    }
    repaint();
}

void loginDlg::paintEvent(QPaintEvent* event)
{
    if (!m_flipping) {
        QDialog::paintEvent(event);
        return;
    }
    const int angle = property("rotateValue").toInt();
    // The index changes only when the flip is over, so this is the page being left for the whole
    // turn.
    QWidget* page = ui->stackedWidgetLogin->currentWidget();
    QPixmap pixmap(page->size());
    // A new pixmap has undefined content, so it is cleared before the page is rendered into it.
    pixmap.fill(Qt::transparent);
    page->render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QTransform transform;
    // Moves the origin to the middle of the window so that the page turns about its vertical
    // centre line. At width 600 the origin is at 300 and the picture starts at -300, which covers
    // 0 to 600 when the angle is 0.
    transform.translate(width() / 2, 0);
    // From 90 degrees on, half a turn is added so that the picture is not mirrored: 45 stays 45,
    // 90 shows the page edge on, 91 becomes 271, and 180 becomes 360, which faces front again.
    transform.rotate(angle <= 90 ? angle : angle + 180, Qt::YAxis);
    painter.setTransform(transform);
    painter.drawPixmap(-(width() / 2), 0, pixmap);
}

void loginDlg::mousePressEvent(QMouseEvent* event)
{
    // Global coordinates are needed because the window moves under the cursor, which would shift
    // positions measured inside it.
    m_lastMouse = event->globalPos();
}

void loginDlg::mouseMoveEvent(QMouseEvent* event)
{
    // The offset counts from the previous event, not from the press: a drag from 100 over 103 to
    // 105 moves the window by 3 and then by 2.
    const QPoint offset = event->globalPos() - m_lastMouse;
    m_lastMouse = event->globalPos();
    move(pos() + offset);
}

void loginDlg::mouseReleaseEvent(QMouseEvent* event)
{
    // Adds what the mouse travelled since the last move event, often nothing.
    move(pos() + (event->globalPos() - m_lastMouse));
}

void loginDlg::slotPushButtonHelpClicked()
{
    platform::UrlOpener::open(QUrl(m_settings.helpUrl));
}

void loginDlg::slotLineEditCustomContextMenuRequested(QPoint)
{
    // sender() is null when the slot is called directly; the home page's address field stands in
    // then.
    auto* edit = qobject_cast<QLineEdit*>(sender());
    m_util.showLineEditContextMenu(edit ? edit : ui->lineEditPageHomeEmailAddress);
}

#include "moc_loginDlg.cpp"

// The manual page's port fields and server-type drop-down, the error tips
// of both pages (wrapped so that they show whole in every language), and
// the words of each login-test failure.

#include "login/loginDlg.h"
#include "ui_loginDlg.h"

#include "thread/mailFailure.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTextLayout>
#include <QToolButton>

namespace {

// 1 to 65535 without a leading zero; a prefix of such a number is
// "intermediate", so the field takes only digits that can still end in one.
const QString portPattern = QStringLiteral(
    "(?:[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])");

// Where each page's tip goes: the designer's one line when the text fits
// in it, else the room the page has for more lines (on the automatic page
// left of the Help link, on the manual page across the page above the
// separator line).
struct TipPlace
{
    QRect line;
    QRect room;
};
// (The automatic page's line starts 2 px above the designed 220 so that a
// font taller than 20 px still ends above the Help link.)
const TipPlace homeTip{QRect(230, 218, 250, 20), QRect(230, 218, 195, 107)};
const TipPlace manualTip{QRect(160, 270, 281, 20), QRect(20, 256, 461, 43)};

// The text broken into lines of at most `width` pixels: at word
// boundaries, inside a word only when it is longer than a line (a host
// name), and between any two Chinese characters.
QStringList wrappedLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

QString hostOf(const QString& server)
{
    const int sep = server.indexOf(QLatin1String("://"));
    return sep >= 0 ? server.mid(sep + 3) : server;
}

} // namespace

bool loginDlg::isPortText(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^") + portPattern + QStringLiteral("$"));
    return whole.match(text).hasMatch();
}

void loginDlg::initPortFields()
{
    // Other servers than the schemes' defaults (the test bed's among them)
    // need their port typed: the fields take the focus and digits only.
    auto* validator = new QRegularExpressionValidator(QRegularExpression(portPattern), this);
    for (QLineEdit* port : {ui->lineEditPageManualRecPort, ui->lineEditPageManualSendPort}) {
        port->setFocusPolicy(Qt::StrongFocus);
        port->setValidator(validator);
        port->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    // The drop-down's window exists once the view is set; it is placed each
    // time it shows.
    if (QWidget* popup = ui->comboBoxPageManualServerType->view()->window())
        popup->installEventFilter(this);
}

void loginDlg::fitManualLabels()
{
    // The labels end where their fields begin; a translation longer than
    // the label grows it to the left, where the page is empty, instead of
    // being cut.
    for (QLabel* label : {ui->label_3, ui->label_16, ui->label_15, ui->labelPageManualReceiveServer, ui->label_10}) {
        if (!label->property("designedGeometry").isValid())
            label->setProperty("designedGeometry", label->geometry());
        QRect rect = label->property("designedGeometry").toRect();
        const int needed = label->sizeHint().width();
        if (needed > rect.width())
            rect.setLeft(qMax(2, rect.right() + 1 - needed));
        label->setGeometry(rect);
    }
}

bool loginDlg::eventFilter(QObject* watched, QEvent* event)
{
    QComboBox* box = ui->comboBoxPageManualServerType;
    if (event->type() == QEvent::Show && watched == box->view()->window())
        placeServerTypePopup(box->view()->window());
    return QDialog::eventFilter(watched, event);
}

void loginDlg::placeServerTypePopup(QWidget* popup)
{
    // Qt places the list from the box's position at the moment it opens;
    // right after the card flip that is not yet where the box is shown.
    QComboBox* box = ui->comboBoxPageManualServerType;
    QPoint below = box->mapToGlobal(QPoint(0, box->height()));
    if (QScreen* screen = box->screen()) {
        const QRect area = screen->availableGeometry();
        if (below.y() + popup->height() > area.bottom())
            below.setY(box->mapToGlobal(QPoint(0, 0)).y() - popup->height());
    }
    popup->move(below);
}

void loginDlg::showPageTip(bool automaticPage, const QString& text)
{
    QToolButton* tip = automaticPage ? ui->toolButtonPageHomeWrongTip : ui->toolButtonPageManualWrongTip;
    const TipPlace& place = automaticPage ? homeTip : manualTip;
    // What the tip must leave visible around it.
    const QList<QWidget*> neighbours =
        automaticPage ? QList<QWidget*>{ui->pushButtonHelp, ui->pushButtonPageHomeCreate}
                      : QList<QWidget*>{ui->lineEditPageManualSendServer, ui->labelLineSeperator,
                                        ui->pushButtonPageManualCreate};
    const auto clear = [&neighbours](const QRect& rect) {
        for (QWidget* w : neighbours)
            if (rect.intersects(w->geometry()))
                return false;
        return true;
    };
    // The designer's font, not one a longer tip shrank before.
    tip->ensurePolished();
    if (!tip->property("designedFont").isValid())
        tip->setProperty("designedFont", tip->font());
    QFont font = tip->property("designedFont").value<QFont>();
    // Room the icon and the button's margins take beside the text.
    const int besides = tip->iconSize().width() + 14;
    const auto heightOf = [](int lines, const QFont& f) {
        const QFontMetrics m(f);
        return lines == 1 ? qMax(20, m.height()) : (lines - 1) * m.lineSpacing() + m.height() + 2;
    };

    QRect rect;
    QString shown = text;
    const int oneLine = QFontMetrics(font).horizontalAdvance(text) + besides;
    QRect line(place.line.topLeft(), QSize(place.line.width(), heightOf(1, font)));
    QRect roomLine(place.room.topLeft(), QSize(place.room.width(), heightOf(1, font)));
    if (oneLine <= line.width() && clear(line)) {
        rect = line;
    } else if (oneLine <= roomLine.width() && clear(roomLine)) {
        rect = roomLine;
    } else {
        // Wrapped in the page's room; a tip that would still run out of it
        // (a very long host name) gets a smaller font rather than be cut.
        QStringList lines;
        for (;;) {
            lines = wrappedLines(text, font, place.room.width() - besides);
            if (heightOf(lines.size(), font) <= place.room.height() || font.pointSizeF() <= 6.5)
                break;
            font.setPointSizeF(font.pointSizeF() - 0.5);
        }
        shown = lines.join(QLatin1Char('\n'));
        rect = QRect(place.room.topLeft(), QSize(place.room.width(), heightOf(lines.size(), font)));
    }
    tip->setFont(font);
    tip->setGeometry(rect);
    tip->setText(shown);
    // The whole text, unbroken, for whoever reads it back.
    tip->setToolTip(text);
    tip->show();
    tip->raise();
}

QString loginDlg::loginFailureTip(const Attempt& attempt, const QString& result) const
{
    const QString host = hostOf(attempt.server);
    switch (mailFailureOfText(result)) {
    case MailFailure::HostNotFound:
        return tr("loginDlg_wrongTip_hostNotFound", "loginDlgWrongTipHostNotFound").arg(host);
    case MailFailure::Unreachable:
        return tr("loginDlg_wrongTip_unreachable", "loginDlgWrongTipUnreachable").arg(host, attempt.port);
    case MailFailure::CertificateNotTrusted:
        return tr("loginDlg_wrongTip_certificate", "loginDlgWrongTipCertificate").arg(host);
    case MailFailure::SecureConnectionFailed:
        return tr("loginDlg_wrongTip_tlsFailed", "loginDlgWrongTipTlsFailed").arg(host, attempt.port);
    case MailFailure::NoTls:
        return tr("loginDlg_wrongTip_plainRefused", "loginDlgWrongTipPlainRefused");
    case MailFailure::LoginRefused:
        return tr("loginDlg_wrongTip_loginRefused", "loginDlgWrongTipLoginRefused");
    case MailFailure::None:
    case MailFailure::Other:
        break;
    }
    return tr("msg_content_logginFailed", "msgContentLogginFailed");
}

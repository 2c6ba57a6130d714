/*
 * Lets the user type a link address and hands it out through a signal. The constructor prepares
 * the window and prefills the address line; Ok emits the text and ends the dialog, while Close and
 * Cancel end it without a signal. A loss of activation reaches eventFilter, which schedules the
 * shake 100 ms later.
 */
#include "mail/compose/HyperlinkInput.h"
#include "ui_HyperlinkInput.h"

#include "public/timerSource.h"
#include "public/windowDrag.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QThread>

HyperlinkInput::HyperlinkInput(QWidget* parent) : QDialog(parent), ui(new Ui::HyperlinkInput)
{
    ui->setupUi(this);
    connect(ui->pushButtonClose, SIGNAL(clicked()), this, SLOT(close()));
    connect(ui->pushButtonCancel, SIGNAL(clicked()), this, SLOT(close()));
    connect(ui->pushButtonOk, SIGNAL(clicked()), this, SLOT(slotPushButtonOkClicked()));

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));
    // The dialog filters its own events; without this, eventFilter would not see the deactivation
    // that starts the shake.
    installEventFilter(this);
    WindowDrag::install(this);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::darkGray);
    shadow->setBlurRadius(10);
    ui->widgetHyperlink->setGraphicsEffect(shadow);

    ui->lineEditHyperlink->setText(QStringLiteral("http://"));
    ui->lineEditHyperlink->setFocus();
}

HyperlinkInput::~HyperlinkInput()
{
    delete ui;
}

void HyperlinkInput::slotPushButtonOkClicked()
{
    const QString url = ui->lineEditHyperlink->text();
    // m_sent is set before the emit, so a second Ok, even one arriving while a receiver still
    // runs, ends in reject.
    if (url.isEmpty() || m_sent) {
        reject();
        return;
    }
    // No check of the text: the user's link goes in as typed.
    m_sent = true;
    emit signalHyperLinkURL(url);
    accept();
}

bool HyperlinkInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::WindowDeactivate)
        TimerSource::instance().singleShot(100, this, [this] { slotShakeWindow(); });
    return QDialog::eventFilter(watched, event);
}

void HyperlinkInput::slotShakeWindow()
{
    const QPoint home = pos();
    // The last offset is zero, so each cycle ends at home. The sleeps block the calling thread for
    // at least 70 * 3 * 10 = 2100 microseconds.
    const QPoint offsets[] = {{3, 3}, {0, 0}, {-3, -3}, {0, 0}};
    for (int cycle = 0; cycle < shakeCycles; ++cycle) {
        for (int step = 0; step < 4; ++step) {
            move(home + offsets[step]);
            if (step < 3)
                QThread::usleep(10);
        }
    }
}

#include "moc_HyperlinkInput.cpp"

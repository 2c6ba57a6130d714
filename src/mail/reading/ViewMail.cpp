// The single-mail window: construction, its buttons, the stored geometry,
// the frameless move and resize, and its end.
#include "mail/reading/ViewMail.h"
#include "ui_ViewMail.h"

#include "platform/crashHandler.h"
#include "public/constants.h"
#include "public/windowFactory.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QScreen>
#include <QScopedPointer>
#include <QSettings>
#include <QtDebug>

#include "public/operateDB.h"

namespace {
// Gives "viewMail/geometry"; QSettings reads the slash as a group separator. initViewMail reads
// this key and the destructor writes it, so both must use the same one.
QString geometryKey()
{
    return QStringLiteral("%1/%2").arg(QLatin1String(ViewMail::settingsGroup), QLatin1String(ViewMail::settingsKey));
}

// The caller owns the returned object. QSettings cannot be copied, hence the pointer, which both
// callers put into a QScopedPointer.
QSettings* userSettings()
{
    return new QSettings(QStringLiteral("Morvane"), QStringLiteral("Tavix"));
}
} // namespace

ViewMail::ViewMail(QStringList mailIds, QString account, QString box, QWidget* parent)
    : QWidget(parent), ui(new Ui::ViewMail), m_account(std::move(account)), m_box(std::move(box)),
      m_mailIds(std::move(mailIds))
{
    ui->setupUi(this);
    // A stand-in in tests; nullptr where the web engine cannot run.
    m_pane = WindowFactory::instance().createConversationPane(this);
    // Without a pane the window still opens with its buttons working; later uses of m_pane must
    // therefore allow for null.
    if (m_pane) {
        if (m_pane->objectName().isEmpty())
            m_pane->setObjectName(QStringLiteral("mailChatForm"));
        ui->stackedWidgetDetailedMailInfo->addWidget(m_pane);
    }

    connect(ui->pushButtonViewMailMinimize, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(ui->pushButtonViewMailMaximize, &QPushButton::clicked, this,
            &ViewMail::slotPushButtonViewMailMaximizeClicked);
    connect(ui->pushButtonViewMailClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->toolButtonViewMailReply, &QToolButton::clicked, this, &ViewMail::slotToolButtonViewMailReplyClicked);
    connect(ui->toolButtonViewMailReplyAll, &QToolButton::clicked, this,
            &ViewMail::slotToolButtonViewMailReplyAllClicked);
    connect(ui->toolButtonViewMailForward, &QToolButton::clicked, this,
            &ViewMail::slotToolButtonViewMailForwardClicked);
    connect(ui->toolButtonViewMailDelete, &QToolButton::clicked, this, &ViewMail::slotToolButtonViewMailDeleteClicked);

    // Needs the widgets from setupUi and the pane, so it runs after both exist.
    initViewMail();
    QBreakpadHandler::instance()->setDumpPath(dumpFolderOfToday(appDataPath));
}

void ViewMail::initViewMail()
{
    setWindowTitle(tr("viewMail_title", "viewMailTitle"));
    ui->labelViewMailTitle->setText(tr("viewMail_title", "viewMailTitle"));
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));
    // Changing the flags hides a window that is already visible, so they are set before the first
    // show.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing the window also deletes it, which is how the destructor comes to save the geometry.
    // With WA_QuitOnClose off, an open viewer does not keep the application running.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    // Tracking delivers move events with no button pressed, so m_frame also sees the pointer when
    // it only hovers.
    setMouseTracking(true);
    ui->widgetViewMailMain->installEventFilter(this);

    // The first-time size is 1000 by 600, narrowed to the screen: 900 free pixels give a width of
    // 900. A stored geometry is applied afterwards and replaces it.
    int width = 1000;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = qMin(width, screen->availableGeometry().width());
    resize(width, 600);
    const QScopedPointer<QSettings> settings(userSettings());
    const QByteArray stored = settings->value(geometryKey()).toByteArray();
    if (!stored.isEmpty() && !restoreGeometry(stored))
        qDebug() << "viewer: the stored geometry could not be restored";

    // The pane is connected before it loads, so a body request raised during the load already
    // reaches this window.
    connectPane();
    reloadConversation();
    if (m_pane)
        ui->stackedWidgetDetailedMailInfo->setCurrentWidget(m_pane);
    // answer() passes this record on, so Reply and Forward act on the first mail of the list; with
    // no ids the record stays empty.
    if (!m_mailIds.isEmpty())
        m_record = operateDB().getMailRecordByMailID(m_account, m_mailIds.first());
}

// The pane is a plain QWidget here, so the load is called by name, and invokeMethod returns false
// when no method matches. A missing pane is passed over without a warning.
void ViewMail::reloadConversation()
{
    if (m_pane && !QMetaObject::invokeMethod(m_pane, "loadMailConversation", Q_ARG(QString, m_account),
                                             Q_ARG(QStringList, m_mailIds)))
        qWarning() << "viewer: the conversation pane has no loadMailConversation(QString,QStringList)";
}

// The pane is deleted while the rest of the window still exists; its own destructor takes it out
// of its parent, so the child clean-up in QWidget does not delete it again. Deleting ui frees only
// the struct of pointers, not the widgets.
ViewMail::~ViewMail()
{
    QScopedPointer<QSettings>(userSettings())->setValue(geometryKey(), saveGeometry());
    // The pane hands its running workers to the keeper instead of waiting.
    delete m_pane;
    m_pane = nullptr;
    delete ui;
}

// The signal goes out before close(), which sets off the window's deletion; nothing of the window
// should be used after it.
void ViewMail::answer(int action)
{
    emit signalShowWriteMailWindow(m_record, action, m_box, m_account);
    close();
}

void ViewMail::slotToolButtonViewMailReplyClicked()
{
    answer(1);
}

void ViewMail::slotToolButtonViewMailReplyAllClicked()
{
    answer(2);
}

void ViewMail::slotToolButtonViewMailForwardClicked()
{
    // The sender's no-forwarding wish is the mail list's to apply.
    answer(3);
}

// Hands over all mails of the window, whereas answer() passes only the first one's record.
void ViewMail::slotToolButtonViewMailDeleteClicked()
{
    emit signalDeleteCurrentRecord(m_account, m_mailIds, m_box);
    close();
}

void ViewMail::slotPushButtonViewMailMaximizeClicked()
{
    FramelessFrame::toggleMaximized(this, ui->pushButtonViewMailMaximize);
}

// A true result from m_frame passes the event on to QWidget; with false it ends here. Moves follow
// the same rule, while a release goes to m_frame alone.
void ViewMail::mousePressEvent(QMouseEvent* event)
{
    if (m_frame.press(this, event))
        QWidget::mousePressEvent(event);
}

void ViewMail::mouseMoveEvent(QMouseEvent* event)
{
    if (m_frame.move(this, event))
        QWidget::mouseMoveEvent(event);
}

void ViewMail::mouseReleaseEvent(QMouseEvent* event)
{
    m_frame.release(this, event);
}

// Once the pointer is over the main widget, the window itself may get no further move events, so
// the Enter event tells m_frame that the border was left. The event is only watched and still goes
// on to its widget.
bool ViewMail::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->widgetViewMailMain && event->type() == QEvent::Enter)
        m_frame.leaveBorder(this);
    return QWidget::eventFilter(watched, event);
}

#include "moc_ViewMail.cpp"

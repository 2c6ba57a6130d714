// Construction and set-up of the compose window, its security options and
// its auto-save timer.
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "mail/shared/bridge.h"
#include "mail/compose/editorEarlyInput.h"
#include "mail/compose/editorSurface.h"
#include "platform/crashHandler.h"
#include "public/constants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QTimer>
#include <QWebChannel>
#include <QtDebug>

// Builds the window in a fixed order: entry lines and editor first, then the signal connections,
// then the setUp steps that use them. The page load starts inside setUpWithAccount, before the
// recipient, attachment, send and draft steps have run.
WriteMail::WriteMail(QSqlRecord record, int writeType, QString box, QString account, QWidget* parent)
    : QWidget(parent), ui(new Ui::WriteMail)
{
    ui->setupUi(this);
    attachmentPaths.clear();
    m_writeType = writeType;
    m_box = std::move(box);
    m_record = std::move(record);

    // These must exist before setUpWithAccount, because setUpSecurityOptions places them in the
    // recipient lists.
    lineEditReceiver = new QLineEdit(this);
    lineEditCC = new QLineEdit(this);
    lineEditBCC = new QLineEdit(this);

    // The editor lives on a surface of its own so that tests can stand in
    // for the browser; it takes the place the form keeps for it.
    m_editor = EditorSurface::create(ui->widgetEditorHost);
    QWidget* view = m_editor->widget();
    view->setMinimumSize(880, 90);
    view->setCursor(Qt::IBeamCursor);
    view->setMouseTracking(false);
    // The view refuses drops; the window accepts them instead, see setUpWithAccount.
    view->setAcceptDrops(false);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->widgetEditorHost->layout()->addWidget(view);
    m_earlyInput = new EditorEarlyInput(view, this);
    connect(m_earlyInput, &EditorEarlyInput::signalTypedBeforeReady, this, [this](const QString& text) {
        // insertHtml puts the caret first, at the start of the content.
        QString html = text.toHtmlEscaped();
        // Escaping has to come first, or it would turn the inserted entities and tags into visible
        // text. HTML collapses runs of spaces, so the second of each pair becomes &nbsp;: three
        // spaces give a space, &nbsp; and a space.
        html.replace(QStringLiteral("  "), QStringLiteral(" &nbsp;"));
        html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        insertHtml(html);
    });

    connect(ui->pushButtonWriteMailMinimize, SIGNAL(clicked(bool)), this, SLOT(showMinimized()));
    connect(ui->pushButtonWriteMailMaximize, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonWriteMailMaximizeClicked()));
    connect(ui->pushButtonWriteMailClose, SIGNAL(clicked(bool)), this, SLOT(close()));
    connect(ui->checkBoxNewMessageBurn, SIGNAL(toggled(bool)), this, SLOT(slotNewMessageBurnButtonClicked(bool)));
    connect(ui->checkBoxNewMessageEncrypt, SIGNAL(toggled(bool)), this, SLOT(slotNewMessageEncryptButtonClicked(bool)));
    connect(ui->checkBoxDisableForwarding, SIGNAL(toggled(bool)), this, SLOT(slotCheckBoxDisableForwardingClicked(bool)));
    connect(ui->comboBoxNewMessageSender, SIGNAL(currentIndexChanged(QString)), this,
            SLOT(slotComboBoxNewMessageSenderTextChanged(QString)));
    // Connected before setUpWithAccount starts the load, so the end of the first load cannot be
    // missed.
    connect(m_editor, SIGNAL(loadFinished(bool)), this, SLOT(slotWebEngineViewLoadFinished(bool)));

    setUpWithAccount(account);
    setUpRecipients();
    setUpAttachments();
    setUpSendPipeline();
    setUpStationery();
    setUpInsertAndCapture();
    setUpDrafts();
    // Nothing typed yet; loading the source mail sets this again.
    resetSavedContent();

    QBreakpadHandler::instance()->setDumpPath(dumpFolderOfToday(appDataPath));
}

// Sets the window's attributes, then fills the sender box, the options and the timer. The editor
// page comes last, so its load begins only when these are in place.
void WriteMail::setUpWithAccount(const QString& account)
{
    setWindowTitle(tr("writeMail_title", "writeMailTitle"));
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing a compose window does not count towards the application's quit on its last closed
    // window.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAcceptDrops(true);

    closeAfterDraftSave = false;

    fillSenderBox(account);
    setUpSecurityOptions();
    setUpAutoSave();
    setUpEditorPage();
}

void WriteMail::setUpSecurityOptions()
{
    // The translated texts can carry the marker !@#, which is cut out before they are shown.
    ui->checkBoxNewMessageBurn->setText(tr("writeMail_Burn", "writeMailBurn").remove(QStringLiteral("!@#")));
    ui->checkBoxDisableForwarding->setText(
        tr("writeMail_forbidForward", "writeMailForbidForward").remove(QStringLiteral("!@#")));
    // The toggled slots are already connected, but each returns at once for the value set here, so
    // no box changes another. A new window starts encrypted with both restrictions off.
    ui->checkBoxNewMessageEncrypt->setChecked(true);
    ui->checkBoxNewMessageBurn->setChecked(false);
    ui->checkBoxDisableForwarding->setChecked(false);
    layoutHeaderControls();

    // One entry line per recipient list, in a row of its own.
    const struct { QListWidget* list; QLineEdit* entry; } rows[] = {
        {ui->listWidgetReceiver, lineEditReceiver},
        {ui->listWidgetCC, lineEditCC},
        {ui->listWidgetBCC, lineEditBCC},
    };
    for (const auto& r : rows) {
        r.entry->setFrame(false);
        auto* item = new QListWidgetItem(r.list);
        // Enabled is the only flag: the entry can be typed in, but its row cannot be selected or
        // dragged like a selectable item.
        item->setFlags(Qt::ItemIsEnabled);
        item->setSizeHint(QSize(400, 26));
        // The list takes over the entry line as the row's widget, so removing this item or
        // clearing the list would delete the entry while the window still points to it.
        r.list->setItemWidget(item, r.entry);
        r.list->setFixedHeight(30);
        // Sends the entry's events through the window's eventFilter before the line edit handles
        // them.
        r.entry->installEventFilter(this);
    }
    lineEditReceiver->setFocus();
}

// The timer is created even when auto-save is off, so autoSaveTimer returns an object from here
// on; only the start depends on the settings.
void WriteMail::setUpAutoSave()
{
    m_autoSaveTimer = new QTimer(this);
    connect(m_autoSaveTimer, SIGNAL(timeout()), this, SLOT(slotAutoSaveTimeOut()));
    QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
    if (config.value(QStringLiteral("WriteSettings/AutoSave")).toBool()) {
        // A missing or unreadable interval reads as 0 and so leaves the timer stopped. The setting
        // is in minutes and the timer takes milliseconds: 5 becomes 300000.
        const int minutes = config.value(QStringLiteral("WriteSettings/AutoSaveInterval")).toInt();
        // An interval that does not read as a positive number would save
        // without pause: no auto-save then.
        if (minutes > 0)
            m_autoSaveTimer->start(minutes * 60000);
        else
            qDebug() << "compose window: auto-save interval" << minutes << "ignored";
    }
}

void WriteMail::setUpEditorPage()
{
    m_bridge = new bridge(this);
    // The cloud-send entry is left unconnected on purpose: nothing the page
    // runs can build and send a mail through it.
    connect(m_bridge, &bridge::signalGetTextHtmlFromJS, this, &WriteMail::slotGetTextHtmlFromJS);
    connect(m_bridge, &bridge::signalGetTextHtmlForDraftFromJS, this, &WriteMail::slotGetTextHtmlForDraftFromJS);
    connect(m_bridge, &bridge::signalGetTextPlainFromJS, this, &WriteMail::slotGetTextPlainFromJS);
    connect(m_bridge, &bridge::signalShowHyperlink, this, &WriteMail::slotShowHyperLinkForm);
    connect(m_bridge, &bridge::signalContentChanged, this, &WriteMail::slotEditorContentChanged);

    // The bridge is registered and the channel attached before the load, so both are there when
    // the page's scripts first run. The page finds the object under the registered name, which
    // must match on both sides.
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("bridge"), m_bridge);
    m_editor->setWebChannel(m_channel);
    m_editor->load(EditorSurface::editorPageUrl());
}

// Burn and forbid forwarding exclude each other; either implies encryption.
void WriteMail::slotNewMessageBurnButtonClicked(bool checked)
{
    // Switching burn off changes nothing else. This return also ends the chain when another slot
    // unchecks the box; without it, switching encryption off would be undone below.
    if (!checked)
        return;
    if (!ui->checkBoxNewMessageEncrypt->isChecked())
        ui->checkBoxNewMessageEncrypt->setChecked(true);
    if (ui->checkBoxDisableForwarding->isChecked())
        ui->checkBoxDisableForwarding->setChecked(false);
}

// Mirrors the burn slot. With burn and encryption on, checking this box leaves encryption alone
// and unchecks burn, whose slot then returns at its first test.
void WriteMail::slotCheckBoxDisableForwardingClicked(bool checked)
{
    if (!checked)
        return;
    if (!ui->checkBoxNewMessageEncrypt->isChecked())
        ui->checkBoxNewMessageEncrypt->setChecked(true);
    if (ui->checkBoxNewMessageBurn->isChecked())
        ui->checkBoxNewMessageBurn->setChecked(false);
}

// Keeps the rule from the other side: neither restriction stays on without encryption. Switching
// encryption on again does not bring back a restriction that was cleared here.
void WriteMail::slotNewMessageEncryptButtonClicked(bool checked)
{
    if (checked)
        return;
    if (ui->checkBoxNewMessageBurn->isChecked())
        ui->checkBoxNewMessageBurn->setChecked(false);
    if (ui->checkBoxDisableForwarding->isChecked())
        ui->checkBoxDisableForwarding->setChecked(false);
}

void WriteMail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_titleLayoutPending) {
        // Cleared before the layout call, so a resize that the layout itself causes does not start
        // it again.
        m_titleLayoutPending = false;
        layoutTitleButtons();
    }
    // Runs on every resize, whereas the title layout above runs only when one is pending.
    adjustAllAddressListHeights();
}

#include "moc_WriteMail.cpp"

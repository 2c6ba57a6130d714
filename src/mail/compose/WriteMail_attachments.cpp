// The attachment list of the compose window: the add button's file dialog,
// dropped files, display names and icons, show in folder and removal.
//
// Each row keeps its file's native path (Qt::UserRole): two files with the
// same name stay apart, and a removal takes out the file of its row.
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "mail/message/attachmentName.h"
#include "platform/fileReveal.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"

#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QtDebug>

namespace {

// The chooser is made on the first call and shared by every compose window. The reference lets
// setFileChooserForTests() replace it in place; until then it is empty, and the add button opens
// Qt's own file dialog.
WriteMail::FileChooser& fileChooser()
{
    static WriteMail::FileChooser chooser;
    return chooser;
}

constexpr int pathRole = Qt::UserRole;

} // namespace

void WriteMail::setFileChooserForTests(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

void WriteMail::setUpAttachments()
{
    QListWidget* list = ui->listWidgetAddAttachment;
    list->setFixedHeight(80);
    list->setMinimumWidth(880);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral("QListWidget{border:2px solid #dcdcdc;border-top:1px solid #dcdcdc;"
                                       "border-bottom-left-radius:8px;border-bottom-right-radius:8px;}"));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Several rows can be selected at once; show in folder and removal both work on the whole
    // selection.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setIconSize(QSize(30, 30));
    // Rows run left to right and wrap into lines, and Adjust lays them out again when the width
    // changes. That matters because the horizontal scroll bar is off.
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setSpacing(3);
    list->setBatchSize(50);
    list->setWordWrap(true);
    connect(ui->toolButtonNewMessageAddAttachment, SIGNAL(clicked()), this,
            SLOT(slotNewMessageAddAttachmentButtonClicked()));
    // Qt emits this signal only while the list's context menu policy is Qt::CustomContextMenu.
    connect(list, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(slotCustomContextMenuRequested(QPoint)));
    // The slot takes no item: the press has already selected the row, and the slot reads the
    // selection.
    connect(list, SIGNAL(itemDoubleClicked(QListWidgetItem*)), this, SLOT(slotActionCheckAttachmentClicked()));
}

void WriteMail::slotNewMessageAddAttachmentButtonClicked()
{
    QPointer<WriteMail> self(this);
    const QStringList chosen =
        fileChooser() ? fileChooser()(this) : QFileDialog::getOpenFileNames(this, QString(), QString(), QString());
    // The dialog's own event loop may have seen the window closed.
    if (!self || chosen.isEmpty())
        return;
    addAttachments(chosen);
}

// Adds the files not listed yet and keeps attachmentPaths and the rows in step. Empty paths and
// repeats are passed over without a message.
void WriteMail::addAttachments(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        // One spelling for each path makes the duplicate test work: on Windows, C:/a/../b.txt and
        // C:/b.txt both become C:\b.txt, so the second is skipped.
        const QString native = QDir::toNativeSeparators(QDir::cleanPath(path));
        if (attachmentPaths.contains(native))
            continue;
        attachmentPaths << native;
        addAttachmentItem(native);
    }
}

// Makes only the row and leaves attachmentPaths alone, because rebuildAttachmentList() calls it
// while walking that list.
void WriteMail::addAttachmentItem(const QString& path)
{
    const QString fileName = QFileInfo(QDir::fromNativeSeparators(path)).fileName();
    const QString iconPath = m_userInfo.getAttachmentIconPath(fileName);
    const QPixmap icon =
        QPixmap(iconPath).scaled(30, 30, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QString shown = attachmentName::displayName(fileName);
    auto* row = new QListWidgetItem(QIcon(icon), shown);
    row->setToolTip(shown);
    row->setSizeHint(QSize(180, 35));
    // The shown name cannot lead back to the file, so the row carries the full path for reveal and
    // removal.
    row->setData(pathRole, path);
    // The list owns the row from here on and deletes it in clear().
    ui->listWidgetAddAttachment->addItem(row);
}

// Makes the rows anew from attachmentPaths, in its order. clear() deletes the old items, so no row
// pointer or selection outlives this call.
void WriteMail::rebuildAttachmentList()
{
    ui->listWidgetAddAttachment->clear();
    for (const QString& path : qAsConst(attachmentPaths))
        addAttachmentItem(path);
}

void WriteMail::dragEnterEvent(QDragEnterEvent* event)
{
    // Without an accepted enter event Qt delivers no drop. Web links and folders pass here too;
    // dropEvent() sorts them out.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Takes local files as addAttachments() does, but also refuses folders and may fill in the
// subject.
void WriteMail::dropEvent(QDropEvent* event)
{
    bool refusedFolder = false;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString local = url.toLocalFile();
        if (QFileInfo(local).isDir()) {
            refusedFolder = true;
            continue;
        }
        const QString native = QDir::toNativeSeparators(QDir::cleanPath(local));
        if (attachmentPaths.contains(native))
            continue;
        attachmentPaths << native;
        addAttachmentItem(native);
        // Only a blank subject is filled: dropping report.pdf and photo.png together sets
        // "report.pdf", and the second file finds the subject taken.
        if (ui->lineEditNewMessageSubject->text().isEmpty())
            ui->lineEditNewMessageSubject->setText(QFileInfo(local).fileName());
    }
    event->acceptProposedAction();
    // One box after the loop covers any number of folders, and the files dropped along with them
    // stay attached.
    if (refusedFolder) {
        auto* box = new MsgBox(tr("writeMail_tip_title", "writeMailTipTitle"),
                               tr("writeMail_folder_refused", "writeMailFolderRefused"), MsgBoxWarning, true);
        DialogRunner::exec(box);
    }
}

void WriteMail::slotCustomContextMenuRequested(const QPoint& pos)
{
    if (!ui->listWidgetAddAttachment->itemAt(pos))
        return;
    // exec() blocks until the menu closes, so the menu can live on the stack; the chosen slot runs
    // before it returns.
    QMenu menu;
    QAction* check = menu.addAction(tr("writeMail_action_check", "writeMailActionCheck"));
    QAction* remove = menu.addAction(tr("writeMail_action_delete", "writeMailActionDelete"));
    connect(check, SIGNAL(triggered(bool)), this, SLOT(slotActionCheckAttachmentClicked()));
    connect(remove, SIGNAL(triggered(bool)), this, SLOT(slotActionDeleteAttachmentClicked()));
    menu.exec(QCursor::pos());
}

void WriteMail::slotActionCheckAttachmentClicked()
{
    const QList<QListWidgetItem*> rows = ui->listWidgetAddAttachment->selectedItems();
    for (QListWidgetItem* row : rows) {
        const QString path = row->data(pathRole).toString();
        qDebug().noquote() << "------ Att path ------ " << path;
        platform::FileReveal::reveal(path);
    }
}

void WriteMail::slotActionDeleteAttachmentClicked()
{
    const QList<QListWidgetItem*> rows = ui->listWidgetAddAttachment->selectedItems();
    // Adding skips paths already listed, so removing one match is enough. The paths are read
    // before the rebuild, which deletes these rows.
    for (QListWidgetItem* row : rows)
        attachmentPaths.removeOne(row->data(pathRole).toString());
    rebuildAttachmentList();
}

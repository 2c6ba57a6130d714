// The conversation view: its context menus and their commands. A menu is
// built for the mail it was opened on, and its commands act on that mail,
// whatever the page reports while the menu is open.
#include "mail/reading/MailChatForm.h"

#include "mail/message/MimeParse.h"
#include "mail/reading/conversationPage.h"
#include "mail/reading/conversationWebPage.h"
#include "platform/urlOpener.h"
#include "public/MsgBox.h"
#include "public/menuRunner.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/saveCopy.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QWebEngineContextMenuData>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtDebug>

#include <functional>

namespace {
// An unknown column gives an empty string.
QString col(const QSqlRecord& r, const char* name)
{
    return r.value(QLatin1String(name)).toString();
}

// A missing or null column counts as a flag that is off.
bool flagOf(const QSqlRecord& r, const char* name)
{
    return r.value(QLatin1String(name)).toBool();
}

// A stored attachment's file name without its storage prefix.
QString proposedName(const QString& source)
{
    // Works for a path and for an address, since both use slashes; without a slash lastIndexOf
    // gives -1 and the whole text is kept.
    return conversationPage::attachmentDisplayName(source.mid(source.lastIndexOf(QLatin1Char('/')) + 1));
}

QString askSavePath(QWidget* parent, const QString& proposed, const QString& filter)
{
    return askSaveFilePath(parent, QStringLiteral("Save File"), proposed, filter);
}
} // namespace

// The menus have a fixed size, so each size has to fit its number of entries: one for an
// attachment, two for a selection, three for a link or a plain picture, five for a picture inside
// a link. A new entry needs a new height here, or it may be cut off.
QSize MailChatForm::menuSize(MenuKind kind, bool pictureWithLink)
{
    switch (kind) {
    case MenuKind::Mail: return QSize(160, 318);
    case MenuKind::Attachment: return QSize(120, 32);
    case MenuKind::Link: return QSize(140, 94);
    case MenuKind::Selection: return QSize(160, 62);
    case MenuKind::Picture: return pictureWithLink ? QSize(140, 153) : QSize(140, 94);
    case MenuKind::None: break;
    }
    return QSize();
}

// Sized for the four entries of standardBoxes.
QSize MailChatForm::boxMenuSize()
{
    return QSize(100, 122);
}



// The order is the rule: the most specific target wins. A picture inside a link gives the picture
// menu, which adds the link entries itself; selected text on a link gives the link menu. The mail
// menu comes last, when nothing else was hit and the page has reported a mail.
MailChatForm::MenuKind MailChatForm::menuKindFor(bool media, bool localFileLink, bool attachmentReported,
                                                 bool linkText, bool selection, bool mailReported)
{
    if (media)
        return MenuKind::Picture;
    if (localFileLink || attachmentReported)
        return MenuKind::Attachment;
    if (linkText)
        return MenuKind::Link;
    if (selection)
        return MenuKind::Selection;
    return mailReported ? MenuKind::Mail : MenuKind::None;
}

// Only describes the menu; showMailMenu builds it. An entry holds its text, whether it is enabled,
// its command and its submenu number, 1 for copy and 2 for move. An entry without text stands for
// a separator. Labels name what a click will do, so a starred mail offers to remove the star.
QList<MailChatForm::MenuEntry> MailChatForm::mailMenuEntries(const QSqlRecord& mail, bool anyEncrypted)
{
    const bool inInbox = col(mail, "boxtype") == mailboxInbox;
    QList<MenuEntry> e;
    // Locking is offered only in the inbox and for a mail that is itself encrypted; runMailCommand
    // tests both again.
    e << MenuEntry{flagOf(mail, "islock") ? tr("mailInfoForm_action_decrypt", "mailInfoFormActionDecrypt")
                                          : tr("mailInfoForm_action_encrypt", "mailInfoFormActionEncrypt"),
                   inInbox && anyEncrypted && flagOf(mail, "isencrypt"), CmdLock, 0};
    e << MenuEntry{};
    e << MenuEntry{tr("mailInfoForm_action_reply", "mailInfoFormActionReply"), true, CmdReply, 0};
    e << MenuEntry{tr("mailInfoForm_action_replyAll", "mailInfoFormActionReplyAll"), true, CmdReplyAll, 0};
    e << MenuEntry{tr("mailInfoForm_action_forward", "mailInfoFormActionForward"),
                   !flagOf(mail, "isdisableforwarding"), CmdForward, 0};
    e << MenuEntry{};
    e << MenuEntry{tr("mailInfoForm_action_delete", "mailInfoFormActionDelete"), true, CmdDelete, 0};
    e << MenuEntry{};
    e << MenuEntry{tr("mailInfoForm_action_copy", "mailInfoFormActionCopy"), true, CmdNone, 1};
    e << MenuEntry{tr("mailInfoForm_action_move", "mailInfoFormActionMove"), true, CmdNone, 2};
    e << MenuEntry{};
    e << MenuEntry{flagOf(mail, "readflag") ? tr("mailInfoForm_action_setUnRead", "mailInfoFormActionSetUnRead")
                                            : tr("mailInfoForm_action_setRead", "mailInfoFormActionSetRead"),
                   true, CmdRead, 0};
    e << MenuEntry{flagOf(mail, "starflag") ? tr("mailInfoForm_action_cancelStar", "mailInfoFormActionCancelStar")
                                            : tr("mailInfoForm_action_setStar", "mailInfoFormActionSetStar"),
                   true, CmdStar, 0};
    e << MenuEntry{};
    e << MenuEntry{tr("mailInfoForm_action_export", "mailInfoFormActionExport"), true, CmdExport, 0};
    return e;
}

// The order is binding: addBoxMenu pairs these boxes by index with its titles and with the list
// from boxEntriesEnabled.
QStringList MailChatForm::standardBoxes()
{
    return {mailboxInbox, mailboxDrafts, mailboxSent, mailboxDeleted};
}

// A mail cannot go to the box it is in. For a mail in the sent box the result is true, true,
// false, true; for a box outside the four, all are enabled.
QList<bool> MailChatForm::boxEntriesEnabled(const QString& mailBox)
{
    QList<bool> out;
    for (const QString& box : standardBoxes())
        out << (box != mailBox);
    return out;
}

// The key is looked up again when the command runs, since the shown mails may have changed while
// the menu was open. Conditions that disabled an entry are tested again for the same reason.
void MailChatForm::runMailCommand(int command, const QString& mailKey)
{
    const int i = indexOfKey(mailKey);
    if (i < 0) {
        qDebug() << "conversation view: menu command on a mail it does not show, ignored";
        return;
    }
    // A copy, so setFlag inside toggle changes the view's record while this one keeps the old
    // values.
    const QSqlRecord mail = m_records.at(i);
    const QStringList one{col(mail, "mailid")};
    // Flips the flag in the view's records and returns the "cleared" value the signals carry: an
    // unstarred mail gets starflag true and the result is false.
    const auto toggle = [&](const char* column) {
        const bool now = !flagOf(mail, column);
        setFlag(one, column, now);
        return !now; // cleared
    };
    switch (command) {
    case CmdReply:
    case CmdReplyAll:
    case CmdForward:
        if (command == CmdForward && flagOf(mail, "isdisableforwarding"))
            return;
        // Maps the command to the operation numbers of slotOperationFromJS: 1 reply, 2 reply to
        // all, 3 forward.
        emit signalActionFromChatForm(m_account, mail, command == CmdReply ? 1 : command == CmdReplyAll ? 2 : 3);
        break;
    case CmdDelete:
        emit signalDeleteFromChatForm(m_account, mail, 0);
        break;
    case CmdRead:
        // toggle runs as an argument, thus before any receiver of the signal. The script call must
        // come afterwards, because it works out the state from the changed records.
        emit signalChangeMailReadStateFromChat(m_account, one, toggle("readflag"));
        runScript(QStringLiteral("changeReadState(%1)").arg(conversationState("readflag")));
        break;
    case CmdStar:
        emit signalChangeMailStarStateFromChat(m_account, one, toggle("starflag"));
        runScript(QStringLiteral("changeStarState(%1)").arg(conversationState("starflag")));
        break;
    case CmdLock:
        // setFlag would skip a mail that is not encrypted, but toggle would still report a change;
        // this return keeps the signal from going out.
        if (col(mail, "boxtype") != mailboxInbox || !flagOf(mail, "isencrypt"))
            return;
        emit signalChangeMailLockStateFromChat(m_account, one, toggle("islock"));
        runScript(QStringLiteral("changeLockState(%1)").arg(conversationState("islock")));
        break;
    case CmdExport: {
        getUserAccountInfo info;
        // The subject may hold characters a file name cannot, so they are removed before it is
        // proposed. The mail's stored copy is what gets exported.
        const QString target =
            askSavePath(this, info.removeInvalidFileNameChars(col(mail, "subject")) + QStringLiteral(".eml"),
                        QStringLiteral("Any files (*.eml)"));
        // A cancelled dialog is no failure, so it brings no message.
        if (!target.isEmpty() && !exportMail(mailKey, target)) {
            qWarning().noquote() << "export single mail failed," << target;
            // Shown without waiting for an answer, so the box must outlive this function; it is
            // created on the heap and deletes itself on close.
            auto* box = new MsgBox(tr("msg_title_remind", "msgTitleRemind"), tr("mail_file_loss", "mailFileLoss"), 2,
                                   true, false, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
        }
        break;
    }
    default:
        break;
    }
}

// Refuses a box outside the standard four and the box the mail is in now, read from the current
// record and not from when the menu was built. Nothing is changed here; the receiver of the signal
// does the work.
void MailChatForm::runBoxCommand(const QString& box, bool move, const QString& mailKey)
{
    const int i = indexOfKey(mailKey);
    if (i < 0 || !standardBoxes().contains(box) || col(m_records.at(i), "boxtype") == box)
        return;
    emit signalMoveCopyFromChatForm(m_account, col(m_records.at(i), "mailid"), box, move);
}

// Copies the stored file of the mail as it is. False stands for a mail not shown, an empty target
// or a failed copy; the caller does not learn which.
bool MailChatForm::exportMail(const QString& mailKey, const QString& target)
{
    const int i = indexOfKey(mailKey);
    if (i < 0 || target.isEmpty())
        return false;
    return copyFileReplacing(MimeParse::storedCopyPath(m_account, col(m_records.at(i), "mailid")), target);
}

// Fills one submenu, used for both copy and move; the flag move is the only difference and goes
// along to runBoxCommand. The parent menu owns the submenu and frees it.
void MailChatForm::addBoxMenu(QMenu* parent, const QString& title, bool move, const QString& mailKey,
                              const QString& box)
{
    QMenu* sub = parent->addMenu(title);
    sub->setStyleSheet(menuStyleSheet + QStringLiteral("QMenu::icon{left:10px;}"));
    sub->setFixedSize(boxMenuSize());
    const QStringList boxes = standardBoxes();
    const QStringList names{tr("mail_action_inbox", "mailActionInbox"), tr("mail_action_draftbox", "mailActionDraftbox"),
                            tr("mail_action_sentbox", "mailActionSentbox"),
                            tr("mail_action_deletedbox", "mailActionDeletedbox")};
    const QList<bool> enabled = boxEntriesEnabled(box);
    for (int i = 0; i < boxes.size(); ++i) {
        QAction* a = sub->addAction(names.at(i));
        a->setEnabled(enabled.at(i));
        // The action fires long after the loop has moved on, so the box is copied into the
        // handler.
        const QString target = boxes.at(i);
        connect(a, &QAction::triggered, this, [this, target, move, mailKey] { runBoxCommand(target, move, mailKey); });
    }
}

// Turns the entries of mailMenuEntries into actions. A key without a record opens no menu.
void MailChatForm::showMailMenu(const QString& mailKey)
{
    const QSqlRecord mail = recordFor(mailKey);
    if (mail.isEmpty())
        return;
    QMenu menu(this);
    menu.setStyleSheet(menuStyleSheet);
    for (const MenuEntry& e : mailMenuEntries(mail, anyEncrypted())) {
        // The empty text has to be tested first, since a default entry would otherwise become a
        // blank action.
        if (e.text.isEmpty()) {
            menu.addSeparator();
        } else if (e.submenu) {
            addBoxMenu(&menu, e.text, e.submenu == 2, mailKey, col(mail, "boxtype"));
        } else {
            // The handlers hold the command and the key by value, so each acts on the mail the
            // menu was opened for even if the page reports another one meanwhile.
            QAction* a = menu.addAction(e.text);
            a->setEnabled(e.enabled);
            const int command = e.command;
            connect(a, &QAction::triggered, this, [this, command, mailKey] { runMailCommand(command, mailKey); });
        }
    }
    menu.setFixedSize(menuSize(MenuKind::Mail));
    MenuRunner::exec(&menu, QCursor::pos());
}

// Combines what the web engine knows about the click with what the page has reported just before
// it, picks one kind of menu and builds it. The position argument is not used; the menu opens at
// the cursor.
void MailChatForm::slotWebEngineViewMailDetailedCustomContextMenuRequested(const QPoint&)
{
    const QWebEngineContextMenuData data = m_page->contextMenuData();
    const QUrl link = data.linkUrl();
    const MenuKind kind =
        menuKindFor(data.isValid() && data.mediaType() != QWebEngineContextMenuData::MediaTypeNone,
                    link.isLocalFile(), !m_reportedAttachment.isEmpty(), !link.toString().isEmpty(),
                    !m_page->selectedText().isEmpty(), !m_reportedKey.isEmpty());
    // Taken now: what the page reports while the menu is open changes nothing.
    const QString mailKey = m_reportedKey;
    const QString attachment = m_reportedAttachment;
    // Both reports serve one menu only. They are cleared even when no menu follows, or an old
    // attachment report would turn a later click on plain text into the attachment menu.
    m_reportedKey.clear();
    m_reportedAttachment.clear();

    QMenu menu(this);
    menu.setStyleSheet(menuStyleSheet);
    // Shared by the link menu and by a picture inside a link. The helper itself is used only
    // within this function, but its open action holds a copy of the link, and the scheme is tested
    // when the user clicks.
    const auto addLinkEntries = [&] {
        menu.addAction(tr("webEngineView_action_openLinkUrl", "webEngineViewActionOpenLinkUrl"), this, [link] {
            if (ConversationWebPage::isOpenableLink(link))
                platform::UrlOpener::open(link);
            else
                qDebug() << "conversation view: link not opened, scheme" << link.scheme();
        });
        menu.addAction(tr("webEngineView_action_copyLinkUrl", "webEngineViewActionCopyLinkUrl"), this,
                       [this] { m_page->triggerAction(QWebEnginePage::CopyLinkToClipboard); });
    };
    const auto addSelectAll = [&] {
        menu.addAction(tr("webEngineView_action_selectAll", "webEngineViewActionSelectAll"), this,
                       [this] { m_page->triggerAction(QWebEnginePage::SelectAll); })
            ->setShortcut(QKeySequence::SelectAll);
    };

    switch (kind) {
    case MenuKind::None:
        return;
    case MenuKind::Mail:
        // The mail menu is built and run by its own function; the empty menu made above is
        // dropped.
        showMailMenu(mailKey);
        return;
    case MenuKind::Attachment: {
        // Only a file of a shown mail's attachment list is copied: a file
        // link in a mail body names no attachment.
        const QString source = attachment.isEmpty() ? link.toLocalFile() : attachment;
        menu.addAction(tr("webEngineView_action_SaveAs", "webEngineViewActionSaveAs"), this, [this, source] {
            // The report was cleared above, so it is put back for the Save As slot, which reads
            // its source from this member. The check against the shown mails happens there, and a
            // local link outside their lists is refused.
            m_reportedAttachment = source;
            slotActionAttachmentSaveAs();
        });
        break;
    }
    case MenuKind::Link:
        addLinkEntries();
        addSelectAll();
        break;
    case MenuKind::Selection:
        menu.addAction(tr("webEngineView_action_copy", "webEngineViewActionCopy"), this,
                       [this] { m_page->triggerAction(QWebEnginePage::Copy); })
            ->setShortcut(QKeySequence::Copy);
        addSelectAll();
        break;
    case MenuKind::Picture: {
        const QUrl media = data.mediaUrl();
        menu.addAction(tr("webEngineView_action_picSave", "webEngineViewActionPicSave"), this, [this, media] {
            // A local picture is later copied from this path; for others the address only serves
            // to propose a file name.
            const QString source = media.isLocalFile() ? media.toLocalFile() : media.toString();
            const QString target = askSavePath(this, proposedName(source), QStringLiteral("Any files (*)"));
            if (target.isEmpty())
                return;
            // The file is copied unchanged, so its format stays the same whatever suffix the user
            // chooses.
            if (media.isLocalFile()) {
                if (!copyFileReplacing(source, target))
                    qWarning() << "detailed mail image save as failed";
                return;
            }
            m_page->triggerAction(QWebEnginePage::CopyImageToClipboard);
            const QImage image = QApplication::clipboard()->image();
            // A null image means the clipboard gave no picture, and then no file is written.
            // Otherwise save() picks the format from the target's suffix and returns false if it
            // knows none.
            if (image.isNull())
                qWarning() << "cannot copy to clipboard";
            else
                qDebug() << "save image from clipboard:" << image.save(target);
        });
        menu.addAction(tr("webEngineView_action_picCopy", "webEngineViewActionPicCopy"), this,
                       [this] { m_page->triggerAction(QWebEnginePage::CopyImageToClipboard); });
        addSelectAll();
        // These two entries are what makes the menu taller, so the same condition has to be used
        // for the size below.
        if (!link.toString().isEmpty())
            addLinkEntries();
        break;
    }
    }
    // Set after all entries are added; the second argument matters only for pictures.
    menu.setFixedSize(menuSize(kind, kind == MenuKind::Picture && !link.toString().isEmpty()));
    MenuRunner::exec(&menu, QCursor::pos());
}

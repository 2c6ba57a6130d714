// The folder tree: display names, one account's items with its archive
// folders, box icons, unread counters and the tree's height.
#include "mail/mailpage/MailInfoForm.h"

#include <QFile>
#include <QIcon>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QtDebug>

#include "mail/shared/accountKind.h"
#include "mail/mailpage/folderTreeRules.h"
#include "public/DatabaseManager.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"

namespace {

// Box images in the order of the display-name test of refreshFolderIcons.
const char* const boxImages[] = {"shouxiang", "jiami", "fajian", "caogao", "sent", "yishanchu", "qlaji"};

QString skinImage(const QString& name, bool current)
{
    return QStringLiteral(":/Skin/brelmond_%1%2.png").arg(name, current ? QStringLiteral("02") : QStringLiteral("01"));
}

} // namespace

void MailInfoForm::initFolderNames()
{
    folderNameInbox = tr("folder_name_inbox", "folderNameInbox");
    folderNameEncrypt = tr("folder_name_encrypt", "folderNameEncrypt");
    folderNameSending = tr("folder_name_sending", "folderNameSending");
    folderNameDrafts = tr("folder_name_drafts", "folderNameDrafts");
    folderNameSent = tr("folder_name_sent", "folderNameSent");
    folderNameDeleted = tr("folder_name_deleted", "folderNameDeleted");
    folderNameJunk = tr("folder_name_junk", "folderNameJunk");
    folderNameArchive = tr("folder_name_archive", "folderNameArchive");
}

QTreeWidgetItem* MailInfoForm::addBoxItem(QTreeWidgetItem* parent, const QIcon& icon, const QString& text,
                                          const QString& boxName, bool editable)
{
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, text);
    item->setWhatsThis(0, text);
    item->setStatusTip(0, boxName);
    item->setIcon(0, icon);
    if (editable)
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    else
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QIcon MailInfoForm::boxIcon(const QString& itemText, bool current) const
{
    const QString names[] = {folderNameInbox, folderNameEncrypt, folderNameSending, folderNameDrafts,
                             folderNameSent,  folderNameDeleted, folderNameJunk};
    for (int i = 0; i < 7; ++i)
        if (!names[i].isEmpty() && itemText.contains(names[i]))
            return QIcon(skinImage(QString::fromLatin1(boxImages[i]), current));
    return QIcon(skinImage(QStringLiteral("wenjian"), current));
}

bool MailInfoForm::hasSendingMails(QString account)
{
    DatabaseManager db;
    const QVariant count = db.getVariantFromDBBySql(
        account, operateDB::currentThreadSuffix(),
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE boxtype=?").arg(mailTableName), {folderTree::boxSending});
    return count.toInt() > 0;
}

void MailInfoForm::addAccountFolderTree(QString account)
{
    // The item stays even when the reads below fail.
    auto* item = new QTreeWidgetItem(treeWidgetMailFormBoxInfo);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (isStoreUnreadable(account)) {
        addUnreadableAccountItem(item, account);
        fitFolderTree();
        return;
    }
    const bool sending = hasSendingMails(account);

    operateDB store;
    const accountKind::Kind kind = accountKind::kindOf(account);
    QList<QVariant> values;
    if (kind == accountKind::Kind::Gmail)
        values = store.getMultiValueFromDB(account, settingTableName, QStringLiteral("displayname,archivefolder"));
    else
        values = store.getMultiValueFromDB(account, settingTableName,
                                           QStringLiteral("displayname,mailtype,archivefolder"));
    if (values.isEmpty()) {
        qDebug().noquote() << "The folder tree of" << account << "has no boxes: its settings cannot be read.";
        return;
    }

    QString displayName = values.first().toString();
    if (!displayName.contains(QLatin1Char('(')))
        displayName = getUserAccountInfo().getAccountDisplayName(account);
    item->setText(0, displayName);
    item->setWhatsThis(0, account);
    const QString domain = account.section(QLatin1Char('@'), -1);
    const QString domainIcon = QStringLiteral(":/Skin/icon/%1.ico").arg(domain);
    item->setIcon(0, QIcon(QFile::exists(domainIcon) ? domainIcon : QStringLiteral(":/Skin/icon/generic.png")));

    addBoxItem(item, boxIcon(folderNameInbox, false), folderNameInbox, folderTree::boxInbox, false);
    addBoxItem(item, boxIcon(folderNameEncrypt, false), folderNameEncrypt, folderTree::boxEncrypt, false);
    if (sending)
        addBoxItem(item, boxIcon(folderNameSending, false), folderNameSending, folderTree::boxSending, false);
    addBoxItem(item, boxIcon(folderNameDrafts, false), folderNameDrafts, folderTree::boxDrafts, false);
    addBoxItem(item, boxIcon(folderNameSent, false), folderNameSent, folderTree::boxSent, false);
    addBoxItem(item, boxIcon(folderNameDeleted, false), folderNameDeleted, folderTree::boxDeleted, false);

    if (kind == accountKind::Kind::Imap && values.size() == 3) {
        addBoxItem(item, boxIcon(folderNameJunk, false), folderNameJunk, folderTree::boxJunk, false);
        addArchiveFolderItems(item, values.at(2).toString(), false);
        startThreadGetFolderListFromServer(account);
    }
    item->setExpanded(true);
    currentAccountItem = item;
    fitFolderTree();
}

void MailInfoForm::addArchiveFolderItems(QTreeWidgetItem* accountItem, QString archiveList, bool rebuild)
{
    const QList<folderTree::ArchiveEntry> entries = folderTree::parseArchiveList(archiveList);
    if (!accountItem || entries.isEmpty())
        return;
    QTreeWidgetItem* node = nullptr;
    const int last = accountItem->childCount() - 1;
    if (last >= 0 && accountItem->child(last)->text(0) == folderNameArchive)
        node = accountItem->child(last);
    else
        node = addBoxItem(accountItem, QIcon(skinImage(QStringLiteral("wenjian"), false)), folderNameArchive,
                          folderNameArchive, false);
    if (rebuild) {
        const bool currentInside = treeWidgetMailFormBoxInfo->currentItem()
                                   && treeWidgetMailFormBoxInfo->currentItem()->parent() == node;
        if (currentInside) {
            // The shown folder goes away with the rebuild; the node stands in.
            const QSignalBlocker block(treeWidgetMailFormBoxInfo);
            treeWidgetMailFormBoxInfo->setCurrentItem(node);
        }
        qDeleteAll(node->takeChildren());
    }
    const QSignalBlocker block(treeWidgetMailFormBoxInfo);
    for (const folderTree::ArchiveEntry& e : entries)
        addBoxItem(node, QIcon(skinImage(QStringLiteral("wenjian"), false)), e.name, e.server, true);
    fitFolderTree();
}

void MailInfoForm::fitFolderTree()
{
    if (!treeWidgetMailFormBoxInfo)
        return;
    constexpr int rowHeight = 36;
    int rows = 0;
    for (int i = 0; i < treeWidgetMailFormBoxInfo->topLevelItemCount(); ++i) {
        QTreeWidgetItem* account = treeWidgetMailFormBoxInfo->topLevelItem(i);
        rows += rowHeight;
        if (!account->isExpanded())
            continue;
        rows += rowHeight * account->childCount();
        const int last = account->childCount() - 1;
        if (last >= 0 && account->child(last)->text(0) == folderNameArchive && account->child(last)->isExpanded())
            rows += rowHeight * account->child(last)->childCount();
    }
    treeWidgetMailFormBoxInfo->resize(treeWidgetMailFormBoxInfo->width(), qMax(0, qMin(rows, height() - 230)));
    if (pushButtonAddNewAccount && widgetMainMenu)
        pushButtonAddNewAccount->move(widgetMainMenu->x() + 30, widgetMainMenu->y() - widgetMainMenu->height()
                                                                   - pushButtonAddNewAccount->height() - 44);
}

void MailInfoForm::slotTreeWidgetMailFormBoxItemExpanded(QTreeWidgetItem*)
{
    fitFolderTree();
}

void MailInfoForm::refreshFolderIcons()
{
    for (int i = 0; i < treeWidgetMailFormBoxInfo->topLevelItemCount(); ++i) {
        QTreeWidgetItem* account = treeWidgetMailFormBoxInfo->topLevelItem(i);
        for (int c = 0; c < account->childCount(); ++c) {
            QTreeWidgetItem* box = account->child(c);
            box->setIcon(0, boxIcon(box->text(0), false));
        }
        const int last = account->childCount() - 1;
        if (last >= 0 && account->child(last)->text(0) == folderNameArchive) {
            QTreeWidgetItem* node = account->child(last);
            for (int c = 0; c < node->childCount(); ++c)
                node->child(c)->setIcon(0, node->icon(0));
        }
    }
    QTreeWidgetItem* current = treeWidgetMailFormBoxInfo->currentItem();
    if (current && current->parent())
        current->setIcon(0, boxIcon(current->text(0), true));
}

int MailInfoForm::findAccountItemIndex(QString account)
{
    for (int i = 0; i < treeWidgetMailFormBoxInfo->topLevelItemCount(); ++i)
        if (treeWidgetMailFormBoxInfo->topLevelItem(i)->whatsThis(0) == account)
            return i;
    return -1;
}

void MailInfoForm::updateUnreadCounters(QString account)
{
    const int index = findAccountItemIndex(account);
    if (index < 0)
        return;
    QTreeWidgetItem* item = treeWidgetMailFormBoxInfo->topLevelItem(index);
    const folderTree::SqlRule hidden = folderTree::blacklistRule(blacklistOf(account));
    const QString extra = hidden.where.isEmpty() ? QString() : QStringLiteral(" AND ") + hidden.where;
    DatabaseManager db;
    const auto count = [&](const QString& condition) {
        QVariantList values{folderTree::boxInbox};
        values += hidden.values;
        return db
            .getVariantFromDBBySql(account, operateDB::currentThreadSuffix(),
                                   QStringLiteral("SELECT COUNT(*) FROM %1 WHERE boxtype=? AND readflag=0%2%3")
                                       .arg(mailTableName, condition, extra),
                                   values)
            .toInt();
    };
    const auto withCount = [](const QString& name, int n) {
        return n > 0 ? name + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') : name;
    };
    // The form's own text changes are no renames.
    const QSignalBlocker block(treeWidgetMailFormBoxInfo);
    if (item->childCount() > 0)
        item->child(0)->setText(0, withCount(folderNameInbox, count(QString())));
    if (item->childCount() > 1)
        item->child(1)->setText(0, withCount(folderNameEncrypt, count(QStringLiteral(" AND islock=1"))));
}

#pragma once
// The mail-list benchmark's data: two stores of inbox-like mails (dates over
// two years up to now, a tenth with the weekday written in Chinese, marked
// senders for the removal), a window factory that hands out no workers, and
// the list query the page issues.

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QStringList>
#include <QVector>

#include <algorithm>

#include "mail/mailpage/folderTreeRules.h"
#include "mail/mailList/TreeItem.h"
#include "mail/mailList/mailListColumns.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/mail_message.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"

namespace maillistBench {

using namespace mailList;

const QString kSmall = QStringLiteral("bench.small@example.org");
const QString kLarge = QStringLiteral("bench.large@example.org");
const QString kBlockMark = QStringLiteral("@blk.victim.example");
const QString kScatterMark = QStringLiteral("@sc.victim.example");

const char* const words[] = {"meeting", "report", "invoice", "quarterly", "update", "project", "deadline",
                             "review", "schedule", "budget", "contract", "proposal", "Re:", "Fwd:", "urgent",
                             "draft", "minutes", "customer", "shipment", "order", "\xe4\xbc\x9a\xe8\xae\xae",
                             "\xe6\x8a\xa5\xe5\x91\x8a", "\xe9\xa1\xb9\xe7\x9b\xae", "O'Brien", "100%"};
const char* const names[] = {"Ann Lee", "Bob Stone", "\xe7\x8e\x8b\xe4\xbc\x9f", "Chris O'Neil",
                             "Dana Fox", "Eve Park", "\xe6\x9d\x8e\xe5\xa8\x9c", "Frank Ma"};
const char* const zhDays[] = {"\xe5\x91\xa8\xe4\xb8\x80", "\xe5\x91\xa8\xe4\xba\x8c", "\xe5\x91\xa8\xe4\xb8\x89",
                              "\xe5\x91\xa8\xe5\x9b\x9b", "\xe5\x91\xa8\xe4\xba\x94", "\xe5\x91\xa8\xe5\x85\xad",
                              "\xe5\x91\xa8\xe6\x97\xa5"};

// Mail j of a store of n (j = 0 is the newest); mark goes into the sender's domain.
mail_message makeMail(int j, int n, const QDateTime& now, const QString& mark)
{
    QRandomGenerator rng(quint32(j) * 2654435761u + 17);
    mail_message m;
    resetMailMessageForReceive(m, QStringLiteral("m%1").arg(j, 7, 10, QLatin1Char('0')));
    const QString nick = QString::fromUtf8(names[rng.bounded(int(sizeof names / sizeof *names))]);
    m.qstrMailSenderNick = nick;
    m.qstrMailSenderComplete = nick + QStringLiteral("<user%1%2>").arg(rng.bounded(5000)).arg(
                                          mark.isEmpty() ? QStringLiteral("@example.com") : mark);
    QStringList subject;
    for (int w = 0, c = 3 + rng.bounded(6); w < c; ++w)
        subject << QString::fromUtf8(words[rng.bounded(int(sizeof words / sizeof *words))]);
    m.qstrMailSubject = subject.join(QLatin1Char(' '));
    const qint64 span = qint64(730) * 86400;
    const QDateTime when = now.addSecs(-(span * j) / n);
    m.qstrMailDate = operateDB::formatMailDate(when);
    if (j % 10 == 3)   // written by an older version under Chinese
        m.qstrMailDate = when.toString(QStringLiteral("yyyy-MM-dd(")) + QString::fromUtf8(zhDays[when.date().dayOfWeek() - 1])
                         + when.toString(QStringLiteral(") hh:mm:ss"));
    m.qstrMailReceiver = QStringLiteral("Me<me@example.org>,Team<team%1@example.org>").arg(j % 17);
    if (j % 3 == 0)
        m.qstrMailCC = QStringLiteral("Boss<boss@example.org>");
    m.qstrMailSize = QStringLiteral("%1KB").arg(2 + rng.bounded(200));
    m.qstrMailTextPlain = m.qstrMailSubject + QStringLiteral("\r\n") + QString(300, QLatin1Char('x'));
    m.bMailReadFlag = rng.bounded(10) < 7;
    m.bMailStarFlag = rng.bounded(50) == 0;
    m.bMailAttachMark = j % 8 == 0;
    m.bMailIsEncrypt = rng.bounded(20) == 0;
    if (m.bMailIsEncrypt)
        m.qstrMailEncryptedAttachName = QString::number(rng.generate64(), 16);
    m.bMailIsLock = m.bMailIsEncrypt && rng.bounded(5) == 0;
    return m;
}

// Marks of the large store: block victims (all of yesterday, 500 of last
// week, the rest in four blocks of long ago) and scattered ones (every
// twentieth row), for the removal.
QVector<QString> largeMarks(int n, const QDateTime& now)
{
    QVector<QString> marks(n);
    const QDate today = now.date();
    QVector<int> group(n);
    for (int j = 0; j < n; ++j)
        group[j] = TreeItem::groupKeyForDate(now.addSecs(-(qint64(730) * 86400 * j) / n).date(), today);
    const int want = qMin(5000, n / 20);
    int marked = 0;
    for (int j = 0; j < n && marked < want; ++j)
        if (group[j] == GroupYesterday) {
            marks[j] = kBlockMark;
            ++marked;
        }
    for (int j = 0, k = 0; j < n && k < 500 && marked < want; ++j)
        if (group[j] == GroupLastWeek) {
            marks[j] = kBlockMark;
            ++marked;
            ++k;
        }
    const int firstOld = int(std::find(group.begin(), group.end(), int(GroupLongAgo)) - group.begin());
    const int block = (want - marked) / 4;
    for (int b = 0; b < 4; ++b) {
        const int start = firstOld + (n - firstOld) * (2 * b + 1) / 9;
        for (int j = start; j < start + block && j < n; ++j)
            marks[j] = kBlockMark;
    }
    for (int j = 7; j < n; j += 20)
        if (marks[j].isEmpty())
            marks[j] = kScatterMark;
    return marks;
}

bool createStore(const QString& account, int n, const QVector<QString>& marks, const QDateTime& now)
{
    operateDB store;
    if (!store.createAccountStore(account, false))
        return false;
    // An IMAP account whose receiver the bench factory never hands out.
    if (!store.executeSqlQueryAction(
            account,
            QStringLiteral("INSERT INTO %1 (mailaddress, password, mailtype, recserver, recport, recssl, settime, "
                           "interval, havesetseccode) VALUES (?,?,?,?,?,?,?,?,?)")
                .arg(settingTableName),
            QStringLiteral("bench"),
            {account, getUserAccountInfo::encryptSettingValue(QStringLiteral("secret")), QStringLiteral("IMAP"),
             QStringLiteral("127.0.0.1"), QStringLiteral("1"), 1, 0, 15, 1}))
        return false;
    QSqlDatabase db = store.getDatabase(account);
    db.transaction();
    for (int j = n - 1; j >= 0; --j)   // oldest first, as they arrived
        if (!store.insertTransactionIntoLocalDB(db, makeMail(j, n, now, marks.value(j)), "bench:"))
            return false;
    return db.commit();
}

// The page gets no workers: nothing talks to a server while it is measured.
class QuietFactory : public WindowFactory
{
public:
    ThreadPublic* createThreadPublic(const QString&, int, const QString&, const QString&, const QString&,
                                     QObject*) override
    {
        return nullptr;
    }
    QThread* createGmailTokenFetch(const QString&, QObject*) override { return nullptr; }
    ThreadPOP* createThreadPOP(QObject*) override { return nullptr; }
    ThreadIMAP* createThreadIMAP(QObject*) override { return nullptr; }
    QThread* createThreadGmail(QObject*) override { return nullptr; }
};

void writeAccountList(const QStringList& accounts)
{
    QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
    list.open(QIODevice::WriteOnly);
    for (const QString& a : accounts)
        list.write("\n" + a.toUtf8() + "\r\n");
}

// The SELECT the page issues for an account's Inbox.
folderTree::SqlRule inboxRule(const QString& account)
{
    const QVariant stored = operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("blacklist"));
    return folderTree::boxRule(folderTree::boxInbox, folderTree::blacklistEntries(stored.toString()));
}

int mailRows(const QAbstractItemModel* model)
{
    int n = 0;
    for (int g = 0; g < model->rowCount(); ++g)
        n += model->rowCount(model->index(g, 0));
    return n;
}

} // namespace maillistBench

// New mails into the shown list. The receivers announce every mail they
// stored; those of the shown box go into the list in slices, one insertion
// per date group each, and a slice takes only what fits into a few
// milliseconds, so that a run of thousands of mails never holds the event
// loop: the view lays out, paints and takes input between two slices.
#include "mail/mailpage/MailInfoForm.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <climits>

#include "mail/mailList/MailListController.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailpage/folderTreeRules.h"

namespace {
// Bounds of a slice, whatever the last one's pace said.
constexpr int minSliceRows = 16;
constexpr int maxSliceRows = 4096;
// Mails that went in are dropped from the queue's front in chunks.
constexpr int compactAfter = 4096;
// Rows the filter above may walk for one slice (TreeModel::addMails): a
// few milliseconds, whatever the size of the groups the mails land in.
constexpr qint64 arrivalSliceWalk = 4000000;
} // namespace

void MailInfoForm::slotUpdateMailList(QString account, QString box, MailMessage mail)
{
    // Other boxes and accounts find the mail in the store when shown.
    if (account != currentAccount || box != currentBox || !mailList)
        return;
    arrivedMails.append(mail);
    if (!arrivalTimer) {
        arrivalTimer = new QTimer(this);
        arrivalTimer->setSingleShot(true);
        connect(arrivalTimer, &QTimer::timeout, this, &MailInfoForm::insertArrivalSlice);
    }
    // The first mail waits a moment for the ones behind it; a slice that
    // left a backlog has already asked for the next turn.
    if (!arrivalTimer->isActive())
        arrivalTimer->start(arrivalFlushMs);
}

void MailInfoForm::insertArrivalSlice()
{
    QElapsedTimer clock;
    clock.start();
    const int taken = insertArrivedMails(arrivalSliceRows, arrivalSliceWalk);
    const qint64 spent = clock.nsecsElapsed();
    // As many as this slice's pace fits into the budget next time.
    if (taken > 0) {
        const double perMail = qMax(1.0, double(spent) / taken);
        arrivalSliceRows = qBound(minSliceRows, int(arrivalSliceBudgetMs * 1e6 / perMail), maxSliceRows);
    }
    // The rest in a later turn. 1 ms, not 0: a zero timer can come due
    // again within the same pass over the due timers, before the view has
    // painted or any input was read.
    if (arrivedMailsWaiting() > 0)
        arrivalTimer->start(1);
    else
        announceWaitingNotices();
}

int MailInfoForm::insertArrivedMails(int limit, qint64 maxWalk)
{
    const int end = arrivedTaken + qMin(limit, arrivedMailsWaiting());
    if (!mailList || end == arrivedTaken)
        return 0;
    TreeModel* model = mailList->model();
    QList<mail_message> slice;
    QVector<int> from;   // the queue position of each mail of the slice
    QSet<QString> inSlice;
    for (int i = arrivedTaken; i < end; ++i) {
        const MailMessage& mail = arrivedMails.at(i);
        // Listed already: the box was loaded from the store after the mail
        // was stored, or it was announced twice.
        if (model->containsMailId(mail.qstrMailID) || inSlice.contains(mail.qstrMailID))
            continue;
        // What the list query hides, a reload would take away again.
        if (folderTree::hiddenByBlacklist(mail.qstrMailSenderComplete, arrivalHiddenSenders))
            continue;
        inSlice.insert(mail.qstrMailID);
        slice.append(mail);
        from.append(i);
    }
    // One insertion per date group; its header count and the view's open
    // state and span follow once. Mails that would land at too many places
    // among the rows wait for the next slice.
    const int went = mailList->addMails(slice, maxWalk);

    const int next = went < slice.size() ? from.at(went) : end;
    const int taken = next - arrivedTaken;
    arrivedTaken = next;
    if (arrivedTaken == arrivedMails.size()) {
        arrivedMails.clear();
        arrivedTaken = 0;
    } else if (arrivedTaken >= compactAfter) {
        arrivedMails.erase(arrivedMails.begin(), arrivedMails.begin() + arrivedTaken);
        arrivedTaken = 0;
    }
    return taken;
}

void MailInfoForm::flushArrivedMails()
{
    if (arrivalTimer)
        arrivalTimer->stop();
    insertArrivedMails(INT_MAX, -1);
    arrivedMails.clear();
    arrivedTaken = 0;
    announceWaitingNotices();
}

void MailInfoForm::dropArrivedMails()
{
    // The list is loaded again from the store, which holds them.
    arrivedMails.clear();
    arrivedTaken = 0;
    if (arrivalTimer)
        arrivalTimer->stop();
    announceWaitingNotices();
}

void MailInfoForm::announceNewMail(int newCount, const QString& account, const QString& mailId, const QString& box)
{
    // The run's last mails may still be on their way into the list: the
    // announcement names them once they are there.
    if (arrivedMailsWaiting() > 0)
        noticesAfterArrivals.append({newCount, account, mailId, box});
    else
        popupNewMailTip(newCount, account, mailId, box);
}

void MailInfoForm::announceWaitingNotices()
{
    const QList<NewMailNotice> notices = std::move(noticesAfterArrivals);
    noticesAfterArrivals.clear();
    for (const NewMailNotice& n : notices)
        popupNewMailTip(n.newCount, n.account, n.mailId, n.box);
}

// The conversation view: the page's calls, each checked against the mails
// the view shows, and the flag states to and from the mail page. A flag
// boolean on these roads is "cleared": true when the flag is off.
#include "mail/reading/MailChatForm.h"

#include "mail/reading/conversationPage.h"

#include <QSet>
#include <QtDebug>

#include <algorithm>

namespace {
// A column missing from the record reads as an empty string, not as an error.
QString col(const QSqlRecord& r, const char* name)
{
    return r.value(QLatin1String(name)).toString();
}
} // namespace

// Operations 1, 2 and 3 are reply, reply to all and forward, the numbers runMailCommand sends too;
// 5 deletes. Another number, a foreign account or a key not shown is dropped before a record is
// read.
void MailChatForm::slotOperationFromJS(QString account, QString mailKey, int operation)
{
    const bool known = operation == 1 || operation == 2 || operation == 3 || operation == 5;
    if (account != m_account || !known || indexOfKey(mailKey) < 0) {
        qDebug() << "conversation view: page operation on nothing it shows, ignored";
        return;
    }
    const QSqlRecord mail = recordFor(mailKey);
    // Forwarding is checked here as well as in the menu, because the page can ask for it without
    // any menu.
    if (operation == 5)
        emit signalDeleteFromChatForm(account, mail, 0);
    else if (operation == 3 && mail.value(QStringLiteral("isdisableforwarding")).toBool())
        qDebug() << "conversation view: forwarding of this mail is disabled";
    else
        emit signalActionFromChatForm(account, mail, operation);
}

void MailChatForm::slotShowNextMail(bool next)
{
    // The list moves its own selection; the record is only a hint, and
    // empty when nothing is shown.
    emit signalMailListItemChanged(next, m_records.isEmpty() ? QSqlRecord() : m_records.last());
}

// Keeps the key for the next context menu, which takes and clears it. A refused key leaves the
// earlier report in place.
void MailChatForm::slotGetMailTime(QString mailKey)
{
    if (indexOfKey(mailKey) < 0) {
        qDebug() << "conversation view: reported mail is not shown, ignored";
        return;
    }
    m_reportedKey = mailKey;
}

// Only membership in a list is tested here; whether the file exists is checked by
// isShownAttachment when it is copied.
void MailChatForm::slotAttachmentContextMenu(QString location)
{
    for (const QSqlRecord& r : qAsConst(m_records)) {
        if (conversationPage::attachmentPaths(col(r, "attachment")).contains(location)) {
            m_reportedAttachment = location;
            return;
        }
    }
    qDebug() << "conversation view: reported attachment is no attachment of these mails, ignored";
}

// All or nothing: one id that is not shown refuses the whole request. The empty list needs its own
// test, since all_of is true for it.
bool MailChatForm::acceptsIds(const QString& account, const QStringList& ids) const
{
    if (account != m_account || ids.isEmpty())
        return false;
    return std::all_of(ids.begin(), ids.end(), [this](const QString& id) { return m_mailIds.contains(id); });
}

// Changes the view's own records only; telling the list or the page is left to the callers. The
// value is the flag itself, so callers that hold "cleared" pass its negation.
void MailChatForm::setFlag(const QStringList& ids, const char* column, bool value)
{
    const bool lock = qstrcmp(column, "islock") == 0;
    for (QSqlRecord& r : m_records) {
        if (!ids.contains(col(r, "mailid")))
            continue;
        // A mail that is not encrypted has no lock to change, so it keeps its value even when its
        // id is named.
        if (lock && !r.value(QStringLiteral("isencrypt")).toBool())
            continue;
        r.setValue(QLatin1String(column), value);
    }
}

// One value for the whole conversation: read flags 1, 1, 0 give 1, and so do star flags 0, 0, 1.
// With no records the answer is 0 for every column.
int MailChatForm::conversationState(const char* column) const
{
    // Read: 1 while some mail is unread. Star and lock: 1 while some mail
    // has the flag.
    const bool read = qstrcmp(column, "readflag") == 0;
    for (const QSqlRecord& r : m_records) {
        const bool set = r.value(QLatin1String(column)).toBool();
        if (read ? !set : set)
            return 1;
    }
    return 0;
}

void MailChatForm::slotChangeMailLockState(QString account, QStringList ids, bool cleared)
{
    if (!acceptsIds(account, ids) || !anyEncrypted()) {
        qDebug() << "conversation view: lock request for mails it does not show or cannot lock, ignored";
        return;
    }
    // The records change before the signal goes out, so a receiver that asks this view finds the
    // new state.
    setFlag(ids, "islock", !cleared);
    emit signalChangeMailLockStateFromChat(account, ids, cleared);
}

// The page has changed its own display already, so no script is run back; the lock slot works the
// same way.
void MailChatForm::slotChangeMailStarState(QString account, QStringList ids, bool cleared)
{
    if (!acceptsIds(account, ids)) {
        qDebug() << "conversation view: star request for mails it does not show, ignored";
        return;
    }
    setFlag(ids, "starflag", !cleared);
    emit signalChangeMailStarStateFromChat(account, ids, cleared);
}

namespace {
// The named mails that this conversation holds.
QStringList shownOf(const QString& joined, const QStringList& shown)
{
    // Unlike acceptsIds this filters: with mails 12 and 15 shown, "12;15;99" gives 12 and 15. The
    // sender may name mails of other conversations too.
    QStringList out;
    for (const QString& id : joined.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (shown.contains(id))
            out << id;
    }
    return out;
}
} // namespace

// The road from the mail page to this view. No signal is emitted, which would send the change back
// to where it came from.
void MailChatForm::slotChangeMailReadStateFromMailInfo(QString ids, bool cleared)
{
    const QStringList named = shownOf(ids, m_mailIds);
    if (named.isEmpty())
        return;
    setFlag(named, "readflag", !cleared);
    // The page gets the state of the conversation, not of the named mail: with two unread mails,
    // marking one as read still sends 1.
    runScript(QStringLiteral("changeReadState(%1)").arg(conversationState("readflag")));
}

void MailChatForm::slotChangeMailStarStateFromMailInfo(QString ids, bool cleared)
{
    const QStringList named = shownOf(ids, m_mailIds);
    if (named.isEmpty())
        return;
    setFlag(named, "starflag", !cleared);
    runScript(QStringLiteral("changeStarState(%1)").arg(conversationState("starflag")));
}

void MailChatForm::slotChangeMailLockStateFromMailInfo(QString ids, bool cleared)
{
    const QStringList named = shownOf(ids, m_mailIds);
    if (named.isEmpty())
        return;
    // setFlag skips mails that are not encrypted, so the state sent below may be unchanged.
    setFlag(named, "islock", !cleared);
    runScript(QStringLiteral("changeLockState(%1)").arg(conversationState("islock")));
}

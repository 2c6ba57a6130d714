/*
 * Runs one contact job per thread start: fetch, add, delete or change, as fixed by the
 * constructor's action. The setters store the job's input in members without a lock, so they have
 * to be called before the thread starts. run() gets a result word from the job and emits it with
 * the object name. The jobs post to the server synchronously and look at the interruption flag
 * between steps. A fetch sorts the reply's rows by account and writes them to the local stores; an
 * add that got something done ends with such a fetch.
 */
#include "thread/ThreadContact.h"

#include "platform/crashHandler.h"
#include "public/PinyinConverter.h"
#include "public/ServerUrls.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/jsonText.h"
#include "public/operateDB.h"
#include "public/redact.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QtDebug>

// Tells a valid reply without contacts apart from a failure. The fetch returns it before any
// write, so contacts already stored locally stay as they are.
const QString contactResultEmpty = QStringLiteral("empty");

namespace {

// What the fetch's log line shows of a reply: a list of thousands of
// contacts written whole on every showing of the contacts page would
// rotate the day's log.
constexpr int loggedReplyBytes = 2048;

QString errorWord()
{
    return QString::fromLatin1(resultError);
}

// For log text only: a body cut at loggedReplyBytes may end inside a multi-byte character, which
// then decodes to a replacement character.
QString bodyText(const QByteArray& body)
{
    return redactSecrets(QString::fromUtf8(body));
}

// The entries whose address is new: not known and not earlier in the list.
// The comparison is exact, with case; an entry without address is dropped.
QStringList newEntries(const QStringList& entries, const QStringList& knownMails)
{
    getUserAccountInfo util;
    // One set covers both rules: it starts with the known addresses and grows with each entry
    // kept. With a known, the entries a, b, b, B leave b and B.
    QSet<QString> seen(knownMails.cbegin(), knownMails.cend());
    QStringList kept;
    for (const QString& entry : entries) {
        QString name;
        QString address;
        util.getNameAndAddress(entry, name, address);
        if (address.isEmpty()) {
            qDebug().noquote() << QStringLiteral("add contacts: an entry without address skipped: ") + entry;
            continue;
        }
        if (seen.contains(address))
            continue;
        seen.insert(address);
        kept << entry;
    }
    return kept;
}

} // namespace

ThreadContact::ThreadContact(QString account, ThreadContactAction action, QObject* parent)
    : QThread(parent)
    , m_account(account)
    , m_action(action)
{
    QBreakpadHandler::instance()->setDumpPath(dumpFolderOfToday(appDataPath));
}

ThreadContact::~ThreadContact()
{
    // The flag is set before quit(), so that a job whose wait for a reply ends early already finds
    // it set. wait() then holds the destructor until run() has returned, because run() still uses
    // this object's members.
    requestInterruption();
    quit();
    wait();
}

void ThreadContact::setAddContactList(QStringList entries)
{
    m_addList = entries;
}

void ThreadContact::setDeleteContactList(QStringList dataIds)
{
    m_deleteList = dataIds;
}

void ThreadContact::setModifyContactInfo(QString dataId, QString nickName, QString mail)
{
    m_modifyDataId = dataId;
    m_modifyNickName = nickName;
    m_modifyMail = mail;
}

void ThreadContact::setSendMailSuccessFlag(bool sent)
{
    m_sendMailSuccess = sent;
}

void ThreadContact::slotStopThreadByManual()
{
    // Sets the flag but does not call quit(), so a request in flight still waits for its reply;
    // the job leaves out its remaining steps at the next stopsHere check.
    requestInterruption();
}

void ThreadContact::deleteContactFromLocalDB()
{
    operateDB().deleteContactFromLocalDB(m_account);
}

QStringList ThreadContact::filterNewContacts(const QStringList& entries)
{
    bool ok = false;
    const QStringList known = getLocalContactMails(&ok);
    // A store that cannot be read gives an empty list, the same answer as when every entry is
    // known. Filtering against an unread list would pass known contacts off as new.
    return ok ? newEntries(entries, known) : QStringList();
}

QStringList ThreadContact::getLocalContactMails(bool* ok)
{
    return operateDB().getLocalContactMails(m_account, ok);
}

void ThreadContact::run()
{
    const QString name = objectName();
    // Starts as the failure word, so an action outside the four cases reports an error. The signal
    // below is emitted however the job ends, after a stop too.
    QString result = errorWord();
    switch (m_action) {
    case ContactActionFetch:
        result = getContactsFromServer();
        break;
    case ContactActionAdd:
        result = addContactListToServer();
        break;
    case ContactActionDelete:
        result = deleteContactOnServer();
        break;
    case ContactActionChange:
        result = modifyContactOnServer();
        break;
    default:
        qDebug().noquote() << QStringLiteral("contact job %1: no such action").arg(int(m_action));
        break;
    }
    emit signalThreadContactProcessOver(name, result);
}

bool ThreadContact::stopsHere(const QString& leftUndone) const
{
    // Asked before a step that can still be left out. On true the caller has to skip that step and
    // not count it as done; the text is logged only then.
    if (!isInterruptionRequested())
        return false;
    qDebug().noquote() << QStringLiteral("contact job of %1 stopped, left undone: %2").arg(m_account, leftUndone);
    return true;
}

bool ThreadContact::carriedOut(getUserAccountInfo& util, int status, const QByteArray& body) const
{
    // The server says "done" with isSuccess false; true means refused.
    if (status == 200)
        return !util.getJsonParseResultFromHttpServer(body);
    // The destructor's quit ends the wait for a reply at once.
    if (status == 0 && isInterruptionRequested())
        qDebug().noquote() << QStringLiteral("contact job of %1: the request in flight was cut short by the stop, "
                                             "the server may still carry it out")
                                  .arg(m_account);
    return false;
}

// ------------------------------------------------------------------ fetch

QString ThreadContact::getContactsFromServer()
{
    if (stopsHere(QStringLiteral("the fetch of the contact list")))
        return errorWord();
    const QString url = ServerUrls::fill(ServerUrls::selectFriendUrl(), {m_account});
    // Starting at 0 makes a post that leaves the status alone count as failed, since only 200 is
    // accepted.
    int status = 0;
    QByteArray body;
    getUserAccountInfo().postInfoToServerSynchronously(url, status, body);
    return storeFetchReply(status, body);
}

QString ThreadContact::storeFetchReply(int status, const QByteArray& body)
{
    // Turns the reply into rows grouped by store account, writes each group with one call and
    // returns a single word for all. Every check of the reply comes before the first write, so a
    // bad reply leaves the stores untouched.
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    const bool parsed = parseError.error == QJsonParseError::NoError;
    // Safe to read before the checks: a failed parse leaves a null document, whose object and list
    // are empty, so the log line shows 0 entries.
    const QJsonArray list = doc.object().value(QLatin1String("friendList")).toArray();
    qDebug().noquote() << QStringLiteral("getContact response---- %1 bytes, %2 entries: ")
                                  .arg(body.size())
                                  .arg(list.size())
                              + bodyText(body.left(loggedReplyBytes));

    // The status goes first, so an HTML error page is logged with its HTTP status and not as a
    // parse error.
    if (status != 200) {
        qDebug().noquote() << QStringLiteral("get contact from server failed: HTTP status %1").arg(status);
        return errorWord();
    }
    if (!parsed) {
        qDebug().noquote() << QStringLiteral("get contact from server failed:") + parseError.errorString();
        return errorWord();
    }
    // A bare [] parses without error but yields an empty list; without this check it would be
    // reported as an empty contact list.
    if (!doc.isObject()) {
        qDebug().noquote() << QStringLiteral("get contact from server failed: the reply is no JSON object");
        return errorWord();
    }
    // A missing friendList, or one that is not an array, ends here as well.
    if (list.isEmpty()) {
        qDebug().noquote() << QStringLiteral("get contacts from server is empty for user ") + m_account;
        return contactResultEmpty;
    }

    // Each row goes to the store of the account it names: this worker's
    // account or another one signed in, whatever the letter case of the
    // reply. A row that names an address that is not signed in has no store
    // and is left out.
    QStringList signedIn;
    getUserAccountInfo util;
    util.getUserNameList(signedIn);
    // Returns the local spelling of the account, not the reply's, because the result is the key of
    // byStore and selects the store file: USER in the reply becomes user when that is how it is
    // signed in. The worker's own account matches even if signedIn lacks it.
    auto storeAccountOf = [&](const QString& userMail) -> QString {
        if (userMail.compare(m_account, Qt::CaseInsensitive) == 0)
            return m_account;
        for (const QString& other : qAsConst(signedIn))
            if (userMail.compare(other, Qt::CaseInsensitive) == 0)
                return other;
        return QString();
    };

    // The two vectors run in parallel: positions[k] is the reply index of rows[k], so both must be
    // appended together.
    struct StoreRows
    {
        QVector<contact_info> rows;
        QVector<int> positions;   // in the reply, for the result word
    };
    QHash<QString, StoreRows> byStore;
    // QHash has no dependable order, so this list keeps each account once, in the order of its
    // first row.
    QStringList storeOrder;
    PinyinConverter pinyin;
    int skipped = 0;
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject element = list.at(i).toObject();
        contact_info c;
        c.dataid = jsonToText(element.value(QLatin1String("dataId")));
        // Dropped without a log line and not counted in skipped. Its index is still used up, so
        // the later positions keep matching the reply.
        if (c.dataid.isEmpty())
            continue;
        const QString userMail = jsonToText(element.value(QLatin1String("userMail")));
        const QString target = storeAccountOf(userMail);
        if (target.isEmpty()) {
            ++skipped;
            qDebug().noquote() << QStringLiteral("contact %1 skipped: %2 is not signed in here")
                                      .arg(c.dataid, userMail.isEmpty() ? QStringLiteral("(no account)") : userMail);
            continue;
        }
        c.important = jsonIsTrue(element.value(QLatin1String("important")));
        c.friendnickname = jsonToText(element.value(QLatin1String("friendNickName")));
        c.friendmail = jsonToText(element.value(QLatin1String("friendMail")));
        c.usermail = target;
        c.portrait = util.getOfficialAccountIcon(c.friendmail);
        c.friendnamepinyin = pinyin.getPinyin(c.friendnickname.toLower());
        // Has to come before byStore[target], which inserts the key and would make the account
        // look already listed.
        if (!byStore.contains(target))
            storeOrder << target;
        StoreRows& rows = byStore[target];
        rows.rows.append(c);
        rows.positions.append(i);
    }

    // The last check before the writes. The store loop has none, so a stop that arrives later does
    // not leave some accounts stored and others not.
    if (stopsHere(QStringLiteral("storing %1 fetched contact(s)").arg(list.size())))
        return errorWord();

    // One word per reply entry, by reply index; an entry that was skipped keeps an empty word. The
    // search at the end runs backwards past those: success, error, empty returns error.
    QVector<QString> words(list.size());
    operateDB store;
    for (const QString& target : qAsConst(storeOrder)) {
        const StoreRows& rows = byStore.value(target);
        // A missing store file fails only its own account's rows; the other accounts are still
        // written.
        if (!QFile::exists(operateDB::storeFilePath(target))) {
            qDebug().noquote() << QStringLiteral("td insert contact failed: no store,user:") + target;
            for (int position : rows.positions)
                words[position] = errorWord();
            continue;
        }
        // Only this account's rows follow the server's list: rows filed
        // under another account are not all of that account's contacts.
        const QStringList stored = store.insertContactInfoListToLocalDB(target, rows.rows, target == m_account);
        // Carries the words back to reply order: with positions 0 and 2, stored words 0 and 1 go
        // to words[0] and words[2]. If the store returns fewer words than rows, the rest count as
        // errors.
        for (int k = 0; k < rows.positions.size(); ++k)
            words[rows.positions.at(k)] = stored.value(k, errorWord());
    }
    if (skipped > 0)
        qDebug().noquote() << QStringLiteral("get contacts: %1 contact(s) of accounts not signed in skipped").arg(skipped);

    // The word of the last contact stored; "error" when none was.
    for (int i = words.size() - 1; i >= 0; --i)
        if (!words.at(i).isEmpty())
            return words.at(i);
    // Reached, for example, when every entry lacked a dataId or named an account that is not
    // signed in.
    return errorWord();
}

// -------------------------------------------------------------------- add

QString ThreadContact::addContactListToServer()
{
    // Separates an account that has no contacts yet, where the job goes on, from a failed read,
    // where it ends.
    bool known = false;
    const QStringList knownMails = getLocalContactMails(&known);
    if (!known) {
        // Without the known addresses every recipient would be added again.
        qDebug().noquote() << QStringLiteral("add contacts: the contacts of %1 cannot be read, nothing added")
                                  .arg(m_account);
        return errorWord();
    }
    // The filtered list replaces the member, so the loop, the logged counts and the statistic
    // below see only new entries. When none is left, no add is sent and the result can still be
    // success.
    m_addList = newEntries(m_addList, knownMails);

    getUserAccountInfo util;
    // allDone decides the result word, added decides whether the list is fetched again. If the
    // second of three adds fails, added is 2 and allDone false: the fetch still runs, but the job
    // reports an error.
    bool allDone = true;
    int added = 0;
    for (int i = 0; i < m_addList.size(); ++i) {
        // The text names what remains, the current entry included: at i = 1 of 3 it says 2 of 3
        // and lists the last two.
        if (stopsHere(QStringLiteral("%1 of %2 contact(s) to add: %3")
                          .arg(m_addList.size() - i)
                          .arg(m_addList.size())
                          .arg(m_addList.mid(i).join(QLatin1Char(','))))) {
            allDone = false;
            break;
        }
        QString name;
        QString address;
        util.getNameAndAddress(m_addList.at(i), name, address);
        if (addSingleContactToServer(m_account, name, address))
            ++added;
        else
            allDone = false;
    }

    // Depends on the flag and the stop check, not on how the single adds went.
    if (m_sendMailSuccess) {
        if (stopsHere(QStringLiteral("the send statistic")))
            allDone = false;
        else
            util.sendRequestAfterSendMailSuccess(m_addList.join(QLatin1Char(',')));
    }

    // The local table learns the new contacts now, so the next send to them
    // adds nothing; its outcome is only logged.
    if (added > 0) {
        if (stopsHere(QStringLiteral("the fetch after %1 added contact(s)").arg(added))) {
            allDone = false;
        } else {
            const QString fetched = getContactsFromServer();
            if (fetched != resultSuccess)
                qDebug().noquote() << QStringLiteral("add contacts: the list fetched afterwards gave ") + fetched;
        }
    }
    return allDone ? resultSuccess : errorWord();
}

bool ThreadContact::addSingleContactToServer(QString account, QString nickName, QString mail)
{
    // The values travel in the url itself, which is why it passes through redactSecrets before it
    // is logged.
    const QString url = ServerUrls::fill(ServerUrls::addFriendUrl(), {account, nickName, mail});
    qDebug().noquote() << QStringLiteral("add Single Contact To Server : ") + redactSecrets(url);
    getUserAccountInfo util;
    int status = 0;
    QByteArray body;
    util.postInfoToServerSynchronously(url, status, body);
    qDebug().noquote() << QStringLiteral("baResponse: ") + bodyText(body);
    if (carriedOut(util, status, body)) {
        qDebug() << "add contact to server success!";
        return true;
    }
    qDebug().noquote() << QStringLiteral("add contact to server failed: ") + bodyText(body);
    return false;
}

// ---------------------------------------------------------- delete, change

QString ThreadContact::deleteContactOnServer()
{
    // Blank ids are left out, the others are sent as given, untrimmed. If nothing remains, no
    // request is made and the job reports success.
    QStringList ids;
    for (const QString& id : qAsConst(m_deleteList))
        if (!id.trimmed().isEmpty())
            ids << id;

    getUserAccountInfo util;
    // Once false it stays false, so a single failed id or a stop makes the whole job an error even
    // if other contacts were deleted. No fetch follows and the local table is not changed here.
    bool allDone = true;
    for (int i = 0; i < ids.size(); ++i) {
        if (stopsHere(QStringLiteral("%1 of %2 contact(s) to delete: %3")
                          .arg(ids.size() - i)
                          .arg(ids.size())
                          .arg(ids.mid(i).join(QLatin1Char(','))))) {
            allDone = false;
            break;
        }
        // The id comes before the account here, whereas the add request starts with the account;
        // the order has to fit each url's pattern.
        const QString url = ServerUrls::fill(ServerUrls::deleteFriendUrl(), {ids.at(i), m_account});
        qDebug().noquote() << QStringLiteral("delete Contact url : ") + redactSecrets(url);
        int status = 0;
        QByteArray body;
        util.postInfoToServerSynchronously(url, status, body);
        qDebug().noquote() << QStringLiteral("baResponse: ") + bodyText(body);
        // Every id is tried, whatever became of the earlier ones.
        if (carriedOut(util, status, body)) {
            qDebug() << "delete contact to server success!";
        } else {
            qDebug().noquote() << QStringLiteral("delete contact to server failed: ") + bodyText(body);
            allDone = false;
        }
    }
    return allDone ? resultSuccess : errorWord();
}

QString ThreadContact::modifyContactOnServer()
{
    // The only check of this job, as it consists of one request; a stop after it no longer
    // prevents the post.
    if (stopsHere(QStringLiteral("the change of contact ") + m_modifyDataId))
        return errorWord();
    // Nickname and mail are both sent, whether or not they changed, so setModifyContactInfo must
    // be given the full pair.
    const QString url = ServerUrls::fill(ServerUrls::updateFriendUrl(),
                                         {m_modifyDataId, m_account, m_modifyNickName, m_modifyMail});
    qDebug().noquote() << QStringLiteral(" Modify Contact url : ") + redactSecrets(url);
    getUserAccountInfo util;
    int status = 0;
    QByteArray body;
    util.postInfoToServerSynchronously(url, status, body);
    qDebug().noquote() << QStringLiteral("baResponse: ") + bodyText(body);
    if (carriedOut(util, status, body)) {
        qDebug() << "modify contact to server success!";
        // Means that the server accepted the change; the local table is not updated in this job.
        return resultSuccess;
    }
    qDebug().noquote() << QStringLiteral("modify contact to server failed: ") + bodyText(body);
    return errorWord();
}

/*
 * Reads and writes an account's local SQLite store: settings row, tokens, blacklist, contacts,
 * appointments and quick replies, plus the date texts kept in it. The account address selects the
 * database through getDatabase, and values supplied by callers are bound to statements instead of
 * being pasted into the SQL. Writers of appointments share insertAppointment, and single
 * appointments are read back through appointmentRow. Mail dates are written by formatMailDate and
 * read by parseMailDateParts, so a change to the one format must be matched in the other. Many
 * failures are only logged, so a caller of a void method does not learn of them.
 */
#include "public/operateDB.h"
#include "public/operateDB_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include "public/clock.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"

using storeDetail::textValue;

namespace {

// With an English day name this gives text such as 2024-03-05(Tue) 09:07:00. parseMailDateParts
// must keep accepting whatever this produces.
const char mailDateFormat[] = "yyyy-MM-dd(ddd) hh:mm:ss";
const char createTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// "Too long ago": the callers allow a new verification code from 61 on.
constexpr qint64 codeSentLongAgo = 61;

// The %1 is filled with the table name before preparing, since SQL parameters can stand for values
// but not for tables. OR REPLACE drops a row that collides on a unique key as a whole, so columns
// not listed here do not survive from the old row.
const char insertAppointmentSql[] =
    "INSERT OR REPLACE INTO %1 (appointmentid,startdate,starttime,remindcontent,createtime,"
    "mailid,state,usermail) "
    "VALUES (:appointmentid,:startdate,:starttime,:remindcontent,:createtime,:mailid,:state,"
    ":usermail)";

const char insertQuickReplySql[] =
    "INSERT OR REPLACE INTO %1 (mailid,readflag,sendernick,subject,date,size,isencrypt,receiver,"
    "content,sendercomplete,isnormalmail,islock,boxtype) "
    "VALUES (:mailid,:readflag,:sendernick,:subject,:date,:size,:isencrypt,:receiver,:content,"
    ":sendercomplete,:isnormalmail,:islock,:boxtype)";

// Translation identifiers come in pairs; either key may carry the text.
QString translatedText(const char* snakeKey, const char* camelKey)
{
    // translate returns the key itself when it finds no translation, so a result equal to the key
    // counts as missing. If both keys are missing, the caller gets the first key as visible text.
    const QString snake = QCoreApplication::translate("Tavix", snakeKey);
    if (snake != QLatin1String(snakeKey))
        return snake;
    const QString camel = QCoreApplication::translate("Tavix", camelKey);
    if (camel != QLatin1String(camelKey))
        return camel;
    return snake;
}

// Common insert of updateLocalDBForAddAppointment and updateCalendarInfoTable. It returns false
// when either preparing or executing fails and then puts the database's message into *error; error
// may be null.
bool insertAppointment(QSqlDatabase db, const QString& id, const QString& startdate,
                       const QString& starttime, const QString& remindcontent,
                       const QString& createtime, const QString& mailid, bool state,
                       const QString& usermail, QString* error)
{
    QSqlQuery query(db);
    // Preparing already fails when, for example, the table does not exist. Binding is then
    // skipped, and lastError below still holds the reason from prepare.
    bool ok = query.prepare(QString::fromLatin1(insertAppointmentSql).arg(calendarTableName));
    if (ok) {
        query.bindValue(QStringLiteral(":appointmentid"), textValue(id));
        query.bindValue(QStringLiteral(":startdate"), textValue(startdate));
        query.bindValue(QStringLiteral(":starttime"), textValue(starttime));
        query.bindValue(QStringLiteral(":remindcontent"), textValue(remindcontent));
        query.bindValue(QStringLiteral(":createtime"), textValue(createtime));
        query.bindValue(QStringLiteral(":mailid"), textValue(mailid));
        query.bindValue(QStringLiteral(":state"), state);
        query.bindValue(QStringLiteral(":usermail"), textValue(usermail));
        ok = query.exec();
    }
    if (!ok && error)
        *error = query.lastError().text();
    return ok;
}

// A failed select gives an empty record. An id that is not found gives a record that still has the
// table's field names but null values, so isEmpty() does not tell a caller that the row is
// missing.
QSqlRecord appointmentRow(QSqlDatabase db, const QString& id)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!storeDetail::run(query,
                          QStringLiteral("SELECT * FROM %1 WHERE appointmentid=?")
                              .arg(calendarTableName),
                          {textValue(id)}, nullptr))
        return QSqlRecord();
    // A query starts before its first row; without this step the record would carry field names
    // but no values.
    query.next();
    return query.record();
}

} // namespace

// Checks the store step by step and stops at the first obstacle: no address, not openable, no
// readable settings, no row, and with probeWrite also not writable. On false, *problem holds a
// sentence with the file and the reason; on success it is left untouched.
bool operateDB::readTransportSettings(const QString& address, TransportSettings& out, QString* problem,
                                      bool probeWrite)
{
    // Cleared first, so that an early failure leaves defaults and not flags from a previous call.
    // A failed write probe comes after the flags were filled, so callers must go by the return
    // value and not by out.
    out = TransportSettings();
    const QString file = storeFilePath(address);
    // Returns false on every call, so each check can report and leave in one statement. The reason
    // follows the file path in the sentence and therefore has to begin with a verb. The
    // two-argument arg fills both markers in one pass, which leaves a percent sign in the path
    // alone.
    auto fail = [&](const QString& why) {
        if (problem)
            *problem = QStringLiteral("the local store %1 %2").arg(file, why);
        qDebug().noquote() << QStringLiteral("store check failed: ") + file + QLatin1Char(' ') + why;
        return false;
    };
    if (address.isEmpty())
        return fail(QStringLiteral("has no account"));
    QSqlDatabase db = getDatabase(address);
    if (!db.isValid() || !db.isOpen())
        return fail(QStringLiteral("cannot be opened: ") + db.lastError().text());
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QString error;
    if (!storeDetail::run(query,
                          QStringLiteral("SELECT recssl,sendssl,%1 FROM %2")
                              .arg(settingAllowPlainColumn, settingTableName),
                          {}, &error))
        return fail(QStringLiteral("has no readable settings row: ") + error);
    if (!query.next())
        return fail(QStringLiteral("has no settings row"));
    // The indexes follow the column order of the select above; change both together.
    out.receiveTls = query.value(0).toBool();
    out.sendTls = query.value(1).toBool();
    out.allowUnencrypted = query.value(2).toBool();
    // Ends the select before the probe, so that no read is still open on this connection when the
    // savepoint is rolled back and released.
    query.finish();
    if (probeWrite) {
        // A write that changes nothing, rolled back: a read-only file or
        // folder, or a file that is no store, shows up here and not after
        // the first download.
        // A savepoint works inside a receiver's open batch as well.
        QSqlQuery probe(db);
        // Outside a transaction SAVEPOINT opens one by itself; BEGIN would fail if one were
        // already open.
        bool written = probe.exec(QStringLiteral("SAVEPOINT storecheck"));
        if (!written)
            error = probe.lastError().text();
        else {
            // Assigning the column to itself still makes SQLite take the write lock. The select
            // above has proved that a row exists, so the update really touches something. A lock
            // held by another connection can make the probe fail too.
            written = storeDetail::run(
                probe, QStringLiteral("UPDATE %1 SET %2=%2").arg(settingTableName, settingAllowPlainColumn), {},
                &error);
            probe.finish();
            // ROLLBACK TO undoes the update but keeps the savepoint, and RELEASE then removes it
            // and ends the transaction if the savepoint had started it. Both run after a failed
            // update as well, or the transaction would stay open. The reverse order would keep the
            // change and leave nothing to roll back to. The message is already in error, so these
            // statements cannot overwrite it.
            QSqlQuery undo(db);
            undo.exec(QStringLiteral("ROLLBACK TO storecheck"));
            undo.exec(QStringLiteral("RELEASE storecheck"));
        }
        if (!written)
            return fail(QStringLiteral("cannot be written: ") + error);
    }
    return true;
}

// A null or invalid stored value converts to false, so plain connections count as allowed only
// when the store holds a value that reads as true.
bool operateDB::allowsUnencryptedConnection(const QString& address)
{
    return getVariantFromLocalDB(address, settingTableName, settingAllowPlainColumn).toBool();
}

bool operateDB::setAllowUnencryptedConnection(const QString& address, bool allow)
{
    return updateLocalDBForSingleField(address, settingTableName, settingAllowPlainColumn, allow ? 1 : 0);
}

// ----------------------------------------------------------- date texts

QString operateDB::formatMailDate(const QDateTime& when)
{
    return storeDetail::cLocaleText(when, QString::fromLatin1(mailDateFormat));
}

// Walks the text once with the index i, which the three small lambdas share and move forward. For
// "2024-03-05(Tue) 9:07:00" it reads 2024, 03 and 05, jumps behind the closing bracket, skips the
// blank and reads 9, 07 and 00.
bool operateDB::parseMailDateParts(const QString& text, QDate& date, QTime& time)
{
    // "yyyy-MM-dd(ddd) hh:mm:ss" with blanks allowed around the parts, the
    // day name in any language or left out, a one-digit hour accepted. The
    // day name is skipped rather than parsed: older stores hold it in the
    // user's language. Read by hand, without QDateTime: the mail list reads
    // every row's date through here, and a local QDateTime looks the time
    // zone up on each construction.
    date = QDate();
    // Both outputs start out invalid and are set together at the very end, so a false result never
    // leaves half a date behind.
    time = QTime();
    const int n = text.size();
    int i = 0;
    auto blanks = [&] {
        while (i < n && text.at(i).isSpace())
            ++i;
    };
    // Takes up to most digits and succeeds if at least least were there. number(1, 2, h) on "9:07"
    // stops at the colon with 9, while number(2, 2, mi) on "7:00" fails after one digit. The index
    // is not moved back on failure, which is fine as the callers give up then. With at most four
    // digits the value cannot overflow.
    auto number = [&](int least, int most, int& value) {
        int count = 0;
        value = 0;
        while (i < n && count < most && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
            value = value * 10 + (text.at(i).unicode() - '0');
            ++i;
            ++count;
        }
        return count >= least;
    };
    auto sign = [&](char c) {
        if (i < n && text.at(i) == QLatin1Char(c)) {
            ++i;
            return true;
        }
        return false;
    };
    int y, mo, d, h, mi, s;
    blanks();
    // The || chain runs from left to right and stops at the first failure, which keeps the pieces
    // in order. Variables further right are then still unset, so the method has to return here.
    if (!number(4, 4, y) || !sign('-') || !number(2, 2, mo) || !sign('-') || !number(2, 2, d))
        return false;
    blanks();
    if (i < n && text.at(i) == QLatin1Char('(')) {
        // Whatever stands between the brackets is skipped unread; a missing closing bracket
        // rejects the text.
        const int close = text.indexOf(QLatin1Char(')'), i);
        if (close < 0)
            return false;
        i = close + 1;
        blanks();
    }
    if (!number(1, 2, h) || !sign(':') || !number(2, 2, mi) || !sign(':') || !number(2, 2, s))
        return false;
    blanks();
    // Anything left over, such as a time zone suffix, makes the whole text invalid.
    if (i != n)
        return false;
    // The digits have only been counted so far. The ranges are checked here: month 13, February 30
    // or hour 24 are turned down by QDate and QTime.
    const QDate day(y, mo, d);
    const QTime clock(h, mi, s);
    if (!day.isValid() || !clock.isValid())
        return false;
    date = day;
    time = clock;
    return true;
}

// The stored text names no time zone, so it is taken as local time of this computer. Unreadable
// text gives an invalid QDateTime, which callers have to test for.
QDateTime operateDB::parseMailDate(const QString& text)
{
    QDate date;
    QTime time;
    if (!parseMailDateParts(text, date, time))
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

// ----------------------------------------------------------- settings row

void operateDB::saveBlackListToLocalDB(const QString& address, const QString& blacklist)
{
    if (address.isEmpty())
        return;
    QSqlDatabase db = getDatabase(address);
    // There is no WHERE clause: the settings table is treated as holding a single row. The same
    // text serves for the second attempt below.
    const QString update = QStringLiteral("UPDATE %1 SET blacklist=?").arg(settingTableName);
    QSqlQuery query(db);
    QString error;
    if (storeDetail::run(query, update, {textValue(blacklist)}, &error))
        return;
    qDebug().noquote() << QStringLiteral("setlocdbfail--") + error;
    // Only a missing column is worth a second attempt. It is recognised by SQLite's message text;
    // any other failure ends here with the log line above.
    if (!error.contains(QLatin1String("no such column"), Qt::CaseInsensitive))
        return;
    // Stores made before the blacklist existed get the column on first use.
    QSqlQuery alter(db);
    // The result is not looked at, because a failure here shows up as a failure of the repeated
    // update, which is silent. The log line above is written even when the second attempt
    // succeeds.
    alter.exec(QStringLiteral("ALTER TABLE '%1' ADD COLUMN 'blacklist' 'varchar'")
                   .arg(settingTableName));
    QSqlQuery again(db);
    storeDetail::run(again, update, {textValue(blacklist)}, nullptr);
}

// The column holds the encrypted form written by saveCloudTokens, so it must not be used without
// this decryption.
QString operateDB::accessToken(const QString& address)
{
    return getUserAccountInfo::decryptSettingValue(
        getVariantFromLocalDB(address, settingTableName, QStringLiteral("accesstoken")).toString());
}

// An empty argument means "keep the stored token". The new values are collected first and written
// by one updateLocalDB call at the end.
void operateDB::saveCloudTokens(const QString& address, const QString& accessToken,
                                const QString& refreshToken)
{
    if (address.isEmpty() || (accessToken.isEmpty() && refreshToken.isEmpty()))
        return;
    SqlAssignments assignments;
    if (!accessToken.isEmpty()) {
        bool ok = false;
        const QString sealed = getUserAccountInfo::encryptSettingValue(accessToken, &ok);
        if (!ok || sealed.isEmpty()) {
            // Never store an empty value in place of a token.
            qDebug() << "savetokenfailed: the access token could not be sealed";
            return;
        }
        assignments << qMakePair(QStringLiteral("accesstoken"), QVariant(sealed));
    }
    if (!refreshToken.isEmpty()) {
        bool ok = false;
        const QString sealed = getUserAccountInfo::encryptSettingValue(refreshToken, &ok);
        if (!ok || sealed.isEmpty()) {
            qDebug() << "savetokenfailed: the refresh token could not be sealed";
            // Leaving here also discards an access token that was already encrypted above, so the
            // stored pair is not half replaced.
            return;
        }
        assignments << qMakePair(QStringLiteral("refreshtoken"), QVariant(sealed));
    }
    updateLocalDB(address, settingTableName, assignments, QString(), {},
                  QStringLiteral("savetokenfailed:"));
}

// Gives the seconds from the stored moment to now, or 61 when there is no usable moment, so that
// the callers do not make the user wait. now is a parameter, so the result depends on the
// arguments alone.
qint64 operateDB::secondsSinceCodeSent(const QString& stored, const QDateTime& now)
{
    if (stored.trimmed().isEmpty())
        return codeSentLongAgo;
    const QDateTime sent = parseMailDate(stored);
    // A text that does not parse must not block new codes for good.
    if (!sent.isValid())
        return codeSentLongAgo;
    // daysTo counts midnights, not periods of 24 hours. Sent at 23:59:50 and asked at 00:00:20 the
    // next day gives 1 although only 30 seconds have passed, so a difference of one day still goes
    // on to the exact count.
    const qint64 days = sent.date().daysTo(now.date());
    // Two or more midnights ago; and a moment more than a day ahead (the
    // clock was set back) would otherwise block new codes until then.
    if (days >= 2 || days <= -2)
        return codeSentLongAgo;
    // May be negative: sent at 10:05:00 with the clock now at 10:00:00 gives -300, which is below
    // 61 and counts as too early.
    return sent.secsTo(now);
}

qint64 operateDB::getSecondsSinceCodeSent(const QString& address)
{
    const QString stored =
        getVariantFromLocalDB(address, settingTableName, QStringLiteral("sendcodetime")).toString();
    return secondsSinceCodeSent(stored, Clock::now());
}

// ----------------------------------------------------------- contacts

QStringList operateDB::getContactAddressList(const QString& address)
{
    // Stays empty when the store cannot be used or the select fails, so a caller cannot tell that
    // from an account without contacts.
    QStringList out;
    QSqlDatabase db = getDatabase(address);
    if (!db.isValid())
        return out;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!storeDetail::run(query,
                          QStringLiteral("SELECT friendnickname,friendmail FROM ") + contactTableName,
                          {}, nullptr))
        return out;
    while (query.next()) {
        const QString name = query.value(0).toString();
        const QString mail = query.value(1).toString();
        // A contact with a nickname becomes the name directly followed by the address in angle
        // brackets, without a blank; otherwise the bare address is used.
        out << (name.isEmpty() ? mail : name + QLatin1Char('<') + mail + QLatin1Char('>'));
    }
    return out;
}

// ----------------------------------------------------------- appointments

void operateDB::updateLocalDBForAddAppointment(const QString& address, const QString& date,
                                               const QString& time, const QString& appointmentId,
                                               const QString& remindContent, QSqlRecord& record)
{
    // On this and the failure path below, record keeps what the caller passed in.
    if (address.isEmpty() || date.isEmpty() || time.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime moment(QDate::fromString(date, QStringLiteral("yyyy-MM-dd")),
                           QTime::fromString(time, QStringLiteral("hh:mm")), Qt::LocalTime);
    // True once the moment has come. With now at 10:00:00, an appointment at 09:30 gives -1800 and
    // true, one at 11:00 gives 3600 and false. A date that cannot be parsed gives an invalid
    // moment, for which secsTo returns 0, so state is true then too.
    const bool state = now.secsTo(moment) <= 0;
    // Without an id from the caller, the current time in milliseconds becomes the id. The creation
    // time comes from the same now.
    const QString id =
        appointmentId.isEmpty() ? QString::number(now.toMSecsSinceEpoch()) : appointmentId;

    QSqlDatabase db = getDatabase(address);
    QString error;
    if (!insertAppointment(db, id, date, time, remindContent,
                           storeDetail::cLocaleText(now, QString::fromLatin1(createTimeFormat)),
                           QString(), state, address, &error)) {
        qDebug().noquote() << QStringLiteral("save appointment failed---") + error;
        return;
    }
    // Read back from the table so that the caller gets the row as stored, including columns the
    // insert does not name.
    record = appointmentRow(db, id);
}

// Stores the values as given, state and creation time included, whereas
// updateLocalDBForAddAppointment works those out itself. usermail both selects the store and goes
// into the row.
void operateDB::updateCalendarInfoTable(const QString& id, const QString& startdate,
                                        const QString& starttime, const QString& remindcontent,
                                        const QString& createtime, const QString& mailid,
                                        bool state, const QString& usermail)
{
    if (usermail.isEmpty())
        return;
    QString error;
    if (!insertAppointment(getDatabase(usermail), id, startdate, starttime, remindcontent,
                           createtime, mailid, state, usermail, &error))
        qDebug().noquote() << QStringLiteral("calendar insert DB failed:") + error;
}

void operateDB::getAppointmentRecord(const QString& address, const QString& appointmentId,
                                     QSqlRecord& record)
{
    if (address.isEmpty() || appointmentId.isEmpty())
        return;
    // Overwrites record even if the id is unknown; it then has the table's fields with null
    // values.
    record = appointmentRow(getDatabase(address), appointmentId);
}

void operateDB::deleteAppointmentItemFromLocalDB(const QString& address,
                                                 const QString& appointmentIds)
{
    if (address.isEmpty() || appointmentIds.isEmpty())
        return;
    QSqlDatabase db = getDatabase(address);
    const QStringList ids = storeDetail::splitIds(appointmentIds, QLatin1Char(','));
    // SQLite limits the number of bound values in a statement, so a long list is deleted in
    // portions. A failure stops the loop, and portions already deleted are not restored here.
    for (const QStringList& chunk : storeDetail::chunked(ids)) {
        QVariantList values;
        for (const QString& id : chunk)
            values << textValue(id);
        QSqlQuery query(db);
        QString error;
        if (!storeDetail::run(query,
                              QStringLiteral("DELETE FROM %1 WHERE appointmentid IN (%2)")
                                  .arg(calendarTableName, placeholders(chunk.size())),
                              values, &error)) {
            qDebug().noquote() << QStringLiteral("delete mail from calendar failed:") + error;
            return;
        }
    }
}

// Removes every appointment in the account's store, as the statement has no condition.
void operateDB::deleteExtraAppointmentFromLocalDB(const QString& address)
{
    if (address.isEmpty())
        return;
    QSqlDatabase db = getDatabase(address);
    if (!db.isValid())
        return;
    QSqlQuery query(db);
    QString error;
    if (!storeDetail::run(query, QStringLiteral("DELETE FROM ") + calendarTableName, {}, &error))
        qDebug().noquote() << QStringLiteral("deleteapp fromCal failed:") + error;
}

// ----------------------------------------------------------- quick reply

void operateDB::saveSentMailToRelevantbox(const QString& boxType, const QuickReplyInfo& reply)
{
    // The sender of the reply is the account itself, so its address selects the store.
    QSqlDatabase db = getDatabase(reply.qstrReplySender);
    if (!db.isValid())
        return;
    // The substitute subject is stored as text in the current language and does not follow a later
    // change of language.
    const QString subject = reply.qstrReplySubject.isEmpty()
                                ? translatedText("mailInfo_detailed_noSubject",
                                                 "mailInfoDetailedNoSubject")
                                : reply.qstrReplySubject;
    QSqlQuery query(db);
    bool ok = query.prepare(QString::fromLatin1(insertQuickReplySql).arg(mailTableName));
    if (ok) {
        query.bindValue(QStringLiteral(":mailid"), textValue(reply.qstrReplyMailID));
        query.bindValue(QStringLiteral(":readflag"), true);
        query.bindValue(QStringLiteral(":sendernick"), textValue(reply.qstrReplySender));
        query.bindValue(QStringLiteral(":subject"), textValue(subject));
        // Written through formatMailDate so that parseMailDateParts can read it back like the date
        // of any other mail row.
        query.bindValue(QStringLiteral(":date"), formatMailDate(QDateTime::currentDateTime()));
        query.bindValue(QStringLiteral(":size"), QStringLiteral("1KB"));
        query.bindValue(QStringLiteral(":isencrypt"), false);
        query.bindValue(QStringLiteral(":receiver"), textValue(reply.qstrReplyReceiver));
        query.bindValue(QStringLiteral(":content"), textValue(reply.qstrReplyContent));
        query.bindValue(QStringLiteral(":sendercomplete"), textValue(reply.qstrReplySender));
        query.bindValue(QStringLiteral(":isnormalmail"), 1);
        query.bindValue(QStringLiteral(":islock"), false);
        query.bindValue(QStringLiteral(":boxtype"), textValue(boxType));
        ok = query.exec();
    }
    if (!ok)
        qDebug().noquote() << QStringLiteral("save Mail failed---") + query.lastError().text();
}

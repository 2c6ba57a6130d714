/*
 * Creates the folders and tables of an account's store and brings older stores up to the present
 * layout. The layouts are kept as column arrays, from which the CREATE statements are generated; a
 * second list names the columns that an upgrade adds. Creation makes the folders, opens the
 * connection and then runs the statements, while an upgrade needs a store that is already there.
 * Both end by making sure of the index for the mail list, and both can be run again on the same
 * store.
 */
#include "public/operateDB.h"
#include "public/operateDB_p.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include "public/constants.h"

namespace {

// One column of a CREATE statement. The type text is pasted in as it stands, so it can carry a
// DEFAULT as well.
struct Column
{
    const char* name;
    const char* type;
};

// The first entry of each layout becomes the primary key, so its place matters. A column added to
// a layout reaches new stores only; existing ones need an entry in addedColumns too. SQLite does
// not enforce the varchar lengths.
const Column settingColumnsMail[] = {
    {"mailaddress", "varchar(30)"}, {"password", "varchar(100)"},
    {"displayname", "varchar(100)"}, {"sendername", "varchar(100)"},
    {"settime", "bool"}, {"interval", "varchar(5)"},
    {"bindingaccount", "varchar(15)"}, {"havesetseccode", "bool"},
    {"securitytimes", "varchar(2)"}, {"sendcodetime", "varchar(10)"},
    {"mailtype", "varchar(20)"}, {"recserver", "varchar(30)"},
    {"recssl", "bool"}, {"recport", "varchar(10)"},
    {"sendserver", "varchar(100)"}, {"sendssl", "bool"},
    {"sendport", "varchar(10)"}, {"enablesign", "bool"},
    {"signstring", "varchar(30)"}, {"archivefolder", "varchar(10)"},
    {"blacklist", "varchar(10)"}, {"cloudid", "varchar(30)"},
    {"cloudtype", "varchar(30)"}, {"accesstoken", "varchar(30)"},
    {"refreshtoken", "varchar(30)"}, {"cloudusername", "varchar(30)"},
    {"allowplain", "BOOL DEFAULT false"},
};

// Has no password, server or port columns. An upgrade still adds the cloud columns to such a
// store, because addedColumns makes no difference between account types; settings are therefore
// better read by column name than by position.
const Column settingColumnsGmail[] = {
    {"mailaddress", "varchar(30)"}, {"accesstoken", "varchar(100)"},
    {"refreshtoken", "varchar(100)"}, {"displayname", "varchar(20)"},
    {"sendername", "varchar(20)"}, {"settime", "bool"},
    {"interval", "varchar(5)"}, {"bindingaccount", "varchar(15)"},
    {"havesetseccode", "bool"}, {"securitytimes", "varchar(2)"},
    {"sendcodetime", "varchar(10)"}, {"enablesign", "bool"},
    {"signstring", "varchar(30)"}, {"archivefolder", "varchar(10)"},
    {"blacklist", "varchar(10)"}, {"allowplain", "BOOL DEFAULT false"},
};

// Has the same 28 columns that insertMailSql fills. mailid as primary key is what makes its INSERT
// OR REPLACE replace a stored mail.
const Column mailColumnsMail[] = {
    {"mailid", "varchar(30)"}, {"readflag", "bool"}, {"starflag", "bool"},
    {"attachmark", "bool"}, {"sendernick", "varchar(20)"}, {"subject", "varchar(40)"},
    {"date", "varchar(40)"}, {"size", "varchar(40)"}, {"isencrypt", "bool"},
    {"receiver", "varchar(40)"}, {"cc", "varchar(40)"}, {"bcc", "varchar(40)"},
    {"textplain", "varchar(40)"}, {"content", "varchar(40)"},
    {"attachment", "varchar(255)"}, {"sendercomplete", "varchar(40)"},
    {"isnormalmail", "bool"}, {"islock", "bool"}, {"boxtype", "varchar(10)"},
    {"encryptedattachname", "varchar(10)"}, {"quickreplycontent", "varchar(10)"},
    {"isdecryptfail", "bool"}, {"isburn", "bool"}, {"isdisableforwarding", "bool"},
    {"messageid", "varchar(20)"}, {"inreplyto", "varchar(20)"},
    {"referenceid", "varchar(20)"}, {"attachmentdownload", "bool"},
};

// The 28 columns of the other layout plus isimportant and attachmentid, partly in another order.
// One insert statement serves both layouts because it names its columns.
const Column mailColumnsGmail[] = {
    {"mailid", "varchar(30)"}, {"readflag", "bool"}, {"starflag", "bool"},
    {"attachmark", "bool"}, {"sendernick", "varchar(20)"}, {"subject", "varchar(40)"},
    {"date", "varchar(40)"}, {"size", "varchar(40)"}, {"isencrypt", "bool"},
    {"receiver", "varchar(40)"}, {"cc", "varchar(40)"}, {"bcc", "varchar(40)"},
    {"textplain", "varchar(40)"}, {"content", "varchar(40)"},
    {"attachment", "varchar(255)"}, {"sendercomplete", "varchar(40)"},
    {"isnormalmail", "bool"}, {"islock", "bool"}, {"boxtype", "varchar(10)"},
    {"isimportant", "bool"}, {"encryptedattachname", "varchar(10)"},
    {"quickreplycontent", "varchar(10)"}, {"attachmentid", "varchar(10)"},
    {"messageid", "varchar(10)"}, {"isdecryptfail", "bool"}, {"isburn", "bool"},
    {"isdisableforwarding", "bool"}, {"inreplyto", "varchar(20)"},
    {"referenceid", "varchar(20)"}, {"attachmentdownload", "bool"},
};

const Column contactColumns[] = {
    {"dataid", "varchar(5)"}, {"important", "bool"}, {"friendnickname", "varchar(10)"},
    {"friendmail", "varchar(20)"}, {"usermail", "varchar(20)"},
    {"portrait", "varchar(20)"}, {"friendnamepinyin", "varchar(20)"},
};

// mailid is an ordinary column here; the key is appointmentid, so several appointments can refer
// to the same mail.
const Column calendarColumns[] = {
    {"appointmentid", "varchar(5)"}, {"startdate", "varchar(10)"},
    {"starttime", "varchar(10)"}, {"remindcontent", "varchar(10)"},
    {"createtime", "varchar(10)"}, {"mailid", "varchar(10)"}, {"state", "bool"},
    {"usermail", "varchar(10)"},
};

// N is taken from the array, so a new entry needs no count changed. contactColumns gives "create
// table ... (dataid varchar(5) primary key,important bool,...)". There is no IF NOT EXISTS, so on
// an existing table the statement fails and leaves it untouched.
template <size_t N>
QString createTable(const QString& table, const Column (&columns)[N])
{
    QStringList parts;
    for (size_t i = 0; i < N; ++i) {
        QString part = QLatin1String(columns[i].name) + QLatin1Char(' ')
                       + QLatin1String(columns[i].type);
        if (i == 0)
            part += QLatin1String(" primary key");
        parts << part;
    }
    return QStringLiteral("create table %1 (%2)").arg(table, parts.join(QLatin1Char(',')));
}

// Columns older stores lack, added at the end of their table.
struct AddedColumn
{
    // Points to the name instead of copying it, so this list does not depend on the name strings
    // being built before it at program start. They are read when an upgrade runs.
    const QString* table;
    const char* name;
    const char* type;
};

// Applied in full at each upgrade; columns already present are answered with a "duplicate" error,
// which is expected. DEFAULT false gives existing rows a false value, while the entries without a
// default leave NULL in them.
const AddedColumn addedColumns[] = {
    {&settingTableName, "archivefolder", "varchar"},
    {&settingTableName, "cloudid", "varchar"},
    {&settingTableName, "cloudtype", "varchar"},
    {&settingTableName, "accesstoken", "varchar"},
    {&settingTableName, "refreshtoken", "varchar"},
    {&settingTableName, "cloudusername", "varchar"},
    {&settingTableName, "allowplain", "BOOL DEFAULT false"},
    {&mailTableName, "isburn", "bool"},
    {&mailTableName, "messageid", "varchar"},
    {&mailTableName, "inreplyto", "varchar"},
    {&mailTableName, "referenceid", "varchar"},
    {&mailTableName, "isdisableforwarding", "BOOL DEFAULT false"},
    {&mailTableName, "textplain", "varchar"},
    {&mailTableName, "attachmentdownload", "BOOL DEFAULT false"},
};

// The settings table's name in older stores; the upgrade renames it to settingTableName.
const char legacySettingTableName[] = "systemSettingAccountSet";

// A plain upgrade statement: "duplicate" (the column is there) is silent,
// anything else is logged, and the caller goes on with the next one.
void runUpgradeStatement(QSqlDatabase db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        const QString error = query.lastError().text();
        if (!error.contains(QLatin1String("duplicate"), Qt::CaseInsensitive))
            qDebug() << "queryfailed:" << error;
    }
}

} // namespace

// Only builds the texts and runs nothing. The account type decides the settings and mail tables;
// contacts and calendar are the same for both.
QStringList operateDB::createTableStatements(bool gmail)
{
    QStringList out;
    if (gmail) {
        out << createTable(settingTableName, settingColumnsGmail)
            << createTable(mailTableName, mailColumnsGmail);
    } else {
        out << createTable(settingTableName, settingColumnsMail)
            << createTable(mailTableName, mailColumnsMail);
    }
    out << createTable(contactTableName, contactColumns)
        << createTable(calendarTableName, calendarColumns);
    return out;
}

// The folders come first because SQLite creates a missing database file but not a missing
// directory. Calling it for an existing account keeps its folders and tables.
bool operateDB::createAccountStore(const QString& address, bool gmail)
{
    if (address.isEmpty()) {
        qDebug() << "create AccountDB failed: empty address";
        return false;
    }
    QDir root(appDataPath);
    // mkdir makes one level only, so appDataPath itself must already exist.
    if (!root.exists(QStringLiteral("Accounts")) && !root.mkdir(QStringLiteral("Accounts"))) {
        qDebug() << "create AccountDB failed: cannot make the Accounts folder";
        return false;
    }
    QDir accounts(root.filePath(QStringLiteral("Accounts")));
    const QString folder = accountFolderName(address);
    if (!accounts.exists(folder) && !accounts.mkdir(folder)) {
        qDebug() << "create AccountDB failed: cannot make the account folder";
        return false;
    }
    QSqlDatabase db = getDatabase(address);
    if (!db.isOpen()) {
        qDebug() << "create AccountDB failed:" << db.lastError().text();
        return false;
    }
    qDebug() << "create AccountDB success";
    const QStringList statements = createTableStatements(gmail);
    for (const QString& sql : statements) {
        QSqlQuery query(db);
        query.exec(sql);   // an existing table stays as it is
    }
    ensureListIndexes(address);
    return true;
}

// Works in a fixed order: box names, the settings table's new name, missing columns, then the
// index. A step that fails is logged at most and does not stop the ones after it.
void operateDB::upgradeLocalStore(const QString& address)
{
    QSqlDatabase db = getDatabase(address);
    if (!db.isValid())
        return;

    // Boxes stored as numbers by older versions.
    const QPair<const char*, const QString*> boxes[] = {
        {"0", &mailboxInbox}, {"2", &mailboxDrafts}, {"3", &mailboxSent}, {"4", &mailboxDeleted},
    };
    // The new text is bound first and the old number second, as in the clause: rows with "0" get
    // the value of mailboxInbox. The number "1" has no entry, so rows holding it stay as they are.
    for (const auto& box : boxes) {
        updateLocalDB(address, mailTableName, QStringLiteral("boxtype=? WHERE boxtype=?"),
                      QStringLiteral("mailInfoForm update boxtype failed:"),
                      {*box.second, QString::fromLatin1(box.first)});
    }

    // Must come before the columns are added, since those statements address the table by its new
    // name. In a store without the old table the rename fails, which is logged and otherwise has
    // no effect.
    runUpgradeStatement(db, QStringLiteral("ALTER TABLE '%1' RENAME TO '%2'")
                                .arg(QLatin1String(legacySettingTableName), settingTableName));

    qDebug() << "enter add new field";
    for (const AddedColumn& column : addedColumns) {
        runUpgradeStatement(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                    .arg(*column.table, QLatin1String(column.name),
                                         QLatin1String(column.type)));
    }
    qDebug() << "exit add new field";

    ensureListIndexes(address);
}

// Does nothing without an open connection and reports nothing to the caller; a missing index makes
// the counts slower, not wrong.
void operateDB::ensureListIndexes(const QString& address)
{
    QSqlDatabase db = getDatabase(address);
    if (db.isOpen())
        storeDetail::createListIndexes(db);
}

// boxtype leads the index, so a count for one box finds its entries together, and readflag and
// islock are answered from the index without the rows. IF NOT EXISTS goes by the index name alone:
// with other columns under the same name, stores that already have it would keep the old index.
bool storeDetail::createListIndexes(QSqlDatabase db)
{
    // The counters of the mail-list form (unread, unread locked) per box:
    // without it every count reads each row, bodies included.
    const QString sql = QStringLiteral(
        "CREATE INDEX IF NOT EXISTS mailInfoTable_box_read ON %1 (boxtype, readflag, islock)")
                            .arg(mailTableName);
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        qDebug() << "add list index failed:" << query.lastError().text();
        return false;
    }
    return true;
}

#pragma once
// The store class: every access to an account's SQLite file goes through it.
//
// Each thread has its own connection per account, named after the address
// followed by the thread's id in decimal. A connection lives until its
// thread ends (then it is closed and removed, so that a later thread that
// gets the same id builds a fresh one); the GUI thread's connections last
// until the program ends.
//
// Values from outside always travel as bound values. Operations that take
// statement text from their caller also take the values for its "?"
// placeholders, in order; table and column names must be plain identifiers
// (the callers take them from the shared constants), anything else is
// refused.

#include <QList>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "public/contactInfo.h"
#include "public/mail_message.h"
#include "public/quickReplyInfo.h"

class QDate;
class QDateTime;
class QTime;
class QSqlQuery;

// Ordered column assignments for the column form of updateLocalDB.
typedef QList<QPair<QString, QVariant>> SqlAssignments;

class operateDB : public QObject
{
    Q_OBJECT
public:
    explicit operateDB(QObject* parent = nullptr);
    ~operateDB() override;

    // ---- files and connections (operateDB_connection.cpp)

    // The folder name of an account below "Accounts": the address itself,
    // unless it holds '/', '\\', NUL or '%' or starts with '.', in which case
    // those characters are percent-encoded (one-to-one, and never the name
    // of an ordinary address), so it stays one component inside "Accounts".
    static QString accountFolderName(const QString& address);
    // appDataPath + "/Accounts/" + accountFolderName(address) + "/AccountDB"
    static QString storeFilePath(const QString& address);
    // The files SQLite keeps beside a store while it is in use (write-ahead
    // log, its index, a rollback journal). A store's committed rows may sit
    // in the log: whoever copies, moves or deletes a store file takes these
    // along.
    static QStringList storeSideFiles(const QString& storeFile);
    // Deletes a store file and its side files; true when none is left.
    static bool removeStoreFiles(const QString& storeFile);
    // The calling thread's id in decimal: the connection-name suffix.
    static QString currentThreadSuffix();
    // address + suffix
    static QString connectionName(const QString& address, const QString& suffix);

    // The named connection, opened; invalid for an empty address. Callers
    // pass currentThreadSuffix() as suffix.
    QSqlDatabase getDatabaseByConnectionName(const QString& address, const QString& suffix);
    // The calling thread's connection of the account.
    QSqlDatabase getDatabase(const QString& address);

    // Closes and removes the calling thread's connection of one account, or
    // of every account it opened. Worker threads get this automatically when
    // they end; calling it at the end of a run is harmless.
    static void releaseThreadConnection(const QString& address);
    static void releaseThreadConnections();

    // Milliseconds a statement waits for another connection's lock.
    static constexpr int busyTimeoutMs = 20000;

    // ---- damaged stores (operateDB_check.cpp)

    // Looks at an account's store file without writing to it (its header
    // against its length, the schema, the settings row, the mail table's
    // last row). A damaged file, or one that is no SQLite store, fails with
    // the reason in *why, and from then on, for this process, the store is
    // unreadable: no connection of any thread opens it, so nothing is read
    // from or written to it (the user may still rescue the file). A
    // missing file, or one that is only busy or locked, passes.
    static bool checkStoreReadable(const QString& address, QString* why = nullptr);
    // Why the account's store was found unreadable; empty when it was not.
    static QString storeProblem(const QString& address);
    // Forgets what the checks found (tests).
    static void forgetStoreProblems();

    // ---- schema, new stores and upgrades (operateDB_schema.cpp)

    // The four "create table" statements of a new store, in creation order.
    static QStringList createTableStatements(bool gmail);
    // Creates the folders and the file and runs the four statements on the
    // calling thread's connection. Existing tables are left as they are.
    bool createAccountStore(const QString& address, bool gmail);
    // Brings an older store to the current schema (numeric boxes, legacy
    // settings table name, missing columns) and adds the list indexes.
    void upgradeLocalStore(const QString& address);
    // Indexes for the mail-list loads and counters; additive, the file
    // format stays as it is. Run by store creation and the upgrade.
    void ensureListIndexes(const QString& address);

    // ---- mail rows (operateDB_mail.cpp)

    bool insertTransactionIntoLocalDB(QSqlDatabase db, const mail_message& mail,
                                      const QString& logTag);
    bool insertMailIntoLocalDB(const mail_message& mail, const QString& address,
                               const QString& logTag);
    void updateLocalMail(const QString& address, const QString& mailId, const mail_message& mail);
    // mailIds: one id or several separated by ";".
    QSqlRecord getMailRecordByMailID(const QString& address, const QString& mailIds);
    void deleteLocalMailByMailID(const QString& address, const QStringList& mailIds);
    // Applies the account server's lock list after a successful reply: every
    // lock mark of the account is cleared, then the listed mails are marked.
    // An empty list leaves no mail locked.
    bool updateLockStateByServerList(const QString& address, const QStringList& lockedNames);

    // ---- generic statements (operateDB_mail.cpp)

    QVariant getVariantFromLocalDB(const QString& address, const QString& table,
                                   const QString& column);
    QList<QVariant> getMultiValueFromDB(const QString& address, const QString& table,
                                        const QString& columns);
    QStringList getStringListBySql(const QString& address, const QString& sql,
                                   const QVariantList& values = QVariantList());
    // "UPDATE <table> SET <setClause>"; the clause holds the assignments and
    // an optional WHERE part with "?" placeholders for the values.
    bool updateLocalDB(const QString& address, const QString& table, const QString& setClause,
                       const QString& logTag, const QVariantList& values = QVariantList());
    // Column form: "UPDATE <table> SET c1=?,c2=? [WHERE <where>]"; the
    // assignment values are bound first, then whereValues.
    bool updateLocalDB(const QString& address, const QString& table,
                       const SqlAssignments& assignments, const QString& where,
                       const QVariantList& whereValues, const QString& logTag);
    // "UPDATE <table> SET <setClause> WHERE <idColumn> IN (...)" for a list of
    // ids of any length (bound in chunks); values belong to setClause.
    bool updateLocalDBForIdList(const QString& address, const QString& table,
                                const QString& setClause, const QVariantList& values,
                                const QString& idColumn, const QStringList& ids,
                                const QString& logTag);
    // Sets one column of every row (the single settings row).
    bool updateLocalDBForSingleField(const QString& address, const QString& table,
                                     const QString& field, const QVariant& value);
    bool executeSqlQueryAction(const QString& address, const QString& sql, const QString& logTag,
                               const QVariantList& values = QVariantList());

    // "?,?,?" for n values (at least one placeholder).
    static QString placeholders(int count);
    // True for a plain SQL identifier (letters, digits, '_', not a digit first).
    static bool isPlainIdentifier(const QString& name);

    // ---- rows the receivers compare with the server (operateDB_receive.cpp)

    struct MailFlags
    {
        QString mailId;
        bool read = false;
        bool star = false;
    };
    // Every row of a folder (server name) with its read and star flags.
    // False, with the driver's text in *error, when they cannot be read.
    bool readMailFlagsOfFolder(const QString& address, const QString& box, QVector<MailFlags>& out,
                               QString* error);
    // Takes over the server's flags: the rows of each list of mail ids get
    // that flag, all in one transaction. False when any update failed.
    bool setReadAndStarFlags(const QString& address, const QStringList& read, const QStringList& unread,
                             const QStringList& starred, const QStringList& unstarred);

    // The UIDVALIDITY a folder's stored ids belong to (table
    // folderStateTable, made when absent, so older stores need no upgrade).
    // *known false: nothing recorded for the folder yet. False, with the
    // driver's text in *error, when the store cannot be read.
    bool readFolderUidValidity(const QString& address, const QString& box, quint32* value, bool* known,
                               QString* error);
    bool recordFolderUidValidity(const QString& address, const QString& box, quint32 value, QString* error);
    // The folder's ids now name other messages: deletes the rows of those
    // ids and records the new value, in one transaction, so that a failure
    // leaves the old value and the next run tries again.
    bool replaceFolderForUidValidity(const QString& address, const QString& box, const QStringList& mailIds,
                                     quint32 value, QString* error);

    // Idle folder skip (operateDB_folderSync.cpp)
    // What a folder looked like after its last complete receive: the
    // server's status text and a fingerprint of the folder's stored rows.
    // Empty texts when nothing is recorded. False when the store refuses.
    bool readFolderSync(const QString& address, const QString& box, QString* server, QString* local);
    bool recordFolderSync(const QString& address, const QString& box, const QString& server, const QString& local);
    bool forgetFolderSync(const QString& address, const QString& box);
    // Count, ids and flags of the folder's rows folded into one text: any
    // row added, removed or flagged differently changes it.
    bool folderRowsFingerprint(const QString& address, const QString& box, QString* fingerprint);

    // ---- flag changes the server has not taken yet (operateDB_pendingFlags.cpp)
    // Table pendingFlagTable, made when absent. flag is the IMAP word
    // ("Seen", "Flagged"), set whether it is added or removed; one entry per
    // mail and flag, the latest change.
    struct PendingFlag
    {
        QString mailId;
        QString flag;
        bool set = false;
    };
    bool recordPendingFlags(const QString& address, const QStringList& mailIds, const QString& flag, bool set);
    // Drops the entries of these mails that still hold this change.
    bool clearPendingFlags(const QString& address, const QStringList& mailIds, const QString& flag, bool set);
    // Every entry of the account, after dropping those of mails no longer
    // stored under their id.
    bool readPendingFlags(const QString& address, QVector<PendingFlag>& out);

    // ---- rows the IMAP folder and draft jobs change (operateDB_jobs.cpp)

    // Deletes every row of the folders (server names) that left the server;
    // false when any of the deletions failed.
    bool deleteMailsOfFolders(const QString& address, const QStringList& boxes);
    // A folder renamed on the server: its server mails' rows take the new
    // folder and the ids "<new>-uid-<n>", its other rows only the folder.
    bool renameFolderRows(const QString& address, const QString& oldBox, const QString& newBox);
    // A draft the server now holds: the local row takes the server mail's
    // id and folder, replacing a row stored under that id meanwhile.
    bool takeServerIdForDraft(const QString& address, const QString& localId, const QString& serverId,
                              const QString& box);
    // A mail moved on the server: its row, still in box, takes the id the
    // server gave the moved message (a row stored under it meanwhile gives
    // way). False when nothing was changed.
    bool rekeyMovedMail(const QString& address, const QString& oldId, const QString& newId, const QString& box);
    // A mail moved on the server whose new id is unknown: its row goes while
    // it is still in box.
    bool dropMovedMail(const QString& address, const QString& mailId, const QString& box);
    // A copy of a local row under a new id, in another box; false when the
    // row is missing or the insert failed.
    bool copyMailRow(const QString& address, const QString& mailId, const QString& newId, const QString& box);

    // ---- end of the job operations

    // ---- contacts (operateDB_contacts.cpp)

    // The friendmail of every contact row of the account, as stored. *ok
    // false (and an empty list) when the table cannot be read.
    QStringList getLocalContactMails(const QString& address, bool* ok = nullptr);
    // One fetch's contacts for the account's store, in one transaction: each
    // by insert-or-replace on dataid; a row the store refuses is logged and
    // skipped, the others are kept. With prune, the rows whose dataid none of
    // the contacts holds are deleted in the same transaction. The word of
    // each contact, in order: resultSuccess or "error" (every word "error"
    // when the transaction cannot be opened, pruned or committed).
    QStringList insertContactInfoListToLocalDB(const QString& address, const QVector<contact_info>& contacts,
                                               bool prune);
    // Every contact row of the account; false, logged, when that fails.
    bool deleteContactFromLocalDB(const QString& address);
    // The contacts page's list: dataid, friendnickname, friendmail and
    // friendnamepinyin of every row, ordered by the pinyin (the store's text
    // order), through the calling thread's connection. Empty, logged under
    // "get contacts from local db", when the table cannot be read.
    QVector<contact_info> loadContactList(const QString& address, bool* ok = nullptr);
    // The contacts page's edit of one row (by dataid); false, logged under
    // "contactInfoForm mod contact error:", when it fails.
    bool updateContactRow(const QString& address, const QString& dataId, const QString& nickname,
                          const QString& mail, const QString& portrait, const QString& pinyin);
    // The rows of these data ids, in chunks, in one transaction; false,
    // logged under "contactForm delcontactfail:", when that fails.
    bool deleteContactsByDataIds(const QString& address, const QStringList& dataIds);

    // ---- settings, contacts, appointments, quick replies (operateDB_settings.cpp)

    // What a job needs from the settings row before it connects. A store
    // that cannot be opened, read or written fails the check with a
    // problem text that names the store; no value is guessed then.
    struct TransportSettings
    {
        bool receiveTls = false;
        bool sendTls = false;
        bool allowUnencrypted = false;   // the user's consent to a connection without TLS
    };
    bool readTransportSettings(const QString& address, TransportSettings& out, QString* problem,
                               bool probeWrite = true);
    // The consent column alone; false whenever it cannot be read.
    bool allowsUnencryptedConnection(const QString& address);
    bool setAllowUnencryptedConnection(const QString& address, bool allow);


    void saveBlackListToLocalDB(const QString& address, const QString& blacklist);
    void saveCloudTokens(const QString& address, const QString& accessToken,
                         const QString& refreshToken);
    // The account's access token as saveCloudTokens stored it, opened; empty
    // when there is none or it does not open.
    QString accessToken(const QString& address);
    qint64 getSecondsSinceCodeSent(const QString& address);
    // The rule behind getSecondsSinceCodeSent for a stored text and a moment.
    static qint64 secondsSinceCodeSent(const QString& stored, const QDateTime& now);

    QStringList getContactAddressList(const QString& address);

    void updateLocalDBForAddAppointment(const QString& address, const QString& date,
                                        const QString& time, const QString& appointmentId,
                                        const QString& remindContent, QSqlRecord& record);
    void updateCalendarInfoTable(const QString& id, const QString& startdate,
                                 const QString& starttime, const QString& remindcontent,
                                 const QString& createtime, const QString& mailid, bool state,
                                 const QString& usermail);
    void getAppointmentRecord(const QString& address, const QString& appointmentId,
                              QSqlRecord& record);
    // appointmentIds: one id or several separated by ",".
    void deleteAppointmentItemFromLocalDB(const QString& address, const QString& appointmentIds);
    void deleteExtraAppointmentFromLocalDB(const QString& address);

    void saveSentMailToRelevantbox(const QString& boxType, const QuickReplyInfo& reply);

    // Date texts of the store in the English (C) locale, whatever the user's.
    static QString formatMailDate(const QDateTime& when);   // "yyyy-MM-dd(ddd) hh:mm:ss"
    // Reads "yyyy-MM-dd(ddd) hh:mm:ss" with the day name in any language (or
    // none); an invalid moment when the text does not have that form.
    static QDateTime parseMailDate(const QString& text);
    // The same rule without building a local moment: date and time of day
    // as written; false (both invalid) when the text does not have the form.
    static bool parseMailDateParts(const QString& text, QDate& date, QTime& time);
};

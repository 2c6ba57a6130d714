#pragma once
// public/: what every component shares: installation settings and paths,
// start-up, the log and its redaction, the local store (operateDB), the
// account and file servers over HTTP(S), header and charset codecs, the
// message box and progress dialog. May use platform/ and encryption/, never
// mail/, contact/ or thread/ (operateDB.h, MailParse.cpp and
// getUserAccountInfo_utils.cpp still do).
//
// Shared text constants and the few program-wide values every component reads.

#include <QByteArray>
#include <QMultiMap>
#include <QMutex>
#include <QString>
#include <QStringList>

// --- files, folders and markers
extern const QString loginAccountFileName;   // "loginAccount.txt"
extern const QString tmpFolderName;          // "tmp/"
extern const QString downloadFolderName;     // "/Download/"
// Ids made from the time (sends, saves, captures, quick replies), to the
// millisecond: "yyyyMMddhhmmsszzz".
extern const QString timeStampIdFormat;
extern const QString emlSuffix;              // ".eml"
extern const QString encryptedMailSuffix;    // ".brelmond"
extern const QString encryptedAttachSuffix;  // "_f.brelmond"
extern const QString decryptFailedText;      // "decrypt failed"

// --- protocols, schemes and default ports
extern const QString protocolPop;
extern const QString protocolImap;
extern const QString schemeSmtp;
extern const QString schemeSmtps;
extern const QString schemePop3;
extern const QString schemePop3s;
extern const QString schemeImap;
extern const QString schemeImaps;
extern const QString portSmtp;
extern const QString portSmtps;
extern const QString portPop3;
extern const QString portPop3s;
extern const QString portImap;
extern const QString portImaps;

// --- tables of the per-account database
extern const QString settingTableName;
// Settings column: the user's explicit consent to a connection without TLS
// when a plain port's server offers no STARTTLS (false unless set).
extern const QString settingAllowPlainColumn;
extern const QString mailTableName;
extern const QString contactTableName;
extern const QString calendarTableName;
// One row per IMAP folder the receiver has met: its server name and the
// UIDVALIDITY its stored ids belong to. Created when first needed.
extern const QString folderStateTableName;
extern const QString accountSetItemName;

// --- mailbox names (the last three in IMAP's modified UTF-7)
extern const QString mailboxInbox;
extern const QString mailboxEncrypt;
extern const QString mailboxDrafts;
extern const QString mailboxSending;
extern const QString mailboxSent;
extern const QString mailboxDeleted;
extern const QString mailboxJunk;

// --- mail-list column keys
extern const QString columnReadState;
extern const QString columnStarState;
extern const QString columnAttachState;
extern const QString columnSender;
extern const QString columnSubject;
extern const QString columnDate;
extern const QString columnSize;
extern const QString columnEncryptState;
extern const QString columnLockState;

// --- result words
extern const QString resultSuccess;
extern const QByteArray resultError;

// --- pop-up menu style
extern const QString menuStyleSheet;

// --- values taken from the installation settings at start-up
// (see InstallSettings); empty until the settings are loaded.
extern QString versionIniUrl;            // update host + "pc/personal_version.ini"
extern QString networkIniUrl;            // web host + "Uploads/network.ini"
extern QString defaultSettingKey;        // 8 ASCII characters
extern QString boxClientId;
extern QString boxClientSecret;
extern QString boxRedirectUri;
extern QString googleDriveClientId;
extern QString googleDriveClientSecret;
extern QString googleDriveRedirectUri;
extern QString oneDriveClientId;
extern QString oneDriveClientSecret;
extern QString oneDriveRedirectUri;

// --- program-wide state
extern QString appDataPath;       // set once at start-up, before any worker
extern QString currentLanguage;   // "lang_CH", "lang_TC" or "lang_EN"
extern QString languageToSave;    // GUI thread only

extern QMutex proxyAddressMutex;
extern QString proxyAddress;      // "host:port" or empty; under proxyAddressMutex

extern QMutex accountKeyPairsMutex;
extern QMultiMap<QString, QString> accountKeyPairs;   // under accountKeyPairsMutex
extern QMultiMap<QString, QString> accountLoginData;  // under accountKeyPairsMutex

// Locked accessors for the values that worker threads write.
QString proxyAddressCopy();
void setProxyAddress(const QString& address);
// Values of one account, newest first as QMultiMap::values gives them
// (empty before the key job ran).
QStringList accountKeyPairsCopy(const QString& account);
QStringList accountLoginDataCopy(const QString& account);
// Replaces the values of one account in both maps in one holding of the
// lock; values are inserted in list order, so the last one reads first.
void setAccountKeyData(const QString& account, const QStringList& keyPairs,
                       const QStringList& loginData);

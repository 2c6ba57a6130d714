/*
 * Holds the program's shared names and texts, and its changeable global state. The functions at
 * the end take the matching mutex and hand out copies, so a caller works on its result without
 * holding a lock. proxyAddressMutex guards the proxy address, and accountKeyPairsMutex guards both
 * account maps.
 */
#include "public/constants.h"

#include <QMutexLocker>

// These objects are built at start-up, and the order between source files is not fixed. A static
// initializer in another file must not read them, as it may run first.
const QString loginAccountFileName = QStringLiteral("loginAccount.txt");
const QString tmpFolderName = QStringLiteral("tmp/");
// Has a slash at both ends, unlike tmpFolderName, so it goes behind a directory without a closing
// slash.
const QString downloadFolderName = QStringLiteral("/Download/");
// Seventeen digits from the year down to the millisecond, so the ids sort as text in order of
// time. Without an AM/PM marker hh is the 24-hour clock.
const QString timeStampIdFormat = QStringLiteral("yyyyMMddhhmmsszzz");
const QString emlSuffix = QStringLiteral(".eml");
const QString encryptedMailSuffix = QStringLiteral(".brelmond");
// Also ends with encryptedMailSuffix, so code that tells the two apart by suffix must test for
// this one first.
const QString encryptedAttachSuffix = QStringLiteral("_f.brelmond");
const QString decryptFailedText = QStringLiteral("decrypt failed");

const QString protocolPop = QStringLiteral("POP");
const QString protocolImap = QStringLiteral("IMAP");
const QString schemeSmtp = QStringLiteral("smtp://");
const QString schemeSmtps = QStringLiteral("smtps://");
const QString schemePop3 = QStringLiteral("pop3://");
const QString schemePop3s = QStringLiteral("pop3s://");
const QString schemeImap = QStringLiteral("imap://");
const QString schemeImaps = QStringLiteral("imaps://");
// The ports are text, ready to be joined to an address; a numeric use has to convert them.
const QString portSmtp = QStringLiteral("25");
const QString portSmtps = QStringLiteral("465");
const QString portPop3 = QStringLiteral("110");
const QString portPop3s = QStringLiteral("995");
const QString portImap = QStringLiteral("143");
const QString portImaps = QStringLiteral("993");

const QString settingTableName = QStringLiteral("settingInfoTable");
const QString settingAllowPlainColumn = QStringLiteral("allowplain");
const QString mailTableName = QStringLiteral("mailInfoTable");
const QString contactTableName = QStringLiteral("contactInfoTable");
const QString calendarTableName = QStringLiteral("calendarInfoTable");
const QString folderStateTableName = QStringLiteral("folderStateTable");
const QString accountSetItemName = QStringLiteral("systemSettingAccountSet");

const QString mailboxInbox = QStringLiteral("INBOX");
const QString mailboxEncrypt = QStringLiteral("Encrypt");
const QString mailboxDrafts = QStringLiteral("Drafts");
const QString mailboxSending = QStringLiteral("Sending");
// This name and the next two are in IMAP's modified UTF-7, where '&' opens a run of encoded
// characters and '-' closes it. Compare them with the server's raw folder names, not with decoded
// ones.
const QString mailboxSent = QStringLiteral("&XfJT0ZAB-");
const QString mailboxDeleted = QStringLiteral("&XfJSIJZk-");
const QString mailboxJunk = QStringLiteral("&V4NXPpCuTvY-");

const QString columnReadState = QStringLiteral("ReadState");
const QString columnStarState = QStringLiteral("StarState");
const QString columnAttachState = QStringLiteral("AttachState");
const QString columnSender = QStringLiteral("Sender");
const QString columnSubject = QStringLiteral("Subject");
const QString columnDate = QStringLiteral("Date");
const QString columnSize = QStringLiteral("Size");
const QString columnEncryptState = QStringLiteral("EncryptState");
const QString columnLockState = QStringLiteral("LockState");

const QString resultSuccess = QStringLiteral("success");
// A byte array, while resultSuccess is a QString.
const QByteArray resultError = QByteArrayLiteral("error");

const QString menuStyleSheet = QStringLiteral(
    "QMenu{border: 1px solid #e0e0e0;background-color: white;padding: 0px;font:14px;} "
    "QMenu::item{background-color: transparent;padding:5px 20px 5px 10px} "
    "QMenu::item:selected{background-color: #6f8ea8;color: white;}"
    "QMenu::separator{height:1px;background: #e1e1e1;margin:1px 0px 1px 0px;}");

QString versionIniUrl;
QString networkIniUrl;
QString defaultSettingKey;
QString boxClientId;
QString boxClientSecret;
QString boxRedirectUri;
QString googleDriveClientId;
QString googleDriveClientSecret;
QString googleDriveRedirectUri;
QString oneDriveClientId;
QString oneDriveClientSecret;
QString oneDriveRedirectUri;

QString appDataPath;
QString currentLanguage;
QString languageToSave;

QMutex proxyAddressMutex;
QString proxyAddress;

// One mutex for both maps, so that an account's key pairs and login data can be replaced in one
// step.
QMutex accountKeyPairsMutex;
QMultiMap<QString, QString> accountKeyPairs;
QMultiMap<QString, QString> accountLoginData;

QString proxyAddressCopy()
{
    QMutexLocker lock(&proxyAddressMutex);
    // The copy is made before lock is released; a later setProxyAddress does not change it.
    return proxyAddress;
}

void setProxyAddress(const QString& address)
{
    QMutexLocker lock(&proxyAddressMutex);
    proxyAddress = address;
}

QStringList accountKeyPairsCopy(const QString& account)
{
    QMutexLocker lock(&accountKeyPairsMutex);
    // QMultiMap returns the latest insertion first: key pairs stored as a, b come back as b, a. An
    // unknown account gives an empty list.
    return accountKeyPairs.values(account);
}

QStringList accountLoginDataCopy(const QString& account)
{
    QMutexLocker lock(&accountKeyPairsMutex);
    return accountLoginData.values(account);
}

void setAccountKeyData(const QString& account, const QStringList& keyPairs,
                       const QStringList& loginData)
{
    // Held to the end, so no reader using the copy functions finds the account emptied but not yet
    // refilled.
    QMutexLocker lock(&accountKeyPairsMutex);
    // insert adds to the values under a key, so without the removal old entries would pile up.
    // With empty lists the account simply disappears from the maps.
    accountKeyPairs.remove(account);
    accountLoginData.remove(account);
    for (const QString& v : keyPairs)
        accountKeyPairs.insert(account, v);
    for (const QString& v : loginData)
        accountLoginData.insert(account, v);
}

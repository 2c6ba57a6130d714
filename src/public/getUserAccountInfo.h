#pragma once
// The utility object built on the stack wherever one of its operations is
// needed. Its operations live in several source files, one per concern.

#include <QMap>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QStringList>

class getUserAccountInfo : public QObject
{
    Q_OBJECT
public:
    explicit getUserAccountInfo(QObject* parent = nullptr);
    ~getUserAccountInfo() override;

    // ---- account list, language, proxy, version (getUserAccountInfo.cpp)
    void getUserNameList(QStringList& names);
    void writeUsernameListIntoFile(const QStringList& names, const QString& fileName);
    void loadCurrentLanguage();
    QString getLanguageForServer();
    // "language/Language.ini" below the per-user data folder: the user's
    // language choice, read before the installed one beside the program.
    static QString userLanguageIniPath();
    static void saveUserLanguage(const QString& language);
    void applyProxyAddress(QNetworkProxy& proxy);
    int versionCompare(const QString& a, const QString& b);

    // Language code for a locale name such as "zh_CN" (used by loadCurrentLanguage).
    static QString languageForLocaleName(const QString& localeName);
    // Splits "host:port"; false unless the host is non-empty and the port is 1..65535.
    static bool parseProxyAddress(const QString& address, QString& host, quint16& port);

    // ---- settings cipher, stored values and digests (getUserAccountInfo_cipher.cpp)
    // EncryptedSettingValue, the stored form of passwords and tokens: mailDES
    // under defaultSettingKey with '+' -> '-' and '/' -> '_'. The empty value
    // is the empty text. A failed seal (or a missing settings key) gives the
    // empty text with *ok false: never store that in place of a non-empty
    // secret.
    static QString encryptSettingValue(const QString& value, bool* ok = nullptr);
    // Reverse of encryptSettingValue, trimmed. A value that does not open
    // gives the empty text with *ok false.
    static QString decryptSettingValue(const QString& stored, bool* ok = nullptr);
    static QString getMd5Hex(const QString& text);
    static QString getMd5MiddleHex(const QString& text);
    static QByteArray getHmacSha1Signature(const QByteArray& key, const QByteArray& message);
    static QString getRandomString(int length);
    static QString getDESKeyOfUserNamePart(const QString& addressList);

    // ---- header-word, quoted-printable and folder-name codecs (getUserAccountInfo_codecs.cpp)
    // One RFC 2047 encoded word (=?charset?B|Q?text?=); other text comes back
    // unchanged. EncodedWords::decode with SingleWord and RegistryCharsets.
    QString decodeMimeEncodedWord(const QString& word);
    // Transfer-decoded bytes as text of the named charset (UTF-8 when the
    // registry does not know it).
    QString decodeBase64ByCharset(const QString& text, const QString& charset);
    QString decodeQuotedPrintableByCharset(const QString& text, const QString& charset);
    // Rewrites every "=?gb2312?Q?" word of an outgoing text as a B word.
    QString convertGb2312QWordsToBase64(const QString& text);
    // Puts In-Reply-To / References in front of the first "X-Priority:".
    QString insertReplyHeaders(const QString& message, const QString& inReplyTo,
                               const QString& references);
    // IMAP mailbox names in modified UTF-7 (RFC 3501 5.1.3). The encoded
    // name is ready for the server as it is: do not rewrite its '/'.
    QString encodeImapFolderName(const QString& name);
    // Reads the RFC form and what older clients wrote ('/' inside a run,
    // encoded printable characters).
    QString decodeImapFolderName(const QString& name);

    // ---- account-server client (getUserAccountInfo_server.cpp)
    // Synchronous request: a POST with Content-Type "application/json" and an
    // empty body, waiting in a local event loop of the calling thread for at
    // most ServerUrls::requestTimeoutMs(). status is the HTTP status, 0 when
    // no HTTP reply arrived (refused, TLS failure, time-out); body is the
    // reply body for status 200, else the error text with secrets masked.
    // Touches nothing of this object after the wait, so the owner may be
    // deleted meanwhile.
    void postInfoToServerSynchronously(const QString& url, int& status, QByteArray& body);
    // The same request, after logging the URL with its secrets masked.
    void getInfoFromServerSynchronously(const QString& url, int& status, QByteArray& body);
    // True when the request failed: not JSON, not an object, or "isSuccess"
    // or "returnValue" true.
    bool getJsonParseResultFromHttpServer(const QByteArray& reply);
    // The reply's "isSuccess" as a boolean; false when not a JSON object.
    bool getResultFromJsonByOneKey(const QByteArray& reply);
    // A top-level value as text; empty for anything but a string, number or boolean.
    QString getResultFromJsonByKey(const QByteArray& json, const QByteArray& key);
    QString getResultFromJsonByKeyForTwoLayer(const QByteArray& json, const QByteArray& outerKey,
                                              const QByteArray& innerKey);
    // The account's Gmail refresh token from the server, stored sealed in
    // the account's settings row; empty when none arrived.
    QString getRefreshTokenFromServer(const QString& account);
    // Stores the token sealed on the server, retrying a failed request while
    // setTokenRetryCount is below 10.
    void setRefreshTokenToServer(const QString& account, const QString& refreshToken);
    // Counts a sent mail on the server; the outcome is only logged.
    void sendRequestAfterSendMailSuccess(const QString& receivers);

    // ---- address, name, file and display utilities (getUserAccountInfo_utils.cpp)
    // Address lists: entries separated by ';' or ',' (the check also takes
    // the full-width forms), each a bare address or "name <address>".
    bool checkMailAddressList(const QString& list);
    QStringList getMailAddressList(const QString& list);
    void getNameAndAddress(const QString& text, QString& name, QString& address);
    QString getNameListFromAddresses(const QString& list);
    QString getAccountDisplayName(const QString& address);
    QString getStringBetween(const QString& text, const QString& begin, const QString& end);

    // Files. A relative name lies below appDataPath.
    QString getContentFromFile(const QString& fileName);
    // The user's copy of a file the program installs (a template), else the
    // installed one: a data folder laid out by an older version lacks it.
    QString getContentFromFileOrInstalled(const QString& fileName);
    void writeContentIntoFile(const QString& fileName, const QString& content);
    void writeBinaryIntoFile(const QString& fileName, const QByteArray& data);
    void removeFilesInFolder(const QString& folder);
    bool removeFolderRecursively(const QString& folder);
    QString removeInvalidFileNameChars(const QString& name);
    QString getFileMimeType(const QString& path);
    // appDataPath + "/" + a relative name; an absolute path unchanged.
    static QString dataFilePath(const QString& fileName);

    // Display.
    QString getSizeWithUnit(const QString& byteCount);
    QString getAttachmentIconPath(const QString& fileName);
    void getHeadPortraitInfo(const QString& name, QString& initials, int& colorIndex);
    int getPortraitColorIndex(const QString& name);
    QString getOfficialAccountIcon(const QString& sender);
    void initOfficialAccountMap();
    void showLineEditContextMenu(class QLineEdit* edit);
    // Whole-text, case-insensitive match of one address.
    static bool isMailAddress(const QString& text);

    // ---- data members
    // Known senders: domain (or a system sender's whole address) -> icon
    // name below ":/Skin/officialAccounts/"; filled by initOfficialAccountMap.
    QMap<QString, QString> officialAccountMap;
    int setTokenRetryCount = 0;   // retries of setRefreshTokenToServer, never reset
};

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
    void applyProxyAddress(QNetworkProxy& proxy);
    int versionCompare(const QString& a, const QString& b);

    // Language code for a locale name such as "zh_CN" (used by loadCurrentLanguage).
    static QString languageForLocaleName(const QString& localeName);
    // Splits "host:port"; false unless the host is non-empty and the port is 1..65535.
    static bool parseProxyAddress(const QString& address, QString& host, quint16& port);

    // ---- settings cipher, stored values and digests (getUserAccountInfo_cipher.cpp)
    // Stored form of passwords and tokens: mailDES under defaultSettingKey
    // with '+' -> '-' and '/' -> '_'. The empty value is the empty text. A
    // failed seal (or a missing settings key) gives the empty text with *ok
    // false: never store that in place of a non-empty secret.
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

    // ---- account-server client (getUserAccountInfo_server.cpp)

    // ---- address, name, file and display utilities (getUserAccountInfo_utils.cpp)

    // ---- data members
};

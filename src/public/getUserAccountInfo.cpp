/*
 * Implements the utility object's account list, interface language, proxy and version comparison.
 * The language and account files lie below appDataPath, which must be set before these methods
 * run. The language is looked up in the user's settings file, then in the installed one, and is
 * guessed from the system locale only when both give nothing. File errors are logged and not
 * reported to the caller.
 */
#include "public/getUserAccountInfo.h"

#include "public/constants.h"
#include "public/installPaths.h"

#include <QFile>
#include <QLocale>
#include <QNetworkProxy>
#include <QSettings>
#include <QTextStream>
#include <QtDebug>

namespace {
// The user's choice first (it survives when the program's folder is not
// writable), then the installed default beside the program.
QString activeLanguageSetting()
{
    for (const QString& path : {getUserAccountInfo::userLanguageIniPath(),
                                installPath(QStringLiteral("language/Language.ini"))}) {
        const QString lang = QSettings(path, QSettings::IniFormat)
                                 .value(QStringLiteral("Default/ActiveLang")).toString();
        // An empty value counts as missing, so the search goes on to the installed file.
        if (!lang.isEmpty())
            return lang;
    }
    return QString();
}
} // namespace

QString getUserAccountInfo::userLanguageIniPath()
{
    return appDataPath + QStringLiteral("/language/Language.ini");
}

void getUserAccountInfo::saveUserLanguage(const QString& language)
{
    QSettings ini(userLanguageIniPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Default/ActiveLang"), language);
    // setValue() only changes the value in memory; without the sync, status() below could not show
    // a failed write.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        qDebug() << "language choice not saved:" << userLanguageIniPath();
}

getUserAccountInfo::getUserAccountInfo(QObject* parent) : QObject(parent) {}

getUserAccountInfo::~getUserAccountInfo() = default;

// Appends to the caller's list without clearing it, and leaves it as it was when the file cannot
// be opened.
void getUserAccountInfo::getUserNameList(QStringList& names)
{
    const QString path = appDataPath + QLatin1Char('/') + loginAccountFileName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "get namelist failed:" << file.errorString() << path;
        return;
    }
    QTextStream in(&file);
    // Must match the writer below; Qt 5 text streams otherwise use the locale's codec.
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.isEmpty())
            names.append(line);
    }
}

void getUserAccountInfo::writeUsernameListIntoFile(const QStringList& names, const QString& fileName)
{
    const QString path = appDataPath + QLatin1Char('/') + fileName;
    QFile file(path);
    // The old content is dropped on opening, so an empty list leaves an empty file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        qDebug() << "write namelist error:" << file.errorString() << path;
        return;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    for (const QString& name : names)
        out << name << '\n';
}

// "zh_CN" gives lang_CH, "zh_TW" gives lang_TC, and a name with neither part, such as "de_DE",
// gives lang_EN.
QString getUserAccountInfo::languageForLocaleName(const QString& localeName)
{
    const QString lower = localeName.toLower();
    if (lower.contains(QLatin1String("cn")))
        return QStringLiteral("lang_CH");
    if (lower.contains(QLatin1String("tw")))
        return QStringLiteral("lang_TC");
    return QStringLiteral("lang_EN");
}

void getUserAccountInfo::loadCurrentLanguage()
{
    QString lang = activeLanguageSetting();
    if (lang.isEmpty()) {
        lang = languageForLocaleName(QLocale::system().name());
        // Stores the guess, so later starts read it back and no longer follow the system locale.
        saveUserLanguage(lang);
    }
    currentLanguage = lang;
}

// Reads the stored setting, not currentLanguage; an empty setting gives "cn".
QString getUserAccountInfo::getLanguageForServer()
{
    const QString lang = activeLanguageSetting();
    return lang.endsWith(QLatin1String("_EN")) ? QStringLiteral("en") : QStringLiteral("cn");
}

bool getUserAccountInfo::parseProxyAddress(const QString& address, QString& host, quint16& port)
{
    const QStringList parts = address.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    bool ok = false;
    const uint p = parts.at(1).trimmed().toUInt(&ok, 10);
    // The range is checked before narrowing: 65537 cast to quint16 would become 1. host and port
    // stay untouched on failure.
    if (!ok || p < 1 || p > 65535 || parts.at(0).trimmed().isEmpty())
        return false;
    host = parts.at(0).trimmed();
    port = quint16(p);
    return true;
}

// The caller's proxy gets its type in any case, but the process-wide proxy is replaced only for a
// valid address.
void getUserAccountInfo::applyProxyAddress(QNetworkProxy& proxy)
{
    proxy.setType(QNetworkProxy::Socks5Proxy);
    const QString address = proxyAddressCopy();
    if (!address.contains(QLatin1Char(':')))
        return;
    QString host;
    quint16 port = 0;
    if (!parseProxyAddress(address, host, port)) {
        // A port of 0 would break every request of the process.
        qDebug() << "proxy address ignored, not host:port with a port from 1 to 65535:" << address;
        return;
    }
    proxy.setHostName(host);
    proxy.setPort(port);
    QNetworkProxy::setApplicationProxy(proxy);
}

// Returns 1 when a is newer, -1 when b is, 0 when equal and -2 when a component is not a number.
// Components compare as numbers, so 2.10 is newer than 2.9.
int getUserAccountInfo::versionCompare(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    const int n = qMax(pa.size(), pb.size());
    for (int i = 0; i < n; ++i) {
        // A component that is not there counts as 0, so 2.0 < 2.0.1.
        qulonglong va = 0;
        qulonglong vb = 0;
        bool ok = true;
        if (i < pa.size())
            va = pa.at(i).toULongLong(&ok, 10);
        if (!ok)
            return -2;
        if (i < pb.size())
            vb = pb.at(i).toULongLong(&ok, 10);
        if (!ok)
            return -2;
        // The first difference decides and later components are not read: "2.1.x" against "2.0"
        // gives 1, not -2.
        if (va != vb)
            return va > vb ? 1 : -1;
    }
    return 0;
}

#include "moc_getUserAccountInfo.cpp"

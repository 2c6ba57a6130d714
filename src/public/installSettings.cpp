/*
 * Reads the deployment's INI file into a settings record, checks it, and publishes it to the rest
 * of the program. Reading works on a fresh record and gathers what is wrong as text inside it;
 * loading then puts that record in the shared static, sets the program-wide constants and logs the
 * problems. The certificate functions take their bundle path from the shared record, so a load has
 * to come before them.
 */
#include "public/installSettings.h"

#include "public/constants.h"
#include "public/installPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtDebug>

namespace {

InstallSettings& currentSettings()
{
    // Constructed on first use, so current() has a record with empty strings and the default
    // timeouts to hand out even before a load.
    static InstallSettings s;
    return s;
}

QString withTrailingSlash(QString s)
{
    // "host" becomes "host/", and "host/" stays as it is. An empty text stays empty, because
    // loadFromFile() tests for that to see that no host was given.
    if (!s.isEmpty() && !s.endsWith(QLatin1Char('/')))
        s += QLatin1Char('/');
    return s;
}

// The range 0x20 to 0x7e includes the blank, so "abc 1234" passes with its eight characters, while
// "abc1234" fails with seven.
bool isAsciiKey(const QString& key)
{
    if (key.size() != 8)
        return false;
    for (QChar c : key)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

} // namespace

QString InstallSettings::defaultPath()
{
    const QByteArray env = qgetenv("TAVIX_INSTALLATION_INI");
    // An unset variable and an empty one both give an empty array, so either falls through to the
    // default file.
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return installPath(QStringLiteral("installation.ini"));
}

QString InstallSettings::missingValueText(const QString& key)
{
    // Both texts go into one arg() call, so a "%2" inside the key is not taken for the second
    // placeholder. Before a load sourceFile is empty, and the default path is named instead.
    return QStringLiteral("installation setting %1 is missing in %2")
        .arg(key, current().sourceFile.isEmpty() ? defaultPath() : current().sourceFile);
}

InstallSettings InstallSettings::readFile(const QString& path)
{
    InstallSettings s;
    // Set before the early returns, so that the record of a failed read still names its file.
    s.sourceFile = path;
    // QSettings treats a missing file as an empty one without an error, so its status check below
    // would not notice.
    if (!QFileInfo::exists(path)) {
        s.problems << QStringLiteral("file not found: %1").arg(path);
        return s;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        s.problems << QStringLiteral("file cannot be read: %1").arg(path);
        return s;
    }
    // A missing key gives an invalid QVariant and so an empty string: absent and blank values look
    // the same from here on.
    auto get = [&ini](const char* key) { return ini.value(QLatin1String(key)).toString().trimmed(); };
    s.accountServer = withTrailingSlash(get("Hosts/AccountServer"));
    s.updateHost = withTrailingSlash(get("Hosts/UpdateHost"));
    s.webHost = withTrailingSlash(get("Hosts/WebHost"));
    s.stationeryServer = withTrailingSlash(get("Hosts/StationeryServer"));
    s.fileServer = withTrailingSlash(get("Hosts/FileServer"));
    // The key is taken as written: blanks are significant characters.
    s.settingKey = ini.value(QStringLiteral("Keys/SettingKey")).toString();
    s.fileServerSigningKey = get("Keys/FileServerSigningKey");
    s.boxClientId = get("OAuth/BoxClientId");
    s.boxClientSecret = get("OAuth/BoxClientSecret");
    s.boxRedirectUri = get("OAuth/BoxRedirectUri");
    s.googleDriveClientId = get("OAuth/GoogleDriveClientId");
    s.googleDriveClientSecret = get("OAuth/GoogleDriveClientSecret");
    s.googleDriveRedirectUri = get("OAuth/GoogleDriveRedirectUri");
    s.oneDriveClientId = get("OAuth/OneDriveClientId");
    s.oneDriveClientSecret = get("OAuth/OneDriveClientSecret");
    s.oneDriveRedirectUri = get("OAuth/OneDriveRedirectUri");
    s.gmailClientId = get("OAuth/GmailClientId");
    s.gmailClientSecret = get("OAuth/GmailClientSecret");
    s.gmailRedirectUri = get("OAuth/GmailRedirectUri");
    s.messageIdDomain = get("Mail/MessageIdDomain");
    s.downloadPage = get("Mail/DownloadPage");
    // The INI reader already splits a value at ",".
    const QVariant hosts = ini.value(QStringLiteral("Cloud/DownloadHosts"));
    // A single host, or a quoted list, arrives as one string and not as a list, so it is split
    // here.
    const QStringList hostList = hosts.type() == QVariant::StringList
                                     ? hosts.toStringList()
                                     : hosts.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Trimming comes before the test, so "Alpha, ,beta" gives just "alpha" and "beta".
    for (const QString& host : hostList)
        if (!host.trimmed().isEmpty())
            s.cloudDownloadHosts << host.trimmed().toLower();
    QString ca = get("Tls/ExtraCaBundle");
    // A relative bundle path counts from the INI file's folder, not from the working directory.
    if (!ca.isEmpty() && !QDir::isAbsolutePath(ca))
        ca = QFileInfo(QFileInfo(path).absoluteDir(), ca).absoluteFilePath();
    s.extraCaBundle = ca;

    // A bound that is no positive number keeps its default.
    auto positive = [&ini](const char* key, int fallback) {
        bool ok = false;
        const int v = ini.value(QLatin1String(key)).toInt(&ok);
        return ok && v > 0 ? v : fallback;
    };
    // The field's initial value is passed as the fallback: "0", "-5", plain text or a number too
    // large for int leaves 30000 in place, while "15000" replaces it.
    s.accountServerTimeoutMs = positive("Network/AccountServerTimeoutMs", s.accountServerTimeoutMs);
    s.fileTransferStallTimeoutMs = positive("Network/FileTransferStallTimeoutMs", s.fileTransferStallTimeoutMs);
    s.transferStallTimeoutMs = positive("Network/TransferStallTimeoutMs", s.transferStallTimeoutMs);

    {
        const QString id = get("Cloud/DefaultCloudId");
        int digits = 0, letters = 0;
        for (QChar c : id) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                ++digits;
            else if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
                ++letters;
        }
        // The size test and both counts belong together: 2 + 11 = 13 leaves no room for any other
        // character. An empty id is no problem; a malformed one is reported and the field stays
        // empty.
        if (!id.isEmpty() && (id.size() != 13 || digits != 2 || letters != 11))
            s.problems << QStringLiteral("Cloud/DefaultCloudId must be 13 characters, two digits and eleven letters");
        else
            s.defaultCloudId = id;
    }
    // An empty key fails this test too, so a file without one never gives a valid record.
    if (!isAsciiKey(s.settingKey))
        s.problems << QStringLiteral("Keys/SettingKey must be exactly 8 printable ASCII characters");
    if (!s.extraCaBundle.isEmpty() && !QFileInfo(s.extraCaBundle).isReadable())
        s.problems << QStringLiteral("Tls/ExtraCaBundle cannot be read: %1").arg(s.extraCaBundle);
    return s;
}

bool InstallSettings::loadFromFile(const QString& path)
{
    InstallSettings s = readFile(path);
    // The new record takes over even when it has problems: the caller gets false, and current()
    // shows what was read, which is empty values for a missing file.
    currentSettings() = s;

    // The host already ends in "/", so the path is appended without one. With no host the address
    // stays empty instead of becoming a bare relative path.
    versionIniUrl = s.updateHost.isEmpty() ? QString() : s.updateHost + QStringLiteral("pc/personal_version.ini");
    networkIniUrl = s.webHost.isEmpty() ? QString() : s.webHost + QStringLiteral("Uploads/network.ini");
    // An invalid key is not used: sealing with it would produce values no
    // other client of the deployment can open.
    defaultSettingKey = isAsciiKey(s.settingKey) ? s.settingKey : QString();
    ::boxClientId = s.boxClientId;
    ::boxClientSecret = s.boxClientSecret;
    ::boxRedirectUri = s.boxRedirectUri;
    ::googleDriveClientId = s.googleDriveClientId;
    ::googleDriveClientSecret = s.googleDriveClientSecret;
    ::googleDriveRedirectUri = s.googleDriveRedirectUri;
    ::oneDriveClientId = s.oneDriveClientId;
    ::oneDriveClientSecret = s.oneDriveClientSecret;
    ::oneDriveRedirectUri = s.oneDriveRedirectUri;

    for (const QString& p : s.problems)
        qCritical() << "installation settings:" << p;
    return s.isValid();
}

// The reference is to the one shared record. A later load assigns into it, so a caller that keeps
// the reference sees the new values.
const InstallSettings& InstallSettings::current()
{
    return currentSettings();
}

QList<QSslCertificate> installationCaCertificates()
{
    static QMutex mutex;
    static QString loadedPath;
    static QList<QSslCertificate> certificates;

    const QString bundle = InstallSettings::current().extraCaBundle;
    QMutexLocker lock(&mutex);
    // The path is the cache key: the same path is not read again, even if the file's content has
    // changed. Both start empty, so without a bundle nothing is read.
    if (bundle != loadedPath) {
        // Remembered before the outcome is known, so that a bundle without certificates is warned
        // about once and not on every call.
        loadedPath = bundle;
        certificates = bundle.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(bundle, QSsl::Pem);
        if (!bundle.isEmpty() && certificates.isEmpty())
            qWarning() << "no certificate in the extra CA bundle" << bundle;
    }
    return certificates;
}

void applyInstallationCaToQtDefaults()
{
    const QList<QSslCertificate> extra = installationCaCertificates();
    if (extra.isEmpty())
        return;
    // This is a copy, so nothing takes effect until setDefaultConfiguration(). setCaCertificates()
    // replaces the whole list, which is why the extra ones are appended to the existing ones
    // first.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = conf.caCertificates();
    cas += extra;
    conf.setCaCertificates(cas);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QSslConfiguration::setDefaultConfiguration(conf);
}

#pragma once
// The deployment's own values (hosts, keys, client secrets, an extra CA
// bundle), read once at start-up from "installation.ini" beside the program.

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

struct InstallSettings
{
    QString accountServer;        // HTTPS base address of the account server
    QString updateHost;           // HTTPS host of the version file
    QString webHost;              // plain HTTP host of the network settings file
    QString stationeryServer;     // HTTPS address of the stationery server (papers and their images)
    QString fileServer;           // file server of the account service
    QString settingKey;           // 8 ASCII characters
    QString fileServerSigningKey;
    QString boxClientId, boxClientSecret, boxRedirectUri;
    QString googleDriveClientId, googleDriveClientSecret, googleDriveRedirectUri;
    QString oneDriveClientId, oneDriveClientSecret, oneDriveRedirectUri;
    QString gmailClientId, gmailClientSecret, gmailRedirectUri;
    QString extraCaBundle;        // absolute path, or empty
    QString messageIdDomain;      // right-hand side of outgoing Message-IDs
    QString downloadPage;         // the client's download page, linked from teasers
    int accountServerTimeoutMs = 30000;      // Network/AccountServerTimeoutMs
    int fileTransferStallTimeoutMs = 60000;  // Network/FileTransferStallTimeoutMs
    // Network/TransferStallTimeoutMs: a mail server (or another peer of a
    // worker's transfer) that sends nothing for this long, in whatever phase,
    // ends the transfer with a failure that says so.
    int transferStallTimeoutMs = 30000;
    // Cloud/DefaultCloudId: the key that protects encrypted big attachments
    // when the account has no cloud id of its own; 13 characters, two
    // digits and eleven letters, the same in every client of the
    // deployment. Empty when missing or malformed.
    QString defaultCloudId;
    // Hosts that big-attachment links may point to (Cloud/DownloadHosts,
    // separated by ","); the file server's host is always one of them.
    QStringList cloudDownloadHosts;

    QString sourceFile;           // the file the values came from
    QStringList problems;         // what validation found wrong

    bool isValid() const { return problems.isEmpty(); }

    // Reads the file; a missing file gives empty values and a problem.
    static InstallSettings readFile(const QString& path);

    // Reads the file, makes it the process's settings and fills the
    // program-wide constants derived from it. Returns isValid().
    static bool loadFromFile(const QString& path);

    // The settings in force (empty values before anything was loaded).
    static const InstallSettings& current();

    // "installation.ini" beside the program, unless TAVIX_INSTALLATION_INI
    // names another file.
    static QString defaultPath();

    // A clear message for a value that a feature needs but the file lacks.
    static QString missingValueText(const QString& key);
};

// The certificates of the installation's extra CA bundle (empty when none);
// read once per bundle path, safe from any thread.
QList<QSslCertificate> installationCaCertificates();

// Adds the installation's extra CA certificates to Qt's default SSL
// configuration, trusted beside the system store.
void applyInstallationCaToQtDefaults();

#pragma once
// Helpers for Qt tests that use the local fakes of fakes.cmake: their
// addresses, an installation file pointing at them, and the control requests
// that switch their behaviour. Header-only; include as "servers/fakeControl.h".

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopedPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

namespace fakes {

inline QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

inline QString testCaDir() { return env("TAVIX_TESTCA_DIR"); }
inline QString caBundle() { return testCaDir() + QStringLiteral("/ca.pem"); }
inline QString fileServerKey() { return env("TAVIX_FILE_FAKE_KEY"); }

// What a fake published when it started: pid and the ports it took
// (${TAVIX_FAKES_DIR}/account.json, file.json); empty without a fake.
inline QJsonObject info(const QString& fake)
{
    QFile f(env("TAVIX_FAKES_DIR") + QLatin1Char('/') + fake + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}
// "" when the fake does not run.
inline QString port(const QString& fake, const char* key = "port")
{
    const int p = info(fake).value(QLatin1String(key)).toInt();
    return p > 0 ? QString::number(p) : QString();
}
inline QString accountPort() { return port(QStringLiteral("account")); }
inline QString untrustedAccountPort() { return port(QStringLiteral("account"), "untrusted_port"); }
inline QString filePort() { return port(QStringLiteral("file")); }

inline QString accountOrigin(const QString& host = QStringLiteral("127.0.0.1"))
{
    return QStringLiteral("https://%1:%2").arg(host, accountPort());
}
inline QString accountBase(const QString& host = QStringLiteral("127.0.0.1"))
{
    return accountOrigin(host) + QStringLiteral("/MailServer/");
}
// Same rows, but a certificate the test CA did not sign.
inline QString untrustedAccountBase()
{
    return QStringLiteral("https://127.0.0.1:%1/MailServer/").arg(untrustedAccountPort());
}
inline QString fileOrigin()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(filePort());
}
inline QString fileBase() { return fileOrigin() + QStringLiteral("/"); }

// An installation file for the fakes; `extra` lines are appended verbatim
// (for instance "[Network]\nAccountServerTimeoutMs=1500").
inline bool writeInstallationIni(const QString& path, const QString& accountServer, const QString& extra = QString(),
                                 const QString& signingKey = fileServerKey())
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&f);
    out << "[Hosts]\nAccountServer=" << accountServer << "\nUpdateHost=https://127.0.0.1:1/\n"
        << "WebHost=http://127.0.0.1:1/\nFileServer=" << fileBase() << "\n"
        << "[Keys]\nSettingKey=k3y!Tvx8\nFileServerSigningKey=" << signingKey << "\n"
        << "[Tls]\nExtraCaBundle=" << caBundle() << "\n"
        << extra << "\n";
    return true;
}

struct Reply
{
    int status = 0;
    QByteArray body;
};

// One control request, trusting the test CA.
inline Reply request(const QString& url, const QByteArray& method = "GET", const QByteArray& body = QByteArray())
{
    QNetworkAccessManager manager;
    QNetworkRequest req{QUrl(url)};
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(conf.caCertificates() + QSslCertificate::fromPath(caBundle()));
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    req.setSslConfiguration(conf);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QScopedPointer<QNetworkReply> reply(manager.sendCustomRequest(req, method, body));
    QEventLoop loop;
    QObject::connect(reply.data(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    return r;
}

inline QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// True when the process behind the fake's port is the one this run's
// fixture started (its pid is in the info file): what the test counts there
// is this run's, not another build's on the same machine.
inline bool isOwnFake(const QString& fake, const QString& origin)
{
    const int pid = info(fake).value(QLatin1String("pid")).toInt();
    const Reply r = request(origin + QStringLiteral("/__control/pid"));
    return pid > 0 && r.status == 200 && r.body.trimmed().toInt() == pid;
}

// Account-server fake.
inline bool accountIsOwn() { return isOwnFake(QStringLiteral("account"), accountOrigin()); }
inline bool accountReset() { return request(accountOrigin() + "/__control/reset", "POST").status == 200; }
inline bool accountOverride(const QJsonObject& o)
{
    return request(accountOrigin() + "/__control/override", "POST", json(o)).status == 200;
}
inline bool accountSeed(const QJsonObject& accounts)
{
    return request(accountOrigin() + "/__control/seed", "POST", json(QJsonObject{{"accounts", accounts}})).status
        == 200;
}
inline QJsonArray accountRequests()
{
    return QJsonDocument::fromJson(request(accountOrigin() + "/__control/requests").body).array();
}
inline QJsonObject accountState()
{
    return QJsonDocument::fromJson(request(accountOrigin() + "/__control/state").body).object();
}

// File-server fake.
inline bool fileIsOwn() { return isOwnFake(QStringLiteral("file"), fileOrigin()); }
inline bool fileReset() { return request(fileOrigin() + "/__control/reset", "POST").status == 200; }
inline bool fileOverride(const QJsonObject& o)
{
    return request(fileOrigin() + "/__control/override", "POST", json(o)).status == 200;
}
inline bool filePut(const QString& serverPath, const QByteArray& data)
{
    return request(fileOrigin() + "/__control/put?path=" + QString::fromLatin1(QUrl::toPercentEncoding(serverPath)),
                   "POST", data)
               .status
        == 200;
}
inline Reply fileGet(const QString& serverPath)
{
    return request(fileOrigin() + "/__control/get?path=" + QString::fromLatin1(QUrl::toPercentEncoding(serverPath)));
}
inline QJsonArray fileRequests()
{
    return QJsonDocument::fromJson(request(fileOrigin() + "/__control/requests").body).array();
}

} // namespace fakes

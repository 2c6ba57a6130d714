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

inline QString accountOrigin(const QString& host = QStringLiteral("127.0.0.1"))
{
    return QStringLiteral("https://%1:%2").arg(host, env("TAVIX_ACCOUNT_FAKE_PORT"));
}
inline QString accountBase(const QString& host = QStringLiteral("127.0.0.1"))
{
    return accountOrigin(host) + QStringLiteral("/MailServer/");
}
// Same rows, but a certificate the test CA did not sign.
inline QString untrustedAccountBase()
{
    return QStringLiteral("https://127.0.0.1:%1/MailServer/").arg(env("TAVIX_ACCOUNT_FAKE_UNTRUSTED_PORT"));
}
inline QString fileOrigin()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(env("TAVIX_FILE_FAKE_PORT"));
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

// Account-server fake.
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

// libFuzzer entry: one input is one raw mail, parsed whole and header-only,
// and, read as an encrypted mail body, opened. Saved files go to a private
// temporary folder that is emptied now and then.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "encryption/opensslProviders.h"
#include "mail/message/MimeParse.h"
#include "public/mail_message.h"
#include "public/constants.h"

namespace {

QTemporaryDir* workDir()
{
    static QTemporaryDir* dir = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        loadOpenSslProviders();
        auto* d = new QTemporaryDir;
        appDataPath = d->path();
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int runs = 0;
    QTemporaryDir* dir = workDir();
    if (++runs % 2000 == 0) {
        QDir(dir->path() + "/Download").removeRecursively();
        QDir(dir->path() + "/eml").removeRecursively();
    }
    const QByteArray raw(reinterpret_cast<const char*>(data), int(size));

    mail_message mail;
    resetMailMessageForReceive(mail, QStringLiteral("INBOX-uid-1"));
    MimeParse().dismemberMime(QStringLiteral("fuzz@example.com"), raw, mail);

    mail_message header;
    resetMailMessageHeaderOnly(header);
    MimeParse().dismemberMime(QStringLiteral("fuzz@example.com"), raw, header);

    mail_message sealed;
    QByteArray inner;
    MimeParse().decryptMailBytes(raw, sealed, QStringLiteral("a@example.com;b@example.org"), inner);
    return 0;
}

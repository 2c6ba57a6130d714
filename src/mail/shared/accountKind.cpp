/*
 * Derives an account's kind, receive interval and icon from its address and its settings row. The
 * address is tested before the stored type, so a Gmail account is recognised whatever its row
 * says. The overloads that take only an account read the database and leave the decision to the
 * functions that take the value.
 */
#include "mail/shared/accountKind.h"

#include "public/constants.h"
#include "public/installSettings.h"
#include "public/operateDB.h"

#include <QFile>

namespace accountKind {

const QString genericAccountIcon = QStringLiteral(":/Skin/brelmond_account_generic.png");

QString gmailDomain()
{
    return InstallSettings::current().gmailDomain;
}

bool isGmail(const QString& account)
{
    // Domains are not case-sensitive; the "@" keeps "x@notgmail.com" out.
    const QString domain = gmailDomain();
    // With no domain set the suffix would be a bare "@", so nothing counts as Gmail then.
    return !domain.isEmpty() && account.trimmed().endsWith(QLatin1Char('@') + domain, Qt::CaseInsensitive);
}

Kind kindOf(const QString& account, const QString& mailType)
{
    if (isGmail(account))
        return Kind::Gmail;
    const QString type = mailType.trimmed();
    if (type.isEmpty())
        return Kind::Unknown;
    if (type.startsWith(QLatin1String("POP"), Qt::CaseInsensitive))
        return Kind::Pop3;
    return Kind::Imap;
}

Kind kindOf(const QString& account)
{
    if (isGmail(account))
        return Kind::Gmail;
    // Reached only for other addresses, which saves Gmail accounts the read. A null value becomes
    // an empty string and gives Unknown.
    const QVariant type = operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("mailtype"));
    return kindOf(account, type.toString());
}

int receiveIntervalMinutes(const QVariant& stored)
{
    bool ok = false;
    const int minutes = stored.toString().trimmed().toInt(&ok);
    if (!ok || minutes < minimumIntervalMinutes)
        return defaultIntervalMinutes;
    // Beyond this a QTimer's millisecond interval would overflow.
    constexpr int maxMinutes = 35791;
    // 35791 minutes are 2147460000 ms, just under the int limit of 2147483647; one minute more
    // would exceed it. receiveIntervalMs relies on this cap when it multiplies.
    return minutes > maxMinutes ? maxMinutes : minutes;
}

int receiveIntervalMs(const QString& account)
{
    const QVariant stored = operateDB().getVariantFromLocalDB(account, settingTableName, QStringLiteral("interval"));
    return receiveIntervalMinutes(stored) * 60000;
}

QString accountIconPath(const QString& account)
{
    const int at = account.lastIndexOf(QLatin1Char('@'));
    const QString domain = at < 0 ? QString() : account.mid(at + 1).toLower();
    // A slash in the domain would lead the path out of the icon folder.
    if (!domain.isEmpty() && !domain.contains(QLatin1Char('/'))) {
        const QString path = QStringLiteral(":/Skin/icon/%1.ico").arg(domain);
        if (QFile::exists(path))
            return path;
    }
    return genericAccountIcon;
}

} // namespace accountKind

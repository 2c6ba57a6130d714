#pragma once
#include <QString>
#include <QStringBuilder>

// The local id of a server mail of an IMAP folder: "<box>-uid-<n>". The
// receiver, the folder jobs and the store all build and read it here, so
// that a mail keeps one id whoever meets it first. A folder name may itself
// hold "-uid-", a UID never does: the last marker is the one that counts.
// Ids of other mails (POP3 UIDLs, local drafts) have no marker.
namespace mailuid {

inline QLatin1String marker()
{
    return QLatin1String("-uid-");
}

// "<box>-uid-": what every id of the folder starts with.
inline QString prefixOf(const QString& box)
{
    return box + marker();
}

inline QString make(const QString& box, const QString& uid)
{
    // Built at its exact size: a receive holds one id per new mail of the folder.
    return box % marker() % uid;
}

inline QString make(const QString& box, quint32 uid)
{
    return make(box, QString::number(uid));
}

// The text after the marker; an id without one is its own UID (a POP3
// UIDL, for instance).
inline QString uidOf(const QString& mailId)
{
    const int at = mailId.lastIndexOf(marker());
    return at < 0 ? mailId : mailId.mid(at + marker().size());
}

// The UID as a number; 0 (never a valid UID) when the id has no marker
// or the text after it is not a plain decimal number.
inline quint32 uidNumberOf(const QString& mailId)
{
    const int at = mailId.lastIndexOf(marker());
    if (at < 0)
        return 0;
    const QString uid = mailId.mid(at + marker().size());
    for (const QChar c : uid) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const quint32 n = uid.toUInt(&ok);
    return ok ? n : 0;
}

// The folder before the marker; empty for an id without one.
inline QString folderOf(const QString& mailId)
{
    const int at = mailId.lastIndexOf(marker());
    return at < 0 ? QString() : mailId.left(at);
}

// Whether the id is a server mail of that folder: the folder's prefix
// (case aside, as the server's INBOX is any case) and nothing but digits
// after it.
inline bool belongsToFolder(const QString& mailId, const QString& box)
{
    const int prefixSize = box.size() + marker().size();
    if (mailId.size() <= prefixSize || !mailId.startsWith(prefixOf(box), Qt::CaseInsensitive))
        return false;
    for (int i = prefixSize; i < mailId.size(); ++i) {
        const QChar c = mailId.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace mailuid

/*
 * Turns a message into what is handed over for sending: a sender, a recipient list and the bytes
 * with CR LF line ends. A message file is read whole and then takes the same path as a message in
 * memory. The header is scanned first, and the addresses are collected from it before the
 * blind-copy fields are left out of the bytes. An empty message or a failed read gives a result
 * with only an error text.
 */
#include "mail/message/mime/MimeWire.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QVector>

#include <cstring>

namespace {

struct HeaderField
{
    // Both positions count from the start of the message, so a field can be cut out of the
    // original bytes.
    qint64 start;  // first byte of the field
    qint64 end;    // after its last line end
    QByteArray name;
    QByteArray value;  // unfolded
};

// The fields of the top-level header and where the header ends (after its
// empty line).
qint64 scanHeader(const QByteArray& message, QVector<HeaderField>& fields)
{
    const char* d = message.constData();
    const qint64 n = message.size();
    qint64 i = 0;
    while (i < n) {
        if (d[i] == '\n')
            return i + 1;
        if (d[i] == '\r')
            return (i + 1 < n && d[i + 1] == '\n') ? i + 2 : i + 1;
        const qint64 start = i;
        qint64 end = n;
        // Goes from line end to line end while the next line starts with a blank, as such a line
        // continues the field. Without a further LF the field runs to the end of the message.
        for (qint64 k = i; k < n;) {
            const char* lf = static_cast<const char*>(memchr(d + k, '\n', size_t(n - k)));
            if (!lf)
                break;
            const qint64 e = lf - d + 1;
            if (e < n && (d[e] == ' ' || d[e] == '\t')) {
                k = e;
                continue;
            }
            end = e;
            break;
        }
        // Shares the bytes of the message without copying, so it may be used only while the
        // message exists.
        const QByteArray raw = QByteArray::fromRawData(d + start, int(end - start));
        const int colon = raw.indexOf(':');
        HeaderField f{start, end, QByteArray(), QByteArray()};
        // A line without a name before a colon is still recorded, with an empty name, and so stays
        // in the message.
        if (colon > 0) {
            f.name = raw.left(colon).trimmed();
            QByteArray value = raw.mid(colon + 1);
            // Only the line end goes; the blank that begins the continuation line stays and keeps
            // the words apart.
            value.replace('\r', "");
            value.replace('\n', "");
            f.value = value.trimmed();
        }
        fields.append(f);
        i = end;
    }
    return n;
}

bool isBlindCopy(const QByteArray& name)
{
    return qstricmp(name.constData(), "Bcc") == 0 || qstricmp(name.constData(), "Resent-Bcc") == 0;
}

// Counts the line ends that are not CR LF: a bare LF or a bare CR each
// needs one more byte.
qint64 countBareLineEnds(const char* p, qint64 n)
{
    // For example, a LF b CR c counts 2, while a CR LF pair counts nothing.
    qint64 count = 0;
    for (const char* q = p; (q = static_cast<const char*>(memchr(q, '\n', size_t(p + n - q)))); ++q)
        if (q == p || q[-1] != '\r')
            ++count;
    for (const char* q = p; (q = static_cast<const char*>(memchr(q, '\r', size_t(p + n - q)))); ++q)
        if (q + 1 == p + n || q[1] != '\n')
            ++count;
    return count;
}

// Copies with every line end made CR LF; returns the new end.
char* copyCanonical(char* out, const char* p, qint64 n)
{
    // The caller provides the room: n bytes and one more for each bare line end.
    const char* end = p + n;
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\r' && *q != '\n')
            ++q;
        memcpy(out, p, size_t(q - p));
        out += q - p;
        if (q == end)
            break;
        *out++ = '\r';
        *out++ = '\n';
        p = (*q == '\r' && q + 1 < end && q[1] == '\n') ? q + 2 : q + 1;
    }
    return out;
}

QByteArray bareAddress(QByteArray text, bool fromAngle)
{
    text = text.trimmed();
    if (fromAngle) {
        // Obsolete source route "@a,@b:user@host".
        if (text.startsWith('@') && text.contains(':'))
            text = text.mid(text.indexOf(':') + 1);
        text = text.simplified();
        // Blanks are allowed around the parts of an address, so a @ b becomes a@b.
        text.replace(' ', "");
        return text;
    }
    // Without angle brackets the last word with an @ is the address. If there is none, the whole
    // text is returned, such as a local user name.
    const QList<QByteArray> words = text.simplified().split(' ');
    for (int i = words.size() - 1; i >= 0; --i)
        if (words.at(i).contains('@'))
            return words.at(i);
    return text.simplified();
}

} // namespace

QStringList mimeAddressListAddresses(const QByteArray& value)
{
    // Walks through the list once and gathers the text of a mailbox in plain, or in angle when it
    // has brackets. A comma or semicolon completes the mailbox, and empty ones are skipped.
    QStringList out;
    QByteArray plain;
    QByteArray angle;
    bool haveAngle = false;
    auto finish = [&]() {
        const QByteArray a = bareAddress(haveAngle ? angle : plain, haveAngle);
        if (!a.isEmpty())
            out.append(QString::fromUtf8(a));
        plain.clear();
        angle.clear();
        haveAngle = false;
    };
    const int n = value.size();
    for (int i = 0; i < n; ++i) {
        const char c = value.at(i);
        if (c == '"') {
            const int start = i;
            for (++i; i < n && value.at(i) != '"'; ++i)
                if (value.at(i) == '\\')
                    ++i;
            // The quoted string is taken as a whole, so a comma in "Doe, J" does not split the
            // mailbox. The limit of n - 1 covers a string that is not closed.
            plain += value.mid(start, qMin(i, n - 1) - start + 1);
        } else if (c == '(') {
            int depth = 1;
            for (++i; i < n && depth > 0; ++i) {
                if (value.at(i) == '\\')
                    ++i;
                else if (value.at(i) == '(')
                    ++depth;
                else if (value.at(i) == ')')
                    --depth;
            }
            // The inner loop stopped behind the closing parenthesis, and the outer loop steps
            // forward once more.
            --i;
        } else if (c == '<') {
            const int close = value.indexOf('>', i + 1);
            // Without a closing bracket the address runs to the end of the value.
            const int stop = close < 0 ? n : close;
            angle = value.mid(i + 1, stop - i - 1);
            haveAngle = true;
            i = stop;
        } else if (c == ':') {
            // A group: its name is no address.
            plain.clear();
        } else if (c == ',' || c == ';') {
            finish();
        } else {
            plain += c;
        }
    }
    // No separator follows the last mailbox, so it is completed here.
    finish();
    return out;
}

MimeWireMessage mimeWireForm(const QByteArray& message)
{
    MimeWireMessage wire;
    if (message.isEmpty()) {
        wire.errorText = QStringLiteral("The message is empty");
        return wire;
    }
    QVector<HeaderField> fields;
    scanHeader(message, fields);

    // Lower-case forms of the addresses already taken. A repeated address is listed once, in its
    // first spelling and at its first place.
    QSet<QString> seen;
    // Points into fields, which must not change while these pointers are in use.
    QVector<const HeaderField*> dropped;
    for (const HeaderField& f : fields) {
        const char* name = f.name.constData();
        if (qstricmp(name, "To") == 0 || qstricmp(name, "Cc") == 0 || qstricmp(name, "Bcc") == 0) {
            for (const QString& a : mimeAddressListAddresses(f.value)) {
                if (!seen.contains(a.toLower())) {
                    seen.insert(a.toLower());
                    wire.recipients.append(a);
                }
            }
        } else if (qstricmp(name, "From") == 0 && wire.sender.isEmpty()) {
            const QStringList from = mimeAddressListAddresses(f.value);
            if (!from.isEmpty())
                wire.sender = from.first();
        }
        if (isBlindCopy(f.name))
            dropped.append(&f);
    }

    const char* d = message.constData();
    const qint64 n = message.size();
    const qint64 bare = countBareLineEnds(d, n);
    const bool endsWithLineEnd = n >= 2 && d[n - 2] == '\r' && d[n - 1] == '\n';
    if (dropped.isEmpty() && bare == 0 && endsWithLineEnd) {
        wire.bytes = message;  // already in wire form: shared, not copied
        return wire;
    }

    // The largest size possible: one byte more for each bare line end and two for a missing line
    // end at the end. Dropped fields only make it smaller.
    QByteArray out(int(n + bare + 2), Qt::Uninitialized);
    char* o = out.data();
    qint64 pos = 0;
    // The fields come in message order, so each round copies what lies between two of them. For a
    // field from 10 to 18, the bytes up to 10 are copied and the next copy starts at 18.
    for (const HeaderField* f : dropped) {
        o = copyCanonical(o, d + pos, f->start - pos);
        pos = f->end;
    }
    o = copyCanonical(o, d + pos, n - pos);
    qint64 len = o - out.constData();
    if (len < 2 || out.at(int(len - 2)) != '\r' || out.at(int(len - 1)) != '\n') {
        out[int(len++)] = '\r';
        out[int(len++)] = '\n';
    }
    out.resize(int(len));
    wire.bytes = out;
    return wire;
}

MimeWireMessage mimeWireFormOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MimeWireMessage wire;
        wire.errorText = QStringLiteral("Cannot read the message file \"%1\": %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString());
        qWarning().noquote() << wire.errorText;
        return wire;
    }
    const QByteArray data = file.readAll();
    // readAll() returns what it got even after a failure, so only the file's error state shows a
    // message that was cut short.
    if (file.error() != QFileDevice::NoError) {
        MimeWireMessage wire;
        wire.errorText = QStringLiteral("Cannot read the message file \"%1\": %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString());
        qWarning().noquote() << wire.errorText;
        return wire;
    }
    return mimeWireForm(data);
}

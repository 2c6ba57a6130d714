#pragma once
// The one place where a built message becomes the bytes that are sent
// (SMTP DATA, IMAP APPEND): CR LF line ends, a final line end, and no Bcc
// header field. The envelope recipients still include the Bcc addresses.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct MimeWireMessage
{
    QByteArray bytes;        // what goes on the wire
    QStringList recipients;  // bare addresses of To, Cc and Bcc, each once
    QString sender;          // bare address of From (empty when there is none)
    QString errorText;       // empty on success

    bool isValid() const { return errorText.isEmpty(); }
};

// From the builder's bytes, or from the file it wrote (a native path).
MimeWireMessage mimeWireForm(const QByteArray& message);
MimeWireMessage mimeWireFormOfFile(const QString& path);

// The bare addresses of an address-list header value ("Name <a@b>, c@d,
// group: e@f;"), in order; quoted names, comments and groups are understood.
QStringList mimeAddressListAddresses(const QByteArray& value);

#pragma once
// Outgoing MIME messages as a tree of parts.
//
// Fill a CMimeMessage (header fields, boundary, child parts with their
// content), switch header folding on, ask storedSize() for the buffer size
// and writeTo() it, or let writeToBytes()/writeToFile() do both. Header values
// and content are encoded on the way out by the codecs of MimeCode.h, chosen
// by field name and by "Content-Transfer-Encoding".
//
// The builder's form has CR LF after every line it makes itself; content is
// written as given. mimeWireForm() (MimeWire.h) makes the bytes for SMTP and
// IMAP APPEND.

#include "mail/message/mime/MimeCode.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// One header field: name, raw value and the charset of its non-ASCII text
// (empty when the value needs no encoded words).
class CMimeField
{
public:
    CMimeField() = default;
    CMimeField(const QByteArray& name, const QByteArray& value, const QByteArray& charset = QByteArray())
        : m_name(name), m_value(value), m_charset(charset) {}

    QByteArray getName() const { return m_name; }
    QByteArray getValue() const { return m_value; }
    QByteArray getCharset() const { return m_charset; }
    void setName(const QByteArray& name) { m_name = name; }
    void setValue(const QByteArray& value) { m_value = value; }
    void setCharset(const QByteArray& charset) { m_charset = charset; }

    // Sets or replaces the attribute; the value is put in quotation marks.
    void setParameter(const QByteArray& attribute, const QByteArray& value);
    // The attribute's value without its quotation marks; empty when absent.
    QByteArray getParameter(const QByteArray& attribute) const;

private:
    QByteArray m_name;
    QByteArray m_value;
    QByteArray m_charset;
};

class CMimeHeader
{
public:
    // Index into the media-type list: text, image, audio, video, application,
    // multipart, message; MEDIA_UNKNOWN for any other type.
    enum MediaType {
        MEDIA_TEXT, MEDIA_IMAGE, MEDIA_AUDIO, MEDIA_VIDEO, MEDIA_APPLICATION,
        MEDIA_MULTIPART, MEDIA_MESSAGE, MEDIA_UNKNOWN
    };

    CMimeHeader() = default;
    virtual ~CMimeHeader();

    virtual void reset();
    // Bytes the header needs when written (an upper bound).
    virtual qint64 storedSize() const;
    // Writes the fields and the empty line; 0 when a field does not fit.
    virtual qint64 writeTo(char* buffer, qint64 size) const;
    // Reads header fields; returns the header length with its empty line,
    // 0 or less when a field cannot be read.
    virtual qint64 parseFrom(const char* data, qint64 length);

    // Replaces name, value and charset of the first field of that name
    // (compared without regard to case) or appends a new field.
    void setFieldValue(const QByteArray& name, const QByteArray& value,
                       const QByteArray& charset = QByteArray());
    // Stores text in the named charset (falling back to UTF-8 where that
    // charset cannot hold the text) and declares the charset it used.
    void setFieldText(const QByteArray& name, const QString& text,
                      const QByteArray& charset = QByteArrayLiteral("utf-8"));
    QByteArray getFieldValue(const QByteArray& name) const;
    QByteArray getFieldCharset(const QByteArray& name) const;
    const CMimeField* getField(const QByteArray& name) const;
    CMimeField* getField(const QByteArray& name);
    // Appends a copy, even when a field of that name exists.
    void addField(const CMimeField& field);
    // Removes every field of that name; returns how many there were.
    int removeField(const QByteArray& name);
    const QList<CMimeField>& fields() const { return m_fields; }

    // False when the field does not exist.
    bool setParameter(const QByteArray& fieldName, const QByteArray& attribute, const QByteArray& value);
    QByteArray getParameter(const QByteArray& fieldName, const QByteArray& attribute) const;

    QByteArray getMainType() const;
    int getMediaTypeIndex() const;
    QByteArray getBoundary() const { return getParameter("Content-Type", "boundary"); }
    QByteArray getTransferEncoding() const;

    // Sets the boundary of "Content-Type" (making the type multipart),
    // generating one when none is given.
    void assignBoundary(const QByteArray& boundary = QByteArray());
    void setCharsetParam(const QByteArray& charset);
    // "Date" with the current local time, or with the given time.
    void setDateField();
    void setDateField(const QDateTime& when);
    static QByteArray formatDateValue(const QDateTime& when);
    // The name parameter of "Content-Type"; the field, when absent, gets
    // the media type of the file-name extension.
    void setAttachmentName(const QString& fileName);
    static QByteArray mediaTypeForFileName(const QString& fileName);

protected:
    // writeTo() that also tells whether a field had to be cut short.
    qint64 writeFields(char* buffer, qint64 size, bool& truncated) const;

    QList<CMimeField> m_fields;
};

class CMimeBody : public CMimeHeader
{
public:
    CMimeBody() = default;
    ~CMimeBody() override;
    CMimeBody(const CMimeBody&) = delete;
    CMimeBody& operator=(const CMimeBody&) = delete;

    // Deletes the child parts, frees the content, then resets the header.
    void reset() override;
    qint64 storedSize() const override;
    // Returns the bytes written; 0 when a header does not fit, -1 for a
    // multipart part without boundary or a part whose file could not be read.
    qint64 writeTo(char* buffer, qint64 size) const override;
    qint64 parseFrom(const char* data, qint64 length) override;

    // Copies the bytes (size 0: up to the first zero byte); returns the size.
    qint64 setBodyContent(const char* data, qint64 size = 0);
    qint64 setBodyContent(const QByteArray& data);
    QByteArray getContent() const { return m_content; }
    qint64 getContentLength() const { return m_content.size(); }

    // Reads the whole file (a native path) and sets the attachment name from
    // its file name. On failure the content is empty, errorString() tells
    // why, and writing the message fails.
    bool loadBodyFromFile(const QString& path);

    // Creates a part (from the registry for that media type, "text" when
    // none is given) and inserts it before `before`, at the end when that is
    // not a child. The parent owns it.
    CMimeBody* addChildPart(const QByteArray& mediaType = QByteArray(), CMimeBody* before = nullptr);
    bool removeChildPart(CMimeBody* child);
    const QList<CMimeBody*>& childParts() const { return m_children; }

    // The first failure met in this part or below; empty when there is none.
    QString errorString() const;

    // storedSize() and writeTo() into bytes or a file, failing with
    // errorString() set instead of ever writing a cut-off message.
    bool writeToBytes(QByteArray& out) const;
    bool writeToFile(const QString& path) const;

private:
    qint64 write(char* buffer, qint64 size, bool& truncated) const;

    QByteArray m_content;
    QList<CMimeBody*> m_children;
    QString m_loadError;
    mutable QString m_writeError;
};

// The root part of a mail.
class CMimeMessage : public CMimeBody
{
public:
    CMimeMessage() = default;
    ~CMimeMessage() override;
};

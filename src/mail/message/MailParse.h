#pragma once
// Completes the stored row of a mail that was kept from its header alone,
// once its whole text has been fetched: the raw text becomes the mail's
// stored copy, the MIME parser fills a record, and the row's content
// columns are rewritten (its header columns and flags stay).

#include <QByteArray>
#include <QObject>
#include <QString>

class MailParse : public QObject
{
    Q_OBJECT
public:
    MailParse();

    // Runs in the calling worker thread on that thread's store connection.
    // The byte form is the one to prefer (8-bit parts stay exact); the text
    // form is taken as its UTF-8 bytes.
    void parseMailMessage(const QString& account, const QString& mailId, const QByteArray& raw);
    void parseMailMessage(const QString& account, const QString& mailId, const QString& raw);
};

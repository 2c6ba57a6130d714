#pragma once
// Small mail sets for the mail-list tests: records, a store holding them,
// and the English translation so that expected texts read naturally.

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/mail_message.h"
#include "public/DatabaseManager.h"
#include "public/constants.h"
#include "public/operateDB.h"

namespace mailListTest {

// Monday 6 January 2020: the reference day of the fixtures.
inline QDate refDay() { return QDate(2020, 1, 6); }

inline mail_message mail(const QString& id, const QString& date, const QString& sender = QStringLiteral("Ann Lee<ann@x.org>"),
                         const QString& subject = QString(), bool read = false)
{
    mail_message m;
    resetMailMessageForReceive(m, id);
    m.qstrMailDate = date;
    m.qstrMailSenderComplete = sender;
    m.qstrMailSubject = subject.isEmpty() ? QStringLiteral("Subject ") + id : subject;
    m.qstrMailReceiver = QStringLiteral("Me<me@x.org>");
    m.bMailReadFlag = read;
    m.qstrMailSize = QStringLiteral("3KB");
    return m;
}

inline QStringList emptyHeaders()
{
    QStringList headers;
    for (int i = 0; i < mailList::ColumnCount; ++i)
        headers << QString();
    return headers;
}

inline bool installEnglish()
{
    static QTranslator translator;
    static bool loaded = translator.load(QStringLiteral(TAVIX_BIN_DIR "/language/lang_EN.qm"));
    if (loaded)
        QCoreApplication::installTranslator(&translator);
    return loaded;
}

// The list load with the blacklist bound, as the mail page issues it.
inline QString listSql()
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE boxtype=? AND sendercomplete NOT LIKE ?")
        .arg(mailList::listQueryColumns(), mailTableName);
}

// Mail ids of a model's rows, group by group ("Today: a,b | Long ago: c").
inline QStringList idsOfGroup(const QAbstractItemModel* model, const QModelIndex& group)
{
    QStringList ids;
    for (int r = 0; r < model->rowCount(group); ++r)
        ids << model->index(r, mailList::ColMailId, group).data().toString();
    return ids;
}

} // namespace mailListTest

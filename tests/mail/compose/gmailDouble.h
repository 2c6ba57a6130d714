#pragma once
// A stand-in for the Gmail job worker: it records how it was made and
// configured and ends at once; the test speaks its result through the
// worker's end signal.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QThread>

#include "public/installSettings.h"
#include "public/windowFactory.h"

#include <QFile>

class FakeGmailJob : public QThread
{
    Q_OBJECT
public:
    FakeGmailJob(int job, QString account, QString token, QObject* parent)
        : QThread(parent), operation(job), account(std::move(account)), token(std::move(token))
    {
    }
    int operation;
    QString account;
    QString token;
    QString mailId;
    QString draftId;
    QString receivers;

    // The answer of the server, as the worker hands it over.
    void answer(const QByteArray& reply)
    {
        emit signalThreadGmailPublicSendOver(account, mailId, reply, receivers);
    }

public slots:
    void initGmailSendPara(QString id, QString draft, QString recipients)
    {
        mailId = id;
        draftId = draft;
        receivers = recipients;
    }
    void stopThreadByManual() {}

signals:
    void signalThreadGmailPublicSendOver(QString account, QString mailId, QByteArray reply, QString receivers);
    void signalThreadGmailPublicProcessOver(QString name, QByteArray result);

protected:
    void run() override {}
};

// Hands out FakeGmailJob workers and keeps them for the test.
class GmailJobs
{
public:
    QList<QPointer<FakeGmailJob>> made;
    QThread* make(int job, const QString& account, const QString& token, QObject* parent)
    {
        auto* w = new FakeGmailJob(job, account, token, parent);
        made << w;
        return w;
    }
    FakeGmailJob* last() const { return made.isEmpty() ? nullptr : made.last().data(); }
};

// The settings key that seals the stored access token, from an
// installation file of the test's own.
inline bool useTestSettingKey(const QString& folder)
{
    const QString ini = folder + QStringLiteral("/installation-test.ini");
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write("[Keys]\nSettingKey=Tavix-T1\n");
    f.close();
    return InstallSettings::loadFromFile(ini);
}

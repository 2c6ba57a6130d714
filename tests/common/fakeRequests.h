#pragma once
// The requests a local fake of fakes.cmake recorded, by endpoint. Header-only;
// include as "common/fakeRequests.h".

#include "servers/fakeControl.h"

#include <QJsonArray>
#include <QJsonObject>

enum class Fake { Account, File };

// Requests to one endpoint since the fake's last reset, oldest first. The
// endpoint is the path below /MailServer/ for the account server
// ("lockMailManager.action"), "upload" or "downLoad" for the file server.
inline QJsonArray requestsTo(const QString& endpoint, Fake fake = Fake::Account)
{
    QJsonArray out;
    const QJsonArray all = fake == Fake::Account ? fakes::accountRequests() : fakes::fileRequests();
    for (const QJsonValue& v : all)
        if (v.toObject().value(QLatin1String("endpoint")).toString() == endpoint)
            out.append(v);
    return out;
}

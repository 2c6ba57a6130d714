#pragma once
// The account server's endpoint table: the base address (an installation
// setting) and one request template per endpoint. A template's placeholders
// %1, %2, ... are filled in ascending order with ServerUrls::fill, which
// percent-encodes every value, so no value can add or change a parameter.

#include <QString>
#include <QStringList>
#include <QVector>

class QNetworkRequest;
class QSslConfiguration;

class ServerUrls
{
public:
    // "https://<host>:443/MailServer/" in production; the installation's
    // Hosts/AccountServer value, with a trailing slash.
    static QString accountServerBaseUrl();

    // Rows: base address followed by the path template, placeholders unfilled.
    static QString addCalendarUrl();
    static QString addFriendUrl();
    static QString validateUserUrl();
    static QString deleteCalendarUrl();
    static QString deleteFriendUrl();
    static QString calendarListUrl();
    static QString selectBlacklistUrl();
    static QString selectFriendUrl();
    static QString googleTokenUrl();
    static QString getValidateCodeUrl();
    static QString lockMailListUrl();
    static QString getTokenUrl();
    static QString lockMailUrl();
    static QString userLoginUrl();
    static QString updateCalendarUrl();
    static QString updateFriendUrl();
    static QString isHaveSafeCodeUrl();   // %1 = the account address
    static QString mailSendStatisticUrl();
    static QString setGoogleTokenUrl();
    static QString setUserSafeCodeUrl();
    static QString unlockMailUrl();
    static QString updateBlacklistUrl();
    static QString validSafeCodeUrl();

    struct Row
    {
        const char* name;           // "addCalendarUrl"
        const char* pathTemplate;   // the part after the base address
        int placeholders;           // how many values the row takes
    };
    // All rows in table order.
    static const QVector<Row>& rows();

    // The row with its placeholders replaced, in one pass, by the values
    // percent-encoded as UTF-8 query values. Placeholders count only after
    // the "?"; a value's own "%1" is never
    // taken for a placeholder. Missing values become empty (and are logged).
    static QString fill(const QString& row, const QStringList& values);

    // TLS settings of every account-server request: TLS 1.2, the peer's
    // certificate chain and host name verified against the system store
    // plus the installation's extra CA bundle.
    static QSslConfiguration sslConfiguration();

    // A request for the URL with those TLS settings and the time-out as the
    // transfer time-out; for the asynchronous requests that windows make.
    static QNetworkRequest request(const QString& url);

    // Bound on one account-server request in milliseconds: the installation
    // setting Network/AccountServerTimeoutMs, 30000 when absent.
    static int requestTimeoutMs();
};

/*
 * Builds the account server's request addresses from one macro table, and the TLS and time-out
 * settings that go with them. The table is expanded twice, into the accessor functions and into
 * the vector behind rows(), so the two cannot drift apart. A row from an accessor gets its values
 * in fill(), and request() turns the finished address into a network request. The base address and
 * the time-out are asked from InstallSettings at each call; nothing is cached here.
 */
#include "public/ServerUrls.h"

#include "public/installSettings.h"

#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QtDebug>

// name, path template, number of placeholders
#define TAVIX_SERVER_ROWS(X)                                                                                   \
    X(addCalendarUrl,                                                                                          \
      "addCalendar.action?userMailadd=%1&datetime=%2&mailId=%3&content=%4&statesAdd=%5&calendarIdAdd=%6", 6)   \
    X(addFriendUrl, "friendManager/add?userMail=%1&friendNickName=%2&friendMail=%3", 3)                        \
    X(validateUserUrl, "sms/validateUser?isSetMailOrPhone=%1&phoneNumberOrMail=%2&validateCode=%3&userMail=%4", \
      4)                                                                                                       \
    X(deleteCalendarUrl, "delCalendar.action?userMaildel=%1&calendarId=%2", 2)                                 \
    X(deleteFriendUrl, "friendManager/delete?dataId=%1&userMail=%2", 2)                                        \
    X(calendarListUrl, "calendarList.action?userMail=%1", 1)                                                   \
    X(selectBlacklistUrl, "friendManager.action?op=select&userMail=%1&isBlacklist=0", 1)                       \
    X(selectFriendUrl, "friendManager/select?userMail=%1", 1)                                                  \
    X(googleTokenUrl, "googleToken.action?userMail=%1", 1)                                                     \
    X(getValidateCodeUrl, "sms/getValidate?phoneNumberOrMail=%1&language=%2", 2)                               \
    X(lockMailListUrl, "lockMailManager.action?op=list&userMail=%1", 1)                                        \
    X(getTokenUrl, "token/getToken?mailAddr=%1&mailPassword=%2&versionNumber=%3", 3)                           \
    X(lockMailUrl, "lockMailManager.action?op=lockMail&userMail=%1&mailId=%2", 2)                              \
    X(userLoginUrl, "userLogin?deviceType=2&userDeviceId=%1&userMail=%2", 2)                                   \
    X(updateCalendarUrl,                                                                                       \
      "updateCalendar.action?userMailUpdate=%1&calendarIdUpdate=%2&contentUpdate=%3&statesUpdate=%4"           \
      "&datetimeUpdate=%5&mailIdUpdate=%6&createTimeUpdate=%7",                                                \
      7)                                                                                                       \
    X(updateFriendUrl, "friendManager/update?dataId=%1&important=1&userMail=%2&friendNickName=%3&friendMail=%4", \
      4)                                                                                                       \
    X(isHaveSafeCodeUrl, "lockMailManager/isHaveSafeCode?userMail=%1", 1)                                      \
    X(mailSendStatisticUrl, "mailSend.action?recevers=%1", 1)                                                  \
    X(setGoogleTokenUrl, "setGoogleToken.action?userMail_write=%1&token_write=%2", 2)                          \
    X(setUserSafeCodeUrl, "lockMailManager/setUserSafeCode?userMail=%1&safeCode=%2", 2)                        \
    X(unlockMailUrl, "lockMailManager.action?op=unlockMail&userMail=%1&mailId=%2", 2)                          \
    X(updateBlacklistUrl, "friendManager.action?op=updateBlacklist&userMail=%1&friendMail=%2&operation=%3", 3) \
    X(validSafeCodeUrl, "lockMailManager/validSafeCode?userMail=%1&safeCode=%2", 2)

// The placeholder count is not used in this expansion; it only reaches the table of rows().
#define TAVIX_ROW_ACCESSOR(name, path, n)                                                                      \
    QString ServerUrls::name() { return accountServerBaseUrl() + QLatin1String(path); }
TAVIX_SERVER_ROWS(TAVIX_ROW_ACCESSOR)
#undef TAVIX_ROW_ACCESSOR

const QVector<ServerUrls::Row>& ServerUrls::rows()
{
// #name turns the accessor's name into a string, so renaming an entry changes the function and its
// row together. The closing comma separates the initializers.
#define TAVIX_ROW_ENTRY(name, path, n) Row{#name, path, n},
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QVector<Row> table{TAVIX_SERVER_ROWS(TAVIX_ROW_ENTRY)};
#undef TAVIX_ROW_ENTRY
    return table;
}

QString ServerUrls::accountServerBaseUrl()
{
    return InstallSettings::current().accountServer;
}

// Copies the row character by character and swaps each placeholder for its encoded value. What has
// been written to out is never scanned again, which is why a value cannot bring in a placeholder
// of its own.
QString ServerUrls::fill(const QString& row, const QStringList& values)
{
    QString out;
    out.reserve(row.size() + 16 * values.size());
    int highest = 0;
    // Placeholders live in the query only; a base address may hold its own
    // percent escapes such as "%20".
    const int query = row.indexOf(QLatin1Char('?'));
    for (int i = 0; i < row.size(); ++i) {
        const QChar c = row.at(i);
        // A '%' that closes the row or has no digit after it is plain text.
        if (i < query || c != QLatin1Char('%') || i + 1 >= row.size() || !row.at(i + 1).isDigit()) {
            out += c;
            continue;
        }
        int j = i + 1;
        int number = 0;
        // For "%12" number becomes 1, then 1 * 10 + 2 = 12. The limit of 100 stops the reading at
        // 999 at most, so a long run of digits cannot overflow the int.
        while (j < row.size() && row.at(j).isDigit() && number < 100)
            number = number * 10 + row.at(j++).digitValue();
        // Numbering starts at 1, so "%0" is no placeholder: the '%' is copied here and the digits
        // follow in the next rounds.
        if (number == 0) {
            out += c;
            continue;
        }
        // Counted before the check for a value, so that placeholders without one show up in the
        // comparison at the end.
        highest = qMax(highest, number);
        // The value "a&b%1" goes in as "a%26b%251". The encoded form is pure ASCII, so Latin-1
        // loses nothing.
        if (number <= values.size())
            out += QString::fromLatin1(QUrl::toPercentEncoding(values.at(number - 1)));
        // j is already behind the digits; the loop's ++i brings i to it.
        i = j - 1;
    }
    // Three placeholders with two values log 2 and 3. Only the counts are logged, not the values,
    // and the string is returned all the same.
    if (highest != values.size())
        qDebug() << "server row filled with" << values.size() << "values for" << highest << "placeholders";
    return out;
}

QSslConfiguration ServerUrls::sslConfiguration()
{
    const QList<QSslCertificate> extra = installationCaCertificates();

    // This is a copy, so the changes below leave the application's default configuration as it
    // was.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // setCaCertificates replaces the whole list. Starting from the present one keeps those
    // authorities; passing only the extra ones would make servers certified by the others fail
    // verification.
    QList<QSslCertificate> cas = conf.caCertificates();
    for (const QSslCertificate& c : extra)
        if (!cas.contains(c))
            cas.append(c);
    conf.setCaCertificates(cas);
    return conf;
}

QNetworkRequest ServerUrls::request(const QString& url)
{
    // The braces matter: with round ones this line would declare a function named req taking a
    // QUrl.
    QNetworkRequest req{QUrl(url)};
    req.setSslConfiguration(sslConfiguration());
    req.setTransferTimeout(requestTimeoutMs());
    return req;
}

int ServerUrls::requestTimeoutMs()
{
    return InstallSettings::current().accountServerTimeoutMs;
}

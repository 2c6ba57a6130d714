/*
 * Builds the sign-in defaults, overlays them with the installation's ini file and answers
 * questions about an address from the result. current() fills one shared object on first use and
 * returns a reference to it; reload() only marks it stale, so the next current() reads the file
 * again. The host guessers put a scheme prefix before the address's domain and pass that through
 * rewriteHost(), while the provider tests compare the end of the address, case included.
 */
#include "login/loginSettings.h"

#include "public/installSettings.h"

#include <QFileInfo>
#include <QSettings>

namespace {

bool loaded = false;

LoginSettings& cached()
{
    static LoginSettings settings;
    return settings;
}

// Splits at the first bar. Without a bar, or with nothing before it, the fallback row stands;
// "a.com|" is accepted and its empty replacement cuts the matched text out of the host.
QPair<QString, QString> parseRow(const QString& text, const QPair<QString, QString>& fallback)
{
    const int bar = text.indexOf(QLatin1Char('|'));
    if (bar <= 0)
        return fallback;
    return {text.left(bar).trimmed(), text.mid(bar + 1).trimmed()};
}

// The text goes through int and back, so "0993" becomes "993", while "abc", "0" and "70000" give
// the fallback.
QString portValue(QSettings& ini, const char* key, const QString& fallback)
{
    bool ok = false;
    const int port = ini.value(QLatin1String(key)).toString().trimmed().toInt(&ok);
    return ok && port > 0 && port < 65536 ? QString::number(port) : fallback;
}

} // namespace

QString loginDomainOf(const QString& address)
{
    // value(1) gives an empty string when the address has no at sign, where an index would be out
    // of range.
    return address.split(QLatin1Char('@')).value(1);
}

LoginSettings LoginSettings::defaults()
{
    LoginSettings s;
    s.gmailSuffix = QStringLiteral("gmail.com");
    s.qqSuffix = QStringLiteral("qq.com");
    s.neteaseSuffixes = QStringList{QStringLiteral("163.com"), QStringLiteral("126.com")};
    s.rewriteRows = {{QStringLiteral("morvane"), QStringLiteral("morvane-mail")},
                     {QStringLiteral("pop.partner-firm.com"), QStringLiteral("pop.hosted-mail.net")},
                     {QStringLiteral("sina.com"), QStringLiteral("mail.sina.com")}};
    s.firmDomain = QStringLiteral("partner-firm.com");
    s.firmImapHost = QStringLiteral("imap.hosted-mail.net");
    s.completerDomains = QStringList{QStringLiteral("@qq.com"),      QStringLiteral("@163.com"),
                          QStringLiteral("@126.com"),     QStringLiteral("@gmail.com"),
                          QStringLiteral("@sina.com"),    QStringLiteral("@outlook.com"),
                          QStringLiteral("@yahoo.com")};
    s.helpUrl = QStringLiteral("https://www.example.invalid/help/");
    s.pop3Port = QStringLiteral("110");
    s.pop3sPort = QStringLiteral("995");
    s.imapPort = QStringLiteral("143");
    s.imapsPort = QStringLiteral("993");
    s.smtpPort = QStringLiteral("25");
    s.smtpsPort = QStringLiteral("465");
    return s;
}

void LoginSettings::reload()
{
    loaded = false;
}

const LoginSettings& LoginSettings::current()
{
    if (loaded)
        return cached();
    LoginSettings s = defaults();
    const QString file = InstallSettings::current().sourceFile;
    // Without a file the plain defaults are cached just the same, until the next reload().
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        QSettings ini(file, QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        ini.beginGroup(QStringLiteral("Login"));
        auto text = [&ini](const char* key, const QString& fallback) {
            const QString v = ini.value(QLatin1String(key)).toString().trimmed();
            return v.isEmpty() ? fallback : v;
        };
        auto list = [&ini](const char* key, const QStringList& fallback) {
            // QSettings reads "a, b" as a list already.
            const QVariant v = ini.value(QLatin1String(key));
            // A single entry or a quoted list arrives as one string and is split here. Blank
            // entries are dropped below, and a list with nothing else in it gives the fallback.
            QStringList items = v.type() == QVariant::StringList ? v.toStringList()
                                                                  : v.toString().split(QLatin1Char(','));
            QStringList out;
            for (const QString& item : qAsConst(items))
                if (!item.trimmed().isEmpty())
                    out << item.trimmed();
            return out.isEmpty() ? fallback : out;
        };
        s.gmailSuffix = text("GmailSuffix", s.gmailSuffix);
        s.qqSuffix = text("QQSuffix", s.qqSuffix);
        s.neteaseSuffixes = list("NetEaseSuffixes", s.neteaseSuffixes);
        // The keys run from HostRewrite1 to HostRewrite3. Rows are indexed unchecked, so
        // defaults() has to supply three.
        for (int row = 0; row < 3; ++row)
            s.rewriteRows[row] = parseRow(ini.value(QStringLiteral("HostRewrite%1").arg(row + 1)).toString(),
                                          s.rewriteRows[row]);
        s.firmDomain = text("FirmDomain", s.firmDomain);
        s.firmImapHost = text("FirmImapHost", s.firmImapHost);
        // A value may not start with an at sign in the file, so it is added
        // here when left out.
        s.completerDomains = list("CompleterDomains", s.completerDomains);
        for (QString& domain : s.completerDomains)
            if (!domain.startsWith(QLatin1Char('@')))
                domain.prepend(QLatin1Char('@'));
        s.helpUrl = text("HelpUrl", s.helpUrl);
        s.pop3Port = portValue(ini, "Pop3Port", s.pop3Port);
        s.pop3sPort = portValue(ini, "Pop3sPort", s.pop3sPort);
        s.imapPort = portValue(ini, "ImapPort", s.imapPort);
        s.imapsPort = portValue(ini, "ImapsPort", s.imapsPort);
        s.smtpPort = portValue(ini, "SmtpPort", s.smtpPort);
        s.smtpsPort = portValue(ini, "SmtpsPort", s.smtpsPort);
    }
    cached() = s;
    loaded = true;
    return cached();
}

// Rows run in order, each on the result of the one before, and replace every occurrence. With the
// defaults "pop.sina.com" becomes "pop.mail.sina.com", but "pop.partner-firm.com" becomes
// "pop.hosted-mail.net" only if row2 is true.
QString LoginSettings::rewriteHost(QString host, bool row2) const
{
    for (int row = 0; row < rewriteRows.size(); ++row) {
        if (row == 1 && !row2)
            continue;
        const auto& r = rewriteRows.at(row);
        // Replacing an empty text would insert the replacement around every character. parseRow()
        // lets such a row through when only blanks precede the bar.
        if (!r.first.isEmpty())
            host.replace(r.first, r.second);
    }
    return host;
}

QString LoginSettings::autoReceiveHost(const QString& address) const
{
    return rewriteHost(QStringLiteral("pop.") + loginDomainOf(address), true);
}

QString LoginSettings::autoSendHost(const QString& address) const
{
    return rewriteHost(QStringLiteral("smtp.") + loginDomainOf(address), false);
}

QString LoginSettings::manualReceiveHost(const QString& address, bool imap) const
{
    // The firm's IMAP host is returned as it stands, past the rewrite rows; its POP3 host is
    // guessed like the others, with row 2 off.
    if (imap && isFirm(address))
        return firmImapHost;
    return rewriteHost((imap ? QStringLiteral("imap.") : QStringLiteral("pop.")) + loginDomainOf(address), false);
}

bool LoginSettings::isGmail(const QString& address) const
{
    // Any text ends with the empty string, so an empty suffix would claim every address.
    return !gmailSuffix.isEmpty() && address.endsWith(gmailSuffix);
}

bool LoginSettings::isQQ(const QString& address) const
{
    return !qqSuffix.isEmpty() && address.endsWith(qqSuffix);
}

bool LoginSettings::isNetEase(const QString& address) const
{
    for (const QString& suffix : neteaseSuffixes)
        if (!suffix.isEmpty() && address.endsWith(suffix))
            return true;
    return false;
}

bool LoginSettings::isFirm(const QString& address) const
{
    return !firmDomain.isEmpty() && address.endsWith(QLatin1Char('@') + firmDomain);
}

#pragma once
// What the sign-in wizard needs from the deployment: the provider suffixes
// that pick a route, the host rewrite rows, the fixed IMAP host of one
// firm, the completer's domains, the help page and the default port of each
// scheme. Read from the [Login] group of the installation settings file,
// each value falling back to the built-in default, so a test can route its
// own domain to 127.0.0.1 and to the test bed's ports.

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

struct LoginSettings
{
    QString gmailSuffix;
    QString qqSuffix;
    QStringList neteaseSuffixes;    // two
    // (matched text, replacement); row 1 and 3 apply to every guessed host,
    // row 2 only to the automatic page's receiving host.
    QVector<QPair<QString, QString>> rewriteRows;   // three
    QString firmDomain;             // row 2's firm, without at sign
    QString firmImapHost;           // its provider's IMAP host
    QStringList completerDomains;   // seven, each with its leading at sign
    QString helpUrl;
    QString pop3Port, pop3sPort, imapPort, imapsPort, smtpPort, smtpsPort;

    static LoginSettings defaults();
    // The defaults overlaid with the [Login] group of the installation file
    // in force.
    static const LoginSettings& current();
    // Tests: forget the cached values after loading other settings.
    static void reload();

    // Guessed hosts. row2 says whether the second row applies.
    QString rewriteHost(QString host, bool row2) const;
    // The automatic page: "pop." + domain after all three rows.
    QString autoReceiveHost(const QString& address) const;
    // Sending host: "smtp." + domain after rows 1 and 3.
    QString autoSendHost(const QString& address) const;
    // The manual page's receiving host filled in on the flip.
    QString manualReceiveHost(const QString& address, bool imap) const;

    bool isGmail(const QString& address) const;
    bool isQQ(const QString& address) const;
    bool isNetEase(const QString& address) const;
    bool isFirm(const QString& address) const;
};

// The part of an address after its first at sign, up to a second one.
QString loginDomainOf(const QString& address);

/*
 * Makes an inbox that one seed fully determines and puts it straight into a test user's Maildir,
 * with no mail delivery involved. makeInbox draws a size for each mail from one generator and
 * hands both to makeMail, which takes its text and attachment bytes from that same generator. The
 * finished list stays in memory until fillMailbox writes it out for an address from addUser. The
 * user must exist by then, because the new files take their owner from the user's home folder.
 */
#pragma once
// Inbox-like mails and bed users holding them, for the receive benchmarks.
// Header-only.

#include "common/benchBed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace bench {

// Appends whole words until the size is reached, so the result runs a few bytes over. A line
// breaks once its column count passes 68; with the longest word at nine letters, no line exceeds
// 77 characters.
inline QByteArray randomText(QRandomGenerator& rng, int bytes)
{
    static const char* const words[] = {"the", "quarterly", "report", "meeting", "budget", "please", "review",
                                        "attached", "schedule", "customer", "project", "update", "thanks", "regards",
                                        "delivery", "invoice", "team", "next", "week", "figures"};
    QByteArray text;
    text.reserve(bytes + 80);
    int column = 0;
    while (text.size() < bytes) {
        const char* w = words[rng.bounded(20)];
        text += w;
        column += int(qstrlen(w)) + 1;
        if (column > 68) {
            text += "\r\n";
            column = 0;
        } else {
            text += ' ';
        }
    }
    return text + "\r\n";
}

// A mail like those of a real inbox: text and HTML alternatives, and for the
// big ones an attachment in Base64.
inline QByteArray makeMail(QRandomGenerator& rng, int index, const QString& to, int targetBytes, bool big)
{
    // The index makes the boundary differ between mails. It cannot occur in the content, since
    // neither the word list nor Base64 contains an underscore.
    const QByteArray boundary = "=_b" + QByteArray::number(index) + "_alt";
    QByteArray m;
    m += "Return-Path: <sender" + QByteArray::number(index % 37) + "@example.org>\r\n";
    m += "Received: from mx.example.org (mx.example.org [192.0.2.7])\r\n\tby mail.tavix.test with ESMTPS id "
         + QByteArray::number(index) + "\r\n\tfor <" + to.toUtf8() + ">; Tue, 5 Mar 2024 14:07:09 +0800\r\n";
    m += "From: Sender " + QByteArray::number(index % 37) + " <sender" + QByteArray::number(index % 37)
         + "@example.org>\r\n";
    m += "To: " + to.toUtf8() + "\r\n";
    m += "Subject: =?utf-8?B?" + QString::fromUtf8("Bench mail %1 \xe5\xad\xa3\xe5\xba\xa6").arg(index).toUtf8().toBase64()
         + "?=\r\n";
    m += "Date: Tue, 5 Mar 2024 14:07:09 +0800\r\n";
    m += "Message-ID: <bench." + QByteArray::number(index) + "@example.org>\r\n";
    m += "MIME-Version: 1.0\r\n";
    const QByteArray mixed = "=_b" + QByteArray::number(index) + "_mix";
    // For a big mail this closes the header and opens the first part of an outer multipart, so the
    // Content-Type that follows belongs to that part. For a small mail the same Content-Type is
    // still in the mail's own header.
    if (big)
        m += "Content-Type: multipart/mixed; boundary=\"" + mixed + "\"\r\n\r\n--" + mixed + "\r\n";
    m += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
    // The text goes in twice, as plain text and as HTML, so two fifths each fill about four fifths
    // of the target: 10,000 bytes give two copies of 4,000. In a big mail the attachment carries
    // the size.
    const int textBytes = big ? 3000 : qMax(1000, targetBytes * 2 / 5);
    const QByteArray text = randomText(rng, textBytes);
    m += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    m += text;
    m += "--" + boundary + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    m += "<html><body><p>" + text + "</p></body></html>\r\n";
    m += "--" + boundary + "--\r\n";
    if (big) {
        // Base64 grows data by a third, so three quarters of the target encode back to about the
        // target: 1,048,576 gives 786,432 raw bytes. Line breaks come on top.
        QByteArray data(targetBytes * 3 / 4, '\0');
        for (int i = 0; i < data.size(); i += 4) {
            const quint32 v = rng.generate();
            memcpy(data.data() + i, &v, size_t(qMin(4, data.size() - i)));
        }
        m += "--" + mixed + "\r\nContent-Type: application/pdf; name=\"report" + QByteArray::number(index)
             + ".pdf\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"report"
             + QByteArray::number(index) + ".pdf\"\r\n\r\n";
        const QByteArray b64 = data.toBase64();
        for (int i = 0; i < b64.size(); i += 76)
            m += b64.mid(i, 76) + "\r\n";
        m += "--" + mixed + "--\r\n";
    }
    return m;
}

// Returns the new address, or an empty string when the user cannot be looked up after five rounds.
// The exit code of adduser is not used; the lookup decides, polled eight times a round with 250 ms
// between polls.
inline QString addUser(const QString& prefix, QString& password)
{
    const QString tag = QString::number(QRandomGenerator::global()->generate() % 100000000u);
    const QString address = QStringLiteral("bench-%1-%2@tavix.test").arg(prefix, tag);
    password = QStringLiteral("Pw-%1").arg(tag);
    for (int attempt = 0; attempt < 5; ++attempt) {
        runBed({QStringLiteral("adduser"), address, password});
        for (int i = 0; i < 8; ++i) {
            if (runBed({QStringLiteral("doveadm"), QStringLiteral("user"), address}) == 0)
                return address;
            QThread::msleep(250);
        }
    }
    return QString();
}

// The mails into the user's maildir, then Dovecot indexes them and their
// sizes, so that neither client pays for that.
inline bool fillMailbox(const QString& address, const QList<QByteArray>& mails)
{
    const QString home = bedInfo().value("dir").toString() + QStringLiteral("/mail/tavix.test/")
                         + address.section(QLatin1Char('@'), 0, 0);
    const QFileInfo hi(home);
    if (!hi.exists())
        return false;
    const QString md = home + QStringLiteral("/Maildir");
    for (const char* sub : {"", "/cur", "/new", "/tmp"}) {
        const QString d = md + QLatin1String(sub);
        QDir().mkpath(d);
        // The folders were created by the benchmark's own user, so they are handed to the owner of
        // the home folder; the mail files below get the same.
        if (::chown(QFile::encodeName(d).constData(), hi.ownerId(), hi.groupId()) != 0)
            return false;
    }
    for (int i = 0; i < mails.size(); ++i) {
        const QString name = QStringLiteral("%1/new/%2.M%3P1.bench").arg(md).arg(1600000000 + i).arg(i);
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(mails.at(i)) != mails.at(i).size())
            return false;
        f.close();
        if (::chown(QFile::encodeName(name).constData(), hi.ownerId(), hi.groupId()) != 0)
            return false;
    }
    QByteArray status;
    runBed({QStringLiteral("doveadm"), QStringLiteral("mailbox"), QStringLiteral("status"), QStringLiteral("-u"),
            address, QStringLiteral("messages vsize"), QStringLiteral("INBOX")},
           &status);
    out() << "  dovecot: " << status.trimmed() << "\n";
    out().flush();
    return status.contains("messages=" + QByteArray::number(mails.size()));
}

// The inbox of a receive benchmark: `mails` mails of 5-50 KB, `bigShare`
// percent of them 1-5 MB with an attachment.
inline QList<QByteArray> makeInbox(int mails, double bigShare, quint32 seed, qint64* totalBytes = nullptr)
{
    QRandomGenerator rng(seed);
    QList<QByteArray> inbox;
    qint64 total = 0;
    // Turns the percentage into a fixed spacing: 5 gives 20, so mails 10, 30, 50 and so on are
    // big. A share above 100 still gives 1, and 0 means no big mails, which the check below tests
    // before the modulo.
    const int bigEvery = bigShare > 0 ? qMax(1, int(100.0 / bigShare)) : 0;
    for (int i = 0; i < mails; ++i) {
        const bool big = bigEvery > 0 && i % bigEvery == bigEvery / 2;
        const int size = big ? 1024 * 1024 + int(rng.bounded(4 * 1024 * 1024)) : 5 * 1024 + int(rng.bounded(45 * 1024));
        inbox << makeMail(rng, i, QStringLiteral("reader@tavix.test"), size, big);
        total += inbox.last().size();
    }
    if (totalBytes)
        *totalBytes = total;
    return inbox;
}

} // namespace bench

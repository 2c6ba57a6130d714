// Parse throughput of MimeParse into mail records (attachments saved, inline
// images resolved) against parsing the same bytes with the MIME library
// alone, the floor, in the same run; and the peak memory of one big mail.
//
//   bench_mimeParse                 2,000 generated mixed mails
//   bench_mimeParse --big 50 [--text]   one mail with a 50 MiB attachment
//   bench_mimeParse --same-name 20000   one mail with that many parts named
//                                       alike (at most 10,000 are saved)
//
// Mails are generated in memory from a fixed seed, so every run parses the
// same bytes. Nothing here is a pass/fail test.

#include "common/benchMemory.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <mimetic/mimetic.h>

#include "mail/message/MimeParse.h"
#include "public/mail_message.h"
#include "public/constants.h"

namespace {

using bench::resetPeak;
using bench::statusKiB;

// Holds the one random engine behind a run's mails. Each call moves its state on, so adding,
// dropping or reordering a draw changes the mails generated after it. The engine's sequence is
// fixed by the C++ standard but uniform_int_distribution's mapping is not, so sizes and words can
// differ between standard libraries.
class Gen
{
public:
    explicit Gen(unsigned seed) : m_rng(seed) {}
    // Both ends are included, and lo must not exceed hi.
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    // Takes one engine step per byte and keeps its low 8 bits. The loop writes each position, so
    // the uninitialized buffer never shows through.
    QByteArray bytes(int n)
    {
        QByteArray b(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            b[i] = char(m_rng() & 0xff);
        return b;
    }
    // Every twelfth word is followed by CRLF instead of a space: words(24) ends in CRLF, words(13)
    // in a space. Callers therefore add their own CRLF before a boundary.
    QByteArray words(int n)
    {
        static const char* w[] = {"meeting", "report", "the", "numbers", "attached", "please", "review",
                                  "quarter", "budget", "team", "schedule", "update", "thanks", "regards"};
        QByteArray out;
        for (int i = 0; i < n; ++i) {
            // The upper bound 13 is the last index of the 14 entries above; change both together.
            out += w[range(0, 13)];
            out += (i % 12 == 11) ? "\r\n" : " ";
        }
        return out;
    }

private:
    std::mt19937 m_rng;
};

// Base64 in lines of 76 characters, each ended by CRLF, the last one too, so a boundary can follow
// directly. 100 bytes give 136 characters, split 76 and 60, and 140 bytes with the line ends.
// Empty data gives empty output.
QByteArray wrap76(const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    // Two bytes per 76 characters is size / 38, and the extra 2 covers a short last line: 141
    // reserved for the 140 above.
    out.reserve(b.size() + b.size() / 38 + 2);
    for (int i = 0; i < b.size(); i += 76) {
        out += b.mid(i, 76);
        out += "\r\n";
    }
    return out;
}

// Stops after the Content-Type line without the empty line that ends a header, so callers can add
// further fields first.
QByteArray header(Gen& g, int i, const QByteArray& contentType)
{
    static QTextCodec* gbk = QTextCodec::codecForName("GB18030");
    QByteArray h = "From: \"Sender " + QByteArray::number(i) + "\" <sender" + QByteArray::number(i % 50)
                   + "@example.com>\r\nTo: ";
    const int rcpt = g.range(1, 6);
    // The comma sits inside the quoted name, so an address list can't be split at commas alone.
    for (int r = 0; r < rcpt; ++r)
        h += (r ? ", " : "") + QByteArray("\"Last, First") + QByteArray::number(r) + "\" <r" + QByteArray::number(r)
             + "@example.org>";
    h += "\r\nCc: cc@example.net\r\n";
    // Every third mail gets a folded subject of two encoded words in different charsets. White
    // space between adjacent encoded words is dropped on decoding, so the visible gap comes from
    // the space encoded at the end of the first.
    if (i % 3 == 0)
        h += "Subject: =?GBK?B?" + gbk->fromUnicode(QString::fromUtf8("\xe5\x91\xa8\xe6\x8a\xa5 ")).toBase64()
             + "?=\r\n =?UTF-8?B?" + QByteArray("weekly report ").toBase64() + "?=\r\n";
    else
        h += "Subject: Re: status " + QByteArray::number(i) + "\r\n";
    h += "Date: Tue, " + QByteArray::number(g.range(1, 28)) + " May 2024 1" + QByteArray::number(g.range(0, 9))
         + ":20:30 +0800\r\nMessage-ID: <m" + QByteArray::number(i) + "@example.com>\r\nMIME-Version: 1.0\r\n"
         + "Content-Type: " + contentType + "\r\n";
    return h;
}

// Begins with the delimiter itself, so the text before it must end in CRLF. As wrap76() ends that
// way, parts can be chained and closed without extra line breaks. The size parameter counts the
// raw bytes, not the base64.
QByteArray attachmentPart(const QByteArray& boundary, const QByteArray& name, const QByteArray& data)
{
    return "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name
           + "\"\r\nContent-Disposition: attachment; filename=\"" + name
           + "\"; size=" + QByteArray::number(data.size()) + "\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           + wrap76(data);
}

// The index alone picks the shape, by i % 100: 40 single texts, 30 alternatives, 8 related and 22
// with attachments. For 2,000 mails that is 800, 600, 160 and 440.
QByteArray makeMail(Gen& g, int i)
{
    const int kind = i % 100;
    if (kind < 40) {  // single part text
        const QByteArray body = g.words(g.range(100, 800));
        // Odd kinds carry the words as they are, even kinds in base64, so both paths get 20 mails
        // in each hundred.
        if (kind % 2)
            return header(g, i, "text/plain; charset=utf-8") + "Content-Transfer-Encoding: 8bit\r\n\r\n" + body;
        return header(g, i, "text/plain; charset=utf-8") + "Content-Transfer-Encoding: base64\r\n\r\n" + wrap76(body);
    }
    if (kind < 70) {  // alternative
        const QByteArray text = g.words(g.range(200, 2000));
        return header(g, i, "multipart/alternative; boundary=\"alt\"")
               + "\r\n--alt\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
               + text + "\r\n--alt\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               + wrap76("<html><body><p>" + text + "</p></body></html>") + "--alt--\r\n";
    }
    // The first delimiter is already written here, so both branches below start with the part's
    // own header fields.
    QByteArray mail = header(g, i, "multipart/mixed; boundary=\"mix\"") + "\r\n--mix\r\n";
    if (kind < 78) {  // related with inline images
        mail += "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n--rel\r\nContent-Type: text/html\r\n\r\n"
                "<p>see <img src=\"cid:i1@x\"> and <img src=\"cid:i2@x\"></p>\r\n";
        // The ids i1@x and i2@x must match the cid: links in the HTML above, or the images have
        // nothing to resolve to. Their content is random bytes, not real PNG data.
        for (int k = 1; k <= 2; ++k)
            mail += "--rel\r\nContent-Type: image/png\r\nContent-ID: <i" + QByteArray::number(k)
                    + "@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + wrap76(g.bytes(g.range(20000, 80000)));
        mail += "--rel--\r\n";
    } else {
        mail += "Content-Type: text/plain; charset=utf-8\r\n\r\n" + g.words(g.range(50, 300)) + "\r\n";
    }
    // About one mail in a hundred carries 1 to 10 MiB.
    const int attachments = kind < 78 ? 0 : g.range(1, 3);
    for (int k = 0; k < attachments; ++k) {
        // Only the first attachment of kind 99 is large, which makes 20 such mails in 2,000.
        const int size = (kind == 99 && k == 0) ? g.range(1, 10) * 1024 * 1024 : g.range(10000, 200000);
        mail += attachmentPart("mix", "file" + QByteArray::number(k) + ".bin", g.bytes(size));
    }
    return mail + "--mix--\r\n";
}

// The folder for saved files: TAVIX_BENCH_DIR (for instance a tmpfs) or the
// system's temporary folder.
QString benchBase()
{
    const QByteArray base = qgetenv("TAVIX_BENCH_DIR");
    return base.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(base);
}

int runCorpus()
{
    QTemporaryDir dir(benchBase() + QStringLiteral("/bench_mimeParse-XXXXXX"));
    printf("saved files below %s\n", qPrintable(dir.path()));
    Gen g(20240807);
    std::vector<QByteArray> mails;
    qint64 total = 0;
    for (int i = 0; i < 2000; ++i) {
        mails.push_back(makeMail(g, i));
        total += mails.back().size();
    }
    int big = 0;
    // Counts encoded size. Three ordinary attachments of at most 200,000 bytes stay below 1 MiB
    // even in base64, so only the kind 99 mails count here.
    for (const QByteArray& m : mails)
        big += m.size() >= 1024 * 1024;
    printf("corpus: %zu mails, %.1f MiB, %d of 1 MiB or more\n", mails.size(), total / 1048576.0, big);

    // Mails without attachments (text, alternative) and those with them,
    // timed apart as well: the library alone decodes and saves nothing.
    auto withFiles = [](size_t i) { return i % 100 >= 70; };
    // Times are in nanoseconds, with 1e18 as a start value that the first run replaces. Index 0 is
    // mails without files, index 1 those with them.
    double bestFloor[2] = {1e18, 1e18}, bestParse[2] = {1e18, 1e18};
    qint64 bytes[2] = {0, 0};
    // The split at 70 in withFiles must follow the kinds in makeMail(); related mails count as
    // having files.
    for (size_t i = 0; i < mails.size(); ++i)
        bytes[withFiles(i)] += mails[i].size();
    qint64 saved = 0;
    for (int run = 0; run < 3; ++run) {
        double floor[2] = {0, 0}, parse[2] = {0, 0};
        QElapsedTimer t;
        for (size_t i = 0; i < mails.size(); ++i) {
            const QByteArray& m = mails[i];
            t.start();
            {
                // The inner block destroys the entity before the clock is read, so freeing the
                // parsed tree is part of the floor.
                mimetic::MimeEntity entity;
                entity.load(m.constData(), m.constData() + m.size());
            }
            floor[withFiles(i)] += t.nsecsElapsed();
        }

        // New mails write new files: every run gets a folder of its own (files
        // deleted just before would make the file system's inode search the
        // thing measured).
        appDataPath = dir.path() + QStringLiteral("/run%1").arg(run);
        // Reset per run, so the printed count is that of the last run and not a sum of three.
        saved = 0;
        for (size_t i = 0; i < mails.size(); ++i) {
            // Started before the record is built, so setting it up counts as part of the parse.
            t.start();
            mail_message mail;
            resetMailMessageForReceive(mail, QStringLiteral("INBOX-uid-%1").arg(i));
            MimeParse parser;
            parser.dismemberMime(QStringLiteral("bench@example.com"), mails[i], mail);
            saved += parser.savedFiles().size();
            parse[withFiles(i)] += t.nsecsElapsed();
        }
        // Each minimum is taken by itself, so a group's best floor and best parse may come from
        // different runs.
        for (int k = 0; k < 2; ++k) {
            bestFloor[k] = qMin(bestFloor[k], floor[k]);
            bestParse[k] = qMin(bestParse[k], parse[k]);
        }
    }
    const char* names[2] = {"mails without attachments", "mails with attachments"};
    for (int k = 0; k < 2; ++k) {
        const double mib = bytes[k] / 1048576.0;
        printf("%s (%.1f MiB): library alone %.1f ms, MimeParse %.1f ms, ratio %.2f\n", names[k], mib,
               bestFloor[k] / 1e6, bestParse[k] / 1e6, bestParse[k] / bestFloor[k]);
    }
    const double floorAll = bestFloor[0] + bestFloor[1], parseAll = bestParse[0] + bestParse[1];
    const double mib = total / 1048576.0;
    printf("MIME library alone: %8.1f ms  %7.1f MiB/s\n", floorAll / 1e6, mib / (floorAll / 1e9));
    printf("MimeParse records:  %8.1f ms  %7.1f MiB/s  (%lld files saved per run)\n", parseAll / 1e6,
           mib / (parseAll / 1e9), static_cast<long long>(saved));
    printf("MimeParse / library alone = %.2f (goal: within 2)\n", parseAll / floorAll);
    return 0;
}

// text selects the QString overload of dismemberMime() instead of the QByteArray one. The result
// is the exit status: 1 when the record's attachment mark is not set after the parse.
int runBig(int mebibytes, bool text)
{
    QTemporaryDir dir(benchBase() + QStringLiteral("/bench_mimeParse-XXXXXX"));
    appDataPath = dir.path();
    Gen g(7);
    QByteArray mail = header(g, 1, "multipart/mixed; boundary=\"mix\"")
                      + "\r\n--mix\r\nContent-Type: text/plain\r\n\r\nbig one\r\n";
    // Raw size of the whole mail close to the given size.
    const int data = int(qint64(mebibytes) * 1048576 * 57 / 78);
    // 57 raw bytes become one 78-byte line, so 50 MiB asks for 38,313,353 raw bytes. The product
    // exceeds 32 bits on the way, hence the qint64.
    mail += attachmentPart("mix", "big.bin", g.bytes(data)) + "--mix--\r\n";
    const double size = mail.size();
    // Converted before the baseline is read, so the caller's text is not counted as memory added
    // by the parse.
    QString asText;
    if (text)
        asText = QString::fromUtf8(mail);

    // Read after the mail is complete. Building it needs temporary copies, whose peak would
    // otherwise stand in VmHWM, so the mark is reset before the parse.
    const long before = statusKiB("VmRSS:");
    resetPeak();
    QElapsedTimer t;
    t.start();
    mail_message record;
    resetMailMessageForReceive(record, QStringLiteral("big"));
    {
        // The parser is gone before the clock is read, while the record stays alive.
        MimeParse parser;
        if (text)
            parser.dismemberMime(QStringLiteral("bench@example.com"), asText, record);
        else
            parser.dismemberMime(QStringLiteral("bench@example.com"), mail, record);
    }
    const double ms = t.nsecsElapsed() / 1e6;
    const long peak = statusKiB("VmHWM:");
    // QString holds two bytes per character and the mail is pure ASCII, so the text input weighs
    // twice the mail.
    const double inputKiB = (text ? asText.size() * 2.0 : size) / 1024.0;
    // If a 50 MiB mail adds 100 MiB, this prints 2.00 x, and with the input 3.00 x for bytes or
    // 4.00 x for text.
    printf("%s entry, mail of %.1f MiB: %.1f ms; peak added by the parse %.1f MiB = %.2f x mail;"
           " with the caller's input %.2f x mail (goal: under 4)\n",
           text ? "text" : "byte", size / 1048576.0, ms, (peak - before) / 1024.0, (peak - before) * 1024.0 / size,
           ((peak - before) + inputKiB) * 1024.0 / size);
    return record.bMailAttachMark ? 0 : 1;
}

// Many attachments of one name: the parse against the library alone on the
// same mail, and how many files were saved.
int runSameName(int parts)
{
    QTemporaryDir dir(benchBase() + QStringLiteral("/bench_mimeParse-XXXXXX"));
    Gen g(11);
    QByteArray mail = header(g, 1, "multipart/mixed; boundary=\"mix\"")
                      + "\r\n--mix\r\nContent-Type: text/plain\r\n\r\nmany parts\r\n";
    // Parts of 16 to 64 bytes keep decoding small, so the per-part work dominates.
    for (int i = 0; i < parts; ++i)
        mail += attachmentPart("mix", "p.bin", g.bytes(g.range(16, 64)));
    mail += "--mix--\r\n";
    double bestFloor = 1e18, bestParse = 1e18;
    int saved = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        {
            mimetic::MimeEntity entity;
            entity.load(mail.constData(), mail.constData() + mail.size());
        }
        bestFloor = qMin(bestFloor, double(t.nsecsElapsed()));
        // A new folder per run, set while no timing is being taken, so no p.bin from the run
        // before is in the way.
        appDataPath = dir.path() + QStringLiteral("/run%1").arg(run);
        t.start();
        mail_message record;
        resetMailMessageForReceive(record, QStringLiteral("same"));
        MimeParse parser;
        parser.dismemberMime(QStringLiteral("bench@example.com"), mail, record);
        bestParse = qMin(bestParse, double(t.nsecsElapsed()));
        saved = parser.savedFiles().size();
    }
    printf("%d parts named p.bin (%.1f MiB): library alone %.1f ms, MimeParse %.1f ms (%d files saved), ratio %.2f\n",
           parts, mail.size() / 1048576.0, bestFloor / 1e6, bestParse / 1e6, saved, bestParse / bestFloor);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The parser's debug lines would measure the terminal, not the parse.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QStringList args = app.arguments();
    const int same = args.indexOf(QStringLiteral("--same-name"));
    // Index 0 is the program and -1 means absent. This option is tested first and wins over --big.
    if (same > 0)
        return runSameName(same + 1 < args.size() ? args.at(same + 1).toInt() : 20000);
    const int big = args.indexOf(QStringLiteral("--big"));
    // The number must come directly after --big, as toInt() turns other text into 0. The default
    // of 50 applies only when --big is the last argument.
    if (big > 0)
        return runBig(big + 1 < args.size() ? args.at(big + 1).toInt() : 50, args.contains(QStringLiteral("--text")));
    return runCorpus();
}

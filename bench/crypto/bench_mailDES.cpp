// Seals and opens a large text with mailDES and with `openssl enc -des-ecb`
// (legacy provider) on the same bytes, file to file, and prints the time
// ratio and the peak memory of each. Every step runs in its own child process
// so that its peak memory is its own.
//
//   bench_mailDES [--size MB] [--dir folder] [--runs n]
//
// The text path is measured three ways: the QString calls (the whole text and
// its result in memory, as UTF-16), the byte calls the mail itself uses
// (encryptToBase64 when a mail is sealed, decryptBase64 when it is opened)
// and the device forms (file to file, a few pieces at a time); peak/input is
// the step's peak over its input file.
//
// The openssl command needs to be on PATH.

#include "encryption/mailDES.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

extern char** environ;

namespace {

const QByteArray kKey("k3Y#9pQz");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray makeText(qint64 bytes)
{
    // Printable ASCII (the Base64 alphabet), which is what large sealed
    // texts usually are; valid UTF-8 for the text path.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray data(int(bytes), Qt::Uninitialized);
    QRandomGenerator rng(20240501);
    for (int i = 0; i < data.size(); ++i)
        data[i] = alphabet[rng.generate() & 63];
    return data;
}

// VmHWM or VmRSS of this process in kB (0 when /proc is not there).
long procStatusKb(const char* field)
{
    const QList<QByteArray> lines = readAll(QStringLiteral("/proc/self/status")).split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Lets VmHWM show the peak of what follows (Linux 4.0 and later).
void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The file holds ASCII, so Latin-1 reads it as the text API's QString; read
// in pieces into a QString of the final size, with no byte copy of it.
QString readLatin1Text(const QString& path)
{
    QFile f(path);
    QString text;
    if (!f.open(QIODevice::ReadOnly))
        return text;
    text.reserve(int(f.size()));
    QByteArray piece;
    while (!(piece = f.read(1 << 20)).isEmpty())
        text.append(QLatin1String(piece));
    return text;
}

bool writeLatin1Text(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int at = 0; at < text.size(); at += 1 << 20) {
        const QByteArray piece = text.midRef(at, 1 << 20).toLatin1();
        if (f.write(piece) != piece.size())
            return false;
    }
    return f.flush();
}

// ---- child side: one file-to-file step with mailDES

int runChild(const QString& mode, const QString& in, const QString& out)
{
    QByteArray input = readAll(in);
    QByteArray output;
    bool ok = false;
    qint64 ns = 0;
    long before = 0;
    long growth = 0;
    QElapsedTimer t;
    auto start = [&] {
        resetPeakMemory();
        before = procStatusKb("VmRSS:");
        t.start();
    };
    // The text steps read the file straight into the QString and write the
    // result out in pieces, so the process holds what a caller of the call
    // must hold (its text and the result) and nothing of the benchmark's own.
    if (mode == QLatin1String("seal-text") || mode == QLatin1String("unseal-text")) {
        input = QByteArray();
        const QString text = readLatin1Text(in);
        start();
        const QString result = mode == QLatin1String("seal-text")
            ? mailDES().des_encrypt(text, QString::fromLatin1(kKey), &ok)
            : mailDES().des_decrypt(text, QString::fromLatin1(kKey), &ok);
        ns = t.nsecsElapsed();
        growth = procStatusKb("VmHWM:") - before;
        if (!ok || !writeLatin1Text(out, result))
            return 1;
        std::printf("%lld %ld\n", static_cast<long long>(ns / 1000), growth);
        return 0;
    } else if (mode == QLatin1String("seal-base64") || mode == QLatin1String("open-base64")) {
        // The mail's own road: bytes in, bytes out (EncryptedMail, MimeParse).
        start();
        ok = mode == QLatin1String("seal-base64") ? mailDES::encryptToBase64(input, kKey, output)
                                                  : mailDES::decryptBase64(input, kKey, output);
        ns = t.nsecsElapsed();
        growth = procStatusKb("VmHWM:") - before;
    } else if (mode == QLatin1String("seal-stream") || mode == QLatin1String("open-stream")) {
        // File to file through the device forms: the text never whole in memory.
        input = QByteArray();
        QFile from(in), to(out);
        if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        start();
        ok = mode == QLatin1String("seal-stream") ? mailDES::sealStream(from, to, kKey)
                                                   : mailDES::openStream(from, to, kKey);
        ns = t.nsecsElapsed();
        growth = procStatusKb("VmHWM:") - before;
        if (!ok || !to.flush())
            return 1;
        std::printf("%lld %ld\n", static_cast<long long>(ns / 1000), growth);
        return 0;
    } else if (mode == QLatin1String("seal-bytes")) {
        start();
        ok = mailDES::encryptBytes(input, kKey, output);
        ns = t.nsecsElapsed();
        growth = procStatusKb("VmHWM:") - before;
    } else if (mode == QLatin1String("unseal-bytes")) {
        start();
        ok = mailDES::decryptBytes(input, kKey, output);
        ns = t.nsecsElapsed();
        growth = procStatusKb("VmHWM:") - before;
    }
    if (mode == QLatin1String("make-text")) {
        // `in` is the size in bytes here.
        output = makeText(in.toLongLong());
        ok = true;
    }
    if (!ok || !writeAll(out, output))
        return 1;
    std::printf("%lld %ld\n", static_cast<long long>(ns / 1000), growth);
    return 0;
}

// ---- parent side

struct Run {
    double wallSeconds = 0;
    long peakKb = 0;
    long callGrowthKb = 0;    // memory the call added to what the process held
    double innerSeconds = -1; // the mailDES call alone, without file I/O and conversions
    bool ok = false;
};

// A child's peak memory as the kernel reports it starts from the size of the
// process that spawned it. GNU time is small, so when it is there it runs
// each command and reports that command's own peak.
const QString kGnuTime = QStringLiteral("/usr/bin/time");

Run spawn(const QStringList& command, const QString& stdoutFile)
{
    Run r;
    const QString peakFile = stdoutFile + QStringLiteral(".peak");
    const bool viaTime = QFileInfo(kGnuTime).isExecutable();
    QStringList args = command;
    if (viaTime)
        args = QStringList{kGnuTime, QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), peakFile} + command;
    std::vector<QByteArray> store;
    for (const QString& a : args)
        store.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const QByteArray outName = QFile::encodeName(stdoutFile);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, outName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return r;
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid)
        return r;
    r.wallSeconds = t.nsecsElapsed() / 1e9;
    r.peakKb = ru.ru_maxrss;
    if (viaTime) {
        const QList<QByteArray> lines = readAll(peakFile).trimmed().split('\n');
        r.peakKb = lines.last().trimmed().toLong();
    }
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const QList<QByteArray> printed = readAll(stdoutFile).trimmed().split(' ');
    bool isNumber = false;
    const qint64 us = printed.first().toLongLong(&isNumber);
    if (isNumber)
        r.innerSeconds = us / 1e6;
    if (printed.size() > 1)
        r.callGrowthKb = printed.at(1).toLong();
    return r;
}

// Best wall time of n runs; the peak memory of the same runs (they agree).
Run best(int n, const QStringList& args, const QString& stdoutFile)
{
    Run b;
    b.wallSeconds = std::numeric_limits<double>::max();
    for (int i = 0; i < n; ++i) {
        const Run r = spawn(args, stdoutFile);
        if (!r.ok)
            return r;
        if (r.wallSeconds < b.wallSeconds)
            b = r;
        b.peakKb = std::max(b.peakKb, r.peakKb);
        b.callGrowthKb = std::max(b.callGrowthKb, r.callGrowthKb);
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--child"))
        return runChild(args.at(2), args.at(3), args.at(4));

    int sizeMb = 100;
    int runs = 3;
    QString dirArg;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--size"))
            sizeMb = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--dir"))
            dirArg = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
    }
    QTextStream out(stdout);
    if (sizeMb <= 0 || sizeMb > 1000) {
        out << "size must be 1..1000 MB\n";
        return 2;
    }

    QTemporaryDir tmp(dirArg.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_mailDES-XXXXXX")
                                       : dirArg + QStringLiteral("/bench_mailDES-XXXXXX"));
    if (!tmp.isValid()) {
        out << "no temporary folder\n";
        return 2;
    }
    auto path = [&tmp](const char* name) { return tmp.filePath(QLatin1String(name)); };

    const QString self = QCoreApplication::applicationFilePath();
    // The parent never holds large data: a spawned child's peak memory
    // starts from the parent's own peak, so even the data is made by a child.
    if (!spawn({self, QStringLiteral("--child"), QStringLiteral("make-text"),
                QString::number(qint64(sizeMb) * 1024 * 1024), path("plain")},
               tmp.filePath(QStringLiteral("stdout")))
             .ok) {
        out << "cannot write the test data\n";
        return 2;
    }

    const QString hexKey = QString::fromLatin1(kKey.toHex());
    const QStringList ossl = {QStringLiteral("openssl"), QStringLiteral("enc"), QStringLiteral("-des-ecb"),
                              QStringLiteral("-K"), hexKey, QStringLiteral("-provider"), QStringLiteral("legacy"),
                              QStringLiteral("-provider"), QStringLiteral("default")};
    const QStringList b64 = {QStringLiteral("-a"), QStringLiteral("-A")};
    const QString sink = path("stdout");

    struct Row {
        const char* what;
        Run ours, theirs;
        long inputKb = 1;   // the size of the step's input file
    };
    std::vector<Row> rows;
    auto child = [&](const char* mode, const char* in, const char* o) {
        return best(runs, {self, QStringLiteral("--child"), QLatin1String(mode), path(in), path(o)}, sink);
    };
    auto openssl = [&](bool decrypt, bool base64, const char* in, const char* o) {
        QStringList a = ossl;
        if (decrypt)
            a << QStringLiteral("-d");
        if (base64)
            a << b64;
        a << QStringLiteral("-in") << path(in) << QStringLiteral("-out") << path(o);
        return best(runs, a, sink);
    };

    rows.push_back({"seal, Base64 text (des_encrypt)", child("seal-text", "plain", "ours.b64"),
                    openssl(false, true, "plain", "theirs.b64")});
    rows.push_back({"open, Base64 text (des_decrypt)", child("unseal-text", "ours.b64", "ours.b64.plain"),
                    openssl(true, true, "theirs.b64", "theirs.b64.plain")});
    rows.push_back({"seal, Base64 text streamed (sealStream)", child("seal-stream", "plain", "ours.stream.b64"),
                    openssl(false, true, "plain", "theirs.b64")});
    rows.push_back({"open, Base64 text streamed (openStream)", child("open-stream", "ours.stream.b64", "ours.stream.plain"),
                    openssl(true, true, "theirs.b64", "theirs.b64.plain")});
    rows.push_back({"seal, Base64 bytes (encryptToBase64)", child("seal-base64", "plain", "ours.bytes.b64"),
                    openssl(false, true, "plain", "theirs.b64")});
    rows.push_back({"open, Base64 bytes (decryptBase64)", child("open-base64", "ours.bytes.b64", "ours.bytes.plain"),
                    openssl(true, true, "theirs.b64", "theirs.b64.plain")});
    rows.push_back({"seal, raw bytes (encryptBytes)", child("seal-bytes", "plain", "ours.bin"),
                    openssl(false, false, "plain", "theirs.bin")});
    rows.push_back({"open, raw bytes (decryptBytes)", child("unseal-bytes", "ours.bin", "ours.bin.plain"),
                    openssl(true, false, "theirs.bin", "theirs.bin.plain")});

    for (const Row& r : rows) {
        if (!r.ours.ok || !r.theirs.ok) {
            out << "run failed: " << r.what << (r.ours.ok ? " (openssl)" : " (mailDES)") << "\n";
            return 1;
        }
    }

    const char* const inputs[] = {"plain", "ours.b64", "plain", "ours.stream.b64", "plain", "ours.bytes.b64", "plain", "ours.bin"};
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].inputKb = std::max<long>(1, long(QFileInfo(path(inputs[i])).size() / 1024));

    // Same bytes both ways, and every round trip gives the plain text back.
    const QByteArray plain = readAll(path("plain"));
    const bool sameB64 = readAll(path("ours.b64")) == readAll(path("theirs.b64")).trimmed()
        && readAll(path("ours.stream.b64")) == readAll(path("ours.b64"))
        && readAll(path("ours.bytes.b64")) == readAll(path("ours.b64"));
    const bool sameBin = readAll(path("ours.bin")) == readAll(path("theirs.bin"));
    const bool roundTrips = readAll(path("ours.b64.plain")) == plain && readAll(path("ours.bin.plain")) == plain
        && readAll(path("ours.stream.plain")) == plain && readAll(path("ours.bytes.plain")) == plain
        && readAll(path("theirs.b64.plain")) == plain && readAll(path("theirs.bin.plain")) == plain;

    out << "mailDES vs openssl enc -des-ecb, " << sizeMb << " MB of text, best of " << runs
        << " runs, file to file, each step in its own process\n\n";
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
               .arg(QStringLiteral("step"), -40)
               .arg(QStringLiteral("mailDES s"), 10)
               .arg(QStringLiteral("call s"), 8)
               .arg(QStringLiteral("openssl s"), 10)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("call ratio"), 11)
               .arg(QStringLiteral("mailDES peak"), 13)
               .arg(QStringLiteral("openssl peak"), 13)
               .arg(QStringLiteral("call +memory"), 13)
        << QStringLiteral(" %1").arg(QStringLiteral("peak/input"), 10) << "\n";
    double oursTotal = 0, callTotal = 0, theirsTotal = 0;
    for (const Row& r : rows) {
        oursTotal += r.ours.wallSeconds;
        callTotal += r.ours.innerSeconds;
        theirsTotal += r.theirs.wallSeconds;
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                   .arg(QLatin1String(r.what), -40)
                   .arg(r.ours.wallSeconds, 10, 'f', 3)
                   .arg(r.ours.innerSeconds, 8, 'f', 3)
                   .arg(r.theirs.wallSeconds, 10, 'f', 3)
                   .arg(r.ours.wallSeconds / r.theirs.wallSeconds, 6, 'f', 2)
                   .arg(r.ours.innerSeconds / r.theirs.wallSeconds, 11, 'f', 2)
                   .arg(QStringLiteral("%1 MB").arg(r.ours.peakKb / 1024.0, 0, 'f', 1), 13)
                   .arg(QStringLiteral("%1 MB").arg(r.theirs.peakKb / 1024.0, 0, 'f', 1), 13)
                   .arg(QStringLiteral("%1 MB").arg(r.ours.callGrowthKb / 1024.0, 0, 'f', 1), 13)
            << QStringLiteral(" %1").arg(r.ours.peakKb / double(r.inputKb), 10, 'f', 2) << "\n";
    }
    out << "\npeak memory: " << (QFileInfo(kGnuTime).isExecutable() ? "each command's own (GNU time)"
                                                               : "includes this program's size (no GNU time)");
    out << "\ncall +memory: what the mailDES call added to the memory of its process, its result included";
    out << "\npeak/input: the step's peak memory over the size of its input file (goal for the text path: at most 3;\n"
           "the QString calls hold the text and the result as UTF-16, so at least 2 + 2.67 times an ASCII file)";
    out << "\nmailDES s: whole process (read file, convert, call, write file); call s: the mailDES call alone\n";
    out << "seal+open overall ratio, whole process: " << QString::number(oursTotal / theirsTotal, 'f', 2)
        << "; call alone: " << QString::number(callTotal / theirsTotal, 'f', 2) << " (goal: at most 1.30)\n";
    out << "identical Base64 output: " << (sameB64 ? "yes" : "NO") << "; identical raw output: "
        << (sameBin ? "yes" : "NO") << "; all round trips exact: " << (roundTrips ? "yes" : "NO") << "\n";
    return sameB64 && sameBin && roundTrips ? 0 : 1;
}

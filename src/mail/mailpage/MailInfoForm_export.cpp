// Export of the selected mails as .eml files (their stored raw copy) and of
// one log file for support, packed: qCompress over the Base64 text.
// Nothing already on disk is destroyed: names are made unique, every file
// is written beside its target and renamed over it only when complete.
#include "mail/mailpage/MailInfoForm.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeView>
#include <QtDebug>

#include "mail/message/MimeParse.h"
#include "mail/mailList/mailListColumns.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/getUserAccountInfo.h"
#include "public/logging.h"
#include "public/saveCopy.h"

using namespace mailList;

namespace {

// The limit counts UTF-8 bytes, not characters. exportFileNameOf takes off 4 for ".eml" and 8 as
// reserve, so a stem gets at most 243 bytes. The reserve holds a counter of up to five digits, as
// " (99999)" is 8 bytes.
constexpr int maxNameBytes = 255;
constexpr int offeredLogCount = 22;

// Cuts text so that its UTF-8 form fits into bytes, never inside a
// character (nor between the halves of a surrogate pair).
QString cutToUtf8Bytes(const QString& text, int bytes)
{
    QString out;
    int used = 0;
    // i steps over UTF-16 units. A surrogate pair is measured and copied as one piece of two
    // units, and the extra step at the loop's end keeps its second half from being visited again.
    for (int i = 0; i < text.size(); ++i) {
        int n = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            n = 2;
        const int size = text.mid(i, n).toUtf8().size();
        // Stopping here, rather than skipping to a shorter character, keeps the result a true
        // prefix. With a limit of 3, "aé€" uses 1 + 2 bytes and ends as "aé", since the euro sign
        // needs 3 more.
        if (used + size > bytes)
            break;
        out += text.mid(i, n);
        used += size;
        i += n - 1;
    }
    return out;
}

// Writes data to path through a temporary file renamed over it at the end.
bool writeWhole(const QString& path, const QByteArray& data, QString* error)
{
    // Until commit() succeeds the data sits in a temporary file. Every early return therefore
    // leaves an existing target as it was, and the destructor discards the unfinished copy.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    // A short write counts as a failure too. The error text is fetched before cancelWriting().
    if (out.write(data) != data.size()) {
        *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    // Buffered data is flushed and the rename done here, so a write is known to have succeeded
    // only after this call.
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

QString askSaveFile(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter)
{
    return askSaveFilePath(parent, caption, proposed, filter);
}

} // namespace

// ---------------------------------------------------------------- names

QString MailInfoForm::exportFileNameOf(const QString& subject)
{
    static const QString suffix = QStringLiteral(".eml");
    QString base = getUserAccountInfo().removeInvalidFileNameChars(subject).trimmed();
    // Trailing dots and blanks make names that some file systems refuse.
    while (base.endsWith(QLatin1Char('.')) || base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    // A subject that is empty, or made only of dots and blanks such as "...", ends up here and
    // becomes "mail.eml".
    if (base.isEmpty())
        base = QStringLiteral("mail");
    // Room for the suffix and a later " (n)".
    return cutToUtf8Bytes(base, maxNameBytes - suffix.size() - 8) + suffix;
}

// Returns a path in folder that neither exists on disk nor was handed out before through taken. No
// file is created, so a caller that asks for several names in a row passes the same set each time;
// null limits the check to the disk.
QString MailInfoForm::uniqueExportPath(const QString& folder, const QString& fileName, QSet<QString>* taken)
{
    const QDir dir(folder);
    const QFileInfo info(fileName);
    // Only the last dot splits the name: "a.b.eml" gives the stem "a.b" and the suffix ".eml", so
    // the counter goes in front of the real extension.
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = fileName;
    // The plain name is tried first and counting starts at 2: with "Hi.eml" and "Hi (2).eml"
    // present, the result is "Hi (3).eml".
    for (int n = 2; QFileInfo::exists(dir.filePath(candidate)) || (taken && taken->contains(candidate)); ++n)
        candidate = stem + QStringLiteral(" (%1)").arg(n) + suffix;
    if (taken)
        taken->insert(candidate);
    return dir.filePath(candidate);
}

// ----------------------------------------------------------- mail export

bool MailInfoForm::exportOneMailEml(QString mailId, QString targetPath)
{
    // Streamed through the shared copy: a big mail is not held whole.
    QString error = QStringLiteral("no mail");
    // An empty id never reaches the copy, so the preset "no mail" is what gets logged for it. The
    // source path is built from currentAccount at the time of the call.
    if (!mailId.isEmpty()
        && copyFileReplacing(MimeParse::storedCopyPath(currentAccount, mailId), targetPath, &error))
        return true;
    qDebug().noquote() << QStringLiteral("MailInfoForm export failed,") << QDir::toNativeSeparators(targetPath) << error;
    return false;
}

void MailInfoForm::slotActionExportMail()
{
    // Ids and subjects now: the gate and the file dialogs wait modally, and
    // the list may change meanwhile.
    QList<QPair<QString, QString>> rows;   // mail id (empty for a group row), subject
    // The selection model returns one index per selected cell. Keeping column 0 alone makes each
    // selected row count once.
    for (const QModelIndex& index : treeViewMailList->selectionModel()->selectedIndexes()) {
        if (index.column() != 0)
            continue;
        // A top-level row is a group, not a mail. It is kept as an empty pair so that it still
        // counts in rows.size(): a group and one mail selected together take the folder route
        // below.
        if (!index.parent().isValid()) {
            rows.append({QString(), QString()});
            continue;
        }
        rows.append({index.sibling(index.row(), ColMailId).data().toString(),
                     index.sibling(index.row(), ColSubject).data().toString()});
    }
    if (rows.isEmpty())
        return;
    QStringList ids;
    for (const auto& r : rows)
        if (!r.first.isEmpty())
            ids << r.first;
    // A locked mail's raw text is its content.
    if (!mayOpenMails(ids))
        return;
    exportFailure.clear();

    if (rows.size() == 1) {
        const QString path = askSaveFile(this, QStringLiteral("Save File"), exportFileNameOf(rows.first().second),
                                         QStringLiteral("Any files (*.eml)"));
        if (path.isEmpty())
            return;
        if (!exportOneMailEml(rows.first().first, path))
            showExportFailure();
        return;
    }

    QFileDialog dialog(this, tr("Save File"), saveStartFolder());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (DialogRunner::exec(&dialog) != QDialog::Accepted)
        return;
    // value(0) yields an empty string for an empty list, where first() would not be allowed.
    const QString folder = dialog.selectedFiles().value(0);
    if (folder.isEmpty())
        return;
    QList<QPair<QString, QString>> mails;
    for (const auto& r : rows)
        if (!r.first.isEmpty())
            mails << r;
    exportMailsTo(mails, folder);
}

void MailInfoForm::exportMailsTo(const QList<QPair<QString, QString>>& mails, const QString& folder)
{
    // One set serves the whole run, so two mails with the subject "Hi" become "Hi.eml" and "Hi
    // (2).eml".
    QSet<QString> taken;
    for (const auto& m : mails) {
        // The first failure ends the run with a single message. Files exported before it stay in
        // the folder, and the mails after it are not tried.
        if (!exportOneMailEml(m.first, uniqueExportPath(folder, exportFileNameOf(m.second), &taken))) {
            showExportFailure();
            return;
        }
    }
}

void MailInfoForm::showExportFailure()
{
    exportFailure = tr("mail_file_loss", "mailFileLoss");
    messageBox = new MsgBox(tr("msg_title_remind", "msgTitleRemind"), exportFailure, 2, true);
    // show() does not wait for an answer, so the box has to delete itself once it is closed.
    messageBox->setAttribute(Qt::WA_DeleteOnClose);
    messageBox->show();
}

// ------------------------------------------------------------ log export

QStringList MailInfoForm::offeredLogFiles(const QString& logFolder)
{
    // QDir::Time sorts the latest modified first, so the cut at offeredLogCount drops the oldest
    // files.
    const QFileInfoList files =
        QDir(logFolder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Time);
    QStringList names;
    for (const QFileInfo& f : files) {
        if (names.size() == offeredLogCount)
            break;
        names << f.fileName();
    }
    return names;
}

bool MailInfoForm::copyFile2PathAndBase64(QString sourcePath, QString targetPath, bool overwrite)
{
    const QFileInfo source(sourcePath);
    const QFileInfo target(targetPath);
    // Source and target being the same file counts as success with nothing written; otherwise the
    // packed form would replace the log itself. The paths are compared as text, without resolving
    // links.
    if (source.absoluteFilePath() == target.absoluteFilePath())
        return true;
    if (!source.exists()) {
        qDebug().noquote() << "export log, source file not exist: " + QDir::toNativeSeparators(sourcePath);
        return false;
    }
    if (!overwrite && target.exists()) {
        qDebug().noquote() << "export log, target exists: " + QDir::toNativeSeparators(targetPath);
        return false;
    }
    QFile in(sourcePath);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "export log source file read error: " + in.errorString() + QLatin1Char(' ')
                                  + QDir::toNativeSeparators(sourcePath);
        return false;
    }
    // Base64 turns 3 bytes into 4 characters, and qCompress puts a 4-byte length before the zlib
    // data. To read the file back, use qUncompress first, then decode the Base64. The whole log is
    // held in memory meanwhile.
    const QByteArray packed = qCompress(in.readAll().toBase64(), 3);
    QString error;
    if (!writeWhole(targetPath, packed, &error)) {
        qDebug().noquote() << "export log write file error: " + error + QLatin1Char(' ')
                                  + QDir::toNativeSeparators(targetPath);
        return false;
    }
    return true;
}

void MailInfoForm::slotMenuExternActionExportLog()
{
    qDebug() << "******************* export log *******************";
    const QString folder = QStringLiteral("%1/%2").arg(appDataPath, QStringLiteral("log"));
    const QStringList names = offeredLogFiles(folder);
    // Stays empty when there are no logs, when the chooser is dismissed or when no entry is
    // picked. Each of these leads to today's log below, not to an end of the export.
    QString chosen;
    if (!names.isEmpty()) {
        QDialog chooser(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        chooser.setObjectName(QStringLiteral("dialogExportLog"));
        chooser.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        chooser.move(int(0.9 * width()), int(0.5 * height()));
        chooser.setFixedSize(300, 440);
        auto* list = new QListWidget(&chooser);
        list->setObjectName(QStringLiteral("listWidgetLogFiles"));
        list->setGeometry(5, 5, int(0.96 * chooser.width()), int(0.9 * chooser.height()));
        list->setAlternatingRowColors(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->addItems(names);
        auto* ok = new QPushButton(tr("OK"), &chooser);
        ok->setObjectName(QStringLiteral("pushButtonExportLogOK"));
        // The fixed height of 440 puts the button at y = 410, just below the list, which ends at 5
        // + 396 = 401.
        ok->setGeometry(int(0.45 * chooser.width()), chooser.height() - 30, 40, 20);
        QObject::connect(ok, &QPushButton::clicked, &chooser, &QDialog::accept);
        // exec() runs an event loop of its own, so the list is checked for being alive before its
        // current item is read.
        const QPointer<QListWidget> guard(list);
        if (DialogRunner::exec(&chooser) == QDialog::Accepted && guard && guard->currentItem())
            chosen = guard->currentItem()->text();
    }
    const QString file = chosen.isEmpty() ? logFilePath(QDate::currentDate()) : folder + QStringLiteral("/%1").arg(chosen);
    const QString target = askSaveFile(this, QStringLiteral("Save File"), QFileInfo(file).fileName(),
                                       QStringLiteral("Any files (*)"));
    if (target.isEmpty())
        return;
    // Overwriting is allowed because the path was picked in the save dialog just before.
    copyFile2PathAndBase64(file, target, true);
}

// The checks before a send and the failures a user must see: every box of
// the send and draft roads words its cause in the user's language; the log
// keeps the technical text.
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "mail/compose/recipientAddress.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "thread/ThreadPublic.h"
#include "thread/jobs/AccountServerJobs.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QtDebug>

MsgBox* WriteMail::currentBox() const
{
    return m_currentBox.data();
}

// Only notes the box and hands the same pointer back, so a call can be chained, as in
// showBuildFailureBox(). A box noted earlier is neither closed nor deleted here.
MsgBox* WriteMail::keepAsCurrentBox(MsgBox* box)
{
    m_currentBox = box;
    return box;
}

// Goes through To, Cc and Bcc, then asks about a blank subject. The first bad entry ends the check
// with a box naming its field, so one call reports one problem at most. True means the send may go
// on.
bool WriteMail::checkRecipientsAndSubject()
{
    const auto refusal = [](int list) {
        switch (list) {
        case FieldCc: return tr("msg_content_ccError", "msgContentCCError");
        case FieldBcc: return tr("msg_content_bccError", "msgContentBCCError");
        default: return tr("msg_content_receiverError", "msgContentReceiverError");
        }
    };
    bool anyRecipient = false;
    // Counting through the fields relies on FieldTo, FieldCc and FieldBcc being consecutive values
    // in this order.
    for (int list = FieldTo; list <= FieldBcc; ++list) {
        const RecipientField f = field(list);
        // Text still in the entry line is what the user meant to send to:
        // an address it cannot be stops the send instead of being dropped.
        QStringList entries = getAddressesOfList(f.list);
        // Blanks alone in the entry line count as nothing typed. The typed text joins only this
        // local list; the field itself is not changed.
        const QString typed = f.entry->text().trimmed();
        if (!typed.isEmpty())
            entries << typed;
        for (const QString& entry : qAsConst(entries)) {
            if (!recipientAddress::isAddressList(entry)) {
                showSendBox(tr("msg_title_error", "msgTitleError"), refusal(list), MsgBoxWarning);
                return false;
            }
        }
        // One filled field is enough: a mail with an address in Bcc alone passes, and only three
        // empty fields lead to the refusal below.
        anyRecipient = anyRecipient || !entries.isEmpty();
    }
    if (!anyRecipient) {
        showSendBox(tr("msg_title_error", "msgTitleError"),
                    tr("msg_content_receiverError", "msgContentReceiverError"), MsgBoxWarning);
        return false;
    }
    if (ui->lineEditNewMessageSubject->text().isEmpty()) {
        auto* box = new MsgBox(tr("msg_title_confirm ", "msgTitleConfirm"),
                               tr("msg_content_subjectBlank", "msgContentSubjectBlank"), MsgBoxQuestion, false, false,
                               this);
        box->setObjectName(QStringLiteral("subjectBlankBox"));
        keepAsCurrentBox(box);
        // exec() runs its own event loop, in which the window can be deleted; the guard tells, and
        // false then keeps the caller from sending.
        const QPointer<WriteMail> self(this);
        const int answer = DialogRunner::exec(box);
        if (!self)
            return false;
        // Any answer other than Accepted stops the send, leaving the user to fill in the subject.
        return answer == QDialog::Accepted;
    }
    return true;
}

// Turns the number a send job reports into words for the user. A number outside the listed cases
// falls through to the general text at the end, so the result is never left undecided.
QString WriteMail::sendFailureText(int failure)
{
    using jobs::SendFailure;
    // With no default label, a compiler can point out a failure added to the enum but not worded
    // here.
    switch (SendFailure(failure)) {
    case SendFailure::Stopped:
        return tr("writeMail_sendFailure_stopped", "writeMailSendFailureStopped");
    case SendFailure::FileUnreadable:
        return tr("writeMail_sendFailure_file", "writeMailSendFailureFile");
    case SendFailure::ServerAddress:
        return tr("writeMail_sendFailure_serverAddress", "writeMailSendFailureServerAddress");
    case SendFailure::PasswordUnusable:
        return tr("writeMail_sendFailure_password", "writeMailSendFailurePassword");
    case SendFailure::LoginRefused:
        return tr("writeMail_sendFailure_login", "writeMailSendFailureLogin");
    case SendFailure::Unreachable:
        return tr("writeMail_sendFailure_unreachable", "writeMailSendFailureUnreachable");
    case SendFailure::NoAnswer:
        return tr("writeMail_sendFailure_noAnswer", "writeMailSendFailureNoAnswer");
    case SendFailure::NoEncryption:
        return tr("writeMail_sendFailure_noEncryption", "writeMailSendFailureNoEncryption");
    case SendFailure::CertificateRefused:
        return tr("writeMail_sendFailure_certificate", "writeMailSendFailureCertificate");
    case SendFailure::MailRefused:
        return tr("writeMail_sendFailure_refused", "writeMailSendFailureRefused");
    case SendFailure::ConnectionLost:
        return tr("writeMail_sendFailure_connectionLost", "writeMailSendFailureConnectionLost");
    case SendFailure::None:
    case SendFailure::Other:
        break;
    }
    return tr("writeMail_sendFailure_other", "writeMailSendFailureOther");
}

// Words why a mail could not be built. The two file failures name the file in the platform's own
// path style; a failed seal, None and any unlisted value share the last text.
QString WriteMail::buildFailureText(const OutgoingBuildResult& result)
{
    using F = OutgoingBuildResult::Failure;
    switch (result.failure) {
    case F::FileUnreadable:
        return tr("writeMail_buildFailure_unreadable", "writeMailBuildFailureUnreadable")
            .arg(QDir::toNativeSeparators(result.failedPath));
    case F::FileNotWritten:
        return tr("writeMail_buildFailure_notWritten", "writeMailBuildFailureNotWritten")
            .arg(QDir::toNativeSeparators(result.failedPath));
    case F::NoKeys:
        return tr("msg_content_noKey", "msgContentNoKey");
    case F::KeyRefused:
        return tr("msg_content_rsaEncryptFailed", "msgContentRsaEncryptFailed");
    case F::SealFailed:
    case F::None:
        break;
    }
    return tr("writeMail_buildFailure_sealFailed", "writeMailBuildFailureSealFailed");
}

// Translates the failure word kept for an account's key fetch. An empty result means there is no
// cause to tell, and showKeysMissingBox() relies on that to choose its general text.
QString WriteMail::keyPairFailureText(const QString& failureWord)
{
    using jobs::KeyPairFailure;
    switch (jobs::keyPairFailureFromWord(failureWord)) {
    case KeyPairFailure::Unreachable:
        return tr("writeMail_keyFailure_unreachable", "writeMailKeyFailureUnreachable");
    case KeyPairFailure::ServerError:
        return tr("writeMail_keyFailure_serverError", "writeMailKeyFailureServerError");
    case KeyPairFailure::NotKeys:
        return tr("writeMail_keyFailure_notKeys", "writeMailKeyFailureNotKeys");
    case KeyPairFailure::Refused:
        return tr("writeMail_keyFailure_refused", "writeMailKeyFailureRefused");
    case KeyPairFailure::None:
        break;
    }
    return QString();
}

// Tells the user that the sender has no keys and sees to it that a fetch is under way. The cause
// of the last failed fetch is shown only when no new one is running.
void WriteMail::showKeysMissingBox()
{
    // The copy keeps the text, the log line and the new fetch on one account, even if the sender
    // changes meanwhile.
    const QString account = m_currentSender;
    // value() gives an empty word for an account with no recorded failure and adds no entry to the
    // map.
    const QString why = keyPairFailureText(m_keyPairFailures.value(account));
    const bool fetching = keyPairWorkers.contains(account);
    QString text;
    // A running fetch outranks an older failure: with a recorded "unreachable" and a job under
    // way, the user still gets the general text, since that cause may no longer hold.
    if (fetching || why.isEmpty())
        text = tr("msg_content_noKey", "msgContentNoKey");
    else
        text = tr("msg_content_keyPairFailed", "msgContentKeyPairFailed").arg(why);
    qDebug().noquote() << "all keys are empty:" << account
                       << (fetching ? QStringLiteral("(being fetched)") : m_keyPairFailures.value(account));
    auto* box = showSendBox(tr("msg_title_error", "msgTitleError"), text, MsgBoxCritical);
    // The box is used after showSendBox() returns, so that method has to hand back one that still
    // exists.
    box->setObjectName(QStringLiteral("noKeyBox"));
    // "Try again in a moment" is true only with a job on its way.
    if (!fetching)
        startThreadGetRSA(account);
}

// Picks the box for a failed build. Missing keys and a refused key have boxes of their own and
// ignore the prefix; the other failures put their text into it.
void WriteMail::showBuildFailureBox(const OutgoingBuildResult& result, const QString& prefix)
{
    switch (result.failure) {
    case OutgoingBuildResult::Failure::NoKeys:
        showKeysMissingBox();
        return;
    case OutgoingBuildResult::Failure::KeyRefused: {
        auto* box = new MsgBox(tr("msg_title_tip", "msgTitleTip"),
                               tr("msg_content_rsaEncryptFailed", "msgContentRsaEncryptFailed"), MsgBoxInformation,
                               true, false, this);
        box->setObjectName(QStringLiteral("rsaFailedBox"));
        // show() returns at once and nobody waits for an answer, so closing the box deletes it;
        // otherwise it would stay until its parent window goes.
        box->setAttribute(Qt::WA_DeleteOnClose);
        keepAsCurrentBox(box)->show();
        return;
    }
    default:
        break;
    }
    // The prefix needs a %1 for the cause: "Not sent: %1" becomes "Not sent: " and the text. The
    // file path is already inside that text, so a percent sign in a file name is not taken for a
    // placeholder.
    showSendBox(tr("msg_title_error", "msgTitleError"), prefix.arg(buildFailureText(result)), MsgBoxCritical);
}

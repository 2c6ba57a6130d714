// Filling the compose window from the mail it was opened for: the chips of
// a reply or a reply to all, the subject prefix, the quote below the
// signature, a forward's attachments, and all fields of a re-edited mail.
//
// Everything taken from the stored mail is data: header values are
// HTML-escaped into the quote, a plain-text body is escaped with its line
// ends as <br>, an HTML body is cleaned by the parser (htmlCleaner.h, local
// pictures by the rule of the mail's box and id), and the content reaches
// the page only as one script string literal.
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "mail/message/htmlCleaner.h"
#include "mail/compose/recipientAddress.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/installPaths.h"
#include "public/dialogRunner.h"

#include <QCheckBox>
#include <QListWidget>
#include <QLineEdit>
#include <QSettings>
#include <QSqlField>
#include <QCoreApplication>
#include <QTimer>
#include <QTranslator>

namespace {

enum WriteType { WriteNew = 0, WriteReply = 1, WriteReplyAll = 2, WriteForward = 3, WriteReEdit = 4 };

// Stored lists lose every blank, line ends included: a CR LF planted in a
// header never reaches a chip.
QString withoutBlanks(QString text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}

} // namespace

QString WriteMail::recordText(const char* column) const
{
    // QSqlRecord looks names up without regard to case.
    return m_record.value(QLatin1String(column)).toString();
}

bool WriteMail::recordFlag(const char* column) const
{
    const QVariant v = m_record.value(QLatin1String(column));
    return v.toBool() || v.toString() == QLatin1String("true");
}

QString WriteMail::shownSignature(const QString& stored)
{
    // The sign-in wizard stores the default signature in the language of
    // that day; until the user writes an own one it speaks today's.
    static const QStringList defaults = [] {
        QStringList texts;
        for (const char* language : {"lang_CH", "lang_TC", "lang_EN"}) {
            QTranslator translator;
            if (translator.load(installPath(QStringLiteral("language/%1.qm").arg(QLatin1String(language))))) {
                const QString text = translator.translate("loginDlg", "mail_signString", "mailSignString");
                if (!text.isEmpty())
                    texts << text;
            }
        }
        return texts;
    }();
    if (defaults.contains(stored.trimmed()))
        return QCoreApplication::translate("loginDlg", "mail_signString", "mailSignString");
    return stored;
}

QString WriteMail::signatureBlock()
{
    const bool enabled =
        m_store.getVariantFromLocalDB(m_currentSender, settingTableName, QStringLiteral("enablesign")).toBool();
    if (!enabled)
        return QString();
    const QString sign = shownSignature(
        m_store.getVariantFromLocalDB(m_currentSender, settingTableName, QStringLiteral("signstring")).toString());
    QString block = QStringLiteral("<br><br><br><div id=\"signString\">%1</div><br>").arg(sign);
    block.replace(QLatin1String("<br>"), QLatin1String("<p><br></p>"));
    return block;
}

QString WriteMail::sourceBody() const
{
    const QString html = recordText("content");
    if (!html.isEmpty()) {
        // A received or quoted mail keeps local pictures of its own stored
        // parts only; a mail the user wrote here keeps the ones they inserted.
        htmlCleaner::Options options;
        options.localPictures = htmlCleaner::localPicturesFor(recordText("boxtype"), recordText("mailid"));
        options.plainText = recordText("textplain");
        return htmlCleaner::clean(html, options);
    }
    QString text = recordText("textplain").toHtmlEscaped();
    text.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    text.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    text.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return text;
}

QString WriteMail::getSubjectPrefix() const
{
    QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
    const int prefix = config.value(QStringLiteral("WriteSettings/Prefix")).toInt();
    if (m_writeType == WriteReply || m_writeType == WriteReplyAll) {
        switch (prefix) {
        case 1: return tr("writeMail_replyPrefixChinese", "writeMailReplyPrefixChinese");
        case 2: return tr("writeMail_replyPrefixEnglish", "writeMailReplyPrefixEnglish");
        case 3: return tr("writeMail_reply", "writeMailReply");
        default: return QString();
        }
    }
    if (m_writeType == WriteForward) {
        switch (prefix) {
        case 1: return tr("writeMail_fowardPrefixChinese", "writeMailFowardPrefixChinese");
        case 2: return tr("writeMail_fowardPrefixEnglish", "writeMailFowardPrefixEnglish");
        case 3: return tr("writeMail_forward", "writeMailForward");
        default: return QString();
        }
    }
    return QString();
}

QString WriteMail::buildQuoteHeader(const QString& sender, const QString& receivers, const QString& cc) const
{
    QString header =
        QStringLiteral("<blockquote style=\"margin-top: 0px; margin-bottom: 0px; margin-left: 3px; margin-right: 5px;\">"
                       "<div>&nbsp;</div><div style=\"border:none;border-top:solid #B5C4DF 1.0pt;padding:3.0pt 0cm 0cm 0cm\">"
                       "<div style=\"PADDING-RIGHT: 1px; PADDING-LEFT: 1px; FONT-SIZE: 14px;FONT-FAMILY:%1;COLOR:#000000; "
                       "BACKGROUND: #efefef; PADDING-BOTTOM: 8px; PADDING-TOP: 8px\">"
                       "<div><b>%2</b>&nbsp;%3</div><div><b>%4</b>&nbsp;%5</div>")
            .arg(tr("writeMail_fontFamily", "writeMailFontFamily").toHtmlEscaped(),
                 tr("writeMail_sender", "writeMailSender").toHtmlEscaped(), sender.toHtmlEscaped(),
                 tr("writeMail_date", "writeMailDate").toHtmlEscaped(), recordText("date").toHtmlEscaped());
    const QString line = QStringLiteral("<div><b>%1</b>&nbsp;%2</div>");
    if (!receivers.isEmpty())
        header += line.arg(tr("writeMail_receiver", "writeMailReceiver").toHtmlEscaped(), receivers.toHtmlEscaped());
    if (!cc.isEmpty())
        header += line.arg(tr("writeMail_cc", "writeMailCc").toHtmlEscaped(), cc.toHtmlEscaped());
    header += QStringLiteral("<div><b>%1</b>&nbsp;%2</div></div></div></blockquote>")
                  .arg(tr("writeMail_subject", "writeMailSubject").toHtmlEscaped(),
                       recordText("subject").toHtmlEscaped());
    if (m_writeType == WriteReply || m_writeType == WriteReplyAll || m_writeType == WriteForward)
        header.prepend(QStringLiteral("<p><div style=\"border-top: 1px solid #b5c4df;width: 210px;\"></div></p>"));
    return header;
}

QString WriteMail::buildQuotedMail(const QString& sender, const QString& receivers, const QString& cc,
                                   const QString& body) const
{
    if (body.isEmpty() || recordFlag("isburn") || recordFlag("isdisableforwarding"))
        return QString();
    return buildQuoteHeader(sender, receivers, cc) + QStringLiteral("<br>") + body;
}

QString WriteMail::removeOwnAddress(const QString& list) const
{
    if (list.isEmpty())
        return QString();
    const QStringList own{m_currentSender};
    QStringList kept;
    for (const QString& entry : recipientAddress::split(list, QStringLiteral(";"))) {
        if (!recipientAddress::isPresent(own, entry))
            kept << entry;
    }
    return kept.join(QLatin1Char(';'));
}

QString WriteMail::removeDuplicateAddresses(const QString& list)
{
    if (list.isEmpty())
        return QString();
    return recipientAddress::removeDuplicateAddresses(recipientAddress::split(list, QStringLiteral(";")))
        .join(QLatin1Char(';'));
}

void WriteMail::refuseForbiddenForward()
{
    auto* box = new MsgBox(tr("writeMail_tip_title", "writeMailTipTitle"),
                           tr("writeMail_forward_forbidden", "writeMailForwardForbidden"), MsgBoxWarning, true);
    DialogRunner::exec(box);
    // Closed after the load-finished slot has returned; nothing was written.
    m_closeConfirmed = true;
    QTimer::singleShot(0, this, &QWidget::close);
}

void WriteMail::loadSourceMail()
{
    // Whoever asked for it: a mail that forbids forwarding is not forwarded.
    if (m_writeType == WriteForward && recordFlag("isdisableforwarding")) {
        refuseForbiddenForward();
        return;
    }
    const QString sender = recordText("sendercomplete");
    // The sender keeps its blanks, but a line end never reaches a chip.
    const QString senderLine = QString(sender).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    QString receivers = withoutBlanks(recordText("receiver"));
    QString cc = withoutBlanks(recordText("CC"));
    const QString subject = recordText("subject");
    const QString body = sourceBody();
    const QString signature = signatureBlock();

    m_mailId.clear();
    ui->listWidgetAddAttachment->clear();
    attachmentPaths.clear();
    const QString prefix = getSubjectPrefix();
    const QString quote = buildQuotedMail(sender, receivers, cc, body);
    const bool sentBox = m_box == mailboxSent;
    const QStringList storedAttachments = recordText("attachment").split(QStringLiteral("\r\n"));

    QString content;
    switch (m_writeType) {
    case WriteNew:
        addReceiverAddresses(receivers);
        content = signature;
        break;
    case WriteReply:
        receivers = removeOwnAddress(receivers);
        cc = removeOwnAddress(cc);
        if (sentBox) {
            addReceiverAddress(receivers);
            addCCAddress(cc);
        } else {
            addReceiverAddress(senderLine);
        }
        ui->lineEditNewMessageSubject->setText(prefix + subject);
        content = signature + QStringLiteral("<br><br>") + quote;
        break;
    case WriteReplyAll:
        receivers = removeOwnAddress(receivers);
        if (!sentBox)
            receivers = senderLine + QLatin1Char(';') + receivers;
        addReceiverAddresses(removeDuplicateAddresses(receivers));
        addCCAddresses(removeDuplicateAddresses(removeOwnAddress(cc)));
        ui->lineEditNewMessageSubject->setText(prefix + subject);
        content = signature + QStringLiteral("<br><br>") + quote;
        break;
    case WriteForward:
        ui->lineEditNewMessageSubject->setText(prefix + subject);
        addAttachments(storedAttachments);
        content = signature + QStringLiteral("<br><br>") + quote;
        break;
    case WriteReEdit:
        addReceiverAddresses(receivers);
        addCCAddresses(cc);
        addBCCAddresses(recordText("BCC"));
        ui->lineEditNewMessageSubject->setText(subject);
        // In this order, each with its dependencies: burn wins over forbid
        // forwarding, either checks encrypt.
        ui->checkBoxNewMessageEncrypt->setChecked(recordFlag("isencrypt"));
        ui->checkBoxDisableForwarding->setChecked(recordFlag("isdisableforwarding"));
        ui->checkBoxNewMessageBurn->setChecked(recordFlag("isburn"));
        m_mailId = recordText("mailid");
        addAttachments(storedAttachments);
        content = body;
        break;
    default:
        break;
    }
    if (!content.isEmpty())
        setContent(content);
    // What the mail was opened with is nothing the user must save.
    resetSavedContent();
}

/*
 * Turns calls from page scripts into Qt signals, converting only comma-joined ids and operation
 * words on the way. A slot returns nothing to the script; the outcome lies with the connected
 * receivers, which run inside the emit when they are connected directly.
 */
#include "mail/shared/bridge.h"

bridge::bridge(QObject* parent) : QObject(parent) {}

bridge::~bridge() = default;

int bridge::operationCode(const QString& word)
{
    if (word == QLatin1String("Reply"))
        return 1;
    if (word == QLatin1String("ReplyAll"))
        return 2;
    if (word == QLatin1String("Forward"))
        return 3;
    if (word == QLatin1String("Delete"))
        return 5;
    return -1;
}

// "a,,b," gives "a" and "b", and an empty text gives an empty list. Spaces are kept, so "a, b"
// gives "a" and " b".
QStringList bridge::idList(const QString& ids)
{
    return ids.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Scripts reach these slots by name through the web channel, so a renamed slot fails in the page
// at run time, not at compile time. The signal goes out even when the id list is empty.
void bridge::javascriptCallQtChangeLockState(QString account, QString ids, bool cleared)
{
    emit signalChangeLockState(account, idList(ids), cleared);
}

void bridge::javascriptCallQtChangeStarState(QString account, QString ids, bool cleared)
{
    emit signalChangeStarState(account, idList(ids), cleared);
}

void bridge::javascriptCallQtShowNextMail(bool next)
{
    emit signalShowNextMail(next);
}

void bridge::javascriptCallQtQuickReply(QString account, QString dateKey, QString replyKey)
{
    emit signalQuickReply(account, dateKey, replyKey);
}

void bridge::javascriptCallQtOperation(QString account, QString dateKey, QString operation)
{
    // An unknown word is still sent on, as -1, so receivers have to handle that value.
    emit signalOperationFromBridge(account, dateKey, operationCode(operation));
}

void bridge::javascriptCallQtReportTime(QString dateText)
{
    emit signalReportTime(dateText);
}

void bridge::javascriptCallQtAttachmentContextMenu(QString location)
{
    emit signalAttachmentContextMenu(location);
}

void bridge::javascriptCallQtAttachmentDblClick(QString path)
{
    emit signalAttachmentDblClick(path);
}

void bridge::javascriptCallQtReportLink(QString link)
{
    emit signalReportLink(link);
}

void bridge::javascriptCallQtCancelDownload(QString id)
{
    emit signalCancelDownload(id);
}

void bridge::javascriptCallQtGetTextHtml(QString html)
{
    emit signalGetTextHtmlFromJS(html);
}

void bridge::javascriptCallQtGetTextHtmlForCloud(QString html, QString account, QString mailId, QString recipients,
                                                 QString extra)
{
    // The other values travel with the text, so this stateless object need not remember which
    // request the text answers.
    emit signalGetTextHtmlForCloudFromJS(html, account, mailId, recipients, extra);
}

void bridge::javascriptCallQtGetTextHtmlForDraft(QString html, QString saveId)
{
    emit signalGetTextHtmlForDraftFromJS(html, saveId);
}

void bridge::javascriptCallQtGetTextPlain(QString text)
{
    emit signalGetTextPlainFromJS(text);
}

void bridge::javascriptCallQtContentChanged()
{
    emit signalContentChanged();
}

void bridge::javascriptCallQtShowHyperlinkForm()
{
    emit signalShowHyperlink();
}

#include "moc_bridge.cpp"

#pragma once
// The object the program's web pages call through the web channel, under
// the name "bridge". It holds no state: each slot re-emits its values as a
// signal (the id lists split, the operation word as a number), and every
// host connects only the signals of its own page. One per view, made with
// the view's host as parent.

#include <QObject>
#include <QString>
#include <QStringList>

class bridge : public QObject
{
    Q_OBJECT
public:
    explicit bridge(QObject* parent = nullptr);
    ~bridge() override;

    // "Reply" 1, "ReplyAll" 2, "Forward" 3, "Delete" 5, else -1 (exact case).
    static int operationCode(const QString& word);
    // Split at ",", empty parts dropped.
    static QStringList idList(const QString& ids);

signals:
    void signalChangeLockState(QString account, QStringList ids, bool cleared);
    void signalChangeStarState(QString account, QStringList ids, bool cleared);
    void signalShowNextMail(bool next);
    void signalReportTime(QString dateText);
    void signalQuickReply(QString account, QString dateKey, QString replyKey);
    void signalOperationFromBridge(QString account, QString dateKey, int operation);
    void signalAttachmentContextMenu(QString location);
    void signalAttachmentDblClick(QString path);
    void signalReportLink(QString link);
    void signalCancelDownload(QString id);
    void signalGetTextHtmlFromJS(QString html);
    void signalGetTextHtmlForCloudFromJS(QString html, QString account, QString mailId, QString recipients,
                                         QString extra);
    void signalGetTextHtmlForDraftFromJS(QString html, QString saveId);
    void signalGetTextPlainFromJS(QString text);
    void signalShowHyperlink();
    // The user changed the editor's content since the page last answered
    // with it (the compose window asks before it closes).
    void signalContentChanged();

public slots:
    // Conversation page.
    void javascriptCallQtChangeLockState(QString account, QString ids, bool cleared);
    void javascriptCallQtChangeStarState(QString account, QString ids, bool cleared);
    void javascriptCallQtShowNextMail(bool next);
    void javascriptCallQtQuickReply(QString account, QString dateKey, QString replyKey);
    void javascriptCallQtOperation(QString account, QString dateKey, QString operation);
    void javascriptCallQtReportTime(QString dateText);
    void javascriptCallQtAttachmentContextMenu(QString location);
    void javascriptCallQtAttachmentDblClick(QString path);
    void javascriptCallQtReportLink(QString link);
    void javascriptCallQtCancelDownload(QString id);
    // Editor page.
    void javascriptCallQtGetTextHtml(QString html);
    void javascriptCallQtGetTextHtmlForCloud(QString html, QString account, QString mailId, QString recipients,
                                             QString extra);
    void javascriptCallQtGetTextHtmlForDraft(QString html, QString saveId);
    void javascriptCallQtGetTextPlain(QString text);
    void javascriptCallQtShowHyperlinkForm();
    void javascriptCallQtContentChanged();
};

#pragma once
// A stand-in for the conversation view inside a viewer: it records what it
// is asked to load and the flag changes it hears, and sends the requests a
// real view sends, so the viewer runs offscreen without the web engine.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "mail/reading/ViewMail.h"
#include "public/windowFactory.h"

namespace viewerTest {

class StandInPane : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    QList<QPair<QString, QStringList>> loads;
    QStringList readChanges;

    void askForBody(const QString& account, const QString& mailId) { emit signalGetImapBodyTextFromDetailed(account, mailId); }
    void reportDownload(const QString& account, const QString& mailId, const QByteArray& result)
    {
        emit signalDownloadAttachmentOverFromDetailed(account, mailId, result);
    }
    void reportRead(const QString& account, const QStringList& ids, bool cleared)
    {
        emit signalChangeMailReadStateFromChat(account, ids, cleared);
    }

public slots:
    void loadMailConversation(QString account, QStringList mailIds) { loads.append({account, mailIds}); }
    void slotChangeMailReadStateFromMailInfo(QString ids, bool cleared)
    {
        readChanges << ids + (cleared ? QStringLiteral(":1") : QStringLiteral(":0"));
    }

signals:
    void signalGetImapBodyTextFromDetailed(QString account, QString mailId);
    void signalDownloadAttachmentOverFromDetailed(QString account, QString mailId, QByteArray result);
    void signalChangeMailReadStateFromChat(QString account, QStringList ids, bool cleared);
};

// Gives viewers a stand-in pane; everything else as the test's base.
template <class Base>
class PaneFactory : public Base
{
public:
    QList<QPointer<StandInPane>> panes;
    QList<QPointer<ViewMail>> viewers;
    QWidget* createConversationPane(QWidget* parent) override
    {
        if (!qobject_cast<ViewMail*>(parent))
            return nullptr;
        auto* pane = new StandInPane(parent);
        panes << pane;
        return pane;
    }
    QWidget* createViewMail(const QStringList& ids, const QString& account, const QString& box, QWidget* parent) override
    {
        auto* v = new ViewMail(ids, account, box, parent);
        viewers << v;
        return v;
    }
};

inline StandInPane* paneOf(ViewMail* viewer)
{
    return qobject_cast<StandInPane*>(viewer ? viewer->conversationPane() : nullptr);
}

} // namespace viewerTest

#pragma once
// The single-mail window: a frameless, stay-on-top window around its own
// conversation view, with Reply, Reply All, Forward and Delete. It does no
// mail work: its buttons ask the mail list, naming the window's own account
// and mails, and then the window closes.
//
//   ViewMail.cpp          construction, buttons, geometry, frame, the end
//   ViewMail_fetch.cpp    the pane's body-fetch and download results
//   ViewMail_factory.cpp  the window factory's entries (viewer, preview)

#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "public/framelessFrame.h"

namespace Ui {
class ViewMail;
}

class ViewMail : public QWidget
{
    Q_OBJECT
public:
    ViewMail(QStringList mailIds, QString account, QString box, QWidget* parent = nullptr);
    ~ViewMail() override;

    // Where the window geometry is kept between viewers.
    static constexpr const char* settingsGroup = "viewMail";
    static constexpr const char* settingsKey = "geometry";

    QString account() const { return m_account; }
    QString box() const { return m_box; }
    QStringList mailIds() const { return m_mailIds; }
    QSqlRecord mailRecord() const { return m_record; }
    // The conversation view inside (nullptr when the factory gave none);
    // the opener wires it to the mail list.
    Q_INVOKABLE QWidget* conversationPane() const { return m_pane; }

    const FramelessFrame& frame() const { return m_frame; }

signals:
    // action: 1 reply, 2 reply all, 3 forward.
    void signalShowWriteMailWindow(QSqlRecord mail, int action, QString box, QString account);
    // The window's own mails of its own account, never the list's selection.
    void signalDeleteCurrentRecord(QString account, QStringList mailIds, QString box);
    // The pane needs the whole message of an IMAP mail of which only the
    // header is stored; the answer comes to slotImapBodyTextOver.
    void signalGetImapBodyText(QString account, QString mailId);

public slots:
    void slotToolButtonViewMailReplyClicked();
    void slotToolButtonViewMailReplyAllClicked();
    void slotToolButtonViewMailForwardClicked();
    void slotToolButtonViewMailDeleteClicked();
    void slotPushButtonViewMailMaximizeClicked();

    // ViewMail_fetch.cpp. Results of the body fetch and of a Gmail
    // attachment job; a success for one of the window's mails loads the
    // conversation again.
    void slotImapBodyTextOver(QString account, QString mailId, QString result);
    void slotDownloadAttachmentOver(QString account, QString mailId, QByteArray result);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initViewMail();
    void connectPane();
    void reloadConversation();
    void answer(int action);

    Ui::ViewMail* ui;
    QWidget* m_pane = nullptr;
    FramelessFrame m_frame{5};
    QString m_account;
    QString m_box;
    QStringList m_mailIds;
    QSqlRecord m_record;
};

#pragma once
// The contact worker: one job per object on one account's contact list at
// the account server, chosen at construction and configured through the
// slots before start(). It ends with signalThreadContactProcessOver(object
// name, result word) and is heard from through nothing else.
//
//   fetch   the server's list into the contact table of the account (and of
//           another signed-in account a row names); contacts the server no
//           longer lists leave the account's table
//   add     the entries that are no contact yet, each address once; after a
//           send also the send statistic; after an add the list is fetched
//           and stored as by the fetch, so the next add knows the contact
//   delete  one request per non-empty id
//   change  one request with the new name and address
//
// Result words: the fetch gives "success", "empty" (the server lists no
// contact; nothing is changed) or "error"; the other jobs give "success"
// when every request they needed was carried out, else "error".
//
// The worker polls its interruption request before every request and before
// storing, so destroying it waits at most for the request in flight, itself
// bounded by ServerUrls::requestTimeoutMs(). What it leaves undone is
// logged and the word is "error".

#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include "public/contactInfo.h"

enum ThreadContactAction
{
    ContactActionFetch = 0,
    ContactActionAdd = 1,
    ContactActionDelete = 2,
    ContactActionChange = 3,
};

// The fetch's word when the server lists no contact.
extern const QString contactResultEmpty;

class getUserAccountInfo;

class ThreadContact : public QThread
{
    Q_OBJECT
public:
    ThreadContact(QString account, ThreadContactAction action, QObject* parent = nullptr);
    ~ThreadContact() override;

    // No caller needs these yet. Every contact row of the account, through
    // this thread's connection (logs "delcontactfail:" when it fails).
    void deleteContactFromLocalDB();
    // The entries whose address is no contact of the account yet, by the add
    // job's own rule; none when the contacts cannot be read.
    QStringList filterNewContacts(const QStringList& entries);

public slots:
    // Action 1: bare addresses or "name <address>" (with or without a blank).
    void setAddContactList(QStringList entries);
    // Action 2: the server's contact ids ("dataId").
    void setDeleteContactList(QStringList dataIds);
    // Action 3.
    void setModifyContactInfo(QString dataId, QString nickName, QString mail);
    // Action 1: the mail was sent; the new recipients also go to the send
    // statistic.
    void setSendMailSuccessFlag(bool sent);
    // The mail page's teardown: ends the job before its next request.
    void slotStopThreadByManual();

signals:
    void signalThreadContactProcessOver(QString name, QString result);

protected:
    void run() override;

private:
    QString getContactsFromServer();
    QString addContactListToServer();
    bool addSingleContactToServer(QString account, QString nickName, QString mail);
    QString deleteContactOnServer();
    QString modifyContactOnServer();
    QStringList getLocalContactMails(bool* ok);

    // The fetch's reply parsed and stored; its result word.
    QString storeFetchReply(int status, const QByteArray& body);
    // Carried out: HTTP 200 and a reply that says so.
    bool carriedOut(getUserAccountInfo& util, int status, const QByteArray& body) const;
    // True, with a log line naming what is left undone, once interruption
    // was requested.
    bool stopsHere(const QString& leftUndone) const;

    QString m_account;
    ThreadContactAction m_action;
    QStringList m_addList;
    QStringList m_deleteList;
    QString m_modifyDataId;
    QString m_modifyNickName;
    QString m_modifyMail;
    bool m_sendMailSuccess = false;
};

/*
 * Stands in for the editor and fills an account's contact table, so that tests of the address
 * fields can run without a browser engine. addContacts() needs the account's store to exist
 * already, as writeAccounts() leaves it.
 */
#pragma once
// The compose window offscreen for its recipient and attachment fields: a
// surface that records scripts instead of a browser, and contact rows in an
// account's store.

#include "mail/compose/composeSupport.h"

#include "mail/compose/editorSurface.h"

#include <QWidget>

namespace fieldsTest {

class SilentSurface : public EditorSurface
{
public:
    explicit SilentSurface(QWidget* parentWidget) : EditorSurface(parentWidget), view(new QWidget(parentWidget)) {}
    QWidget* widget() const override { return view; }
    void runScript(const QString& script) override { scripts << script; }
    void load(const QUrl&) override {}
    QString title() const override { return QString(); }
    void setWebChannel(QWebChannel*) override {}

    QWidget* view;
    QStringList scripts;
};

struct Contact {
    QString nickname;
    QString mail;
    QString pinyin;
};

inline void addContacts(const QString& account, const QList<Contact>& contacts)
{
    // Ids start at 1 on every call, so a second call for the same account would hand out the same
    // ids again.
    int id = 0;
    for (const Contact& c : contacts) {
        QVERIFY(execOnFile(
            operateDB::storeFilePath(account),
            QStringLiteral("INSERT INTO contactInfoTable (dataid, important, friendnickname, friendmail, usermail, "
                           "portrait, friendnamepinyin) VALUES (?, 0, ?, ?, ?, '', ?)"),
            {QString::number(++id), c.nickname, c.mail, account, c.pinyin}));
    }
}

// processEvents() leaves deferred deletions alone, so they are delivered explicitly. Several
// rounds are made because handling one event may post another.
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace fieldsTest

#pragma once
// The language submenu of the pages' drop-down menus and the choice behind
// it. Each page gives its own entry texts and connects the entries to its
// own slots; the choice is recorded for the next start, never applied to
// the running program.

#include <QCoreApplication>
#include <QPointer>
#include <QString>

class MsgBox;
class QAction;
class QMenu;
class QWidget;

class LanguageMenu
{
    Q_DECLARE_TR_FUNCTIONS(LanguageMenu)

public:
    struct Entries
    {
        QMenu* menu = nullptr;
        QAction* en = nullptr;
        QAction* ch = nullptr;
        QAction* tc = nullptr;
    };

    // A submenu (parent: owner) with the entries English, Simplified and
    // Traditional Chinese in this order, with these texts; the entry whose
    // code ("EN", "CH", "TC", tested in this order) occurs in
    // currentLanguage carries the tick.
    static Entries build(QWidget* owner, const QString& enText, const QString& chText, const QString& tcText);

    // "EN", "CH" or "TC": nothing when the running language already is
    // that one; otherwise languageToSave becomes "lang_" + code and a
    // non-blocking notice (no parent, deleted when closed) says it takes
    // effect at the next start. Returns the notice, if one was shown.
    static QPointer<MsgBox> changeLanguage(const QString& code);
};

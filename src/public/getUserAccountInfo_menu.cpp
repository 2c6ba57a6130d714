// The line edits' own context menu: the one GUI helper of the class, kept
// apart so that the receivers, which use the data helpers, link no widgets.
#include "public/getUserAccountInfo.h"

#include "public/constants.h"
#include "public/menuRunner.h"
#include "public/translatedPair.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

// Opens the menu at the mouse pointer, waits for a choice and applies it to the edit. The returned
// action is compared with the local pointers, so no signal connection to the edit is left behind.
void getUserAccountInfo::showLineEditContextMenu(QLineEdit* edit)
{
    if (!edit)
        return;
    auto text = [](const char* snake, const char* camel) {
        return translatedPair("getUserAccountInfo", snake, camel);
    };
    QMenu menu;
    // The size is fixed, so it does not follow the content: after adding an entry or a longer
    // translation, check that all of it still fits.
    menu.setFixedSize(160, 189);
    menu.setStyleSheet(menuStyleSheet);

    QAction* undo = menu.addAction(text("mail_action_lineEditUndo", "mailActionLineEditUndo"));
    undo->setShortcut(QKeySequence::Undo);
    menu.addSeparator();
    QAction* cut = menu.addAction(text("mail_action_lineEditCut", "mailActionLineEditCut"));
    cut->setShortcut(QKeySequence::Cut);
    QAction* copy = menu.addAction(text("mail_action_lineEditCopy", "mailActionLineEditCopy"));
    copy->setShortcut(QKeySequence::Copy);
    QAction* paste = menu.addAction(text("mail_action_lineEditPaste", "mailActionLineEditPaste"));
    paste->setShortcut(QKeySequence::Paste);
    QAction* clear = menu.addAction(text("mail_action_lineEditDelete", "mailActionLineEditDelete"));
    clear->setShortcut(QKeySequence::Delete);
    menu.addSeparator();
    QAction* selectAll =
        menu.addAction(text("mail_action_lineEditSelectAll", "mailActionLineEditSelectAll"));
    selectAll->setShortcut(QKeySequence::SelectAll);

    // These states are read once, before the menu opens, and are not refreshed while it is shown.
    const bool selected = edit->hasSelectedText();
    cut->setEnabled(selected);
    copy->setEnabled(selected);
    clear->setEnabled(selected);
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    // The clipboard may offer no data at all, hence the null test. An image without text leaves
    // the entry grey.
    paste->setEnabled(clip && clip->hasText() && !clip->text().isEmpty());
    selectAll->setEnabled(!edit->text().isEmpty());

    // The edit may go while the menu runs its own event loop.
    QPointer<QLineEdit> guard(edit);
    QAction* chosen = MenuRunner::exec(&menu, QCursor::pos());
    // A menu closed without a choice gives null. Both tests must come after the wait and before
    // the edit is touched; the action pointers are still valid, as the menu lives until the
    // function returns.
    if (!chosen || !guard)
        return;
    if (chosen == undo)
        guard->undo();
    else if (chosen == cut)
        guard->cut();
    else if (chosen == copy)
        guard->copy();
    else if (chosen == paste)
        guard->paste();
    else if (chosen == clear)
        guard->clear();
    else if (chosen == selectAll)
        guard->selectAll();
}

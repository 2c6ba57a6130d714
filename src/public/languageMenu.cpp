/*
 * Builds the language submenu and records a language choice for later. Both parts look for a short
 * code inside currentLanguage, which they only read; a new choice goes to languageToSave.
 */
#include "public/languageMenu.h"

#include "public/MsgBox.h"
#include "public/constants.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

namespace {
const char* const tickIcon = ":/Skin/brelmond_tck_gouxuan.png";
}

LanguageMenu::Entries LanguageMenu::build(QWidget* owner, const QString& enText, const QString& chText,
                                          const QString& tcText)
{
    Entries e;
    e.menu = new QMenu(owner);
    e.menu->setStyleSheet(menuStyleSheet + QStringLiteral("QMenu::icon{left:5px;}"));
    e.en = e.menu->addAction(enText);
    e.ch = e.menu->addAction(chText);
    e.tc = e.menu->addAction(tcText);
    // The codes are searched, not compared, so a value such as "lang_CH" ticks the second entry.
    // The loop stops at the first match, so at most one entry gets the tick.
    const QPair<const char*, QAction*> codes[] = {{"EN", e.en}, {"CH", e.ch}, {"TC", e.tc}};
    for (const auto& c : codes) {
        if (currentLanguage.contains(QLatin1String(c.first))) {
            c.second->setIcon(QIcon(QLatin1String(tickIcon)));
            break;
        }
    }
    return e;
}

QPointer<MsgBox> LanguageMenu::changeLanguage(const QString& code)
{
    // The running language is never changed: the choice takes effect at
    // the next start, when the main window has written it.
    if (code.isEmpty() || currentLanguage.contains(code))
        return {};
    // The box deletes itself on closing, so callers get a QPointer, which then turns null instead
    // of dangling.
    auto* box = new MsgBox(tr("msg_title_tip", "msgTitleTip"),
                           tr("msg_content_languageChangeSuccess", "msgContentLanguageChangeSuccess"), 2, true);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    languageToSave = QStringLiteral("lang_%1").arg(code);
    return box;
}

// The window factory's entry for the conversation pane.
#include "mail/reading/MailChatForm.h"
#include "public/windowFactory.h"

#include <QGuiApplication>
#include <QtDebug>

QWidget* WindowFactory::createConversationPane(QWidget* parent)
{
    // The web engine cannot run on the offscreen platform (widget tests):
    // it would abort the process there, so the mail page keeps its blank
    // page instead.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        static bool logged = false;
        if (!logged)
            qWarning() << "conversation pane: the web engine is not available in this application";
        logged = true;
        return nullptr;
    }
    return new MailChatForm(parent);
}

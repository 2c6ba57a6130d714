// The window factory's entry for the conversation pane.
#include "mail/MailChatForm.h"
#include "public/windowFactory.h"

QWidget* WindowFactory::createConversationPane(QWidget* parent)
{
    return new MailChatForm(parent);
}

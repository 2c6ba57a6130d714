// The window factory's entry for the contacts page.
#include "contact/ContactInfoForm.h"
#include "public/windowFactory.h"

QWidget* WindowFactory::createContactsPage(QWidget* parent)
{
    return new ContactInfoForm(parent);
}

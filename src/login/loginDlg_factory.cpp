// The window factory's entry for the sign-in wizard.
#include "login/loginDlg.h"
#include "public/windowFactory.h"

QDialog* WindowFactory::createLoginWizard(QWidget* parent)
{
    return new loginDlg(parent);
}

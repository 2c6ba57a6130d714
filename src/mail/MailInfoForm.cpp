/*
 * Builds the mail page from its designer form, with the widget look-up placed before the signal
 * wiring, and frees the form along with the page.
 */
#include "mail/MailInfoForm.h"

#include "ui_MailInfoForm.h"

#include <QDebug>
#include <QResizeEvent>

MailInfoForm::MailInfoForm(bool cameFromLogin, QWidget* parent)
    : QWidget(parent), ui(new Ui::MailInfoForm), m_cameFromLogin(cameFromLogin)
{
    ui->setupUi(this);
    findFormWidgets();
    connectMailFormSignals();
}

MailInfoForm::~MailInfoForm()
{
    delete ui;
}

void MailInfoForm::findFormWidgets() {}

void MailInfoForm::connectMailFormSignals() {}

void MailInfoForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

void MailInfoForm::setPreviewLayout(PreviewLayout layout)
{
    m_previewLayout = layout;
}

bool MailInfoForm::conversationPageShown() const
{
    return false;
}

void MailInfoForm::slotMailInfoFormMaximized(bool) {}

void MailInfoForm::notAvailableYet(const char* what)
{
    // The set holds the text and not the pointer, so equal names from different callers are logged
    // once per page.
    const QByteArray name(what);
    if (m_loggedPending.contains(name))
        return;
    m_loggedPending.insert(name);
    qDebug() << "mail page: not available yet:" << what;
}

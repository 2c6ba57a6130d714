// The compose window's stationery button: it opens a new picker, whose
// chosen paper goes to the editor page through the style check
// (slotRecvSelectWrittingPaper, WriteMail_page.cpp).
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "mail/compose/WrittingPaper.h"

#include <QToolButton>

void WriteMail::setUpStationery()
{
    connect(ui->toolButtonNewMessageWrittingPaper, &QToolButton::clicked, this,
            &WriteMail::slotNewMessageWrittingPaperButtonClicked);
}

void WriteMail::slotNewMessageWrittingPaperButtonClicked()
{
    // Each press asks the server anew; the earlier picker, and whatever it
    // still loads, goes.
    if (m_paperPicker)
        m_paperPicker->deleteLater();
    m_paperPicker = new WrittingPaper(this);
    connect(m_paperPicker, &WrittingPaper::signalSendPaperStyle, this, &WriteMail::slotRecvSelectWrittingPaper);
    getPlainTxt();
    m_paperPicker->show();
}

/*
 * Shows one mail address as a chip and answers a press on its delete button by emitting that
 * address; the chip removes nothing itself, so the receiver of the signal has to take it out.
 */
#include "mail/compose/WriteMailAddressItem.h"
#include "ui_WriteMailAddressItem.h"

#include <QFontMetrics>

WriteMailAddressItem::WriteMailAddressItem(QString address, QWidget* parent)
    : QWidget(parent), ui(new Ui::WriteMailAddressItem), m_address(std::move(address))
{
    ui->setupUi(this);
    // setupUi() creates the button, so the text can only be set after it.
    ui->pushButtonBody->setText(m_address);
    ui->pushButtonBody->setToolTip(m_address);
    connect(ui->pushButtonDelete, SIGNAL(clicked()), this, SLOT(slotPushButtonDeleteClicked()));
}

WriteMailAddressItem::~WriteMailAddressItem()
{
    delete ui;
}

QSize WriteMailAddressItem::sizeHint() const
{
    const QFontMetrics fm(ui->pushButtonBody->font());
    // A text 100 pixels wide beside a frame with a minimum of 20 asks for 100 + 12 + 20 = 132
    // pixels.
    return QSize(fm.horizontalAdvance(m_address) + 12 + ui->frame->minimumWidth(), 22);
}

void WriteMailAddressItem::slotPushButtonDeleteClicked()
{
    emit signalDeleteButtonClicked(m_address);
}

#include "moc_WriteMailAddressItem.cpp"

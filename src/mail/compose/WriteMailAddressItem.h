#pragma once
// One recipient chip of the compose window: the address as a flat button
// and a small delete button beside it.
#include <QString>
#include <QWidget>

namespace Ui {
class WriteMailAddressItem;
}

class WriteMailAddressItem : public QWidget
{
    Q_OBJECT

public:
    explicit WriteMailAddressItem(QString address, QWidget* parent = nullptr);
    ~WriteMailAddressItem() override;

    QString address() const { return m_address; }
    // Width the chip needs for its text and its delete button.
    QSize sizeHint() const override;

signals:
    void signalDeleteButtonClicked(QString address);

public slots:
    void slotPushButtonDeleteClicked();

private:
    Ui::WriteMailAddressItem* ui;
    QString m_address;
};

#pragma once
// Paints the compact mail list (column 8) as two-line cards and turns a
// left press on the read, star or lock icon into a flag change.

#include <QRect>
#include <QStyledItemDelegate>

class MailItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit MailItemDelegate(QObject* parent = nullptr);
    ~MailItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Card geometry for an option rectangle (and the sender text).
    struct Layout
    {
        QRect read, star, lock, sender, attach, subject, date, groupArrow, groupLabel;
    };
    static Layout layout(const QRect& optionRect, const QString& sender);

    static constexpr int mailRowHeight = 60;
    static constexpr int groupRowHeight = 33;

signals:
    // The flag's value before the press.
    void signalChangeReadState(QString mailId, bool previousReadState);
    void signalChangeStarState(QString mailId, bool previousStarState);
    // Only a request: the model is not changed here, whoever guards locking
    // decides and sets it.
    void signalChangeLockState(QString mailId, bool previousLockState);
};

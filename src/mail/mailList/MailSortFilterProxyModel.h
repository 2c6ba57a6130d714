#pragma once
// Sits between TreeModel and the view: newest mails first, and only the
// mails that match the search texts (with the groups that keep any).

#include <QSortFilterProxyModel>

class TreeModel;

class MailSortFilterProxyModel : public QSortFilterProxyModel
{
public:
    explicit MailSortFilterProxyModel(QObject* parent = nullptr);
    ~MailSortFilterProxyModel() override;

    void setSourceModel(QAbstractItemModel* sourceModel) override;

    // The three texts as typed (not trimmed), then one filter pass over the
    // whole list announced as one layout change: the rows that stay keep
    // their selection, spans and expansion. Unchanged texts cost nothing.
    void setSearchTexts(const QString& senderText, const QString& receiverText, const QString& subjectText);
    // The texts for the source reset that follows, which filters anew; no
    // pass of its own.
    void setSearchTextsForReset(const QString& senderText, const QString& receiverText, const QString& subjectText);
    QString senderText() const { return m_senderText; }
    QString receiverText() const { return m_receiverText; }
    QString subjectText() const { return m_subjectText; }

    // Mail rows have no children; answered from the row itself, as the
    // view asks it for every row it lays out.
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

    // The row test on one source row's cells.
    bool matchesSearchTexts(int sourceRow, const QModelIndex& sourceParent) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    // Mails by their parsed date; groups keep the model's order.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool matches(const QString& fullSender, const QString& receivers, const QString& subject) const;

    QString m_senderText;
    QString m_receiverText;
    QString m_subjectText;
    TreeModel* m_treeModel = nullptr;   // the source, when it is a TreeModel
};

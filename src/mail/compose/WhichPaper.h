#pragma once
// One tile of the stationery picker: the paper's thumbnail as a button and
// a selection mark in its corner, shown once the tile is clicked.

#include <QIcon>
#include <QString>
#include <QWidget>

namespace Ui {
class WhichPaper;
}

class WhichPaper : public QWidget
{
    Q_OBJECT

public:
    explicit WhichPaper(QString paperStyle, QWidget* parent = nullptr);
    ~WhichPaper() override;

    void setIcon(QIcon icon);
    QString paperStyle() const { return m_paperStyle; }
    QIcon icon() const;
    bool isMarked() const;
    void setMarked(bool marked);

signals:
    void signalClicked(QString paperStyle);

public slots:
    void on_toolButton_clicked();

private:
    Ui::WhichPaper* ui;
    QString m_paperStyle;
};

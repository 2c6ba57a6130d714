/*
 * Shows one paper as a button and reports a click by emitting the paper style it was built with;
 * setMarked changes the mark without a signal.
 */
#include "mail/compose/WhichPaper.h"
#include "ui_WhichPaper.h"

WhichPaper::WhichPaper(QString paperStyle, QWidget* parent)
    : QWidget(parent), ui(new Ui::WhichPaper), m_paperStyle(std::move(paperStyle))
{
    ui->setupUi(this);
    ui->labelSelect->hide();
}

WhichPaper::~WhichPaper()
{
    delete ui;
}

void WhichPaper::setIcon(QIcon icon)
{
    ui->toolButton->setIcon(icon);
    ui->toolButton->setIconSize(QSize(100, 100));
    ui->labelSelect->setPixmap(QPixmap(QStringLiteral(":/Skin/brelmond_writting_paper_select.png")));
    ui->labelSelect->setScaledContents(true);
}

QIcon WhichPaper::icon() const
{
    return ui->toolButton->icon();
}

bool WhichPaper::isMarked() const
{
    // isHidden asks about the mark alone; isVisible would also be false while the tile or its
    // window is not shown.
    return !ui->labelSelect->isHidden();
}

void WhichPaper::setMarked(bool marked)
{
    ui->labelSelect->setVisible(marked);
}

void WhichPaper::on_toolButton_clicked()
{
    ui->labelSelect->show();
    emit signalClicked(m_paperStyle);
}

#include "moc_WhichPaper.cpp"

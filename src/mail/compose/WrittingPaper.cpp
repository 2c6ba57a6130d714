/*
 * Shows stationery papers as clickable tiles in a frameless dialog. The source is started at the
 * end of construction and reports each paper with its place in the list; paperArrived turns that
 * place into a row, and addTile builds the tile there. A click comes back through
 * slotsRecvWhichClicked, which updates the marks and emits the style. m_shownIndices mirrors the
 * rows after the first one, so a paper's tile and its index must be added together.
 */
#include "mail/compose/WrittingPaper.h"
#include "ui_WrittingPaper.h"

#include "mail/compose/WhichPaper.h"
#include "mail/compose/stationerySource.h"
#include "public/installSettings.h"

#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>

WrittingPaper::WrittingPaper(QWidget* parent)
    : WrittingPaper(new StationeryServerSource(QUrl(InstallSettings::current().stationeryServer)), parent)
{
}

WrittingPaper::WrittingPaper(PaperSource* source, QWidget* parent)
    : QDialog(parent), ui(new Ui::WrittingPaper)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowCloseButtonHint);
    connect(ui->pushButtonWrittingPaperClose, &QPushButton::clicked, this, &QWidget::close);

    ui->listWidgetPapers->setSpacing(23);
    ui->listWidgetPapers->setViewMode(QListView::IconMode);
    ui->listWidgetPapers->setIconSize(QSize(100, 100));
    ui->listWidgetPapers->setMovement(QListView::Static);
    ui->listWidgetPapers->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Must come before setUp: paperArrived counts its rows from 1 and takes row 0 as filled.
    addTile(0, QString(), QIcon(QStringLiteral(":/Skin/brelmond_writting_paper0.png")));
    tiles().constFirst()->setToolTip(tr("No paper"));
    setUp(source);
}

WrittingPaper::~WrittingPaper()
{
    // The source goes first, so that nothing it still has under way
    // reports into a half-destroyed picker.
    delete m_source;
    delete ui;
}

void WrittingPaper::setUp(PaperSource* source)
{
    m_source = source;
    // The destructor deletes the source, so no parent may own it and delete it as well.
    m_source->setParent(nullptr);
    connect(m_source, &PaperSource::paperArrived, this, &WrittingPaper::paperArrived);
    connect(m_source, &PaperSource::finished, this, [this]() {
        // Cleared before the signal, so that a receiver asking isLoading() already gets false.
        m_loading = false;
        emit signalPapersLoaded();
    });
    // Started only after both connections, so that reports made from within start() are heard too.
    m_source->start();
}

QList<WhichPaper*> WrittingPaper::tiles() const
{
    QList<WhichPaper*> result;
    for (int row = 0; row < ui->listWidgetPapers->count(); ++row)
        if (auto* tile = qobject_cast<WhichPaper*>(ui->listWidgetPapers->itemWidget(ui->listWidgetPapers->item(row))))
            result << tile;
    return result;
}

void WrittingPaper::addTile(int row, const QString& paperStyle, const QIcon& icon)
{
    auto* tile = new WhichPaper(paperStyle, this);
    connect(tile, &WhichPaper::signalClicked, this, &WrittingPaper::slotsRecvWhichClicked);
    tile->setIcon(icon);
    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(110, 110));
    // setItemWidget works only for an item that is already in the list.
    ui->listWidgetPapers->insertItem(row, item);
    ui->listWidgetPapers->setItemWidget(item, tile);
}

void WrittingPaper::paperArrived(int index, const QString& paperStyle, const QImage& thumbnail)
{
    // Finds the first shown index not below the new one. With 0 and 3 shown, index 2 finds
    // position 1, so its tile goes to row 2 and the indices become 0, 2, 3.
    const auto at = std::lower_bound(m_shownIndices.begin(), m_shownIndices.end(), index);
    const int row = 1 + int(at - m_shownIndices.begin());
    m_shownIndices.insert(at, index);
    addTile(row, paperStyle, thumbnail.isNull() ? QIcon() : QIcon(QPixmap::fromImage(thumbnail)));
}

void WrittingPaper::slotsRecvWhichClicked(QString paperStyle)
{
    // Tiles of the same paper are one choice: marked together.
    for (WhichPaper* tile : tiles())
        tile->setMarked(tile->paperStyle() == paperStyle);
    emit signalSendPaperStyle(paperStyle);
}

// The frameless picker is moved by dragging its header.
void WrittingPaper::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && ui->widgetWrittingPaperHeader->geometry().contains(event->pos())) {
        m_dragging = true;
        // With the pointer at (500, 300) and the frame at (400, 250) the offset is (100, 50); a
        // move to (520, 310) then puts the window at (420, 260).
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void WrittingPaper::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void WrittingPaper::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

#include "moc_WrittingPaper.cpp"

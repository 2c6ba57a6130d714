// The picture preview: tabs, the page of the shown picture, Save As, the
// frameless move and resize and the title buttons.
#include "mail/reading/AttachmentDisplay.h"
#include "ui_AttachmentDisplay.h"

#include "mail/message/attachmentName.h"
#include "mail/reading/conversationWebPage.h"
#include "mail/reading/pagePolicy.h"
#include "public/getUserAccountInfo.h"
#include "public/installPaths.h"
#include "public/saveCopy.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>
#include <QtDebug>

namespace {
// The name is relative, and getContentFromFileOrInstalled turns it into the template's text.
// pageFor puts the picture's address wherever that text has "%1", so a template without that mark
// would be shown with no picture in it.
const char* const templateName = "template/jzxs.html";
const char* const tabIcon = ":/Skin/tavix_yulan_2.png";
const char* const selectedTabIcon = ":/Skin/tavix_yulan_1.png";

// For a double-quoted or single-quoted attribute value.
QString attributeEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Each character is judged once and written to a new string, so the ampersand that starts an
    // inserted entity is never escaped a second time, as could happen with one replace call after
    // another.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

// Used when the template cannot be read: the picture alone.
const char* const fallbackPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
    "<body style=\"margin:0;background:#e5ecef\"><img src=\"%1\" alt=\"\" "
    "style=\"display:block;margin:auto;max-width:100%;max-height:100vh\"></body></html>";
} // namespace

// The file list is moved into m_files before the body runs, because initAttachmentDisplay hands it
// to the request gate and builds the tabs from it.
AttachmentDisplay::AttachmentDisplay(QStringList files, QString current, QWidget* parent)
    : QDialog(parent), ui(new Ui::AttachmentDisplay), m_files(std::move(files))
{
    ui->setupUi(this);
    connect(ui->pushButtonMinimize, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(ui->pushButtonMaximize, &QPushButton::clicked, this, &AttachmentDisplay::slotPushButtonMaximizedClicked);
    // QDialog::accept also honours WA_DeleteOnClose, so this button destroys the object just as
    // closing the window does. A caller that keeps a pointer to the preview needs a QPointer.
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->pushButtonSaveAs, &QPushButton::clicked, this, &AttachmentDisplay::slotPushButtonSaveAs);
    // tabBarClicked comes from the mouse only. Setting the current tab in code does not reach the
    // slot, which is why buildTabs calls it itself.
    connect(ui->tabBar, &QTabBar::tabBarClicked, this, &AttachmentDisplay::slotTabBarClicked);
    initAttachmentDisplay(current);
}

AttachmentDisplay::~AttachmentDisplay()
{
    delete ui;
}

// The order matters: the request gate is in place before anything loads, and the template is read
// before buildTabs, which already renders the first page from it.
void AttachmentDisplay::initAttachmentDisplay(const QString& current)
{
    setWindowTitle(tr("attachmentDisplay_title", "attachmentDisplayTitle"));
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    // The preview does not count as a main window, so an open preview does not keep the program
    // running once the last counted window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Without tracking, Qt sends move events only while a button is held, and m_frame would hear
    // nothing of a pointer that merely passes over the border.
    setMouseTracking(true);
    // The page loads the pictures it was given and nothing else.
    auto* gate = new ReadingPageGate(ui->webEngineView->page());
    gate->setFiles(m_files);
    ui->webEngineView->page()->setUrlRequestInterceptor(gate);
    ui->webEngineView->setUrl(QUrl(QStringLiteral("about:blank")));

    m_template = getUserAccountInfo().getContentFromFileOrInstalled(QLatin1String(templateName));
    // An empty text counts as no template. The fallback carries the same "%1" mark, so pageFor
    // treats both alike.
    if (m_template.isEmpty()) {
        qWarning() << "attachment preview: no page template, showing the picture alone";
        m_template = QLatin1String(fallbackPage);
    }
    buildTabs(current);
    ui->widgetAttachmentDisplayMain->installEventFilter(this);
}

QString AttachmentDisplay::tabNameOf(const QString& path)
{
    QString name = path;
    // The later of the two separators wins, so mixed paths work: "C:\mail/a\b.png" is cut after
    // the last backslash and gives "b.png". With no separator both searches return -1 and the name
    // stays whole.
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    // The storage prefix goes; a "-a-" inside the attachment's own name stays.
    return attachmentName::displayName(name);
}

QString AttachmentDisplay::pageFor(const QString& pageTemplate, const QString& path)
{
    // The address is encoded first and escaped for HTML afterwards. In "/tmp/a b&c.png" the space
    // becomes "%20", and the ampersand, which URL encoding leaves alone, is then turned into an
    // entity.
    const QString url = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded));
    QString page = pageTemplate;
    // A plain replace is used rather than arg(): it fills every "%1", leaves other percent signs
    // of the template alone, and does not look again at inserted text, so an encoded byte such as
    // "%1F" in the address survives.
    page.replace(QLatin1String("%1"), attributeEscaped(url));
    return page;
}

// Tab i always stands for m_files.at(i). The click slot and Save As index the list with the tab's
// number, so tabs must not be reordered, skipped or removed on their own.
void AttachmentDisplay::buildTabs(const QString& current)
{
    QTabBar* bar = ui->tabBar;
    bar->setDrawBase(false);
    bar->setAutoHide(true);
    bar->setIconSize(QSize(23, 22));
    // Stays -1 when no path matches. If the same path is listed twice, the later tab is selected,
    // since the loop does not stop at a match.
    int selected = -1;
    // Both sides are cleaned before comparing, so "/a/./b.png" matches "/a/b.png". The comparison
    // is by text and respects case.
    const QString wanted = current.isEmpty() ? QString() : QDir::cleanPath(current);
    for (int i = 0; i < m_files.size(); ++i) {
        bar->addTab(QIcon(QLatin1String(tabIcon)), tabNameOf(m_files.at(i)));
        // By path: a picture of the same name in an older mail is another file.
        if (!wanted.isEmpty() && QDir::cleanPath(m_files.at(i)) == wanted)
            selected = i;
    }
    if (selected >= 0)
        bar->setCurrentIndex(selected);
    // Shows the header, icon and page for the selected tab. With -1 the slot returns at once and
    // the view keeps its blank page.
    slotTabBarClicked(selected);
}

int AttachmentDisplay::currentIndex() const
{
    return ui->tabBar->count() ? ui->tabBar->currentIndex() : -1;
}

QString AttachmentDisplay::headerText() const
{
    return ui->labelHeaderText->text();
}

QWebEngineView* AttachmentDisplay::webView() const
{
    return ui->webEngineView;
}

void AttachmentDisplay::slotTabBarClicked(int index)
{
    // The index is checked against both the list and the bar, because it reads from each of them
    // below.
    if (index < 0 || index >= m_files.size() || index >= ui->tabBar->count())
        return;
    ui->labelHeaderText->setText(ui->tabBar->tabText(index));
    // Every icon is reset before the chosen one is set, so the previously selected tab need not be
    // remembered.
    for (int i = 0; i < ui->tabBar->count(); ++i)
        ui->tabBar->setTabIcon(i, QIcon(QLatin1String(tabIcon)));
    ui->tabBar->setTabIcon(index, QIcon(QLatin1String(selectedTabIcon)));
    const QString path = m_files.at(index);
    // The policy is added after the address is filled in, and the finished text is kept, so
    // shownPage() returns exactly what the view was given.
    m_shownPage = pagePolicy::withPolicy(pageFor(m_template, path), pagePolicy::preview());
    // The base address is the picture's folder and must end in a slash: without it, resolving a
    // relative name would drop the last folder, and "/tmp/pics" would count as "/tmp/".
    ui->webEngineView->setHtml(m_shownPage, QUrl::fromLocalFile(QFileInfo(path).absolutePath() + QLatin1Char('/')));
}

void AttachmentDisplay::slotPushButtonSaveAs()
{
    const int index = currentIndex();
    if (index < 0 || index >= m_files.size())
        return;
    const QString source = m_files.at(index);
    // The preview can be closed, and so deleted, while the save dialog is open. After the dialog
    // only the local strings and this guard are used, no members.
    QPointer<AttachmentDisplay> self(this);
    const QString target = askSaveFilePath(this, tr("Save File"), tabNameOf(source), tr("Any files (*)"));
    if (!self || target.isEmpty())
        return;
    if (!copyFileReplacing(source, target))
        qWarning().noquote() << "AttachmentDisplay SaveAs failed---" << source << target;
}

void AttachmentDisplay::slotPushButtonMaximizedClicked()
{
    FramelessFrame::toggleMaximized(this, ui->pushButtonMaximize);
}

void AttachmentDisplay::placeTitleButtons()
{
    QPushButton* minimize = ui->pushButtonMinimize;
    // The three buttons sit 25 pixels apart, measured from the right edge. With a width of 800 and
    // a minimize button 20 wide, they land at x 710, 735 and 760.
    const int x = width() - 70 - minimize->width();
    minimize->move(x, minimize->y());
    ui->pushButtonMaximize->move(x + 25, ui->pushButtonMaximize->y());
    ui->pushButtonClose->move(x + 50, ui->pushButtonClose->y());
    QLabel* text = ui->labelHeaderText;
    // The header text ends 10 pixels before the first button: starting at 40 with x at 710, it
    // gets 660. A very narrow window would give a negative width, hence the limit at 0.
    text->resize(qMax(0, x - text->x() - 10), text->height());
}

void AttachmentDisplay::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Qt also sends a resize event before the first show, so the buttons are in place without a
    // call from the constructor.
    placeTitleButtons();
}

void AttachmentDisplay::mousePressEvent(QMouseEvent* event)
{
    // m_frame sees the press first, and QDialog gets it only when press() returns true.
    // mouseMoveEvent follows the same rule.
    if (m_frame.press(this, event))
        QDialog::mousePressEvent(event);
}

void AttachmentDisplay::mouseMoveEvent(QMouseEvent* event)
{
    if (m_frame.move(this, event))
        QDialog::mouseMoveEvent(event);
}

void AttachmentDisplay::mouseReleaseEvent(QMouseEvent* event)
{
    m_frame.release(this, event);
}

bool AttachmentDisplay::eventFilter(QObject* watched, QEvent* event)
{
    // Once the pointer is over this child, the dialog itself may get no more moves, so entering
    // the child is the sign that the border was left. The event is only observed here and still
    // goes on to the child.
    if (watched == ui->widgetAttachmentDisplayMain && event->type() == QEvent::Enter)
        m_frame.leaveBorder(this);
    return QDialog::eventFilter(watched, event);
}

#include "moc_AttachmentDisplay.cpp"

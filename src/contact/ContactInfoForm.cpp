// The contacts page: construction and its connections, the window and page
// buttons, the maximise picture, the narrow layout and the teardown.
#include "contact/ContactInfoForm.h"
#include "ui_ContactInfoForm.h"

#include "contact/ContactSortFilterProxyModel.h"

#include <QDeadlineTimer>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QThread>
#include <QtDebug>

namespace {
// Shared by every page in the process; 0 means that teardown uses teardownBoundMs.
int boundOverrideMs = 0;
}

ContactInfoForm::ContactInfoForm(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ContactInfoForm)
{
    // Has to come first: the calls below reach the child widgets through ui, which are created
    // here.
    ui->setupUi(this);
    setMouseTracking(true);
    connectSignals();
    setUpList();
    createAccountTree();

    // The text starts right of the search icon.
    ui->lineEditSearchContact->setTextMargins(35, 1, 10, 1);
    ui->labelPageDetailedMailAddress->adjustSize();
    ui->listViewContactFormContactList->installEventFilter(this);
    // Start state only; resizeEvent shows the button once the page is narrow enough.
    ui->pushButtonContactWindowMenuExtra->hide();
    ui->stackedWidgetContactFormContactInfo->setCurrentWidget(ui->pageBlank);
}

ContactInfoForm::~ContactInfoForm()
{
    // Has to run before the base destructor, which deletes the remaining children: a worker still
    // parented to the page would be destroyed there even while its thread runs.
    teardown();
    delete ui;
}

void ContactInfoForm::setTeardownBoundForTests(int ms)
{
    // Negative values are stored as 0 too, so they also bring back the default bound.
    boundOverrideMs = ms > 0 ? ms : 0;
}

// Runs once, from the constructor; a second run would double the connections and each click would
// call its slot twice. The SIGNAL/SLOT strings are matched at run time, so renaming a slot or
// changing its parameters still compiles, and the connect then fails with just a warning.
void ContactInfoForm::connectSignals()
{
    // window and page buttons
    connect(ui->pushButtonMainWindowMinimize, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonMainWindowMinimizeClicked()));
    connect(ui->pushButtonMainWindowMaximize, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonMainWindowMaximizeClicked()));
    connect(ui->pushButtonMainWindowClose, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonMainWindowCloseClicked()));
    connect(ui->pushButtonMainWindowMail, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonMainWindowMailClicked()));
    connect(ui->pushButtonMainWindowCalendar, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonMainWindowCalendarClicked()));
    // this page's own button stays drawn as selected
    connect(ui->pushButtonMainWindowContact, &QPushButton::toggled, ui->pushButtonMainWindowContact,
            [button = ui->pushButtonMainWindowContact](bool on) {
                // Checking the button again emits toggled(true), which this test lets pass, so the
                // nested call ends there.
                if (!on)
                    button->setChecked(true);
            });

    // account tree
    connect(ui->treeWidgetContactFormMailAccount, SIGNAL(itemClicked(QTreeWidgetItem*,int)), this,
            SLOT(slotTreeWidgetContactFormMailAccountItemClicked(QTreeWidgetItem*,int)));
    // Qt emits this signal only while the widget's contextMenuPolicy is Qt::CustomContextMenu; the
    // same holds for the other context menu connections below.
    connect(ui->treeWidgetContactFormMailAccount, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(slotTreeWidgetAccountCustomContextMenuRequested(QPoint)));

    // toolbar and header
    connect(ui->toolButtonContactFormMenuAddNewContact, SIGNAL(clicked(bool)), this,
            SLOT(slotToolButtonContactFormMenuAddNewContactClicked()));
    connect(ui->toolButtonContactFormMenuWriteMail, SIGNAL(clicked(bool)), this,
            SLOT(slotToolButtonContactFormMenuWriteMailClicked()));
    connect(ui->toolButtonContactFormMenuDelete, SIGNAL(clicked(bool)), this,
            SLOT(slotToolButtonContactFormMenuDeleteClicked()));
    connect(ui->pushButtonContactWindowMenuExtra, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonContactWindowMenuExtra()));
    connect(ui->pushButtonMenuDropDown, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonMenuDropDownClicked()));
    // textChanged also fires when code sets the text, unlike textEdited.
    connect(ui->lineEditSearchContact, SIGNAL(textChanged(QString)), this, SLOT(slotLineEditSearchContactTextChanged(QString)));
    connect(ui->lineEditSearchContact, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(slotLineEditCustomContextMenuRequested(QPoint)));

    // list
    connect(ui->listViewContactFormContactList, SIGNAL(clicked(QModelIndex)), this,
            SLOT(slotListViewContactFormContactListItemClicked(QModelIndex)));
    connect(ui->listViewContactFormContactList, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(slotListViewContactListCustomContextMenuRequested(QPoint)));
    connect(ui->pushButtonNameIndex, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonNameIndexClicked()));

    // detail and edit pages
    connect(ui->pushButtonPageDetailedInfoEdit, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonPageDetailedInfoEditClicked()));
    connect(ui->pushButtonPageDetailedAllMail, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonPageDetailedAllMailClicked()));
    connect(ui->pushButtonPageEditSave, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonPageEditSaveClicked()));
    connect(ui->pushButtonPageEditCancel, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonPageEditCancelClicked()));
    connect(ui->pushButtonPageEditDelete, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonPageEditDeleteClicked()));
    connect(ui->lineEditPageEditUserName, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(slotLineEditCustomContextMenuRequested(QPoint)));
    connect(ui->lineEditPageEditMailAddress, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(slotLineEditCustomContextMenuRequested(QPoint)));
}

// ------------------------------------------------------- window buttons

void ContactInfoForm::slotPushButtonMainWindowMinimizeClicked()
{
    // The button codes are 0 for minimise, 1 for maximise and 2 for close; receivers depend on
    // these numbers.
    emit signalMainWindowButtonClicked(0);
}

void ContactInfoForm::slotPushButtonMainWindowMaximizeClicked()
{
    // Only a request: the button's picture stays as it is until slotContactInfoFormMaximized is
    // called.
    emit signalMainWindowButtonClicked(1);
}

void ContactInfoForm::slotPushButtonMainWindowCloseClicked()
{
    emit signalMainWindowButtonClicked(2);
}

void ContactInfoForm::slotPushButtonMainWindowMailClicked()
{
    // Page numbers of this signal: 0 is mail, 2 is calendar.
    emit signalWidgetMainMenuClicked(0);
}

void ContactInfoForm::slotPushButtonMainWindowCalendarClicked()
{
    emit signalWidgetMainMenuClicked(2);
}

void ContactInfoForm::slotContactInfoFormMaximized(bool normal)
{
    // Back to normal size offers "maximise" again; maximised offers
    // "restore". Drawn like the mail page's button, so switching pages
    // does not change it.
    const QString base = normal ? QStringLiteral(":/Skin/brelmond_magnify0") : QStringLiteral(":/Skin/brelmond_maximum0");
    // The digit added to the base picks the state: 1 at rest, 2 under the mouse, 3 pressed. For
    // normal size the resting picture is :/Skin/brelmond_magnify01.png.
    ui->pushButtonMainWindowMaximize->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;image:url(%1.png);}"
                       "QPushButton:hover{image:url(%2.png);}"
                       "QPushButton:pressed{image:url(%3.png);}")
            .arg(base + QLatin1Char('1'), base + QLatin1Char('2'), base + QLatin1Char('3')));
}

// -------------------------------------------------------- narrow layout

void ContactInfoForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The limit itself counts as narrow: at 950 the extra button replaces Delete, at 951 Delete is
    // back.
    const bool narrow = width() <= narrowWidth;
    ui->toolButtonContactFormMenuDelete->setVisible(!narrow);
    ui->pushButtonContactWindowMenuExtra->setVisible(narrow);
    // The frame keeps to the right edge, the extra button just left of it.
    QPushButton* extra = ui->pushButtonContactWindowMenuExtra;
    QFrame* frame = ui->frameContactWindowExtended;
    // With a page width of 900, a frame of 120 and a button of 30, the button goes to x 750 and
    // the frame to 780. The frame's place is taken from the button's, so the button has to move
    // first.
    extra->move(width() - frame->width() - extra->width(), extra->y());
    frame->move(extra->x() + extra->width(), frame->y());
}

// ------------------------------------------------------------- teardown

QStringList ContactInfoForm::runningJobKeys() const
{
    // QHash gives its keys in no fixed order; sorting makes the result comparable.
    QStringList keys = runningJobs.keys();
    keys.sort();
    return keys;
}

// Ends the page's jobs in three passes: ask all workers to stop, forget the jobs, then wait for
// the workers under one common deadline. Workers that end in time are deleted here, the others are
// detached from the page and delete themselves later.
void ContactInfoForm::teardown()
{
    waitingChanges.clear();
    QList<QThread*> workers;
    for (const ContactJob& job : qAsConst(runningJobs)) {
        // The QPointer is null when the worker object has already been deleted.
        if (job.worker) {
            // This sets a flag that the worker has to check itself. All workers are asked before
            // the first wait, so they can wind down side by side.
            job.worker->requestInterruption();
            workers.append(job.worker.data());
        }
    }
    // With the entries gone, a late end signal finds no job for its key and slotContactJobOver
    // returns at once.
    runningJobs.clear();

    const int bound = boundOverrideMs > 0 ? boundOverrideMs : teardownBoundMs;
    // One deadline for the whole loop: with 5000 ms, a first worker that takes 4000 leaves 1000
    // for the rest. Once it has passed, wait no longer blocks and just tells whether the thread
    // has ended.
    QDeadlineTimer deadline(bound);
    for (QThread* worker : qAsConst(workers)) {
        if (worker->wait(deadline)) {
            // Deleting directly is allowed only because wait returned true, so the thread is no
            // longer running.
            delete worker;
            continue;
        }
        // Destroying a running worker would wait for its request without a
        // bound: it is let go instead, and ends on its own.
        qWarning().noquote() << QStringLiteral("contacts page teardown: job %1 still running after %2 ms; left running")
                                    .arg(worker->objectName())
                                    .arg(bound);
        // Keeps the worker's signals from reaching a page that is being destroyed.
        worker->disconnect(this);
        // Without a parent the worker is no longer among the children that the base destructor
        // deletes.
        worker->setParent(nullptr);
        // The worker is its own receiver, so this connection outlasts the page.
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    }
}

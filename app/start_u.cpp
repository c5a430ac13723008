#include "app/start_u.h"

#include "base/Clock.h"
#include "app/DefaultExportFolder.h"
#include "app/DesktopFolderOpener.h"
#include "base/MessageSink.h"
#include "app/ScanOptionsDialog.h"
#include "base/WorkFolder.h"
#include "reading/ReadingPass.h"
#include "reading/ReviewFolder.h"
#include "reading/ProcessDecodeRunner.h"
#include "reading/TicketFiling.h"
#include "reading/TicketReader.h"
#include "scan/ScanStation.h"
#include "reading/CodeListExport.h"
#include "station/RecoveryStore.h"
#include "strip/PageCommands.h"
#include "view/ThumbnailLayout.h"
#include "view/ThumbnailStrip.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

Tstart_f *start_f = nullptr;

namespace {
constexpr int kLeftPanelWidth = 273;
constexpr int kRightPanelWidth = 224;
constexpr int kSplitterWidth = 8;

template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace

Tstart_f::Tstart_f(MessageSink &messages, const QString &settingsPath, const QString &exeDir,
                   QWidget *parent)
    : QMainWindow(parent), m_messages(messages), m_settings(settingsPath), m_exeDir(exeDir),
      m_desktopFolderOpener(std::make_unique<DesktopFolderOpener>()),
      m_folderOpener(m_desktopFolderOpener.get()),
      m_chain({[this] {
                   guarded([this] {
                       // Enabled inside the queued call, just before the scan, as the pass's
                       // last step has it.
                       cxButton1->setEnabled(true);
                       cxButton1Click();
                   });
               },
               [this] { guarded([this] { cxButton3Click(); }); }, [this] { close(); },
               [this] { guarded([this] { m_scanStation->releaseReadAhead(); }); },
               [this] { guarded([this] { cxButton2Click(); }); }})
{
    m_decodeRunner = MakePageDecodeRunner(m_exeDir, this);
    setObjectName(QStringLiteral("start_f"));
    setWindowTitle(QStringLiteral("start_f"));
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(13);
    setFont(windowFont);
    createControls();
    createScanStation();
    FormCreate();
}

Tstart_f::~Tstart_f()
{
    // The window goes without a granted close (the end was requested, or the program is
    // ending): the settings are still saved once.
    if (!m_settings.savedSinceRestore())
        saveSettings();
    if (start_f == this)
        start_f = nullptr;
}

void Tstart_f::createControls()
{
    auto *central = new QWidget(this);
    central->setBackgroundRole(QPalette::Button);
    central->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    upperBand = named(new QSplitter(Qt::Horizontal, central), "upperBand");
    upperBand->setHandleWidth(kSplitterWidth);
    upperBand->setChildrenCollapsible(false);
    upperBand->setFixedHeight(kUpperBandHeight);
    upperBand->addWidget(createLeftPanel());
    upperBand->addWidget(createImageView());
    upperBand->addWidget(createRightPanel());
    upperBand->setStretchFactor(0, 0);
    upperBand->setStretchFactor(1, 1);
    upperBand->setStretchFactor(2, 0);
    const int middle = kClientWidth - kLeftPanelWidth - kRightPanelWidth - 2 * kSplitterWidth;
    upperBand->setSizes({kLeftPanelWidth, middle, kRightPanelWidth});
    cxSplitter1 = named(upperBand->handle(1), "cxSplitter1");
    cxSplitter2 = named(upperBand->handle(2), "cxSplitter2");
    column->addWidget(upperBand);

    ImageEnMView1 = named(new ThumbnailStrip(central), "ImageEnMView1");
    ImageEnMView1->setMinimumHeight(kStripHeight);
    column->addWidget(ImageEnMView1, 1);
    connect(ImageEnMView1, &ThumbnailStrip::resized, this,
            [this] { guarded([this] { ImageEnMView1Resize(); }); });

    setCentralWidget(central);
    createMenus();
    // The status bar adds its own height; the widths and the strip keep their sizes.
    scanStatusBar = named(new QStatusBar(this), "scanStatusBar");
    scanStatusBar->setSizeGripEnabled(false);
    scanStatus = named(new QLabel(scanStatusBar), "scanStatus");
    // A long history must not widen the window: the label is cut to the bar's width.
    scanStatus->setMinimumWidth(1);
    scanStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    scanStatusBar->addWidget(scanStatus, 1);
    readStatus = named(new QLabel(scanStatusBar), "readStatus");
    scanStatusBar->addPermanentWidget(readStatus);
    reviewButton = named(new QPushButton(QStringLiteral("Review"), scanStatusBar), "reviewButton");
    scanStatusBar->addPermanentWidget(reviewButton);
    connect(reviewButton, &QPushButton::clicked, this,
            [this] { guarded([this] { reviewButtonClick(); }); });
    showReadStatus();
    setStatusBar(scanStatusBar);
    resize(kClientWidth, kUpperBandHeight + kStripHeight + scanStatusBar->sizeHint().height());
}

void Tstart_f::createScanStation()
{
    m_scanStation = std::make_unique<ScanStation>(ScanStation::FolderSourcesFromEnvironment(),
                                                  ScanStation::ReadAheadFromEnvironment());
    connect(m_scanStation.get(), &ScanStation::sourcesChanged, this,
            [this] { guarded([this] { fillScannerList(); }); });
    connect(m_scanStation.get(), &ScanStation::statusReported, this, [this] { showScanStatus(); });
    // A sheet read ahead is out of the feeder: it is kept with the strip from the moment it
    // arrives, and moves into the strip's record when it enters the strip.
    connect(m_scanStation.get(), &ScanStation::sheetHeld, this, [this](const QImage &page) {
        if (!m_recoveryStore)
            return;
        m_recoveryStore->keepReadAhead(page);
        keepRecoveryStore();
    });
    // A sheet read ahead that went into the strip when the run stopped counts as scanned, and
    // the strip is laid out again, as after Start Scan.
    connect(m_scanStation.get(), &ScanStation::pageReleased, this, [this] {
        guarded([this] {
            m_ledger.sheetScanned();
            showReadStatus();
            gridsPropertiesChange();
        });
    });
    // A close that waited for a sheet read ahead goes on once it is in the strip.
    connect(m_scanStation.get(), &ScanStation::readAheadEnded, this, [this] {
        if (m_closeDeferred && !m_scanStation->isAcquiring())
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    // Only the operator's choice switches the device, never a refill of the list.
    connect(ComboBox1, &QComboBox::activated, this,
            [this](int index) { guarded([this, index] { ComboBox1Activated(index); }); });
    m_scanStation->setOptionsEditor([this](const ScanSource &source, const ScanOptionSnapshot &options)
                                        -> std::optional<ScanOptionValues> {
        ScanOptionsDialog optionsDialog(source.label, options, this);
        if (m_scanDialogHook)
            QTimer::singleShot(0, &optionsDialog, [this, &optionsDialog] { m_scanDialogHook(optionsDialog); });
        if (optionsDialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return optionsDialog.editedValues();
    });
}

QWidget *Tstart_f::createLeftPanel()
{
    Panel1 = named(new QWidget, "Panel1");
    Panel1->setMinimumWidth(1);
    auto *layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);

    GroupBox2 = named(new QGroupBox(QStringLiteral(" Select scanner "), Panel1), "GroupBox2");
    GroupBox2->setFixedHeight(88);
    auto *group = new QGridLayout(GroupBox2);
    ComboBox1 = named(new QComboBox(GroupBox2), "ComboBox1");
    ComboBox1->setEditable(false);
    group->addWidget(ComboBox1, 0, 0, 1, 3);
    dialog = named(new QCheckBox(QStringLiteral("Show Dialog"), GroupBox2), "dialog");
    group->addWidget(dialog, 1, 0);
    Label3 = named(new QLabel(QStringLiteral("Colors:"), GroupBox2), "Label3");
    group->addWidget(Label3, 1, 1, Qt::AlignRight);
    ComboBox2 = named(new QComboBox(GroupBox2), "ComboBox2");
    ComboBox2->setEditable(false);
    ComboBox2->setFixedWidth(72);
    group->addWidget(ComboBox2, 1, 2);
    group->setColumnStretch(0, 1);
    layout->addWidget(GroupBox2);

    auto *buttons = new QHBoxLayout;
    cxButton1 = named(new QPushButton(QStringLiteral("Start Scan"), Panel1), "cxButton1");
    cxButton2 = named(new QPushButton(QStringLiteral("clear (เริ่มใหม่)"), Panel1), "cxButton2");
    buttons->addWidget(cxButton1);
    buttons->addWidget(cxButton2);
    layout->addLayout(buttons);
    connect(cxButton1, &QPushButton::clicked, this, [this] {
        m_chain.operatorStarted();
        m_stopChainAtNextScan = false;
        guarded([this] { cxButton1Click(); });
    });
    connect(cxButton2, &QPushButton::clicked, this, [this] { guarded([this] { cxButton2Click(); }); });

    scan_auto_feed = named(new QCheckBox(QStringLiteral("scan ต่อเนื่องทีละแผ่น"), Panel1),
                           "scan_auto_feed");
    layout->addWidget(scan_auto_feed);

    auto *gridRow = new QHBoxLayout;
    cxLabel2 = named(new QLabel(QStringLiteral("Grid"), Panel1), "cxLabel2");
    grids = named(new QSpinBox(Panel1), "grids");
    grids->setRange(1, 5);
    grids->setValue(1);
    QFont digits = grids->font();
    digits.setPixelSize(19);
    grids->setFont(digits);
    gridRow->addWidget(cxLabel2);
    gridRow->addWidget(grids);
    gridRow->addStretch(1);
    layout->addLayout(gridRow);
    connect(grids, &QSpinBox::valueChanged, this,
            [this](int) { guarded([this] { gridsPropertiesChange(); }); });

    layout->addStretch(1);
    cxButton3 = named(new QPushButton(QStringLiteral("อ่าน QRcode (ปรับภาพเป็นแนวนอน)"), Panel1),
                      "cxButton3");
    cxButton3->setMinimumHeight(41);
    layout->addWidget(cxButton3);
    connect(cxButton3, &QPushButton::clicked, this, [this] {
        // A sheet read ahead waits for the next Start Scan: a pass now would end by taking it.
        if (m_scanStation->hasReadAhead())
            return;
        m_chain.operatorStarted();
        guarded([this] { cxButton3Click(); });
    });
    return Panel1;
}

QWidget *Tstart_f::createImageView()
{
    ImageEnView1 = named(new QFrame, "ImageEnView1");
    ImageEnView1->setBackgroundRole(QPalette::Button);
    ImageEnView1->setAutoFillBackground(true);
    ImageEnView1->setMinimumWidth(1);
    // The ticket being read shows at full size from the top-left corner, clipped by the view.
    imgScan = named(new QLabel(ImageEnView1), "imgScan");
    imgScan->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgScan->move(0, 0);
    imgScan->hide();
    shpSelector = named(new QFrame(ImageEnView1), "shpSelector");
    shpSelector->setFrameShape(QFrame::Box);
    shpSelector->setAttribute(Qt::WA_TranslucentBackground);
    shpSelector->hide();
    return ImageEnView1;
}

QWidget *Tstart_f::createRightPanel()
{
    Panel2 = named(new QWidget, "Panel2");
    Panel2->setMinimumWidth(1);
    auto *layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    cxGroupBox1 = named(new QGroupBox(QStringLiteral("Task"), Panel2), "cxGroupBox1");
    cxGroupBox1->setFixedHeight(65);
    auto *task = new QVBoxLayout(cxGroupBox1);
    task->setContentsMargins(2, 2, 2, 2);
    memScanResults = named(new QPlainTextEdit(cxGroupBox1), "memScanResults");
    memScanResults->setReadOnly(true);
    task->addWidget(memScanResults);
    layout->addWidget(cxGroupBox1);

    cxGroupBox2 = named(new QGroupBox(QStringLiteral("รอส่งออก"), Panel2), "cxGroupBox2");
    auto *waiting = new QVBoxLayout(cxGroupBox2);
    waiting->setContentsMargins(2, 2, 2, 1);
    waiting->setSpacing(1);
    // The export button sits on the caption row, at the right (placed in eventFilter).
    cxButton4 = named(new QPushButton(QStringLiteral("ส่งออก Text"), cxGroupBox2), "cxButton4");
    cxButton4->setFixedHeight(20);
    cxButton4->adjustSize();
    cxGroupBox2->installEventFilter(this);
    connect(cxButton4, &QPushButton::clicked, this, [this] { guarded([this] { cxButton4Click(); }); });
    data_list = named(new QPlainTextEdit(cxGroupBox2), "data_list");
    data_list->setReadOnly(true);
    data_list->setFixedHeight(132);
    waiting->addWidget(data_list);
    cxLabel1 = named(new QLabel(QStringLiteral("กำหนดที่จัดเก็บ"), cxGroupBox2), "cxLabel1");
    cxLabel1->setFixedHeight(15);
    waiting->addWidget(cxLabel1);
    auto *folderRow = new QHBoxLayout;
    patch_export = named(new QLineEdit(DefaultExportFolder(), cxGroupBox2), "patch_export");
    patch_exportButton = named(new QToolButton(cxGroupBox2), "patch_exportButton");
    patch_exportButton->setText(QStringLiteral("..."));
    patch_export->setFixedHeight(22);
    patch_exportButton->setFixedHeight(22);
    folderRow->addWidget(patch_export, 1);
    folderRow->addWidget(patch_exportButton);
    waiting->addLayout(folderRow);
    waiting->addStretch(1);
    connect(patch_exportButton, &QToolButton::clicked, this,
            [this] { guarded([this] { browseExportFolder(); }); });
    layout->addWidget(cxGroupBox2, 1);
    return Panel2;
}

void Tstart_f::createMenus()
{
    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    const auto item = [this](const char *name, const QString &caption, void (Tstart_f::*handler)()) {
        QAction *action = PopupMenu1->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        if (handler)
            connect(action, &QAction::triggered, this,
                    [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
        return action;
    };
    RemovePage1 = item("RemovePage1", QStringLiteral("ลบหน้านี้"), &Tstart_f::RemovePage1Click);
    N1 = item("N1", QStringLiteral("ย้ายไปด้านหน้าสุด"), &Tstart_f::N1Click);
    N11 = item("N11", QStringLiteral("ย้ายไปด้านหน้า 1 ระดับ"), &Tstart_f::N11Click);
    iff1 = item("iff1", QStringLiteral("หมุน 180 องศา"), &Tstart_f::iff1Click);
    N901 = item("N901", QStringLiteral("หมุน 90 องศา"), &Tstart_f::N901Click);
    // An ordinary item drawn as a row of hyphens, not a separator line.
    N4 = item("N4", QStringLiteral("------------------"), nullptr);
    Load1 = item("Load1", QStringLiteral("Load จากภายนอก (Tif)"), nullptr);
    ImageEnMView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ImageEnMView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(ImageEnMView1->mapToGlobal(pos)); });

    PopupMenu2 = named(new QMenu(this), "PopupMenu2");
    ext1 = PopupMenu2->addAction(QStringLiteral("ส่งออก Text"));
    ext1->setObjectName(QStringLiteral("ext1"));
    connect(ext1, &QAction::triggered, this, [this] { guarded([this] { ext1Click(); }); });
    data_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(data_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu2->popup(data_list->mapToGlobal(pos)); });
}

void Tstart_f::browseExportFolder()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QString::fromLatin1(kApplicationTitle), patch_export->text());
    if (!chosen.isEmpty())
        patch_export->setText(chosen);
    FormActivate();
}

void Tstart_f::showMessage(const QString &text)
{
    m_messages.showMessage(text);
    // Our own box closed over the window: it is the active form again.
    if (m_firstShowDone)
        FormActivate();
}

void Tstart_f::showError(const QString &message)
{
    m_messages.showError(message);
    if (m_firstShowDone)
        FormActivate();
}

FormSettings Tstart_f::currentSettings() const
{
    FormSettings settings;
    settings.patchExportText = patch_export->text();
    settings.dialogChecked = dialog->isChecked();
    settings.scanAutoFeedChecked = scan_auto_feed->isChecked();
    return settings;
}

void Tstart_f::applySettings(const FormSettings &settings)
{
    patch_export->setText(settings.patchExportText);
    dialog->setChecked(settings.dialogChecked);
    scan_auto_feed->setChecked(settings.scanAutoFeedChecked);
}

void Tstart_f::restoreSettings()
{
    guarded([this] {
        FormSettings settings = currentSettings();
        m_settings.restore(settings);
        applySettings(settings);
    });
    // Filings that a crash or a power cut cut short leave hidden temporary files behind.
    SweepFilingLeftovers(patch_export->text(), CurrentLocalDateTime());
}

void Tstart_f::saveSettings()
{
    guarded([this] { m_settings.save(currentSettings()); });
}

void Tstart_f::setDecodeRunner(std::unique_ptr<DecodeRunner> runner)
{
    m_decodeRunner = std::move(runner);
}

bool Tstart_f::blockedDuringDecode(QObject *watched, QEvent *event) const
{
    switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        if (!event->isInputEvent())
            return false; // painting, resizing, timers and the rest go on
    }
    const auto *widget = qobject_cast<const QWidget *>(watched);
    if (!widget)
        return false; // the window system's events go on to the widget they are for
    // The column count, the export, clear (deferred until the pass ends) and the continuous-mode box
    // (looked at when the next scan ends) stay served; everything else waits for the page.
    const QWidget *const served[] = {grids, cxButton4, data_list, PopupMenu2, cxButton2, scan_auto_feed};
    for (const QWidget *open : served) {
        if (open == widget || open->isAncestorOf(widget))
            return false;
    }
    return true;
}

bool Tstart_f::eventFilter(QObject *watched, QEvent *event)
{
    if (m_decodeRunner && m_decodeRunner->isWaiting() && blockedDuringDecode(watched, event))
        return true;
    if (watched == cxGroupBox2 && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        cxButton4->move(cxGroupBox2->width() - cxButton4->width() - 2, 0);
    return QMainWindow::eventFilter(watched, event);
}

void Tstart_f::showEvent(QShowEvent *event)
{
    if (!m_firstShowDone) {
        // The settings come back before anything else of the first showing.
        restoreSettings();
        if (const QScreen *screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QMainWindow::showEvent(event);
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        guarded([this] { gridsPropertiesChange(); });
        guarded([this] { FormActivate(); });
    }
}

void Tstart_f::closeEvent(QCloseEvent *event)
{
    // Several deferred requests may end in a close each (the pass, the scan, the sheet read ahead):
    // the first one granted did it all.
    if (m_closeGranted)
        return;
    // A close request ends continuous mode. While a pass runs it waits for the pass to end,
    // so no page is left half read; the window then closes by itself.
    const bool deferredByPass = m_chain.deferClose();
    // A sheet is on its way: the scan is cancelled and the close granted once Start Scan returns.
    // A sheet read ahead is out of the feeder: the close waits for it (at most kReadAheadCloseWait)
    // and for its release into the strip, which keeps it for the next start.
    const bool deferredByScan = m_scanStation->isAcquiring() || m_scanStation->hasReadAhead();
    if (deferredByScan) {
        m_closeDeferred = true;
        m_scanStation->cancelForClose(kReadAheadCloseWait);
    }
    if (deferredByPass || deferredByScan) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        m_closeGranted = true;
        saveSettings();
        // A clean exit keeps what it would lose; with nothing to lose, nothing is offered.
        if (m_recoveryStore && ImageEnMView1->pages().imageCount() == 0 && m_exportedCount >= m_dataList.size())
            m_recoveryStore->clear();
    }
}

void Tstart_f::startRecoveryStore(const QString &folder)
{
    m_recoveryStore = std::make_unique<RecoveryStore>(folder);
    guarded([this] {
        // What the store can't offer goes to the review folder, and the operator is told where.
        const QString exportFolder = patch_export->text();
        RecoveryStore::Contents kept = m_recoveryStore->load(
            exportFolder.isEmpty() ? QString() : exportFolder + QStringLiteral("/review"), CurrentLocalDateTime());
        if (!kept.notes.isEmpty())
            showMessage(kept.notes.join(QLatin1Char(' ')));
        if (kept.nothingToLose())
            return;
        if (m_messages.ask(RecoveryStore::Question(kept), QString::fromLatin1(RecoveryStore::kRestore),
                           QString::fromLatin1(RecoveryStore::kDiscard))) {
            m_dataList = kept.codes;
            m_exportedCount = kept.exported;
            data_list->setPlainText(m_dataList.join(QLatin1Char('\n')));
            // The restored pages are sheets of this run still to be read: counted as scanned,
            // so that every one of them is accounted for when it is read.
            for (const QImage &page : kept.pages) {
                ImageEnMView1->pages().appendImage(page);
                m_ledger.sheetScanned();
            }
            showReadStatus();
        } else {
            m_recoveryStore->copyTo(patch_export->text() + QStringLiteral("/review"), CurrentLocalDateTime());
        }
    });
    keepRecoveryStore();
    connect(&ImageEnMView1->pages(), &StripPages::pagesChanged, this, [this] { keepRecoveryStore(); });
}

void Tstart_f::keepRecoveryStore()
{
    if (!m_recoveryStore)
        return;
    try {
        m_recoveryStore->keep(m_dataList, m_exportedCount, ImageEnMView1->pages());
    } catch (const std::exception &error) {
        if (!std::exchange(m_recoveryStoreFailed, true))
            showError(QString::fromUtf8(error.what()));
    }
}

void Tstart_f::FormCreate()
{
    guarded([this] {
        if (PassVisionPluginGate(m_visionPlugin, m_exeDir))
            return;
        showMessage(QString::fromLatin1(kVisionPluginMissingMessage));
        // The event loop is not running yet, where quit() does nothing: the end is queued, so
        // the window is shown and activated once and the program then ends by itself.
        m_terminationRequested = true;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

void Tstart_f::FormActivate()
{
    ++m_activations;
    // Discovery runs on the scan thread; the list fills again when it ends.
    m_scanStation->requestDiscovery();
    fillScannerList();
}

void Tstart_f::fillScannerList()
{
    // The operator's choice stays selected while its source is listed (after a message box,
    // a refill by discovery); otherwise the first source is. The device itself only changes
    // by the operator's choice or at Start Scan.
    ComboBox1->clear();
    for (const ScanSource &source : m_scanStation->sources())
        ComboBox1->addItem(source.label, source.key);
    const int chosen = ComboBox1->findData(m_chosenSource);
    ComboBox1->setCurrentIndex(chosen >= 0 ? chosen : (ComboBox1->count() > 0 ? 0 : -1));
}

void Tstart_f::ComboBox1Activated(int index)
{
    m_chosenSource = ComboBox1->itemData(index).toString();
    m_scanStation->selectSource(m_chosenSource);
}

void Tstart_f::showScanStatus()
{
    // The newest outcome first, then the ones before it.
    QStringList shown = m_scanStation->statusHistory();
    std::reverse(shown.begin(), shown.end());
    scanStatus->setText(shown.mid(0, 3).join(QStringLiteral("   \u00b7   ")));
    scanStatus->setToolTip(shown.join(QLatin1Char('\n')));
}

void Tstart_f::showReadStatus()
{
    readStatus->setText((QStringList{m_ledger.countersText()} + m_ledger.notes())
                            .join(QStringLiteral("   \u00b7   ")));
}

void Tstart_f::reviewButtonClick()
{
    ReviewFolder::Open(patch_export->text(), CurrentLocalDateTime().date(), *m_folderOpener);
}

void Tstart_f::ApplyScanSettings()
{
    StripPages &pages = ImageEnMView1->pages();
    if (pages.imageCount() > 0)
        pages.unSelectImage(pages.selectedImage());
    ScanSettings settings = m_scanStation->settings();
    settings.visibleDialog = dialog->isChecked();
    // The colour mode stays as the device has it (ComboBox2 has no entries: index -1 names none).
    settings.resolution = 200;
    m_scanStation->setSettings(settings);
}

void Tstart_f::cxButton1Click()
{
    // A scan during a pass could bring a page that the pass then empties unread.
    if (m_chain.isPassRunning())
        return;
    if (m_stopChainAtNextScan) {
        m_stopChainAtNextScan = false;
        if (scan_auto_feed->isChecked())
            return; // the stop was reported when the sheet was handed over
    }
    CreateWorkFolder();
    const QString exportFolder = patch_export->text();
    const QString dayFolder = DayFolderPath(exportFolder, CurrentLocalDateTime().date());
    // An empty export folder names no folder: no day folder at the filesystem root.
    RequireExportFolder(exportFolder, dayFolder);
    // Single-level creates; a folder whose parent is missing is not made, and filing reports it.
    QDir().mkdir(exportFolder);
    QDir().mkdir(dayFolder);
    cxButton1->setEnabled(false);
    cxButton2->setEnabled(true);
    ApplyScanSettings();
    m_scanStation->waitForDiscovery();
    if (ComboBox1->count() > 0) {
        m_scanStation->selectSource(ComboBox1->currentData().toString());
        ScanSettings settings = m_scanStation->settings();
        settings.useFeeder = true;
        m_scanStation->setSettings(settings);
    }
    QCoreApplication::processEvents();
    bool pageArrived = false;
    try {
        pageArrived = m_scanStation->acquire(ImageEnMView1->pages());
    } catch (...) {
        // Whatever ends the acquisition brings no page; the status bar has said why.
    }
    if (pageArrived)
        m_ledger.sheetScanned();
    showReadStatus();
    QCoreApplication::processEvents();
    gridsPropertiesChange();
    if (m_closeDeferred) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (scan_auto_feed->isChecked() && pageArrived && !m_scanStation->lastSourceHasFeeder()) {
        m_stopChainAtNextScan = true;
        m_scanStation->report(QStringLiteral("Continuous scan stops after this sheet: %1 has no document feeder")
                                  .arg(ComboBox1->currentText()));
    }
    // In continuous mode the pass is queued: it starts once this handler has returned, so a
    // run of any length never deepens the stack. The next sheet is scanned meanwhile.
    if (m_chain.scanEnded(scan_auto_feed->isChecked()) && pageArrived)
        m_scanStation->readAhead(ImageEnMView1->pages());
}

void Tstart_f::cxButton2Click()
{
    // The pass reads the strip's pages and files their codes: clear waits for it to end, and
    // continuous mode stops now, so no next sheet is scanned.
    if (m_chain.isPassRunning()) {
        if (!m_chain.isClearDeferred()) {
            m_chain.deferClear();
            m_scanStation->report(QString::fromLatin1(kClearDeferredMessage));
        }
        return;
    }
    m_chain.stop();
    ImageEnMView1->pages().clear();
    cxButton1->setEnabled(true);
    cxButton2->setEnabled(false);
    m_dataList.clear();
    m_exportedCount = 0;
    data_list->clear();
    keepRecoveryStore();
    imgScan->hide();
    m_stopChainAtNextScan = false;
    m_ledger.clear();
    showReadStatus();
    // The next sheet comes from a freshly opened device, as a refilled feeder.
    m_scanStation->restart();
}

void Tstart_f::cxButton3Click()
{
    // A second pass started from the queue of a running one would remove the work files that
    // the first one still reads; one started while a sheet arrives would empty it unread.
    if (m_chain.isPassRunning() || m_scanStation->isAcquiring())
        return;
    const ContinuousRun::PassScope running(m_chain);
    ReadingPass(
        {ImageEnMView1->pages(),
         [this](const QString &page, const QImage &scanned) { DecodeImageFile(page, scanned); },
         [this] { m_chain.passEnded(); }, [this](const QString &text) { showMessage(text); },
         [] { QCoreApplication::processEvents(); }})
        .run();
}

void Tstart_f::cxButton4Click() { ext1Click(); }

void Tstart_f::gridsPropertiesChange()
{
    ApplyThumbnailLayout(*ImageEnMView1, grids->value());
}

void Tstart_f::ImageEnMView1Resize()
{
    ApplyThumbnailLayout(*ImageEnMView1, grids->value());
}

bool Tstart_f::pagesLocked() const
{
    return m_chain.isPassRunning() || m_scanStation->hasReadAhead();
}

// The page commands wait while a pass runs (the pass reads the strip as it was written) and
// while a sheet read ahead waits to go after the last page.
void Tstart_f::RemovePage1Click()
{
    if (!pagesLocked())
        DeleteSelectedPage(ImageEnMView1->pages());
}

void Tstart_f::N1Click()
{
    if (!pagesLocked())
        MoveSelectedPageToFront(ImageEnMView1->pages());
}

void Tstart_f::N11Click()
{
    if (!pagesLocked())
        MoveSelectedPageForward(ImageEnMView1->pages());
}

void Tstart_f::iff1Click()
{
    if (!pagesLocked())
        RotateSelectedPage(ImageEnMView1->pages(), 180);
}

void Tstart_f::N901Click()
{
    if (!pagesLocked())
        RotateSelectedPage(ImageEnMView1->pages(), 90);
}

void Tstart_f::ext1Click()
{
    // The program's own list, not data_list's text: the control rewrites no-break spaces and
    // line separators. The date is the moment of the export, not the day folder's.
    ExportCodeList(m_dataList, patch_export->text(), CurrentLocalDateTime().date(), *m_folderOpener);
    m_exportedCount = int(m_dataList.size());
    keepRecoveryStore();
}

void Tstart_f::DecodeImageFile(const QString &fileName, const QImage &scanned)
{
    // Loading failures are not caught here: they end the reading pass that called.
    // A local copy: the queue runs in between, and what is filed is what was loaded here.
    const QImage picture = LoadTicketImage(fileName);
    m_scanPicture = picture;
    imgScan->setPixmap(QPixmap::fromImage(picture));
    imgScan->resize(picture.size());
    imgScan->show();
    shpSelector->hide();
    QCoreApplication::processEvents();

    const TDecodeOptions options = TicketDecodeOptions();
    memScanResults->clear();
    TicketReadResult result = DecodePage(picture, scanned, options, *m_decodeRunner);
    memScanResults->setPlainText(result.lines.join(QLatin1Char('\n')));
    QString exportFolder = patch_export->text();
    if (result.outcome != TicketReadResult::Outcome::Error) {
        QCoreApplication::processEvents();
        // The export folder as it stands at the filing: one typed or picked while the page
        // decoded applies to this page.
        exportFolder = patch_export->text();
    }
    const bool repeated = m_ledger.beforeFiling(result, m_dataList, exportFolder);
    FileDecodedTicket(result, picture, exportFolder);
    // Counted and kept before any message box of this page.
    m_ledger.afterReading(result, repeated, scanned.isNull() ? picture : scanned, exportFolder);
    switch (result.outcome) {
    case TicketReadResult::Outcome::NoCode:
        break;
    case TicketReadResult::Outcome::Filed:
        m_dataList.append(result.code);
        data_list->appendPlainText(result.code);
        keepRecoveryStore();
        break;
    case TicketReadResult::Outcome::Error:
        showMessage(QStringLiteral("error : ") + result.error);
        break;
    }
    showReadStatus();
}

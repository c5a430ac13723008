/*
 * The scanning station's main window: it builds every widget in code, hands the scanning, reading
 * and filing work to a StationController (which owns a ScanStation and a page decode runner), and
 * mirrors the controller's signals into the code list, the status rows, the picture and the review
 * panel. Construction must run createControls before connectStation, because the connections reach
 * the widgets, and FormCreate last to run the vision plugin gate. The first showing restores the
 * settings, centres the window, lays out the thumbnails and calls FormActivate, which starts
 * device discovery and refills the scanner list. A close is put to the controller, which may defer
 * it; the first granted close saves the settings. Most handlers run inside guarded.
 */
#include "app/start_u.h"

#include "app/DefaultExportFolder.h"
#include "app/DesktopFolderOpener.h"
#include "app/ReviewPanel.h"
#include "app/ScanOptionsDialog.h"
#include "base/Clock.h"
#include "base/MessageSink.h"
#include "reading/ProcessDecodeRunner.h"
#include "reading/TicketFiling.h"
#include "scan/ScanStation.h"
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
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Global handle on the window; the destructor clears it only when it still points at the window
// being destroyed.
Tstart_f *start_f = nullptr;

namespace {
// Widths of the left panel, the right panel and each splitter handle; createControls gives the
// picture view whatever remains of kClientWidth.
constexpr int kLeftPanelWidth = 273;
constexpr int kRightPanelWidth = 224;
constexpr int kSplitterWidth = 8;

// Sets the object name from a Latin-1 literal and returns the same pointer, still typed as T, so a
// widget can be created, named and stored in one expression.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace

// The station is handed a reference to *m_desktopFolderOpener, so the opener must already be built
// when m_station is initialised; the decoders, folder sources and read-ahead are all taken from
// the environment.
Tstart_f::Tstart_f(MessageSink &messages, const QString &settingsPath, const QString &exeDir,
                   QWidget *parent)
    : QMainWindow(parent), m_messages(messages), m_settings(settingsPath), m_exeDir(exeDir),
      m_desktopFolderOpener(std::make_unique<DesktopFolderOpener>()),
      m_station(std::make_unique<StationController>(
          messages, *m_desktopFolderOpener, MakePageDecodeRunner(m_exeDir, ProcessDecodeRunner::DecodersFromEnvironment()),
          std::make_unique<ScanStation>(ScanStation::FolderSourcesFromEnvironment(),
                                        ScanStation::ReadAheadFromEnvironment())))
{
    setObjectName(QStringLiteral("start_f"));
    setWindowTitle(QStringLiteral("start_f"));
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(13);
    setFont(windowFont);
    // connectStation needs the widgets that createControls makes, and it pushes their first values
    // to the station, so the order of these three calls matters.
    createControls();
    connectStation();
    FormCreate();
}

Tstart_f::~Tstart_f()
{
    // The window goes without a granted close (the end was requested, or the program is
    // ending): the settings are still saved once.
    if (!m_settings.savedSinceRestore())
        saveSettings();
    // The session goes before the controls: nothing it says on its way out reaches them, and
    // the strip that shows its pages goes first.
    m_station->disconnect(this);
    // The strip holds a pointer to m_station->pages(), so it is deleted, and its pointer nulled,
    // before the station that owns the pages is reset.
    delete ImageEnMView1;
    ImageEnMView1 = nullptr;
    m_station.reset();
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

    // Fixed-height band of three panels; the stretch factors give only the picture view (index 1)
    // any extra width, and the panels cannot be collapsed to nothing.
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
    // For example, were kClientWidth 1000, the picture view would start at 1000 - 273 - 224 - 16 =
    // 487 pixels.
    const int middle = kClientWidth - kLeftPanelWidth - kRightPanelWidth - 2 * kSplitterWidth;
    upperBand->setSizes({kLeftPanelWidth, middle, kRightPanelWidth});
    // Handles 1 and 2 sit between the three panels; placeReviewPanel uses the right edge of
    // cxSplitter1 as the left edge of the review panel.
    cxSplitter1 = named(upperBand->handle(1), "cxSplitter1");
    cxSplitter2 = named(upperBand->handle(2), "cxSplitter2");
    column->addWidget(upperBand);

    // The strip takes all height below the band (stretch 1); each resize re-applies the thumbnail
    // layout through ImageEnMView1Resize.
    ImageEnMView1 = named(new ThumbnailStrip(&m_station->pages(), central), "ImageEnMView1");
    ImageEnMView1->setMinimumHeight(kStripHeight);
    column->addWidget(ImageEnMView1, 1);
    connect(ImageEnMView1, &ThumbnailStrip::resized, this,
            [this] { guarded([this] { ImageEnMView1Resize(); }); });

    setCentralWidget(central);
    createMenus();
    // The status bar adds its own height; the widths and the strip keep their sizes. Two rows:
    // the latest outcome across the whole width, where nothing cuts it off, and under it the
    // counters and the Review button.
    scanStatusBar = named(new QStatusBar(this), "scanStatusBar");
    scanStatusBar->setSizeGripEnabled(false);
    auto *rows = named(new QWidget(scanStatusBar), "statusRows");
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(1);
    scanStatus = named(new QLabel(rows), "scanStatus");
    // A long outcome wraps onto a second line instead of widening the window.
    scanStatus->setWordWrap(true);
    scanStatus->setMinimumWidth(1);
    // The Ignored horizontal policy and a minimum width of 1 keep the label's text from setting
    // the status bar's width.
    scanStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Exactly two line spacings plus two pixels, so a wrapped outcome fits on two lines and any
    // third line is cut off.
    scanStatus->setFixedHeight(2 * scanStatus->fontMetrics().lineSpacing() + 2);
    scanStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    scanStatus->setAutoFillBackground(true);
    rowsLayout->addWidget(scanStatus);
    auto *countersRow = named(new QWidget(rows), "countersRow");
    auto *countersLayout = new QHBoxLayout(countersRow);
    countersLayout->setContentsMargins(0, 0, 0, 0);
    // The leading stretch pushes the counters, the review count and the button to the right.
    countersLayout->addStretch(1);
    readStatus = named(new QLabel(countersRow), "readStatus");
    readStatus->setMinimumWidth(1);
    readStatus->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    countersLayout->addWidget(readStatus, 0);
    toReview = named(new QLabel(countersRow), "toReview");
    toReview->setContentsMargins(12, 0, 6, 0);
    countersLayout->addWidget(toReview, 0);
    reviewButton = named(new QPushButton(tr("Review"), countersRow), "reviewButton");
    countersLayout->addWidget(reviewButton);
    rowsLayout->addWidget(countersRow);
    scanStatusBar->addWidget(rows, 1);
    connect(reviewButton, &QPushButton::clicked, this,
            [this] { guarded([this] { reviewButtonClick(); }); });
    // Shows the counters at once, before the first readStatusChanged arrives.
    readStatus->setText(m_station->readStatusText());
    setStatusBar(scanStatusBar);
    // The review panel is a child of the main window rather than the central widget, so it can be
    // laid over the band and strip; it stays hidden until the Review button.
    reviewPanel = named(new ReviewPanel(*m_station, this), "reviewPanel");
    reviewPanel->hide();
    connect(reviewPanel, &ReviewPanel::closeRequested, this, [this] { closeReview(); });
    // Total height is the band, the strip's minimum and the status bar's own hint, so the status
    // bar does not eat into the strip.
    resize(kClientWidth, kUpperBandHeight + kStripHeight + scanStatusBar->sizeHint().height());
}

void Tstart_f::connectStation()
{
    StationController &station = *m_station;
    // Discovery ends on the scan thread; the refill keeps the operator's chosen source when it is
    // still listed.
    connect(&station, &StationController::sourcesChanged, this, [this] { guarded([this] { fillScannerList(); }); });
    connect(&station, &StationController::scanStatusChanged, this, [this] { showScanStatus(); });
    connect(&station, &StationController::readStatusChanged, this, [this](const QString &text) {
        readStatus->setText(text);
        // The counters' row keeps a repeated code in the warning colour until the next page:
        // the outcome row above it moves on at the scan that ends the pass.
        showAsWarning(readStatus, m_station->lastPageRepeated());
    });
    // The controller alone decides when Start Scan and Clear are enabled.
    connect(&station, &StationController::startScanEnabled, cxButton1, &QWidget::setEnabled);
    connect(&station, &StationController::clearEnabled, cxButton2, &QWidget::setEnabled);
    connect(&station, &StationController::layoutRequested, this, [this] { guarded([this] { gridsPropertiesChange(); }); });
    // A reset replaces the whole list, while filed and keyed codes append one line each; the
    // colouring is redone every time because each line's colour depends on its index against the
    // exported count.
    connect(&station, &StationController::listReset, this, [this](const QStringList &codes) {
        data_list->setPlainText(codes.join(QLatin1Char('\n')));
        markExportedCodes();
    });
    connect(&station, &StationController::codeFiled, this, [this](const QString &code) {
        data_list->appendPlainText(code);
        markExportedCodes();
    });
    connect(&station, &StationController::codeKeyed, this, [this](const QString &code) {
        data_list->appendPlainText(code);
        markExportedCodes();
    });
    // An empty text hides the count at zero; the panel reloads only while it is visible, and
    // reviewButtonClick reloads it when it opens.
    connect(&station, &StationController::toReviewChanged, this, [this](int count) {
        toReview->setText(count > 0 ? tr("To review %1").arg(count) : QString());
        if (reviewPanel->isVisible())
            reviewPanel->reload();
    });
    connect(&station, &StationController::exportedCountChanged, this, [this] { markExportedCodes(); });
    // showScanStatus compares the newest outcome against this text, so the warning colour appears
    // on a status change that arrives after this signal.
    connect(&station, &StationController::warningReported, this, [this](const QString &text) {
        m_warningText = text;
        QApplication::beep();
    });
    connect(&station, &StationController::resultsShown, memScanResults, &QPlainTextEdit::setPlainText);
    // A null picture hides the view; otherwise the label takes the picture's own size, unscaled,
    // and the selector frame is hidden.
    connect(&station, &StationController::pictureShown, this, [this](const QImage &picture) {
        if (picture.isNull()) {
            imgScan->hide();
            return;
        }
        imgScan->setPixmap(QPixmap::fromImage(picture));
        imgScan->resize(picture.size());
        imgScan->show();
        shpSelector->hide();
    });
    // The controller's own boxes closed over the window: it is the active form again.
    connect(&station, &StationController::boxClosed, this, [this] {
        if (m_firstShowDone)
            FormActivate();
    });
    // Queued, so the close runs after the controller's current call has returned rather than
    // inside its own signal.
    connect(&station, &StationController::readyToClose, this, &QWidget::close, Qt::QueuedConnection);

    // The controls that the session reads, as they change.
    station.setExportFolder(patch_export->text());
    connect(patch_export, &QLineEdit::textChanged, &station, &StationController::setExportFolder);
    station.setShowDialog(dialog->isChecked());
    connect(dialog, &QCheckBox::toggled, &station, &StationController::setShowDialog);
    station.setContinuousMode(scan_auto_feed->isChecked());
    connect(scan_auto_feed, &QCheckBox::toggled, &station, &StationController::setContinuousMode);
    // This also fires while fillScannerList clears and refills the combo; at index -1 currentData
    // is invalid and setSource receives an empty string.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { m_station->setSource(ComboBox1->currentData().toString()); });

    // Only the operator's choice switches the device, never a refill of the list.
    connect(ComboBox1, &QComboBox::activated, this,
            [this](int index) { guarded([this, index] { ComboBox1Activated(index); }); });
    // Window-modal: the scan goes on when the operator answers.
    station.scanStation().setOptionsEditor(
        [this](const ScanSource &source, const ScanOptionSnapshot &options, ScanStation::OptionsAnswer answer) {
            // Deleted when it closes; finished passes the edited values on Accept and nullopt
            // otherwise. The answer is moved into that connection, so it is called once per
            // finish. open() returns at once, so the scan thread's answer comes later.
            auto *optionsDialog = new ScanOptionsDialog(source.label, options, this);
            optionsDialog->setAttribute(Qt::WA_DeleteOnClose);
            connect(optionsDialog, &QDialog::finished, optionsDialog,
                    [optionsDialog, answer = std::move(answer)](int result) {
                        answer(result == QDialog::Accepted ? std::optional(optionsDialog->editedValues())
                                                           : std::nullopt);
                    });
            optionsDialog->open();
            // The hook runs on the next turn of the event loop, after the dialog has been opened.
            if (m_scanDialogHook)
                QTimer::singleShot(0, optionsDialog, [this, optionsDialog] { m_scanDialogHook(*optionsDialog); });
            // The returned canceller rejects the dialog only while it still exists: QPointer turns
            // null once the dialog deletes itself, and rejecting sends finished, which answers
            // nullopt.
            return std::function<void()>([dialog = QPointer<ScanOptionsDialog>(optionsDialog)] {
                if (dialog)
                    dialog->reject();
            });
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
    // The combo spans all three columns of the first row; column 0 takes the spare width.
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
    cxButton2 = named(new QPushButton(StationController::ClearCaption(), Panel1), "cxButton2");
    buttons->addWidget(cxButton1);
    buttons->addWidget(cxButton2);
    layout->addLayout(buttons);
    connect(cxButton1, &QPushButton::clicked, this, [this] { guarded([this] { cxButton1Click(); }); });
    connect(cxButton2, &QPushButton::clicked, this, [this] { guarded([this] { cxButton2Click(); }); });

    scan_auto_feed = named(new QCheckBox(QStringLiteral("scan ต่อเนื่องทีละแผ่น"), Panel1),
                           "scan_auto_feed");
    layout->addWidget(scan_auto_feed);

    auto *gridRow = new QHBoxLayout;
    cxLabel2 = named(new QLabel(QStringLiteral("Grid"), Panel1), "cxLabel2");
    grids = named(new QSpinBox(Panel1), "grids");
    // The grid value, 1 to 5, is passed to ApplyThumbnailLayout on every change and on each strip
    // resize.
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
    // Checked at click time: while operatorReads() is false, the press is dropped without any
    // message.
    connect(cxButton3, &QPushButton::clicked, this, [this] {
        if (m_station->operatorReads())
            guarded([this] { cxButton3Click(); });
    });
    return Panel1;
}

QWidget *Tstart_f::createImageView()
{
    // imgScan and shpSelector are placed by hand in the frame, outside any layout, so the picture
    // is neither scaled nor centred.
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
    // Starts at DefaultExportFolder(); restoreSettings may replace it on the first showing.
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
    // Adds one named action; with a null handler the action is added but is connected to nothing,
    // so choosing it does nothing.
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
    // The menu opens at the clicked point, mapped from strip to screen coordinates.
    ImageEnMView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ImageEnMView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(ImageEnMView1->mapToGlobal(pos)); });

    // The code list's menu holds one action, the same export as cxButton4.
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
    // Starts from the current folder; a cancelled dialog returns an empty string and leaves the
    // text unchanged.
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QString::fromLatin1(kApplicationTitle), patch_export->text());
    if (!chosen.isEmpty())
        patch_export->setText(chosen);
    // The folder dialog took the focus, so the window is treated as active again, which also
    // starts a new discovery.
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

// Only three values are kept as settings: the export folder, the Show Dialog box and the
// continuous-scan box.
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
    // Starts from the widgets' present values, so any field that m_settings.restore leaves alone
    // keeps what the widgets hold.
    guarded([this] {
        FormSettings settings = currentSettings();
        m_settings.restore(settings);
        applySettings(settings);
    });
    // Filings that a crash or a power cut cut short leave hidden temporary files behind.
    SweepFilingLeftovers(patch_export->text(), CurrentLocalDateTime());
    // Pushes the restored folder again, so the controller holds it even if setText emitted no
    // textChanged.
    m_station->setExportFolder(patch_export->text());
}

void Tstart_f::saveSettings()
{
    guarded([this] { m_settings.save(currentSettings()); });
}

bool Tstart_f::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the export button on the caption row at the right edge: a group 220 wide with an
    // 80-wide button puts it at x = 220 - 80 - 2 = 138, y = 0.
    if (watched == cxGroupBox2 && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        cxButton4->move(cxGroupBox2->width() - cxButton4->width() - 2, 0);
    // The base result is returned, so the group box still handles its own resize and show.
    return QMainWindow::eventFilter(watched, event);
}

void Tstart_f::showEvent(QShowEvent *event)
{
    if (!m_firstShowDone) {
        // The settings come back before anything else of the first showing.
        restoreSettings();
        // The frame, not only the client area, is centred on the screen's available area, when the
        // window has a screen.
        if (const QScreen *screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QMainWindow::showEvent(event);
    // The flag is set before the layout and activation so that messages raised inside them
    // reactivate the form; each runs in its own guarded call, so a failure in one does not skip
    // the other.
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        guarded([this] { gridsPropertiesChange(); });
        guarded([this] { FormActivate(); });
    }
}

void Tstart_f::closeEvent(QCloseEvent *event)
{
    // Several deferred requests may end in a close each (the pass, the scan, the sheet read
    // ahead): the first one granted did it all.
    if (m_closeGranted)
        return;
    // On Wait the close is refused for now; the controller later emits readyToClose, whose queued
    // connection calls close() again.
    if (m_station->requestClose() == StationController::CloseAnswer::Wait) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // Settings are saved and the controller told only when the close is really accepted;
    // savedSinceRestore then keeps the destructor from saving a second time.
    if (event->isAccepted()) {
        m_closeGranted = true;
        saveSettings();
        m_station->closed();
    }
}

void Tstart_f::FormCreate()
{
    guarded([this] {
        // A passing gate leaves nothing to do; the window shows no message and stays open.
        if (PassVisionPluginGate(m_visionPlugin, m_exeDir))
            return;
        // The window is not shown yet, so showMessage does not call FormActivate here.
        showMessage(QString::fromLatin1(kVisionPluginMissingMessage));
        // The event loop is not running yet, where quit() does nothing: the end is queued, so
        // the window is shown and activated once and the program then ends by itself.
        m_terminationRequested = true;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

void Tstart_f::FormActivate()
{
    // Counts each activation; every one asks for a new discovery and refills the list from the
    // sources known right now.
    ++m_activations;
    // Discovery runs on the scan thread; the list fills again when it ends.
    m_station->scanStation().requestDiscovery();
    fillScannerList();
}

void Tstart_f::fillScannerList()
{
    // The operator's choice stays selected while its source is listed (after a message box,
    // a refill by discovery); otherwise the first source is. The device itself only changes
    // by the operator's choice or at Start Scan.
    ComboBox1->clear();
    for (const ScanSource &source : m_station->scanStation().sources())
        ComboBox1->addItem(source.label, source.key);
    // Sources are keyed by item data: with sources A and B and B chosen, index 1 is selected; if
    // the chosen key is absent, index 0; with no sources, -1.
    const int chosen = ComboBox1->findData(m_chosenSource);
    ComboBox1->setCurrentIndex(chosen >= 0 ? chosen : (ComboBox1->count() > 0 ? 0 : -1));
}

void Tstart_f::ComboBox1Activated(int index)
{
    // The key is kept first so that later refills select it, then the device is switched.
    m_chosenSource = ComboBox1->itemData(index).toString();
    m_station->chooseSource(m_chosenSource);
}

void Tstart_f::showScanStatus()
{
    // The newest outcome alone on its row; the ones before it in the tooltip.
    QStringList shown = m_station->statusHistory();
    // After reversing, the newest outcome comes first: a history a, b, c shows c on the row and c,
    // b, a in the tooltip; an empty history shows an empty row.
    std::reverse(shown.begin(), shown.end());
    scanStatus->setText(shown.value(0));
    scanStatus->setToolTip(shown.join(QLatin1Char('\n')));
    // A warning (a repeated code) stands out until the next outcome replaces it.
    showAsWarning(scanStatus, !shown.isEmpty() && shown.first() == m_warningText);
}

void Tstart_f::showAsWarning(QLabel *label, bool warning)
{
    // The dynamic property records the state alongside the colours set below.
    label->setProperty("warning", warning);
    // Starts from the status bar's palette, so turning the warning off restores the bar's own
    // colours; the background is filled only while warning.
    QPalette palette = scanStatusBar->palette();
    if (warning) {
        palette.setColor(QPalette::Window, QColor(0xff, 0xd8, 0x4d));
        palette.setColor(QPalette::WindowText, QColor(0x6b, 0x00, 0x00));
    }
    label->setPalette(palette);
    label->setAutoFillBackground(warning);
    QFont font = label->font();
    font.setBold(warning);
    label->setFont(font);
}

void Tstart_f::markExportedCodes()
{
    // The exported codes greyed: display only, the list and what is written stay as they are.
    const int exported = m_station->exportedCount();
    QTextCharFormat plain;
    plain.setForeground(data_list->palette().color(QPalette::Text));
    QTextCharFormat greyed;
    greyed.setForeground(kExportedCodeColour);
    QTextCharFormat keyed;
    keyed.setForeground(kKeyedCodeColour);
    QTextDocument *document = data_list->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        const int line = block.blockNumber();
        cursor.mergeCharFormat(line < exported ? greyed : m_station->isKeyedCode(line) ? keyed : plain);
    }
}

void Tstart_f::reviewButtonClick()
{
    // The panel over the picture, the list and the strip: the buttons at the left (Start Scan
    // among them) stay in reach.
    m_station->refreshToReview();
    placeReviewPanel();
    reviewPanel->reload();
    reviewPanel->show();
    reviewPanel->raise();
    reviewPanel->codeEdit()->setFocus();
}

void Tstart_f::closeReview()
{
    reviewPanel->hide();
}

void Tstart_f::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Skipped until the review panel and central widget exist, since a resize can come before
    // createControls has finished.
    if (reviewPanel && centralWidget())
        placeReviewPanel();
}

void Tstart_f::placeReviewPanel()
{
    // The central area minus everything left of cxSplitter1's right edge: with the handle at x 273
    // and 8 wide, the panel starts at x 281.
    QRect area = centralWidget()->geometry();
    area.setLeft(area.left() + cxSplitter1->mapTo(centralWidget(), QPoint(cxSplitter1->width(), 0)).x());
    reviewPanel->setGeometry(area);
}

void Tstart_f::ApplyScanSettings()
{
    m_station->applyScanSettings();
}

void Tstart_f::cxButton1Click()
{
    // The operator's press: a stopped run may go again.
    m_station->operatorStartsScan();
}

void Tstart_f::cxButton2Click()
{
    m_station->clear();
}

void Tstart_f::cxButton3Click()
{
    // Reached only when operatorReads() was true at the click.
    m_station->pass();
}

// The button and the list's menu action run the same export.
void Tstart_f::cxButton4Click() { ext1Click(); }

void Tstart_f::gridsPropertiesChange()
{
    // Reapplies the thumbnail layout with the current grid value; called on a grid change, when
    // the controller asks, and after the first showing.
    ApplyThumbnailLayout(*ImageEnMView1, grids->value());
}

void Tstart_f::ImageEnMView1Resize()
{
    // The same layout after the strip changes size, so the thumbnails fit the new width and
    // height.
    ApplyThumbnailLayout(*ImageEnMView1, grids->value());
}

// The page commands of the strip's context menu.
void Tstart_f::RemovePage1Click()
{
    // Each strip menu item sends one page command; the controller picks the page it acts on.
    m_station->pageCommand(StationController::PageCommand::Delete);
}

void Tstart_f::N1Click()
{
    m_station->pageCommand(StationController::PageCommand::MoveToFront);
}

void Tstart_f::N11Click()
{
    m_station->pageCommand(StationController::PageCommand::MoveForward);
}

void Tstart_f::iff1Click()
{
    m_station->pageCommand(StationController::PageCommand::Rotate180);
}

void Tstart_f::N901Click()
{
    m_station->pageCommand(StationController::PageCommand::Rotate90);
}

void Tstart_f::ext1Click()
{
    m_station->exportList();
}

void Tstart_f::DecodeImageFile(const QString &fileName, const QImage &scanned)
{
    // Passes both the file name and the image already scanned to the controller's read.
    m_station->readImageFile(fileName, scanned);
}

#pragma once

#include "app/SettingsStore.h"
#include "app/VisionPlugin.h"
#include "base/Guarded.h"
#include "reading/DecodeRunner.h"
#include "station/StationController.h"

#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class FolderOpener;
class MessageSink;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QStatusBar;
class ScanOptionsDialog;
class ScanStation;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QToolButton;
class QWidget;
class ThumbnailStrip;

// The main window: every control the operator works with, and the event handlers, each of which
// forwards to the operator's session (StationController) and shows what it says. Controls show
// state; what is filed or exported lives in the controller.
class ReviewPanel;

class Tstart_f : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 1112;
    static constexpr int kUpperBandHeight = 268;
    static constexpr int kStripHeight = 362;
    // The colour of the codes in data_list that an export took.
    static constexpr QColor kExportedCodeColour{0x90, 0x90, 0x90};
    // A code the operator gave for a page in review: marked by colour only.
    static constexpr QColor kKeyedCodeColour{0x10, 0x50, 0xb0};

    // settingsPath: Quorvel.ini beside the executable; exeDir: the executable's folder,
    // where the vision plugin is looked for.
    Tstart_f(MessageSink &messages, const QString &settingsPath, const QString &exeDir,
             QWidget *parent = nullptr);
    ~Tstart_f() override;

    // Event handlers, named after component and event.
    void FormCreate();
    void FormActivate();
    void ApplyScanSettings();
    void cxButton1Click();
    void cxButton2Click();
    void cxButton3Click();
    void cxButton4Click();
    void gridsPropertiesChange();
    void ImageEnMView1Resize();
    void RemovePage1Click();
    void N1Click();
    void N11Click();
    void iff1Click();
    void N901Click();
    void ext1Click();

    // Reads one ticket image: shows it, decodes it, files it under its ticket code in the day
    // folder and lists the code. scanned is the page as scanned (the strip's image), for a
    // second look when the page image gives nothing. Failures to load the file leave it;
    // failures of the decode and the filing are shown as "error : <message>".
    void DecodeImageFile(const QString &fileName, const QImage &scanned = QImage());

    // Where each page's decode runs: a worker thread, while the window waits in an event loop
    // (tests put an inline runner here).
    void setDecodeRunner(std::unique_ptr<DecodeRunner> runner) { m_station->setDecodeRunner(std::move(runner)); }
    DecodeRunner &decodeRunner() { return m_station->decodeRunner(); }

    // The operator's session behind the controls.
    StationController &station() { return *m_station; }
    // Scan and reading pass in continuous mode, and the pass's blocking of other commands.
    ContinuousRun &chain() { return m_station->run(); }

    // The counters of the run since the last clear, repeated codes and the review folder.
    // Long tests switch the keeping off here (ledger().setKeeping(false)).
    ReadingLedger &ledger() { return m_station->ledger(); }
    // The Review button: opens today's review folder through the folder opener.
    void reviewButtonClick();

    // The ticket codes waiting for export, as filed (the data_list control shows them).
    const QStringList &dataList() const { return m_station->codes(); }
    // Where folders are opened for the operator: the desktop's file browser unless replaced
    // (tests record them). The opener must outlive the window.
    void setFolderOpener(FolderOpener &opener) { m_station->setFolderOpener(opener); }
    // The picture being read, as loaded (imgScan shows it).

    // The program's message boxes; the window is activated again when one closes.
    void showMessage(const QString &text);
    void showError(const QString &message);

    // The scanning station behind ComboBox1, Start Scan and clear.
    ScanStation &scanStation() { return m_station->scanStation(); }
    // Tests: runs on the options dialog of Show Dialog once it is up (to set values and press
    // Scan or Cancel), instead of an operator.
    void setScanDialogHookForTesting(std::function<void(ScanOptionsDialog &)> hook)
    {
        m_scanDialogHook = std::move(hook);
    }

    // Keeps what a crash would lose (the codes waiting for export, the strip's pages) in folder
    // as it changes, after first offering back, with one question, what an earlier run left
    // there. The program calls it once the window is shown; without it nothing is kept.
    void startRecoveryStore(const QString &folder) { m_station->startRecoveryStore(folder); }

    // How many times FormActivate ran.
    int activationCount() const { return m_activations; }
    bool terminationRequested() const { return m_terminationRequested; }
    SettingsStore &settingsStore() { return m_settings; }

    // Controls, by their designer names.
    QWidget *Panel1 = nullptr;
    QWidget *Panel2 = nullptr;
    QSplitter *upperBand = nullptr;
    QWidget *cxSplitter1 = nullptr;
    QWidget *cxSplitter2 = nullptr;
    QFrame *ImageEnView1 = nullptr;
    QLabel *imgScan = nullptr;
    QFrame *shpSelector = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QCheckBox *dialog = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QPushButton *cxButton1 = nullptr;
    QPushButton *cxButton2 = nullptr;
    QCheckBox *scan_auto_feed = nullptr;
    QLabel *cxLabel2 = nullptr;
    QSpinBox *grids = nullptr;
    QPushButton *cxButton3 = nullptr;
    QGroupBox *cxGroupBox1 = nullptr;
    QPlainTextEdit *memScanResults = nullptr;
    QGroupBox *cxGroupBox2 = nullptr;
    QPlainTextEdit *data_list = nullptr;
    QPushButton *cxButton4 = nullptr;
    QLabel *cxLabel1 = nullptr;
    QLineEdit *patch_export = nullptr;
    QToolButton *patch_exportButton = nullptr;
    ThumbnailStrip *ImageEnMView1 = nullptr;
    // Under the strip: why the scanner stopped, with the last few scan outcomes.
    QStatusBar *scanStatusBar = nullptr;
    QLabel *scanStatus = nullptr;
    // At its right: the counters of the run and what the last page left to say, then Review.
    QLabel *readStatus = nullptr;
    // "To review N": the pages waiting in the review panel.
    QLabel *toReview = nullptr;
    QPushButton *reviewButton = nullptr;
    // Over the window's upper band and strip while the operator settles pages in review.
    ReviewPanel *reviewPanel = nullptr;
    // The review panel closed again.
    void closeReview();
    void placeReviewPanel();
    QMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *RemovePage1 = nullptr;
    QAction *N1 = nullptr;
    QAction *N11 = nullptr;
    QAction *iff1 = nullptr;
    QAction *N901 = nullptr;
    QAction *N4 = nullptr;
    QAction *Load1 = nullptr;
    QAction *ext1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    QWidget *createLeftPanel();
    QWidget *createImageView();
    QWidget *createRightPanel();
    void createMenus();
    void browseExportFolder();
    void connectStation();
    void fillScannerList();
    void ComboBox1Activated(int index);
    void showScanStatus();
    // A status label in the warning colour (bold, dark red on yellow), or back to plain.
    void showAsWarning(QLabel *label, bool warning);
    // Greys the codes of data_list that an export took.
    void markExportedCodes();
    FormSettings currentSettings() const;
    void applySettings(const FormSettings &settings);
    void restoreSettings();
    void saveSettings();

    // Runs one event handler (RunGuarded): whatever escapes it is shown in the default error box.
    template <typename Handler> void guarded(Handler &&handler);

    MessageSink &m_messages;
    SettingsStore m_settings;
    QString m_exeDir;
    VisionPluginLoader m_visionPlugin;
    bool m_firstShowDone = false;
    bool m_terminationRequested = false;
    int m_activations = 0;
    std::unique_ptr<FolderOpener> m_desktopFolderOpener;
    std::unique_ptr<StationController> m_station;
    std::function<void(ScanOptionsDialog &)> m_scanDialogHook;
    QString m_chosenSource; // the key of the source the operator chose in ComboBox1
    bool m_closeGranted = false;
    QString m_warningText; // the last status text the controller flagged as a warning
};

template <typename Handler> void Tstart_f::guarded(Handler &&handler)
{
    RunGuarded(std::forward<Handler>(handler), [this](const QString &message) { showError(message); });
}

// The one main window of the program.
extern Tstart_f *start_f;

#pragma once

#ifndef Q_MOC_RUN // moc can't read the standard coroutine header
#include "base/CallbackAwaiter.h"
#include "base/Task.h"
#endif
#include "scan/ReadAheadQueue.h"
#include "scan/ScanOption.h"
#include "scan/SheetAcquirer.h"

#include <QObject>
#include <QStringList>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class StripPages;

// A scan source of the scanner list.
struct ScanSource {
    QString key;   // the SANE device name, or the folder's path
    QString label; // "vendor model (device name)", or "Folder: <path>"
    bool folder = false;
    bool operator==(const ScanSource &other) const = default;
};

// The window's scanning station: the list of sources, the selected one, the recorded scan
// settings and the acquisition of one sheet into the strip. Lives on the GUI thread and keeps
// one scan thread of its own, on which every SANE call is made (init, discovery, open, options,
// start, read, close, exit); only a cancel comes from the GUI thread, as SANE allows. The scan
// thread only scans: what it brings comes back through the main loop, and the GUI thread never
// waits for it.
//
// Read-ahead: in continuous mode a feeder scanner can take the next sheets while the ones before
// are read. Armed after a sheet arrived, the scan thread starts the next sheet at once; each one
// that arrives with a page is held and, while fewer than kReadAheadSheets are arriving or held,
// the one after it is started at once, so the feeder keeps going while two pages wait (a FIFO:
// sheets still arrive one at a time, as the device feeds them). A sheet that brings no page
// (feeder empty, a fault) ends the chain and waits in its turn. Each acquire() takes the oldest
// over, held or still arriving, as if it had scanned it then: same page, same insertion rule,
// same status texts. A sheet read ahead is out of the feeder, so it is never dropped: when no
// acquire() comes for them (the run stopped), releaseReadAhead() puts them after the strip's
// last page, in order. While any is arriving or held they count as a running acquisition for a
// restart (clear, a change of source) and for a close. ReadAheadQueue keeps the sheets' and the
// chain's states; the station starts the scans it asks for and does what each arrival calls for.
class ScanStation : public QObject
{
    Q_OBJECT
  public:
    // Opens the options dialog on the GUI thread: the device's options (and for a folder its
    // path and the files waiting). It answers, once, with the edited values, or nothing when the
    // operator cancelled; what it returns closes the dialog unanswered (a close of the window),
    // which then answers nothing.
    using OptionsAnswer = std::function<void(std::optional<ScanOptionValues>)>;
    using OptionsEditor =
        std::function<std::function<void()>(const ScanSource &, const ScanOptionSnapshot &, OptionsAnswer)>;
    // Makes the device for a source on the scan thread, in place of the station's own SANE or
    // folder device (benchmarks put a scanner's pace around a folder here; OwnDevice() gives the
    // station's own device to wrap).
    using DeviceFactory = std::function<std::unique_ptr<ScanDevice>(const ScanSource &)>;

    enum class ReadAhead { Off, On };
    // The most sheets read ahead at once, arriving and held together.
    static constexpr int kReadAheadSheets = 2;

    // Runs on the scan thread for each sheet read ahead that brought a page, before the GUI
    // thread hears of it; what it returns comes with sheetHeld. Set it before the run starts.
    using ArrivalHandOff = std::function<QVariant(const QImage &page)>;

    explicit ScanStation(QStringList folderSources, ReadAhead readAhead = ReadAhead::Off,
                         QObject *parent = nullptr);
    ~ScanStation() override;

    // The folders of QUORVEL_FOLDER_SOURCES (separated by ":"; empty parts left out).
    static QStringList FolderSourcesFromEnvironment();
    // On, unless QUORVEL_READ_AHEAD is "0" (benchmarks measure the station both ways).
    static ReadAhead ReadAheadFromEnvironment();

    // Starts device discovery on the scan thread, unless one has found devices already or one
    // is running; one that found nothing is tried again at the next request.
    void requestDiscovery();
    // A discovery runs; sourcesChanged() comes when it has ended.
    bool discoveryRunning() const { return m_discoveryRunning; }
    // Every source once, in a stable order: the SANE devices by name, then the folders.
    QVector<ScanSource> sources() const;

    // The operator's choice of source; the previous device is closed.
    void selectSource(const QString &key);
    const QString &selectedSource() const { return m_selected; }

    // Applies from the next sheet started: a sheet read ahead keeps what it was started with (the
    // status bar says so).
    void setSettings(const ScanSettings &settings);
    const ScanSettings &settings() const { return m_settings; }
    void setOptionsEditor(OptionsEditor editor) { m_optionsEditor = std::move(editor); }
    void setDeviceFactory(DeviceFactory factory);
    void setArrivalHandOff(ArrivalHandOff handOff);
    // The station's own device for a source (a folder device, or the SANE device), for a factory
    // that wraps it. Made on the scan thread, where the station's SANE session is open for it.
    static std::unique_ptr<ScanDevice> OwnDevice(const ScanSource &source);

    // Acquires one sheet from the selected source into pages. The insertion position is taken
    // now: the selected page, or after the last page; the page that arrives goes there, cut back
    // to the number of pages then. done(true) once a page was added, done(false) when the scan
    // ended without one: from the main loop when the sheet comes, at once when the request is
    // refused (an acquisition runs) or a sheet read ahead is there already.
    // With visibleDialog set, the options editor is asked first; its cancel brings no page.
    // The oldest sheet read ahead is taken over instead of scanning one (its fault, if it
    // brought one, is reported now), without the options editor.
    void acquire(StripPages &pages, std::function<void(bool)> done);
    // A sheet is on its way into the strip through acquire().
    bool isAcquiring() const { return m_acquiring; }
    // Stops a running acquisition (sane_cancel); it then brings no page.
    void cancel();
    // A close request: no further sheet is read ahead. The sheet on its way (read ahead, or
    // Start Scan's own) gets up to `wait` to arrive before its scan is cancelled (the status bar
    // says so): it may be out of the feeder already. A scan whose options dialog is still up is
    // cancelled now, since nothing has left the feeder. A sheet cut off in this way is no page.
    // Sheets held are left for releaseReadAhead(), which the stopped run calls.
    void cancelForClose(std::chrono::milliseconds wait);
    // Starts over: the device is closed now, or when the running acquisition or the last sheet
    // read ahead has been taken (no further one is started), so that the next sheet comes from a
    // freshly opened device (a folder source starts at its first file).
    void restart();

    // Arms the read-ahead after a sheet arrived in continuous mode: the next sheet is started
    // now, and the ones after it as each arrives, held for the next acquire()s. Not armed when
    // switched off, with the options dialog asked for, for a source without a feeder, when
    // another source was chosen since the last sheet, while a sheet is arriving, with
    // kReadAheadSheets held already, or once a sheet held brought no page or the read-ahead was
    // released, restarted or cancelled (until its last sheet has been taken).
    // pages: where releaseReadAhead() puts the sheets.
    void readAhead(StripPages &pages);
    // A sheet read ahead is arriving or held.
    bool hasReadAhead() const { return !m_ahead.empty(); }
    // At least one sheet read ahead is held.
    bool holdsSheet() const { return sheetsHeld() > 0; }
    // The sheets read ahead, arriving and held; and those of them held.
    int sheetsReadAhead() const { return m_ahead.size(); }
    int sheetsHeld() const { return m_ahead.held(); }
    const ReadAheadQueue &readAheadQueue() const { return m_ahead; }
    // No acquire() will come for the sheets read ahead (the run stopped and no pass is running):
    // those held go after the last page now, in order, and one still arriving as soon as it
    // arrives; nothing more is started. A fault one brought is reported in its turn. One that a
    // running acquire() waits for is that acquire()'s; the rest follow when it has returned.
    void releaseReadAhead();
    // The run ends after the sheets read ahead now (continuous mode was switched off): none is
    // started after them. They still come, and wait for acquire() or releaseReadAhead().
    void endReadAhead();
    // How long the station's end waits for the scan thread (a device stuck in a cancel).
    static constexpr std::chrono::milliseconds kEndWait{5000};
    // Pages taken from the read-ahead buffer since the station was made.
    int pagesReadAhead() const { return m_pagesReadAhead; }

    // Whether the source of the last sheet has a document feeder.
    bool lastSourceHasFeeder() const { return m_lastHasFeeder; }

    // Says what happened (statusReported); the session keeps the status history.
    void report(const QString &text);

    // The files of the source that were skipped as unreadable and not delivered since, as the
    // last sheet taken (or taken over from the read-ahead) found them; 0 again once the source
    // starts over (restart(), a clear, another source). With the sheets of a folder source it
    // adds up to the files that left it (a multi-page TIFF gives a sheet per page). The window
    // shows it beside its counters (ReadingLedger::setSkippedFiles).
    int skippedFiles() const { return m_skippedFiles; }

  signals:
    void sourcesChanged();
    // An outcome or a notice of the station's, for the status bar.
    void statusReported(const QString &text);
    // A page read ahead arrived and is held: it is out of the feeder and not yet in the strip.
    // handOff: what the arrival hand-off made of it (null without one); key: the page's key,
    // which it keeps in the strip.
    void sheetHeld(const QImage &page, const QVariant &handOff, const PageKey &key);
    // A sheet read ahead left the read-ahead: it went into the strip, or it brought no page.
    void readAheadEnded();
    // releaseReadAhead() put a page into the strip (no acquire() returned it).
    void pageReleased();

  private:
    struct Worker;
    // Runs work on the scan thread and awaits its result, which comes back through the main loop.
    template <typename Result> CallbackAwaiter<Result> onScanThread(std::function<Result()> work);
    Task<bool> acquireSheet(StripPages &pages);
    std::optional<ScanSource> findSource(const QString &key) const;
    static SheetResult TakeSheet(Worker &worker, const ScanSource &source,
                                 const std::atomic<bool> &cancelled, const ScanSettings &settings,
                                 const std::optional<ScanOptionValues> &edited);
    // Whether the sheet after one from source, which showed whether it came from a feeder, may
    // be read ahead now.
    bool feedsAhead(const QString &source, bool hasFeeder) const;
    void startNextSheet(const ScanSource &source);
    void aheadArrived(const SheetResult &sheet, const QVariant &handOff);
    ReadAheadQueue::Sheet takeOldest();
    // Reports the sheet's outcome and puts its page at position, cut back to the pages there are.
    void deliver(const SheetResult &sheet, const QString &where, StripPages &pages, int position, PageKey key = {});
    void acquisitionEnded();
    void reportChangeWhileAhead(const QString &what);

    QStringList m_folders;
    QVector<ScanSource> m_saneSources;
    bool m_discoveryRunning = false;
    bool m_discoveryFoundDevices = false;
    QString m_selected;
    ScanSettings m_settings;
    OptionsEditor m_optionsEditor;
    bool m_acquiring = false;
    bool m_askingOptions = false; // an acquire() waits for the options dialog, before any feed
    std::function<void()> m_dismissOptions; // closes that dialog unanswered
    bool m_restartPending = false;
    bool m_lastHasFeeder = false;
    QString m_lastSource; // the source of the last sheet
    std::atomic<bool> m_cancelled{false};

    bool m_readAheadEnabled = false;
    ReadAheadQueue m_ahead;
    QPointer<StripPages> m_aheadPages;
    bool m_changeReported = false;
    int m_pagesReadAhead = 0;
    int m_skippedFiles = 0;
    ArrivalHandOff m_arrivalHandOff; // copied into each sheet's work on the scan thread
    QTimer m_closeWait;
    std::function<void()> m_takeOver; // an acquire() waiting for the oldest sheet read ahead
    Task<bool> m_acquisition;         // the acquire() under way

    // Owned, but left running (and leaked) when a device hangs past kEndWait at the end: a
    // running QThread can't be destroyed, and the program is ending anyway.
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;     // lives on the scan thread; queued work runs in its thread
    std::unique_ptr<Worker> m_worker; // touched on the scan thread only (cancel aside)
};

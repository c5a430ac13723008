#pragma once

#include "scan/ScanOption.h"
#include "scan/SheetAcquirer.h"

#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;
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
// start, read, close, exit); only a cancel comes from the GUI thread, as SANE allows. While the
// scan thread works the GUI thread waits in an event loop, so the window stays live.
class ScanStation : public QObject
{
    Q_OBJECT
  public:
    // Shows the options dialog on the GUI thread: the device's options (and for a folder its
    // path and the files waiting); the edited values, or nothing when the operator cancelled.
    using OptionsEditor = std::function<std::optional<ScanOptionValues>(
        const ScanSource &, const ScanOptionSnapshot &)>;
    // Makes the device for a source on the scan thread, in place of the station's own SANE or
    // folder device (benchmarks put a scanner's pace around a folder here).
    using DeviceFactory = std::function<std::unique_ptr<ScanDevice>(const ScanSource &)>;

    explicit ScanStation(QStringList folderSources, QObject *parent = nullptr);
    ~ScanStation() override;

    // The folders of QUORVEL_FOLDER_SOURCES (separated by ":"; empty parts left out).
    static QStringList FolderSourcesFromEnvironment();

    // Starts device discovery on the scan thread, unless one has found devices already or one
    // is running; one that found nothing is tried again at the next request.
    void requestDiscovery();
    bool discoveryRunning() const { return m_discoveryRunning; }
    // Waits in an event loop until a running discovery has ended.
    void waitForDiscovery();
    // Every source once, in a stable order: the SANE devices by name, then the folders.
    QVector<ScanSource> sources() const;

    // The operator's choice of source; the previous device is closed.
    void selectSource(const QString &key);
    const QString &selectedSource() const { return m_selected; }

    void setSettings(const ScanSettings &settings) { m_settings = settings; }
    const ScanSettings &settings() const { return m_settings; }
    void setOptionsEditor(OptionsEditor editor) { m_optionsEditor = std::move(editor); }
    void setDeviceFactory(DeviceFactory factory);

    // Acquires one sheet from the selected source into pages. The insertion position is taken
    // now: the selected page, or after the last page; the page that arrives goes there, cut back
    // to the number of pages then. Returns when the sheet has arrived or the scan has ended:
    // true when a page was added. A request while an acquisition runs returns false at once.
    // With visibleDialog set, the options editor is asked first; its cancel brings no page.
    bool acquire(StripPages &pages);
    bool isAcquiring() const { return m_acquiring; }
    // Stops a running acquisition (sane_cancel); it then brings no page.
    void cancel();
    // Starts over: the device is closed now, or when the running acquisition ends, so that
    // the next sheet comes from a freshly opened device (a folder source starts at its first file).
    void restart();

    // Whether the source of the last sheet has a document feeder.
    bool lastSourceHasFeeder() const { return m_lastHasFeeder; }
    // The newest status texts, newest last (at most kHistory).
    static constexpr int kHistory = 5;
    const QStringList &statusHistory() const { return m_history; }

    // Adds a text to the status history (the window's own reasons, e.g. a stopped run).
    void report(const QString &text);

  signals:
    void sourcesChanged();
    void statusReported(const QString &text);

  private:
    struct Worker;
    template <typename Result> Result runOnScanThread(std::function<Result()> work);
    std::optional<ScanSource> findSource(const QString &key) const;

    QStringList m_folders;
    QVector<ScanSource> m_saneSources;
    bool m_discoveryRunning = false;
    bool m_discoveryFoundDevices = false;
    QString m_selected;
    ScanSettings m_settings;
    OptionsEditor m_optionsEditor;
    bool m_acquiring = false;
    bool m_restartPending = false;
    bool m_lastHasFeeder = false;
    QStringList m_history;
    std::atomic<bool> m_cancelled{false};

    QThread m_thread;
    QObject *m_context = nullptr;     // lives on the scan thread; queued work runs in its thread
    std::unique_ptr<Worker> m_worker; // touched on the scan thread only (cancel aside)
};

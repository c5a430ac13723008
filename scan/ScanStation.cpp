#include "scan/ScanStation.h"

#include <QCoreApplication>

#include "scan/FolderScanDevice.h"
#include "scan/SaneScanDevice.h"
#include "scan/SaneSession.h"
#include "strip/StripPages.h"

#include <QDir>
#include <QPointer>
#include <QTime>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

// What lives on the scan thread: the SANE session and the open device.
struct ScanStation::Worker {
    std::unique_ptr<SaneSession> session;
    std::mutex deviceMutex; // the device pointer, between the scan thread and a cancel
    std::unique_ptr<ScanDevice> device;
    std::unique_ptr<FeederQuirks> quirks;
    ScanSource current;
    DeviceFactory factory;

    SaneSession &ensureSession()
    {
        if (!session)
            session = std::make_unique<SaneSession>();
        return *session;
    }

    void closeDevice()
    {
        std::unique_ptr<ScanDevice> closing;
        {
            std::lock_guard lock(deviceMutex);
            closing = std::move(device);
        }
        if (closing)
            closing->close();
        quirks.reset();
        current = {};
    }

    ScanDevice *deviceFor(const ScanSource &source, const std::atomic<bool> &cancelled)
    {
        if (device && current == source)
            return device.get();
        closeDevice();
        // A SANE device needs the session, whether the station makes it or a factory wraps it.
        if (!source.folder)
            ensureSession();
        std::unique_ptr<ScanDevice> made = factory ? factory(source) : OwnDevice(source);
        quirks = std::make_unique<FeederQuirks>(cancelled);
        current = source;
        std::lock_guard lock(deviceMutex);
        device = std::move(made);
        return device.get();
    }

    void cancelDevice()
    {
        std::lock_guard lock(deviceMutex);
        if (device)
            device->cancel();
    }
};

ScanStation::ScanStation(QStringList folderSources, ReadAhead readAhead, QObject *parent)
    : QObject(parent), m_folders(std::move(folderSources)),
      m_readAheadEnabled(readAhead == ReadAhead::On),
      m_ahead(kReadAheadSheets, [this](const QString &source, bool hasFeeder) { return feedsAhead(source, hasFeeder); }),
      m_worker(std::make_unique<Worker>())
{
    m_folders.removeDuplicates();
    m_closeWait.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the sheet gets its whole wait.
    m_closeWait.setTimerType(Qt::PreciseTimer);
    connect(&m_closeWait, &QTimer::timeout, this, [this] {
        if (!hasReadAhead()) {
            if (!m_acquiring)
                return;
            report(QCoreApplication::translate("ScanStation", "Closing: the sheet being scanned did not arrive "
                                                              "within %1 s; its scan was cancelled")
                       .arg(m_closeWait.interval() / 1000.0));
            cancel();
            return;
        }
        if (!m_ahead.arriving())
            return;
        report(QCoreApplication::translate("ScanStation", "Closing: the sheet read ahead did not arrive within %1 s; its scan "
                              "was cancelled")
                   .arg(m_closeWait.interval() / 1000.0));
        cancel();
    });
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("scan"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

ScanStation::~ScanStation()
{
    cancel();
    m_closeWait.stop();
    // The devices are closed and SANE ends on the scan thread, after whatever runs there now.
    // Nothing of this station's is touched there any more: what is still queued for it finds
    // the station gone only through the worker, which lives on until the thread has ended.
    Worker *worker = m_worker.get();
    QMetaObject::invokeMethod(
        m_context,
        [worker] {
            worker->closeDevice();
            worker->session.reset();
            // After the last of the station's work there, never before it.
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (m_thread->wait(QDeadlineTimer(kEndWait))) {
        delete m_thread;
        return;
    }
    // A device stuck inside the backend (a SANE backend's cancel that never returns) keeps the
    // scan thread: it is left to the program's end instead of holding the program up.
    std::fprintf(stderr, "quorvel: the scan thread did not end within %lld s; it is left running\n",
                 static_cast<long long>(kEndWait.count() / 1000));
    (void)m_worker.release();
}

QStringList ScanStation::FolderSourcesFromEnvironment()
{
    return qEnvironmentVariable("QUORVEL_FOLDER_SOURCES")
        .split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

ScanStation::ReadAhead ScanStation::ReadAheadFromEnvironment()
{
    return qEnvironmentVariable("QUORVEL_READ_AHEAD") == QStringLiteral("0") ? ReadAhead::Off
                                                                           : ReadAhead::On;
}

std::unique_ptr<ScanDevice> ScanStation::OwnDevice(const ScanSource &source)
{
    if (source.folder)
        return std::make_unique<FolderScanDevice>(source.key);
    return std::make_unique<SaneScanDevice>(source.key);
}

void ScanStation::setArrivalHandOff(ArrivalHandOff handOff)
{
    m_arrivalHandOff = std::move(handOff);
}

void ScanStation::setDeviceFactory(DeviceFactory factory)
{
    Worker *worker = m_worker.get();
    // Before any sheet asked for after it: the scan thread takes its work in order.
    QMetaObject::invokeMethod(
        m_context,
        [worker, factory = std::move(factory)] {
            worker->closeDevice();
            worker->factory = factory;
        },
        Qt::QueuedConnection);
}

template <typename Result> CallbackAwaiter<Result> ScanStation::onScanThread(std::function<Result()> work)
{
    return CallbackAwaiter<Result>([this, work = std::move(work)](typename CallbackAwaiter<Result>::Answer answer) {
        QMetaObject::invokeMethod(
            m_context,
            [this, work, answer = std::move(answer)]() mutable {
                Result result = work();
                // Back on the GUI thread; dropped with the station if it went meanwhile.
                QMetaObject::invokeMethod(
                    this, [answer = std::move(answer), result = std::move(result)]() mutable { answer(std::move(result)); },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    });
}

void ScanStation::requestDiscovery()
{
    if (m_discoveryRunning || m_discoveryFoundDevices)
        return;
    m_discoveryRunning = true;
    Worker *worker = m_worker.get();
    QMetaObject::invokeMethod(
        m_context,
        [this, worker] {
            const QVector<SaneDeviceInfo> found = worker->ensureSession().devices();
            QMetaObject::invokeMethod(
                this,
                [this, found] {
                    m_discoveryRunning = false;
                    m_discoveryFoundDevices = !found.isEmpty();
                    m_saneSources.clear();
                    for (const SaneDeviceInfo &device : found)
                        m_saneSources.append({device.name, device.label(), false});
                    emit sourcesChanged();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

QVector<ScanSource> ScanStation::sources() const
{
    QVector<ScanSource> all = m_saneSources;
    for (const QString &folder : m_folders)
        all.append({folder, QStringLiteral("Folder: ") + folder, true});
    return all;
}

std::optional<ScanSource> ScanStation::findSource(const QString &key) const
{
    for (const ScanSource &source : sources())
        if (source.key == key)
            return source;
    return std::nullopt;
}

void ScanStation::selectSource(const QString &key)
{
    if (key == m_selected)
        return;
    m_selected = key;
    if (hasReadAhead() && key != m_ahead.oldest().source)
        reportChangeWhileAhead(QCoreApplication::translate("ScanStation", "The scanner chosen applies"));
    // The previous device is closed at once, unless a sheet is on its way from it: then when
    // that acquisition ends.
    restart();
}

SheetResult ScanStation::TakeSheet(Worker &worker, const ScanSource &source,
                                   const std::atomic<bool> &cancelled, const ScanSettings &settings,
                                   const std::optional<ScanOptionValues> &edited)
{
    SheetResult sheet;
    try {
        ScanDevice *device = worker.deviceFor(source, cancelled);
        SheetAcquirer acquirer(*device, *worker.quirks, cancelled);
        sheet = acquirer.acquire(settings, edited ? &*edited : nullptr);
    } catch (const std::exception &) {
        // Whatever ends the acquisition brings no page (a page too large to hold, ...).
        sheet = {};
        sheet.status = ScanStatus::IoError;
        std::lock_guard lock(worker.deviceMutex);
        if (worker.device)
            worker.device->cancel();
    }
    // A device that failed this way may be gone: the next sheet opens it afresh.
    if (sheet.status == ScanStatus::IoError || sheet.status == ScanStatus::NoDevice)
        worker.closeDevice();
    return sheet;
}

void ScanStation::acquire(StripPages &pages, std::function<void(bool)> done)
{
    if (m_acquiring) {
        done(false);
        return;
    }
    m_acquiring = true;
    m_acquisition = acquireSheet(pages);
    m_acquisition.start([this, done = std::move(done)](std::exception_ptr failure) {
        // Whatever ends the acquisition brings no page; the status bar has said why.
        bool pageAdded = false;
        if (failure) {
            if (m_acquiring)
                acquisitionEnded();
        } else {
            pageAdded = m_acquisition.result();
        }
        done(pageAdded);
    });
}

Task<bool> ScanStation::acquireSheet(StripPages &pages)
{
    const int selectedPage = pages.selectedImage();
    const int position = selectedPage >= 0 ? selectedPage : pages.imageCount();

    if (hasReadAhead()) {
        // The oldest sheet read ahead is this acquisition's sheet: it is awaited if it is on its
        // way. Claimed, it is no release's any more.
        if (!m_ahead.ask()) {
            CallbackAwaiter<bool> arrival([this](CallbackAwaiter<bool>::Answer arrived) {
                m_takeOver = [arrived = std::move(arrived)] { arrived(true); };
            });
            co_await arrival;
        }
        const ReadAheadQueue::Sheet taken = takeOldest();
        if (taken.result.status == ScanStatus::Good)
            ++m_pagesReadAhead;
        deliver(taken.result, taken.source, pages, position, taken.key);
        // Still acquiring while this is told: the caller of acquire() goes on from here itself.
        emit readAheadEnded();
        acquisitionEnded();
        // A release that came while this sheet was taken over left the ones after it to now.
        if (m_ahead.chain() == ReadAheadQueue::Chain::Released)
            releaseReadAhead();
        co_return taken.result.status == ScanStatus::Good;
    }

    m_cancelled = false;
    SheetResult result;
    const std::optional<ScanSource> found = findSource(m_selected);
    if (!found) {
        result.status = ScanStatus::NoDevice;
    } else {
        const ScanSource source = *found;
        Worker *worker = m_worker.get();
        const std::atomic<bool> *cancelled = &m_cancelled;
        std::optional<ScanOptionValues> edited;
        bool go = true;
        if (m_settings.visibleDialog && m_optionsEditor) {
            m_askingOptions = true;
            struct Snapshot {
                ScanStatus status = ScanStatus::Good;
                std::optional<ScanOptionSnapshot> options;
                QStringList notices;
            };
            const ScanSettings settings = m_settings;
            // Each wait is a named awaiter: GCC 12 mishandles temporaries that live across a
            // co_await (it may destroy them twice).
            auto snapshotTaken = onScanThread<Snapshot>([worker, source, cancelled, settings] {
                Snapshot s;
                try {
                    ScanDevice *device = worker->deviceFor(source, *cancelled);
                    SheetAcquirer acquirer(*device, *worker->quirks, *cancelled);
                    s.options = acquirer.snapshot(settings, s.status);
                    s.notices = device->takeNotices();
                } catch (const std::exception &) {
                    // Nothing may escape on the scan thread, where it would end the program.
                    s.status = ScanStatus::IoError;
                    s.options.reset();
                }
                return s;
            });
            const Snapshot snapshot = co_await snapshotTaken;
            result.status = snapshot.status;
            result.notices = snapshot.notices;
            go = snapshot.options.has_value() && !m_cancelled;
            if (go) {
                const ScanOptionSnapshot options = *snapshot.options;
                CallbackAwaiter<std::optional<ScanOptionValues>> answered(
                    [this, source, options](CallbackAwaiter<std::optional<ScanOptionValues>>::Answer answer) {
                        m_dismissOptions = m_optionsEditor(source, options, std::move(answer));
                    });
                edited = co_await answered;
                m_dismissOptions = nullptr;
                // A close of the window while the dialog was open cancels the scan too.
                if (!edited || m_cancelled) {
                    result.status = ScanStatus::Cancelled;
                    go = false;
                }
            }
            m_askingOptions = false;
        }
        if (go) {
            const ScanSettings settings = m_settings;
            auto taken = onScanThread<SheetResult>([worker, source, cancelled, settings, edited] {
                return TakeSheet(*worker, source, *cancelled, settings, edited);
            });
            result = co_await taken;
        }
        m_lastHasFeeder = result.hasFeeder;
    }
    deliver(result, found ? found->key : QString(), pages, position);
    acquisitionEnded();
    co_return result.status == ScanStatus::Good;
}

void ScanStation::deliver(const SheetResult &sheet, const QString &where, StripPages &pages,
                          int position, PageKey key)
{
    m_lastSource = where;
    if (sheet.skippedFiles >= 0)
        m_skippedFiles = sheet.skippedFiles;
    for (const QString &notice : std::as_const(sheet.notices))
        report(notice);
    if (sheet.status == ScanStatus::Good) {
        const int dpi = qRound(sheet.page.dotsPerMeterX() * 0.0254);
        report(QStringLiteral("%1 (%2, %3 dpi)")
                   .arg(ScanStatusMessage(sheet.status), where)
                   .arg(dpi));
        // Cut back to the pages there are now: a clear during the scan leaves this page alone.
        pages.insertImage(std::min(position, pages.imageCount()), sheet.page, key);
    } else {
        report(where.isEmpty()
                   ? ScanStatusMessage(sheet.status)
                   : QStringLiteral("%1 (%2)").arg(ScanStatusMessage(sheet.status), where));
    }
}

void ScanStation::acquisitionEnded()
{
    m_acquiring = false;
    if (!hasReadAhead())
        m_closeWait.stop();
    if (m_restartPending && !hasReadAhead()) {
        m_restartPending = false;
        restart();
    }
}

bool ScanStation::feedsAhead(const QString &source, bool hasFeeder) const
{
    // Whether a source has a feeder is known from a sheet of its own: after a change of source
    // its first sheet is scanned by Start Scan.
    return m_readAheadEnabled && !m_settings.visibleDialog && hasFeeder && source == m_selected &&
           findSource(m_selected).has_value();
}

void ScanStation::readAhead(StripPages &pages)
{
    if (m_acquiring)
        return;
    const bool fresh = m_ahead.empty();
    if (!m_ahead.arm(fresh ? m_lastSource : m_ahead.newest().source, fresh ? m_lastHasFeeder : m_ahead.newest().result.hasFeeder))
        return;
    if (fresh) {
        m_changeReported = false;
        m_cancelled = false;
    }
    m_aheadPages = &pages;
    startNextSheet(*findSource(m_selected));
}

void ScanStation::startNextSheet(const ScanSource &source)
{
    m_ahead.started(source.key, m_settings);
    Worker *worker = m_worker.get();
    const std::atomic<bool> *cancelled = &m_cancelled;
    QMetaObject::invokeMethod(
        m_context,
        [this, worker, cancelled, source, settings = m_settings, handOff = m_arrivalHandOff] {
            SheetResult sheet = TakeSheet(*worker, source, *cancelled, settings, std::nullopt);
            QVariant handedOn;
            if (handOff && sheet.status == ScanStatus::Good) {
                try {
                    handedOn = handOff(sheet.page);
                } catch (...) {
                    // Nothing may escape on the scan thread, where it would end the program; the
                    // sheet goes on with nothing handed on, as without a hand-off.
                    handedOn = QVariant();
                }
            }
            QMetaObject::invokeMethod(
                this,
                [this, sheet = std::move(sheet), handedOn = std::move(handedOn)] {
                    aheadArrived(sheet, handedOn);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ScanStation::aheadArrived(const SheetResult &sheet, const QVariant &handOff)
{
    m_closeWait.stop();
    const QString source = m_ahead.newest().source;
    const PageKey key = sheet.status == ScanStatus::Good ? PageKey::New() : PageKey();
    const ReadAheadQueue::Arrival arrival = m_ahead.arrived(sheet, key);
    // The next sheet is started before anyone hears of this one: the feeder keeps going while
    // this page is kept.
    if (arrival.startNext)
        startNextSheet(*findSource(m_selected));
    if (sheet.status == ScanStatus::Good) {
        // Not a page of the strip yet, but out of the feeder: whoever keeps the strip safe
        // from a crash keeps this sheet too.
        if (arrival.announce)
            report(QCoreApplication::translate("ScanStation", "Next sheet held (read ahead from %1)").arg(source));
        emit sheetHeld(sheet.page, handOff, key);
    }
    if (arrival.takeOver) {
        // The acquire() waiting for it takes it over.
        if (const std::function<void()> takeOver = std::exchange(m_takeOver, {}))
            takeOver();
        return;
    }
    if (arrival.release)
        releaseReadAhead();
}

ReadAheadQueue::Sheet ScanStation::takeOldest()
{
    ReadAheadQueue::Sheet oldest = m_ahead.takeOldest();
    m_lastHasFeeder = oldest.result.hasFeeder;
    return oldest;
}

void ScanStation::releaseReadAhead()
{
    if (!hasReadAhead())
        return;
    m_ahead.release();
    if (m_acquiring)
        return; // the running acquire() takes the oldest over, then releases the rest
    // In order: the held ones now, one still arriving when it has arrived.
    while (m_ahead.releasable()) {
        const ReadAheadQueue::Sheet released = takeOldest();
        const bool page = m_aheadPages && released.result.status == ScanStatus::Good;
        if (m_aheadPages) {
            if (page)
                ++m_pagesReadAhead;
            deliver(released.result, released.source, *m_aheadPages, m_aheadPages->imageCount(), released.key);
        }
        if (!hasReadAhead())
            acquisitionEnded();
        if (page)
            emit pageReleased();
        emit readAheadEnded();
    }
}

void ScanStation::endReadAhead()
{
    m_ahead.end();
}

void ScanStation::setSettings(const ScanSettings &settings)
{
    if (hasReadAhead() && settings != m_ahead.newest().settings)
        reportChangeWhileAhead(QCoreApplication::translate("ScanStation", "The new scan settings apply"));
    m_settings = settings;
}

void ScanStation::reportChangeWhileAhead(const QString &what)
{
    if (std::exchange(m_changeReported, true))
        return;
    report(QCoreApplication::translate("ScanStation", "%1 from the next sheet on: one sheet was already read ahead from %2")
               .arg(what, m_ahead.oldest().source));
}

void ScanStation::cancelForClose(std::chrono::milliseconds wait)
{
    if (!hasReadAhead()) {
        if (!m_acquiring)
            return;
        // Before the options dialog's answer nothing has left the feeder: the scan goes now,
        // and the dialog, answered with nothing, from the main loop.
        if (m_askingOptions) {
            cancel();
            if (m_dismissOptions)
                QMetaObject::invokeMethod(this, m_dismissOptions, Qt::QueuedConnection);
            return;
        }
        if (!m_closeWait.isActive())
            m_closeWait.start(wait);
        return;
    }
    m_ahead.cancel();
    if (m_ahead.arriving()) {
        if (!m_closeWait.isActive())
            m_closeWait.start(wait);
        return;
    }
    if (m_acquiring)
        cancel();
}

void ScanStation::cancel()
{
    m_cancelled = true;
    m_ahead.cancel();
    m_worker->cancelDevice();
}

void ScanStation::restart()
{
    if (m_acquiring || hasReadAhead()) {
        // The sheets read ahead are out of the feeder and still come; none after them.
        m_ahead.end();
        m_restartPending = true;
        return;
    }
    Worker *worker = m_worker.get();
    m_skippedFiles = 0; // the device starts over, its files with it
    QMetaObject::invokeMethod(
        m_context, [worker] { worker->closeDevice(); }, Qt::QueuedConnection);
}

void ScanStation::report(const QString &text)
{
    emit statusReported(text);
}

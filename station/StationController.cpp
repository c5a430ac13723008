#include "station/StationController.h"

#include "base/Clock.h"
#include "base/FolderOpener.h"
#include "base/Guarded.h"
#include "base/MessageSink.h"
#include "base/QuorvelError.h"
#include "base/WorkFolder.h"
#include "imaging/PageNormalizer.h"
#include "reading/CodeListExport.h"
#include "reading/DecodeRunner.h"
#include "reading/PageFate.h"
#include "reading/ReadingPass.h"
#include "reading/ReviewFolder.h"
#include "reading/TicketCode.h"
#include "reading/TicketFiling.h"
#include "reading/TicketReader.h"
#include "scan/ScanStation.h"
#include "station/RecoveryStore.h"
#include "strip/PageCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <cstdio>
#include <exception>
#include <utility>

StationController::StationController(MessageSink &messages, FolderOpener &opener,
                                     std::unique_ptr<DecodeRunner> decodeRunner,
                                     std::unique_ptr<ScanStation> scanStation, QObject *parent)
    : QObject(parent), m_messages(messages), m_folderOpener(&opener), m_decodeRunner(std::move(decodeRunner)), m_scanStation(std::move(scanStation)),
      m_run({[this] {
                 guarded([this] {
                     // Enabled inside the queued call, just before the scan, as the pass's last
                     // step has it.
                     setStartScanOn(true);
                     scan();
                 });
             },
             [this] { guarded([this] { pass(); }); }})
{
    connect(m_scanStation.get(), &ScanStation::sourcesChanged, this, &StationController::sourcesChanged);
    // Start Scan waited for the discovery: its acquisition goes on now, from the main loop.
    connect(m_scanStation.get(), &ScanStation::sourcesChanged, this, [this] {
        if (m_state == StationState::Discovering && !m_scanStation->discoveryRunning())
            guarded([this] { acquireSheet(); });
    });
    connect(m_scanStation.get(), &ScanStation::statusReported, this, &StationController::report);
    // A sheet read ahead is out of the feeder: it is kept with the strip from the moment it
    // arrives, after the sheets held before it, and moves into the strip's record when it
    // enters the strip.
    connect(m_scanStation.get(), &ScanStation::sheetHeld, this,
            [this](const QImage &page, const QVariant &handOff, const PageKey &key) {
        // Its decode starts now, beside the pass; the pass takes the answer at its turn.
        if (handOff.canConvert<ArrivalPage>())
            m_arrivals.start(key, handOff.value<ArrivalPage>(), TicketDecodeOptions());
        if (!m_recoveryStore)
            return;
        m_recoveryStore->keepReadAhead(page, key);
        keepRecoveryStore();
    });
    // The page as the pass will make it, on the scan thread, while the GUI thread goes on.
    m_scanStation->setArrivalHandOff([prepare = m_prepareOnArrival](const QImage &page) {
        return prepare->load() ? QVariant::fromValue(ArrivalPage::Prepare(page)) : QVariant();
    });
    attachDecodeRunner();
    // A sheet read ahead that went into the strip when the run stopped counts as scanned, and
    // the strip is laid out again, as after Start Scan.
    connect(m_scanStation.get(), &ScanStation::pageReleased, this, [this] {
        countSheet();
        emitReadStatus();
        emit layoutRequested();
    });
    // A close that waited for the sheets read ahead goes on once the last is in the strip.
    connect(m_scanStation.get(), &ScanStation::readAheadEnded, this, [this] { closeWhenNothingArrives(); });
}

StationController::~StationController()
{
    // Work still waiting (for a decode, a box) ends here, before what it works on goes.
    m_work.reset();
    m_singleRead.reset();
    m_startup.reset();
    m_reviewSearch.reset();
}

template <typename Step> void StationController::guarded(Step &&step)
{
    // The steps that the run queues have no handler above them to show what escapes.
    RunGuarded(std::forward<Step>(step), [this](const QString &message) { showError(message); });
}

void StationController::showFailure(std::exception_ptr failure)
{
    showError(FailureMessage(failure));
}

void StationController::setDecodeRunner(std::unique_ptr<DecodeRunner> runner)
{
    // The decodes started on the runner that goes are dropped with it.
    m_arrivals.setRunner(nullptr);
    m_decodeRunner = std::move(runner);
    attachDecodeRunner();
}

void StationController::attachDecodeRunner()
{
    m_arrivals.setRunner(m_decodeRunner.get());
    m_prepareOnArrival->store(m_decodeRunner && m_decodeRunner->decoders() >= 2);
}

void StationController::showMessage(const QString &text)
{
    openBox(MessageSink::Box::Message, text);
}

void StationController::showError(const QString &message)
{
    openBox(MessageSink::Box::Error, message);
}

void StationController::openBox(MessageSink::Box box, const QString &text)
{
    m_messages.open(box, text, [self = QPointer<StationController>(this)] {
        if (self)
            emit self->boxClosed();
    });
}

void StationController::startWork(Task<void> &slot, Task<void> work, std::function<void(std::exception_ptr)> ended)
{
    slot = std::move(work);
    slot.start([this, ended = std::move(ended)](std::exception_ptr failure) {
        if (ended)
            ended(failure);
        if (failure)
            showFailure(failure);
    });
}

Task<void> StationController::boxAnswered(QString text)
{
    // Named: GCC 12 mishandles temporaries that live across a co_await.
    auto closed = m_messages.closed(MessageSink::Box::Message, text);
    co_await closed;
    emit boxClosed();
}

void StationController::setState(StationState state)
{
    if (std::exchange(m_state, state) != state)
        emit stateChanged(state);
}

bool StationController::admits(StationCommand command)
{
    const CommandVerdict now = verdict(command);
    if (now.kind != CommandVerdict::Kind::Refused)
        return true;
    if (now.text)
        report(QCoreApplication::translate("StationController", now.text));
    return false;
}

void StationController::workEnded()
{
    switch (m_state) {
    case StationState::Discovering:
    case StationState::Acquiring:
        setState(StationState::Idle);
        return;
    case StationState::Closing:
        closeWhenNothingArrives();
        return;
    default:
        return;
    }
}

void StationController::passEnded(bool failed)
{
    // What waited for the pass follows it, from the main loop, in this order: a clear, the
    // release of the sheets read ahead, a close. The release comes after the clear, so the
    // sheets read ahead are not emptied with the strip.
    const StationState ended = m_state;
    const bool clears = ended == StationState::ReadingThenClear || ended == StationState::ReadingThenClearAndClose;
    const bool closes = ended == StationState::ReadingThenClose || ended == StationState::ReadingThenClearAndClose;
    if (closes)
        setState(StationState::Closing);
    else if (isReading())
        setState(StationState::Idle);
    // A pass that failed ends the run.
    if (failed)
        m_run.stop();
    if (clears)
        queueStep([this] { finishDeferredClear(); });
    else if (m_run.isStopped())
        queueStep([this] { m_scanStation->releaseReadAhead(); });
    if (closes)
        queueStep([this] { emit readyToClose(); });
}

void StationController::queueStep(std::function<void()> step)
{
    ++m_stepsQueued;
    QMetaObject::invokeMethod(
        this,
        [this, step = std::move(step)] {
            --m_stepsQueued;
            guarded(step);
        },
        Qt::QueuedConnection);
}

void StationController::stopRun()
{
    m_run.stop();
    // While a pass runs, the sheets read ahead wait for its end: it may still take them.
    if (!isReading())
        queueStep([this] { m_scanStation->releaseReadAhead(); });
}

bool StationController::isSettled() const
{
    return (m_state == StationState::Idle || m_state == StationState::Closed) && !m_scanStation->isAcquiring() &&
           !m_scanStation->hasReadAhead() && !m_scanStation->discoveryRunning() && m_stepsQueued == 0 &&
           m_run.stepsQueued() == 0 && (!m_decodeRunner || !m_decodeRunner->isWaiting()) &&
           !m_reviewSearch.isRunning();
}

bool StationController::isReading() const
{
    return m_state == StationState::Reading || m_state == StationState::ReadingThenClear ||
           m_state == StationState::ReadingThenClose || m_state == StationState::ReadingThenClearAndClose;
}

void StationController::closeWhenNothingArrives()
{
    if (m_state == StationState::Closing && !m_scanStation->isAcquiring() && !m_scanStation->hasReadAhead())
        queueStep([this] { emit readyToClose(); });
}

bool StationController::pagesLocked() const
{
    return isReading() || m_scanStation->hasReadAhead();
}

QString StationController::readStatusText() const
{
    return (QStringList{m_ledger.countersText()} + m_ledger.notes()).join(QStringLiteral("   \u00b7   "));
}

void StationController::emitReadStatus()
{
    emit readStatusChanged(readStatusText());
}

void StationController::setStartScanOn(bool on)
{
    m_startScanOn = on;
    emit startScanEnabled(on);
}

QString StationController::ClearCaption()
{
    return QStringLiteral("clear (เริ่มใหม่)");
}

void StationController::report(const QString &text)
{
    m_history.append(text);
    while (m_history.size() > kHistory)
        m_history.removeFirst();
    ++m_reports;
    emit scanStatusChanged();
}

void StationController::warn(const QString &text)
{
    emit warningReported(text);
    report(text);
}

void StationController::sayHowToGoOn(const QString &reason)
{
    const QStringList &history = m_history;
    if (!m_lastHint.isEmpty() && !history.isEmpty() && history.last() == m_lastHint)
        return;
    QString hint = tr("%1: press %2 to start again").arg(reason, ClearCaption());
    if (unexportedCount() > 0)
        hint += tr("; codes not exported yet: %1 (clear keeps them in review)").arg(unexportedCount());
    m_lastHint = hint;
    report(hint);
}

void StationController::reportReading(const PageOutcome &result)
{
    const QString kept = m_ledger.lastKept();
    switch (result.kind) {
    case PageOutcome::Kind::Filed:
        if (!result.repeated)
            return;
        // The bell and the colour: a second ticket with the same code is a fault to look at.
        warn(kept.isEmpty() ? tr("Repeated code %1: it was in the list already; filed again").arg(result.code)
                            : tr("Repeated code %1: filed again; the earlier image is in review (%2)")
                                  .arg(result.code, kept));
        return;
    case PageOutcome::Kind::NoCode:
        report(kept.isEmpty() ? tr("No code found: page not kept for review")
                              : tr("No code found: page kept in review (%1)").arg(kept));
        return;
    case PageOutcome::Kind::Error: {
        const QString what = result.refused() ? tr("Code refused: %1").arg(result.error)
                             : result.code.isEmpty() ? tr("Not read: %1").arg(result.error)
                                                     : tr("Not filed: %1").arg(result.error);
        report(kept.isEmpty() ? tr("%1; page not kept for review").arg(what)
                              : tr("%1; page kept in review (%2)").arg(what, kept));
        return;
    }
    }
}

QString StationController::sourceLabel() const
{
    for (const ScanSource &source : m_scanStation->sources()) {
        if (source.key == m_source)
            return source.label;
    }
    return m_source;
}

void StationController::applyScanSettings()
{
    if (m_pages.imageCount() > 0)
        m_pages.unSelectImage(m_pages.selectedImage());
    ScanSettings settings = m_scanStation->settings();
    settings.visibleDialog = m_showDialog;
    // The colour mode stays as the device has it.
    settings.resolution = 200;
    m_scanStation->setSettings(settings);
}

void StationController::setContinuousMode(bool continuous)
{
    m_continuous = continuous;
    // Unticked, the run ends at the next scan: the feeder stops after the sheets out of it now.
    if (!continuous)
        m_scanStation->endReadAhead();
}

void StationController::chooseSource(const QString &key)
{
    m_source = key;
    m_scanStation->selectSource(key);
}

void StationController::operatorStartsScan()
{
    // Refused, it changes nothing: a stopped run stays stopped.
    if (!admits(StationCommand::StartScan))
        return;
    m_run.operatorStarted();
    m_stopRunAtNextScan = false;
    scan();
}

void StationController::scan()
{
    // A scan during a pass could bring a page that the pass then empties unread; after the
    // close nothing runs, whatever the run queued before it.
    if (!admits(StationCommand::StartScan))
        return;
    if (m_stopRunAtNextScan) {
        m_stopRunAtNextScan = false;
        if (m_continuous)
            return; // the stop was reported when the sheet was handed over
    }
    CreateWorkFolder();
    const QString dayFolder = DayFolderPath(m_exportFolder, CurrentLocalDateTime().date());
    // An empty export folder names no folder: no day folder at the filesystem root.
    RequireExportFolderForFolder(m_exportFolder, dayFolder);
    // Single-level creates; a folder whose parent is missing is not made, and filing reports it.
    // No box for it here: the status bar says why, and so does each filing that fails for it.
    m_dayFolderProblem = MakeDayFolder(m_exportFolder, CurrentLocalDateTime().date());
    if (!m_dayFolderProblem.isEmpty())
        report(m_dayFolderProblem);
    setStartScanOn(false);
    emit clearEnabled(true);
    applyScanSettings();
    // A discovery under way (the window asks for one at each activation) ends first: the
    // acquisition goes on when its answer comes through the main loop.
    if (m_scanStation->discoveryRunning()) {
        setState(StationState::Discovering);
        return;
    }
    acquireSheet();
}

void StationController::acquireSheet()
{
    setState(StationState::Acquiring);
    if (!m_source.isEmpty()) {
        m_scanStation->selectSource(m_source);
        ScanSettings settings = m_scanStation->settings();
        settings.useFeeder = true;
        m_scanStation->setSettings(settings);
    }
    const quint64 reportsBefore = m_reports;
    // The sheet comes through the main loop; the station owns the acquisition, and with it this
    // answer, for no longer than the controller lives.
    m_scanStation->acquire(m_pages, [this, reportsBefore](bool pageArrived) {
        // Whatever ends this step, the station is no longer acquiring.
        const auto ended = qScopeGuard([this] { workEnded(); });
        guarded([this, reportsBefore, pageArrived] { sheetArrived(pageArrived, reportsBefore); });
    });
}

void StationController::sheetArrived(bool pageArrived, quint64 reportsBefore)
{
    if (pageArrived)
        countSheet();
    m_ledger.setSkippedFiles(m_scanStation->skippedFiles());
    emitReadStatus();
    emit layoutRequested();
    // A close asked for meanwhile stopped the run, which releases the sheets read ahead; the
    // end of this step lets the close go on once they are in.
    if (m_state == StationState::Closing)
        return;
    // Start Scan stays off until a pass or clear: with nothing to read, clear is the way on.
    if (!pageArrived && m_pages.imageCount() == 0) {
        const QStringList &history = m_history;
        sayHowToGoOn(m_reports > reportsBefore && !history.isEmpty() ? history.last() : tr("No page arrived"));
    }
    if (m_continuous && pageArrived && !m_scanStation->lastSourceHasFeeder()) {
        m_stopRunAtNextScan = true;
        report(tr("Continuous scan stops after this sheet: %1 has no document feeder").arg(sourceLabel()));
    }
    // In continuous mode the pass is queued: it starts once this command has returned, so a
    // run of any length never deepens the stack. The next sheets are scanned meanwhile. A scan
    // that ends the run (the box unticked meanwhile) took only the oldest sheet read ahead: the
    // others go after it now.
    if (m_run.scanEnded(m_continuous) && pageArrived)
        m_scanStation->readAhead(m_pages);
    else
        m_scanStation->releaseReadAhead();
}

void StationController::clear()
{
    if (!admits(StationCommand::Clear))
        return;
    if (isReading()) {
        // Clear's steps run now: the list and the counters are emptied and continuous mode
        // stops, so no next sheet is scanned. The pass still reads the strip's pages to the end,
        // and the codes it files from now on are the new run's, as are its pages still to read;
        // the strip is emptied when the pass has ended.
        keepClearedCodes();
        // The sheets out of the feeder still come; none is started after them.
        m_scanStation->endReadAhead();
        m_run.stop();
        if (m_state == StationState::Reading)
            setState(StationState::ReadingThenClear);
        else if (m_state == StationState::ReadingThenClose)
            setState(StationState::ReadingThenClearAndClose);
        report(tr(kClearDeferredMessage));
        startNewRun();
        for (int page = 0; m_runningPass && page < m_runningPass->pagesLeft(); ++page)
            m_ledger.sheetScanned();
        keepRecoveryStore();
        emitReadStatus();
        return;
    }
    keepClearedCodes();
    stopRun();
    startNewRun();
    emptyStrip();
}

void StationController::finishDeferredClear()
{
    // The pass has ended; a pass that ended early left pages that no pass will read now.
    stopRun();
    emptyStrip();
}

void StationController::startNewRun()
{
    m_codes.clear();
    m_exportedCount = 0;
    emit listReset(m_codes);
    emit exportedCountChanged(m_exportedCount);
    m_stopRunAtNextScan = false;
    m_ledger.clear();
    m_keyed.clear();
}

void StationController::emptyStrip()
{
    keepClearedPages();
    m_pages.clear();
    setStartScanOn(true);
    emit clearEnabled(false);
    keepRecoveryStore();
    emit pictureShown(QImage());
    emitReadStatus();
    // The next sheet comes from a freshly opened device, as a refilled feeder.
    m_scanStation->restart();
}

void StationController::keepClearedCodes()
{
    // Only what no export took: an exported code is in the day's code list file already.
    const QStringList waiting = m_codes.mid(m_exportedCount);
    if (waiting.isEmpty())
        return;
    keepForReview(tr("the codes not exported"),
                  [&waiting](const ReviewFolder &review) { return review.keepClearedCodes(waiting); });
}

void StationController::keepClearedPages()
{
    for (int i = 0; i < m_pages.imageCount(); ++i) {
        // A page the pass finished with is filed or kept already.
        if (m_pages.isFinished(i))
            continue;
        const QImage page = m_pages.image(i);
        keepForReview(tr("a page not read"),
                      [&page](const ReviewFolder &review) { return review.keepClearedPage(page); });
    }
}

void StationController::keepForReview(const QString &what, const std::function<QString(const ReviewFolder &)> &keepIt)
{
    const ReviewFolder review(m_exportFolder, CurrentLocalDateTime(), m_ledger.lastResortFolder());
    try {
        const QString kept = keepIt(review);
        recordKept(kept, QString());
        report(tr("Clear: %1 kept in %2").arg(what, kept));
    } catch (const std::exception &error) {
        report(tr("Clear: %1 could not be kept for review: %2").arg(what, ErrorMessage(error)));
    }
}

bool StationController::operatorReads()
{
    // A pass runs (a second one would remove the work files the first still reads), a sheet is
    // on its way into the strip, or the window is closing.
    if (!admits(StationCommand::Read))
        return false;
    // A sheet read ahead waits for the next Start Scan: a pass now would end by taking it.
    if (m_scanStation->hasReadAhead()) {
        report(tr("Read button: the next sheet, scanned ahead, is not in the strip yet; "
                  "it is read after Start Scan takes it in"));
        return false;
    }
    m_run.operatorStarted();
    return true;
}

void StationController::pass()
{
    // A second pass started from the queue of a running one would remove the work files that
    // the first one still reads; one started while a sheet arrives would empty it unread.
    if (verdict(StationCommand::Read).kind != CommandVerdict::Kind::Runs || m_scanStation->isAcquiring())
        return;
    setState(StationState::Reading);
    // What waited for the pass is queued first; then what ended the pass is shown.
    startWork(m_work, readStrip(), [this](std::exception_ptr failure) { passEnded(failure != nullptr); });
}

Task<void> StationController::readStrip()
{
    ReadingPass readingPass({m_pages,
                             [this](QString page, QImage scanned, PageKey key) { return decodeImageFile(page, scanned, key); },
                             [this] { m_run.passEnded(); }, [this](QString text) { return boxAnswered(text); }});
    m_runningPass = &readingPass;
    const auto forget = qScopeGuard([this] { m_runningPass = nullptr; });
    Task<ReadingPass::Outcome> reading = readingPass.run();
    const ReadingPass::Outcome outcome = co_await reading;
    if (outcome == ReadingPass::Outcome::NoImage && !m_startScanOn)
        sayHowToGoOn(tr("The strip is empty"));
    // The run has ended: the pages it could not file wait for the operator.
    if (outcome == ReadingPass::Outcome::NoImage) {
        refreshToReview();
        // Said beside the counters: the first row keeps the scan's own word on the run's end.
        if (m_toReview > 0) {
            m_ledger.addNote(m_toReview == 1 ? tr("1 page to review") : tr("%1 pages to review").arg(m_toReview));
            emitReadStatus();
        }
    }
}

void StationController::readImageFile(const QString &fileName, const QImage &scanned)
{
    startWork(m_singleRead, decodeImageFile(fileName, scanned));
}

Task<void> StationController::decodeImageFile(QString fileName, QImage scanned, PageKey page)
{
    // Loading failures are not caught here: they end the reading pass that called.
    // A local copy: the queue runs in between, and what is filed is what was loaded here.
    const QImage picture = LoadTicketImage(fileName);
    m_picture = picture;
    emit pictureShown(picture);

    const TDecodeOptions options = TicketDecodeOptions();
    emit resultsShown(QString());
    // A decode made as the sheet arrived is taken when it was made from this very page.
    const std::optional<DecodeRunner::Job> decodedOnArrival = m_arrivals.take(page);
    Task<DecodeAnswer> decoding = DecodePageLooks(picture, scanned, options, *m_decodeRunner, decodedOnArrival);
    const DecodeAnswer decoded = co_await decoding;
    emit resultsShown(decoded.lines().join(QLatin1Char('\n')));
    // What becomes of the page is decided and done in one place (the file, the review copy, the
    // counters), with the export folder as it stands now: one typed or picked while the page
    // decoded applies to this page.
    const PageOutcome result =
        PageFate(m_ledger).settle(decoded, picture, scanned, m_codes, m_exportFolder, m_dayFolderProblem);
    // What was kept in review gets its line: the code read (refused, not filed, or the earlier
    // image of a repeated code), or why nothing was read.
    recordKept(m_ledger.lastKept(), result.code.isEmpty() ? result.error : result.code, page);
    if (result.kind == PageOutcome::Kind::Filed) {
        m_codes.append(result.code);
        emit codeFiled(result.code);
    }
    // The pass has finished with its page: the code and the page's end go into the recovery
    // store in one write, so a restore never offers a page whose code is listed already.
    m_pages.setFinished(page);
    if (result.kind == PageOutcome::Kind::Filed || !page.isNull())
        keepRecoveryStore();
    // Said before the box, which waits for the operator.
    reportReading(result);
    emitReadStatus();
    if (result.kind == PageOutcome::Kind::Error) {
        Task<void> box = boxAnswered(QStringLiteral("error : ") + result.error);
        co_await box;
    }
}

void StationController::exportList()
{
    if (!admits(StationCommand::Export))
        return;
    // The program's own list, not data_list's text: the control rewrites no-break spaces and
    // line separators. The date is the moment of the export, not the day folder's.
    const QDateTime now = CurrentLocalDateTime();
    // The day's list is replaced whole; an earlier list holding a code that this one lacks (an
    // export after a clear) is kept in review first, and nothing is exported if it can't be.
    const QString listPath = CodeListFilePath(m_exportFolder, now.date());
    if (!m_exportFolder.isEmpty() && !CodesMissingFrom(listPath, m_codes).isEmpty()) {
        const QString kept =
            ReviewFolder(m_exportFolder, now, m_ledger.lastResortFolder()).keepEarlierList(listPath);
        report(tr("Export: the earlier list held codes this one lacks; kept as %1").arg(kept));
    }
    bool opened = false;
    const QString path = ExportCodeList(m_codes, m_exportFolder, now.date(), *m_folderOpener, &opened);
    m_exportedCount = int(m_codes.size());
    emit exportedCountChanged(m_exportedCount);
    keepRecoveryStore();
    const QString done = tr("Exported %1 codes to %2").arg(m_codes.size()).arg(path);
    report(opened ? done : tr("%1; no file browser could be opened to show %2").arg(done, m_exportFolder));
}

void StationController::openReview()
{
    if (!admits(StationCommand::Review))
        return;
    const ReviewFolder::Opening opening = ReviewFolder::Open(m_exportFolder, CurrentLocalDateTime().date(),
                                                             *m_folderOpener, m_ledger.lastResortFolder());
    if (opening.folder.isEmpty())
        report(tr("Review folder: no export folder is set"));
    else if (opening.opened)
        report(tr("Review folder: %1").arg(opening.folder));
    else
        report(tr("Review folder: %1; no file browser could be opened to show it").arg(opening.folder));
}

// The page commands wait while a pass runs (the pass reads the strip as it was written) and
// while a sheet read ahead waits to go after the last page.
void StationController::pageCommand(PageCommand command)
{
    if (!admits(StationCommand::PageCommand))
        return;
    if (m_scanStation->hasReadAhead()) {
        report(tr("Page commands wait: the next sheet, scanned ahead, is not in the strip yet"));
        return;
    }
    switch (command) {
    case PageCommand::Delete:
        keepDeletedPage();
        DeleteSelectedPage(m_pages);
        break;
    case PageCommand::MoveToFront:
        MoveSelectedPageToFront(m_pages);
        break;
    case PageCommand::MoveForward:
        MoveSelectedPageForward(m_pages);
        break;
    case PageCommand::Rotate180:
        RotateSelectedPage(m_pages, 180);
        break;
    case PageCommand::Rotate90:
        RotateSelectedPage(m_pages, 90);
        break;
    }
    if (m_pages.imageCount() == 0 && !m_startScanOn)
        sayHowToGoOn(tr("The strip is empty"));
}

StationController::CloseAnswer StationController::requestClose()
{
    switch (m_state) {
    case StationState::Closed:
        return CloseAnswer::Granted;
    case StationState::Discovering:
        // Start Scan still waits for the discovery: nothing has left the feeder, so the scan is
        // dropped (the run stops below) and the close goes now.
        setState(StationState::Idle);
        break;
    case StationState::Reading:
    case StationState::ReadingThenClear:
    case StationState::ReadingThenClose:
    case StationState::ReadingThenClearAndClose:
        // The pass reads its pages to the end, so no page is left half read; readyToClose()
        // asks again when it has ended. No sheet is read ahead after the ones on their way.
        m_run.stop();
        m_scanStation->cancelForClose(kReadAheadCloseWait);
        setState(m_state == StationState::Reading || m_state == StationState::ReadingThenClose
                     ? StationState::ReadingThenClose
                     : StationState::ReadingThenClearAndClose);
        return CloseAnswer::Wait;
    case StationState::Idle:
    case StationState::Acquiring:
    case StationState::Closing:
        break;
    }
    stopRun();
    // A sheet on its way may be out of the feeder: the close waits for it (at most
    // kReadAheadCloseWait) and for the release of each sheet read ahead into the strip, which
    // keeps them for the next start.
    if (m_state == StationState::Acquiring || m_scanStation->isAcquiring() || m_scanStation->hasReadAhead()) {
        m_scanStation->cancelForClose(kReadAheadCloseWait);
        setState(StationState::Closing);
        return CloseAnswer::Wait;
    }
    return CloseAnswer::Granted;
}

void StationController::closed()
{
    setState(StationState::Closed);
    m_run.stop();
    // A clean exit keeps what it would lose; with nothing to lose, nothing is offered.
    if (m_recoveryStore && m_pages.imageCount() == 0 && m_exportedCount >= m_codes.size()) {
        try {
            m_recoveryStore->clear();
        } catch (const std::exception &error) {
            // The window is gone: no box. What the store still holds is offered at the next start.
            std::fprintf(stderr, "quorvel: %s\n", error.what());
        }
    }
}

void StationController::startRecoveryStore(const QString &folder)
{
    m_recoveryStore = std::make_unique<RecoveryStore>(folder);
    startWork(m_startup, offerRecoveryStore());
}

Task<void> StationController::offerRecoveryStore()
{
    bool keepsStore = true;
    try {
        // What the store can't offer goes to the review folder, and the operator is told where.
        RecoveryStore::Contents loaded;
        try {
            loaded = m_recoveryStore->load(m_exportFolder.isEmpty() ? QString() : m_exportFolder + QStringLiteral("/review"),
                                           CurrentLocalDateTime());
        } catch (const std::exception &error) {
            // Said once, with what follows; nothing more is tried with it this run.
            m_recoveryStore.reset();
            showError(tr("%1. This run keeps no crash recovery.").arg(ErrorMessage(error)));
            co_return;
        }
        const RecoveryStore::Contents kept = loaded;
        if (!kept.notes.isEmpty())
            showMessage(kept.notes.join(QLatin1Char(' ')));
        if (kept.nothingToLose()) {
            // nothing to offer
        } else if (auto answer = m_messages.answer(RecoveryStore::Question(kept),
                                                   QCoreApplication::translate("RecoveryStore", RecoveryStore::kRestore),
                                                   QCoreApplication::translate("RecoveryStore", RecoveryStore::kDiscard));
                   !co_await answer) {
            // Discarded work goes to the review folder first; a store whose copy fails is left
            // as it was, to be offered again at the next start, and this run keeps none.
            try {
                if (m_exportFolder.isEmpty())
                    throw QuorvelError(QStringLiteral("no export folder is set"));
                m_recoveryStore->copyTo(m_exportFolder + QStringLiteral("/review"), CurrentLocalDateTime());
            } catch (const std::exception &error) {
                keepsStore = false;
                showError(tr("The work of the last run could not be copied to the review folder (%1). "
                             "It is left in %2 and will be offered again at the next start; "
                             "the work of this run is not kept for recovery.")
                              .arg(ErrorMessage(error), m_recoveryStore->folder()));
            }
        } else {
            m_codes = kept.codes;
            m_exportedCount = kept.exported;
            emit listReset(m_codes);
            emit exportedCountChanged(m_exportedCount);
            // The restored pages are sheets of this run still to be read: counted as scanned, so
            // that every one of them is accounted for when it is read.
            for (size_t i = 0; i < kept.pages.size(); ++i) {
                m_pages.appendImage(kept.pages[i], kept.keys[i]);
                countSheet();
            }
            emitReadStatus();
        }
    } catch (...) {
        showFailure(std::current_exception());
    }
    if (!keepsStore) {
        m_recoveryStore.reset();
        co_return;
    }
    keepRecoveryStore();
    connect(&m_pages, &StripPages::pagesChanged, this, [this] { keepRecoveryStore(); });
}

void StationController::keepRecoveryStore()
{
    if (!m_recoveryStore)
        return;
    try {
        m_recoveryStore->keep(m_codes, m_exportedCount, m_pages);
        // Kept again: a failure from now on is a new one, and is said.
        m_recoveryStoreFailed = false;
    } catch (const std::exception &error) {
        if (!std::exchange(m_recoveryStoreFailed, true))
            showError(tr("%1. Until the recovery store can be written again, the work of this run is not kept "
                         "for crash recovery.")
                          .arg(ErrorMessage(error)));
    }
}

void StationController::countSheet()
{
    m_ledger.sheetScanned();
    if (m_pages.imageCount() > 0)
        m_sheetOf.insert(m_pages.key(m_pages.imageCount() - 1).id, m_ledger.counters().scanned);
}

void StationController::recordKept(const QString &keptPath, const QString &reason, PageKey page)
{
    if (keptPath.isEmpty())
        return;
    const QFileInfo kept(keptPath);
    ReviewItem item;
    item.file = kept.fileName();
    item.kind = ReviewRecord::KindOfName(item.file);
    item.reason = reason;
    item.time = CurrentLocalDateTime();
    item.sheet = m_sheetOf.value(page.id, 0);
    item.source = sourceLabel();
    ReviewRecord record(kept.absolutePath());
    record.load();
    try {
        record.add(item);
        if (item.kind == ReviewItem::Kind::Deleted)
            record.decide(item.file, ReviewItem::Decision::Deleted, QString(), QString(), item.time,
                          ReviewRecord::Account());
    } catch (const std::exception &error) {
        // The file is kept: the record lists it as found, by its name.
        report(tr("The review record could not be written: %1").arg(ErrorMessage(error)));
    }
    // Counted from the record just written, when it is the one the panel shows.
    if (record.folder() == reviewRecordFolder())
        setToReview(record);
}

void StationController::keepDeletedPage()
{
    const int selected = m_pages.selectedImage();
    if (selected < 0 || selected >= m_pages.imageCount())
        return;
    // Deleted silently, as ever, but not lost: the page waits in review, decided already.
    try {
        const ReviewFolder review(m_exportFolder, CurrentLocalDateTime(), m_ledger.lastResortFolder());
        recordKept(review.keepDeleted(m_pages.image(selected)), QString(), m_pages.key(selected));
    } catch (const std::exception &error) {
        report(tr("The deleted page could not be kept for review: %1").arg(ErrorMessage(error)));
    }
}

QString StationController::reviewRecordFolder() const
{
    return m_exportFolder.isEmpty() ? QString() : ReviewFolder::Path(m_exportFolder, CurrentLocalDateTime().date());
}

ReviewRecord StationController::reviewRecord() const
{
    ReviewRecord record(reviewRecordFolder());
    if (!record.folder().isEmpty())
        record.load();
    return record;
}

void StationController::refreshToReview()
{
    setToReview(reviewRecord());
}

void StationController::setToReview(const ReviewRecord &record)
{
    const int count = int(record.undecided().size());
    if (count == m_toReview)
        return;
    m_toReview = count;
    emit toReviewChanged(count);
}

const ReviewItem *StationController::waitingItem(const ReviewRecord &record, const QString &file)
{
    const ReviewItem *found = record.item(file);
    if (found && found->isUndecided())
        return found;
    report(tr("Review: %1 is not waiting for a decision").arg(file));
    return nullptr;
}

bool StationController::fileReviewItem(const QString &file, const QString &typed, ReviewItem::Decision how)
{
    if (!admits(StationCommand::Review))
        return false;
    ReviewRecord record = reviewRecord();
    const ReviewItem *found = waitingItem(record, file);
    if (!found)
        return false;
    const ReviewItem item = *found;
    const QString code = TicketCodeFromLines({typed});
    if (code.isEmpty()) {
        report(tr("Review: no code was given"));
        return false;
    }
    const QString path = record.folder() + QLatin1Char('/') + item.file;
    QImage scanned;
    try {
        scanned = LoadTicketImage(path);
    } catch (const std::exception &error) {
        report(tr("Review: %1").arg(ErrorMessage(error)));
        return false;
    }
    const QDateTime now = CurrentLocalDateTime();
    // The day folder of this moment, made as Start Scan makes it.
    const QString dayFolderProblem = MakeDayFolder(m_exportFolder, now.date());
    // A kill from here on leaves the item undecided: filed again, it replaces the same file, and
    // the code is listed once.
    try {
        record.beginFiling(item.file, code);
    } catch (const std::exception &error) {
        report(tr("Review: %1").arg(ErrorMessage(error)));
        return false;
    }
    const PageOutcome result =
        PageFate(m_ledger).settleDecided(typed, NormalizePage(scanned), m_codes, m_exportFolder, dayFolderProblem);
    if (result.kind != PageOutcome::Kind::Filed) {
        warn(tr("Review: %1 not filed: %2").arg(code, result.error));
        emitReadStatus();
        return false;
    }
    const bool listedBefore = item.filingCode == result.code && m_codes.contains(result.code);
    if (!listedBefore) {
        m_keyed.insert(int(m_codes.size()));
        m_codes.append(result.code);
        emit codeKeyed(result.code);
    }
    keepRecoveryStore();
    try {
        record.decide(item.file, how, result.code, QString(), now, ReviewRecord::Account());
    } catch (const std::exception &error) {
        report(tr("Review: the decision could not be written: %1").arg(ErrorMessage(error)));
    }
    if (result.repeated)
        warn(tr("Repeated code %1: filed again from review").arg(result.code));
    else
        report(tr("Review: %1 filed as %2").arg(item.file, result.code));
    emitReadStatus();
    setToReview(record);
    return true;
}

bool StationController::setReviewItemAside(const QString &file, const QString &word)
{
    if (!admits(StationCommand::Review))
        return false;
    ReviewRecord record = reviewRecord();
    const ReviewItem *found = waitingItem(record, file);
    if (!found)
        return false;
    const QString aside = found->file;
    try {
        record.decide(aside, ReviewItem::Decision::SetAside, QString(), word, CurrentLocalDateTime(),
                      ReviewRecord::Account());
    } catch (const std::exception &error) {
        report(tr("Review: %1").arg(ErrorMessage(error)));
        return false;
    }
    report(tr("Review: %1 set aside").arg(aside));
    setToReview(record);
    return true;
}

void StationController::searchReviewItem(const QString &file, const QRect &area)
{
    if (!admits(StationCommand::Review))
        return;
    startWork(m_reviewSearch, searchLonger(file, area));
}

Task<void> StationController::searchLonger(QString file, QRect area)
{
    const ReviewRecord record = reviewRecord();
    const QImage scanned = LoadTicketImage(record.folder() + QLatin1Char('/') + file);
    TDecodeOptions options = TicketDecodeOptions();
    options.timeLimitMs = kReviewSearchMs;
    QString code;
    const QRect part = area & scanned.rect();
    if (!part.isEmpty()) {
        // The part alone: at its own size, then twice it, for modules too small to find.
        const QImage alone = scanned.copy(part);
        for (const QImage &look : {alone, alone.scaled(alone.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)}) {
            const DecodeRunner::Job job = m_decodeRunner->startDecode(look, options);
            auto answering = m_decodeRunner->answerOf(job);
            const DecodeAnswer answer = co_await answering;
            code = TicketCodeOf(answer);
            if (!code.isEmpty())
                break;
        }
    } else {
        Task<DecodeAnswer> looking = DecodePageLooks(NormalizePage(scanned), scanned, PageReadOptions(options),
                                                     *m_decodeRunner);
        code = TicketCodeOf(co_await looking);
    }
    report(code.isEmpty() ? tr("Review: the longer search found no code on %1").arg(file)
                          : tr("Review: the longer search found %1 on %2: press Enter to accept it").arg(code, file));
    emit reviewSearchEnded(file, code);
}

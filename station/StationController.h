#pragma once

#ifndef Q_MOC_RUN // moc can't read the standard coroutine header
#include "base/MessageSink.h"
#include "base/Task.h"
#endif
#include "reading/ArrivalDecodes.h"
#include "reading/ReadingLedger.h"
#include "station/CommandTable.h"
#include "station/ContinuousRun.h"
#include "station/ReviewRecord.h"
#include "strip/StripPages.h"

#include <QHash>
#include <QRect>
#include <QSet>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class DecodeRunner;
class FolderOpener;
class ReadingPass;
class RecoveryStore;
class ReviewFolder;
class ScanStation;

// The operator's session, free of widgets: the strip's pages, the scanning station, continuous
// mode, the counters, the recovery store, the code list with its exported count and the decode
// runner. The window builds the controls, sets the properties below from their change signals,
// forwards each handler to a command here and shows what the signals say. Nothing that is
// filed or exported is read back from a control.
//
// What the session is doing is one value (state()); CommandTable says what each command does
// in it: runs, is deferred until the work under way ends, or is refused with a status text. A
// refused command changes nothing. Beside it, the page commands and the read button also wait
// while a sheet read ahead waits to go after the strip's last page.
class StationController : public QObject
{
    Q_OBJECT
public:
    // How long a close waits for a sheet on its way (read ahead, or Start Scan's own).
    static constexpr std::chrono::milliseconds kReadAheadCloseWait{10000};
    // The status text of a clear pressed while a pass runs.
    static constexpr char kClearDeferredMessage[] = QT_TRANSLATE_NOOP(
        "StationController", "Clear: the run stops and the list starts over now; the strip is cleared when this reading ends");

    // The page commands of the strip's context menu.
    enum class PageCommand { Delete, MoveToFront, MoveForward, Rotate180, Rotate90 };
    enum class CloseAnswer { Granted, Wait };

    // messages and opener must outlive the controller.
    StationController(MessageSink &messages, FolderOpener &opener, std::unique_ptr<DecodeRunner> decodeRunner,
                      std::unique_ptr<ScanStation> scanStation, QObject *parent = nullptr);
    ~StationController() override;

    // Properties, set from the window's controls as they change.
    void setExportFolder(const QString &folder) { m_exportFolder = folder; }
    const QString &exportFolder() const { return m_exportFolder; }
    void setShowDialog(bool show) { m_showDialog = show; }
    bool showDialog() const { return m_showDialog; }
    void setContinuousMode(bool continuous);
    bool continuousMode() const { return m_continuous; }
    // The source the scanner list shows (its key; empty when the list is empty): Start Scan
    // scans from it.
    void setSource(const QString &key) { m_source = key; }
    const QString &source() const { return m_source; }
    void setFolderOpener(FolderOpener &opener) { m_folderOpener = &opener; }
    void setDecodeRunner(std::unique_ptr<DecodeRunner> runner);

    // Commands. Those that fail throw, for the window's handler to show; those that the chain
    // runs by itself show their own failures.
    //
    // The operator pressed Start Scan: a stopped run may go again. Then scan().
    void operatorStartsScan();
    // One sheet into the strip; in continuous mode the pass is queued next.
    void scan();
    // Clear: the strip, the list and the counters are emptied, the run ends and the device
    // starts over; during a pass it is deferred until the pass ends.
    void clear();
    // The operator pressed the read button: false when it is refused (a sheet read ahead waits
    // for the next Start Scan, which a pass would take by its end). Then pass().
    bool operatorReads();
    // The reading pass over the strip. It goes on page by page as each page's decode answers
    // and each box is closed; the state is Reading until it has ended.
    void pass();
    // Reads one page image: shows it, decodes it, files it under its code in the day folder and
    // lists the code. scanned is the page as scanned, for a second look; page: the strip's page
    // it was made from, which it finishes (none outside a pass). Its end is awaited.
    Task<void> decodeImageFile(QString fileName, QImage scanned = QImage(), PageKey page = {});
    // decodeImageFile() on its own, outside a pass; a failure is shown in the error box.
    void readImageFile(const QString &fileName, const QImage &scanned = QImage());
    // A page read on its own has not ended yet.
    bool readsImageFile() const { return m_singleRead.isRunning(); }
    // The list into the day's code list file, then the export folder is opened.
    void exportList();
    // Today's review folder, opened.
    void openReview();
    // A page command on the selected page; refused while a pass runs or a sheet read ahead waits.
    void pageCommand(PageCommand command);
    // Show Dialog and the scan resolution into the station's settings.
    void applyScanSettings();
    // The operator picked a source in the list: the station opens it now.
    void chooseSource(const QString &key);
    // A close request. Wait: the close is deferred until the pass ends or the sheet on its way
    // is in; readyToClose() says when to ask again. A scan still waiting for the device
    // discovery is dropped: nothing has left the feeder.
    CloseAnswer requestClose();
    // The close was granted: a clean exit with nothing to lose leaves nothing to offer. Nothing
    // runs after it, not even a step the run queued before.
    void closed();
    // The pages kept for the operator to settle: today's record of the export folder's review
    // folder, as it stands on disk (a restart or a crash finds the same items).
    ReviewRecord reviewRecord() const;
    // How many of them wait for a decision (toReviewChanged() when it changes).
    int toReviewCount() const { return m_toReview; }
    // The record was changed outside: counts again.
    void refreshToReview();
    // Files the page of the review item `file` under a code the operator accepted (ReadLonger)
    // or typed (Keyed), as the pass would have: turned when narrow, 740 x 480, <code>.bmp in the
    // day folder of this moment, listed once, counted as keyed, kept for recovery; the item's
    // decision is written last. False when refused or failed: nothing is decided, and the status
    // bar says why.
    bool fileReviewItem(const QString &file, const QString &typed, ReviewItem::Decision how);
    // The item is not a ticket (torn, a blank sheet): set aside with the operator's word.
    bool setReviewItemAside(const QString &file, const QString &word);
    // A longer search of a review item's page, in a decode process: each look of the pass with a
    // limit of kReviewSearchMs; with an area (in the page's pixels), that part alone at its own
    // size and twice it. reviewSearchEnded() gives the code found (empty: none); nothing is filed
    // without the operator. A search asked for while one runs replaces it.
    void searchReviewItem(const QString &file, const QRect &area = QRect());
    static constexpr int kReviewSearchMs = 5000;
    bool searchesReview() const { return m_reviewSearch.isRunning(); }
    // Whether the list's code at index was given by the operator for a page in review.
    bool isKeyedCode(int index) const { return m_keyed.contains(index); }

    // Keeps what a crash would lose in `folder` from now on, after first offering back, with
    // one question, what an earlier run left there (the store is kept from the answer on).
    void startRecoveryStore(const QString &folder);

    // State.
    StationState state() const { return m_state; }
    // A discovery, a sheet, a pass or a close is under way.
    bool isWorking() const { return m_state != StationState::Idle && m_state != StationState::Closed; }
    // A reading pass runs (whatever waits for its end).
    bool isReading() const;
    // Nothing is under way or on its way: the state is idle (or closed), no sheet is arriving or
    // read ahead, no discovery runs, no step of the run or of the session is queued and no decode
    // runs. Until the operator's next command nothing more happens.
    bool isSettled() const;
    // What a command would do now.
    CommandVerdict verdict(StationCommand command) const { return CommandTable::Verdict(m_state, command); }
    StripPages &pages() { return m_pages; }
    ScanStation &scanStation() { return *m_scanStation; }
    ContinuousRun &run() { return m_run; }
    ReadingLedger &ledger() { return m_ledger; }
    DecodeRunner &decodeRunner() { return *m_decodeRunner; }
    // The decodes started as sheets read ahead arrived, until the pass takes them.
    const ArrivalDecodes &arrivalDecodes() const { return m_arrivals; }
    // The codes waiting for export, as filed (data_list shows them).
    const QStringList &codes() const { return m_codes; }
    // How many of them, from the first, were exported.
    int exportedCount() const { return m_exportedCount; }
    // The picture being read, as loaded.
    const QImage &picture() const { return m_picture; }
    // The page commands and the read button wait: a pass runs, or a sheet read ahead waits.
    bool pagesLocked() const;
    // The newest status texts, the station's and the session's, newest last (at most kHistory).
    static constexpr int kHistory = 5;
    const QStringList &statusHistory() const { return m_history; }
    // The counters and the last page's notes, as the status bar shows them.
    QString readStatusText() const;
    // The last page read was filed under a repeated code (until the next page or a clear).
    bool lastPageRepeated() const { return m_ledger.lastPageRepeated(); }
    // Whether Start Scan is on, as the controller last set it.
    bool startScanOn() const { return m_startScanOn; }
    // The codes waiting for export that no export took yet.
    int unexportedCount() const { return int(m_codes.size()) - m_exportedCount; }
    // The caption of the clear button, which the status bar names.
    static QString ClearCaption();

    // Shows a message box, or the default error box, through the message sink.
    void showMessage(const QString &text);
    void showError(const QString &message);

signals:
    // The picture being read (a null image: none is shown).
    void pictureShown(const QImage &picture);
    // The decoded lines of the page being read (empty while it decodes).
    void resultsShown(const QString &lines);
    // A code was filed and appended to the list.
    void codeFiled(const QString &code);
    // A code the operator gave for a page in review was filed and appended to the list.
    void codeKeyed(const QString &code);
    // How many review items wait for a decision.
    void toReviewChanged(int count);
    // A longer search of a review item has ended with the code found (empty: none).
    void reviewSearchEnded(const QString &file, const QString &code);
    // The list was replaced as a whole (cleared, restored).
    void listReset(const QStringList &codes);
    // How many codes of the list, from the first, were exported (after an export, a clear, a
    // restore).
    void exportedCountChanged(int count);
    // A status text that must not be missed (a repeated code); it is in the status history too.
    void warningReported(const QString &text);
    // The status history changed (statusHistory()).
    void scanStatusChanged();
    // The counters or the last page's notes changed.
    void readStatusChanged(const QString &text);
    void startScanEnabled(bool enabled);
    void clearEnabled(bool enabled);
    // Pages arrived: the strip is laid out again.
    void layoutRequested();
    // The scanner list changed.
    void sourcesChanged();
    // A deferred close may go on now.
    void readyToClose();
    // A message box of the controller's was closed.
    void boxClosed();
    // What the session is doing changed (state()).
    void stateChanged(StationState state);

private:
    template <typename Step> void guarded(Step &&step);
    // The error box of a failure that ended a step.
    void showFailure(std::exception_ptr failure);
    // A box of the controller's; boxClosed() when it was closed.
    void openBox(MessageSink::Box box, const QString &text);
    // Starts work as slot's (ending what slot held); at its end, ended() and then the error box
    // of what ended it.
    void startWork(Task<void> &slot, Task<void> work, std::function<void(std::exception_ptr)> ended = {});
    // The message box, until it was closed.
    // (Coroutines take their arguments by value: they outlive the call.)
    Task<void> boxAnswered(QString text);
    Task<void> readStrip();
    Task<void> offerRecoveryStore();
    void setState(StationState state);
    // Whether the command runs or is deferred now; a refusal's text goes to the status bar.
    bool admits(StationCommand command);
    // Start Scan's acquisition, once any discovery has ended; sheetArrived() when it has ended.
    void acquireSheet();
    void sheetArrived(bool pageArrived, quint64 reportsBefore);
    // The acquisition under way has ended: back to Idle, or on with a close that waited for it.
    void workEnded();
    // The pass has ended (failed: by a failure, which ends the run): what waited for it follows.
    void passEnded(bool failed);
    // A step from the main loop, its failure shown.
    void queueStep(std::function<void()> step);
    // The run stops; once no pass runs, the sheets read ahead go after the strip's last page.
    void stopRun();
    // A close that waited may go on: nothing is on its way any more.
    void closeWhenNothingArrives();
    // Decode on arrival goes to the decode runner now set, when it has two decoders.
    void attachDecodeRunner();
    // The end of a clear that waited for the pass.
    void finishDeferredClear();
    // The list and the counters start over.
    void startNewRun();
    // The strip is emptied (its pages kept in review first) and the device starts over.
    void emptyStrip();
    // What a clear drops, kept in review first: the codes not exported, the pages not read.
    void keepClearedCodes();
    void keepClearedPages();
    void keepForReview(const QString &what, const std::function<QString(const ReviewFolder &)> &keepIt);
    void keepRecoveryStore();
    void emitReadStatus();
    void setStartScanOn(bool on);
    // Adds a text to the status history; a warning is flagged first.
    void report(const QString &text);
    void warn(const QString &text);
    // Start Scan is off and the strip is empty: only clear goes on. Says so after the reason,
    // with the codes not exported yet. A hint already shown last is not repeated.
    void sayHowToGoOn(const QString &reason);
    // What the status bar says about a page that was read: not filed, refused, repeated.
    void reportReading(const PageOutcome &outcome);
    QString sourceLabel() const;
    // A sheet arrived as the strip's last page: counted, and its place in the run noted.
    void countSheet();
    // A file just kept in review gets its line in the day's record (kind from its name).
    void recordKept(const QString &keptPath, const QString &reason, PageKey page = {});
    // The selected page, about to be deleted, kept in review as decided.
    void keepDeletedPage();
    // Today's review folder of the export folder, whose record the panel shows (empty: none).
    QString reviewRecordFolder() const;
    // "To review N" from a record as it stands.
    void setToReview(const ReviewRecord &record);
    // The item of file when it waits for a decision; otherwise the status bar says so.
    const ReviewItem *waitingItem(const ReviewRecord &record, const QString &file);
    Task<void> searchLonger(QString file, QRect area);

    MessageSink &m_messages;
    FolderOpener *m_folderOpener;
    std::unique_ptr<DecodeRunner> m_decodeRunner;
    // Decode on arrival: with two decoders a sheet read ahead is made ready on the scan thread
    // as it arrives and its first look decoded beside the pass.
    ArrivalDecodes m_arrivals;
    std::shared_ptr<std::atomic<bool>> m_prepareOnArrival = std::make_shared<std::atomic<bool>>(false);
    StripPages m_pages;
    std::unique_ptr<ScanStation> m_scanStation;
    ReadingLedger m_ledger;
    ContinuousRun m_run;
    std::unique_ptr<RecoveryStore> m_recoveryStore;
    bool m_recoveryStoreFailed = false; // reported once

    QString m_exportFolder;
    bool m_showDialog = false;
    bool m_continuous = false;
    QString m_source;

    QStringList m_codes;
    int m_exportedCount = 0;
    bool m_startScanOn = true;
    QStringList m_history;
    // Texts added to the status history so far (the history itself keeps the newest only).
    quint64 m_reports = 0;
    QString m_lastHint; // the last how-to-go-on text
    int m_stepsQueued = 0; // queueStep() calls not run yet
    QImage m_picture;
    // Each sheet's place in its run, by its page id.
    QHash<quint64, int> m_sheetOf;
    int m_toReview = 0;
    QSet<int> m_keyed; // the list's codes given for pages in review, by index
    // Why the day folder could not be made at the last Start Scan (empty: it is there).
    QString m_dayFolderProblem;
    ReadingPass *m_runningPass = nullptr;
    StationState m_state = StationState::Idle;
    // Continuous mode with a source that has no feeder: the next scan of the run is skipped,
    // since every acquisition would bring a page and the run would never end.
    bool m_stopRunAtNextScan = false;
    // The work under way that waits (a pass; a page read on its own; the start-up's question).
    // Last: what it works on outlives it.
    Task<void> m_work;
    Task<void> m_singleRead;
    Task<void> m_startup;
    Task<void> m_reviewSearch;
};

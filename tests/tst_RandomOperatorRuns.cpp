// Random operator runs: a real StationController over a folder source, its pages decoded by
// real libdmtx through a hooked runner, driven by random command lists (Start Scan single and
// continuous, the read button, clear at rest, while a page decodes and while a sheet is read
// ahead, export, the page commands, a change of export folder and scan settings, a kill with
// Restore or Discard, a close at rest or in the middle of the work: while Start Scan's sheet
// arrives, while a page decodes, with sheets held or arriving). A close must be granted within its
// bound. After every command, and while sheets are read ahead (up to two
// held), the files on disk are looked at: nothing the operator did not delete is lost and
// nothing is found twice, the recovery store holds what the window holds, every filed code is in
// some list, and nothing is written outside the station's folders.
//
// The default run is small (QUORVEL_RANDOM_RUNS_CASES cases); the `long` build of this file
// runs many more. A command list that once failed is kept below as a table case.
#include "base/Clock.h"
#include "support/WaitForDiscovery.h"
#include "base/QuorvelError.h"
#include "reading/CodeListExport.h"
#include "scan/FolderScanDevice.h"
#include "scan/ScanStation.h"
#include "station/RecoveryStore.h"
#include "station/ReviewRecord.h"
#include "station/StationController.h"
#include "strip/StripPages.h"
#include "support/CleanCard.h"
#include "support/FolderFeeder.h"
#include "support/ForwardingScanDevice.h"
#include "support/HookedRunner.h"
#include "support/RecordingFolderOpener.h"
#include "support/RecordingMessageSink.h"
#include "support/SaneTestConfig.h"
#include "support/ScopedEnv.h"
#include "support/SymbolFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#ifndef QUORVEL_RANDOM_RUNS_CASES
#define QUORVEL_RANDOM_RUNS_CASES 10
#endif
#ifndef QUORVEL_RANDOM_RUNS_SIZE
#define QUORVEL_RANDOM_RUNS_SIZE 20
#endif
#ifndef QUORVEL_RANDOM_RUNS_SUITE
#define QUORVEL_RANDOM_RUNS_SUITE RandomOperatorRuns
#endif

namespace
{

const QDate kDay(2026, 12, 12);

// What a sheet in the feeder is, and so what must become of it once it has left the feeder.
enum class Kind {
    Code,        // a code of its own: filed as <code>.bmp
    Unreadable,  // no symbol: kept in review
    Repeat,      // the code of the sheet before it: filed, the earlier image kept in review
    Refused,     // a code that can't be a file name: kept in review
    DecodeFails, // the decode runner fails on it: kept in review
};

const char *KindName(Kind kind)
{
    static const char *const kNames[] = {"Code", "Unreadable", "Repeat", "Refused", "DecodeFails"};
    return kNames[int(kind)];
}

struct Sheet {
    Kind kind;
    QString code; // empty for an unreadable sheet
    QImage image;
};

// A mark of its own on every sheet (a black square whose place is the sheet's number), so that
// two sheets of the same code, and two unreadable ones, are told apart on the disk.
QImage MarkedSheet(const QList<QByteArray> &texts, int number)
{
    QImage sheet = texts.isEmpty() ? QImage(740, 480, QImage::Format_RGB888) : CleanCard(texts);
    if (texts.isEmpty())
        sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.fillRect(12 + 16 * (number % 40), 12 + 16 * (number / 40), 10, 10, Qt::black);
    return sheet;
}

std::vector<Sheet> MakeSheets(const std::vector<Kind> &kinds)
{
    std::vector<Sheet> sheets;
    QString lastCode;
    for (const Kind kind : kinds) {
        const int n = int(sheets.size());
        QString code;
        switch (kind) {
        case Kind::Code:
        case Kind::DecodeFails:
            code = QStringLiteral("T-%1").arg(n);
            break;
        case Kind::Repeat:
            code = lastCode.isEmpty() ? QStringLiteral("T-%1").arg(n) : lastCode;
            break;
        case Kind::Refused:
            code = QStringLiteral("BAD|%1").arg(n);
            break;
        case Kind::Unreadable:
            break;
        }
        if (kind == Kind::Code || kind == Kind::Repeat)
            lastCode = code;
        sheets.push_back({kind, code, MarkedSheet(code.isEmpty() ? QList<QByteArray>{} : QList{code.toUtf8()}, n)});
    }
    return sheets;
}

// How RapidCheck shows a feeder when a case fails.
void showValue(Kind kind, std::ostream &os)
{
    os << KindName(kind);
}

using Print = quint64;

// The pixels of an image, whatever its format and its file's.
Print Fingerprint(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    bytes.reserve(rgb.width() * 3 * rgb.height() + 8);
    bytes.append(QByteArray::number(rgb.width()) + 'x' + QByteArray::number(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    return qHash(bytes, 0x5eed) ^ (quint64(qHash(bytes, 0xfeed)) << 32);
}

// The model: the feeder's sheets. What must become of each is the invariant below; the model
// only bounds the restarts so that a case stays short.
struct Model {
    std::vector<Kind> kinds;
    int restarts = 0;
};

// Each sheet a folder source starts, by its file name, in the order they left the feeder.
class DeliveryLog
{
  public:
    void add(const QString &name)
    {
        const std::lock_guard lock(m_mutex);
        m_names.append(name);
    }
    QStringList names() const
    {
        const std::lock_guard lock(m_mutex);
        return m_names;
    }

  private:
    mutable std::mutex m_mutex;
    QStringList m_names;
};

// The folder source, with each sheet it starts written into the log: the first file waiting is
// the one a good start delivers.
class LoggedFolderDevice : public ForwardingScanDevice
{
  public:
    LoggedFolderDevice(std::unique_ptr<ScanDevice> inner, DeliveryLog &log)
        : ForwardingScanDevice(std::move(inner)), m_log(log)
    {
    }
    ScanStatus start() override
    {
        auto *folder = dynamic_cast<FolderScanDevice *>(&inner());
        const QStringList waiting = folder ? folder->waitingFiles() : QStringList();
        const ScanStatus status = ForwardingScanDevice::start();
        if (status == ScanStatus::Good && !waiting.isEmpty())
            m_log.add(QFileInfo(waiting.first()).fileName());
        return status;
    }

  private:
    DeliveryLog &m_log;
};

QStringList Lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (QString &line : lines) {
        if (line.endsWith(QStringLiteral(" (exported)")))
            line.chop(11);
    }
    return lines;
}

QStringList FilesUnder(const QString &folder, const QStringList &masks)
{
    QStringList files;
    QDirIterator it(folder, masks, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

// The station the commands act on: its folders in a temporary folder of its own (home, the
// work folder's TMPDIR, the state folder, two export folders), the feeder folder elsewhere.
class Station
{
  public:
    explicit Station(const std::vector<Kind> &kinds) : m_sheets(MakeSheets(kinds))
    {
        for (int i = 0; i < int(m_sheets.size()); ++i) {
            const QString path = m_feeder.add(m_sheets[i].image);
            m_byFile.insert(QFileInfo(path).fileName(), i);
            QImage turned = m_sheets[i].image;
            for (int r = 0; r < 4; ++r) {
                m_byPrint.insert(Fingerprint(turned), i);
                turned = turned.transformed(QTransform().rotate(90));
            }
        }
        for (const char *sub : {"home", "tmp", "state", "export", "export2"})
            QDir().mkpath(m_root.filePath(QString::fromLatin1(sub)));
        m_exports = {m_root.filePath(QStringLiteral("export")), m_root.filePath(QStringLiteral("export2"))};
        m_home.emplace("HOME", m_root.filePath(QStringLiteral("home")).toUtf8());
        m_tmp.emplace("TMPDIR", m_root.filePath(QStringLiteral("tmp")).toUtf8());
        m_state.emplace("XDG_STATE_HOME", m_root.filePath(QStringLiteral("state")).toUtf8());
        build();
        startStore(true);
    }

    ~Station()
    {
        m_controller.reset();
        SetClockForTesting({});
    }

    StationController &controller() { return *m_controller; }
    HookedRunner &runner() { return *m_runner; }
    RecordingMessageSink &messages() { return m_messages; }
    const std::vector<Sheet> &sheets() const { return m_sheets; }
    QString storeFolder() const { return m_root.filePath(QStringLiteral("state/quorvel")); }
    const QStringList &exportFolders() const { return m_exports; }
    // The export folder the window shows, kept across restarts.
    void useExport(int index)
    {
        m_exportIndex = index;
        m_controller->setExportFolder(m_exports[index]);
    }

    // Lets the queue run until the session has settled: nothing under way, arriving, read ahead,
    // queued or decoding. A run that goes on for a minute is an error.
    void settle()
    {
        if (!QTest::qWaitFor([this] { return m_controller->isSettled(); }, 60000))
            RC_FAIL("the run did not come to rest within a minute");
    }

    // A command as the window's handler gives it: what it throws goes to the error box.
    template <typename Step> void press(Step &&step)
    {
        try {
            step();
        } catch (const std::exception &error) {
            m_messages.showError(QString::fromUtf8(error.what()));
        }
    }

    void read()
    {
        press([this] {
            if (m_controller->operatorReads())
                m_controller->pass();
        });
    }

    // Runs act inside the wait of the n-th decode from now (1 = the next one).
    void atDecode(int n, std::function<void()> act)
    {
        const int at = m_runner->decodes + n;
        m_runner->whileWaiting = [this, at, act] {
            if (m_runner->decodes != at)
                return;
            m_runner->whileWaiting = nullptr;
            act();
        };
    }

    void deleteSelected()
    {
        StripPages &pages = m_controller->pages();
        const int selected = pages.selectedImage();
        if (selected < 0 || selected >= pages.imageCount() || m_controller->pagesLocked())
            return;
        const auto found = m_byPrint.find(Fingerprint(pages.image(selected)));
        if (found != m_byPrint.end())
            ++m_deleted[*found];
    }

    // Destroys the controller without a close, as a kill does, and checks what the recovery
    // store kept against what the window held.
    void kill(bool restore)
    {
        const QStringList codes = m_controller->codes();
        const int exported = m_controller->exportedCount();
        std::vector<Print> held = windowPages();
        m_controller.reset();
        if (m_storeRunning) {
            const RecoveryStore::Contents kept = loadStoreCopy();
            RC_ASSERT(kept.codes == codes);
            RC_ASSERT(kept.exported == exported);
            RC_ASSERT(prints(kept.pages) == held);
        }
        build();
        startStore(restore);
    }

    // A kill while the n-th page of a pass decodes (1 = the first; at rest when the pass has
    // fewer), then the next start with Restore or Discard; after a Restore the read button reads
    // what was restored. The kill comes from the main loop just after the decode was handed over,
    // while the pass waits for its answer.
    void killDuringPass(int nth, bool restore)
    {
        bool killed = false;
        std::exception_ptr failure;
        atDecode(nth, [this, restore, &killed, &failure] {
            QTimer::singleShot(0, [this, restore, &killed, &failure] {
                killed = true;
                // Nothing may be thrown through the main loop: what the check finds is rethrown below.
                try {
                    kill(restore);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        });
        read();
        settle();
        if (failure)
            std::rethrow_exception(failure);
        if (!killed) {
            m_runner->whileWaiting = nullptr;
            kill(restore);
        }
        if (restore) {
            read();
            settle();
        }
    }

    // The operator closes the window; a close that must wait is asked for again when the
    // controller says so. during: runs the work in which the close comes, handed the close to
    // press at its moment (a close it never pressed comes once the work has come to rest); none:
    // the close comes at rest. The close must be granted within its bound (a sheet on its way
    // gets 10 s, a page being read its decode). Then the program starts again, and the files
    // the next command's check looks at show whether anything was lost.
    void close(bool restore, const std::function<void(const std::function<void()> &)> &during = {})
    {
        bool asked = false;
        bool granted = false;
        const auto ask = [this, &asked, &granted] {
            asked = true;
            if (granted)
                return;
            if (m_controller->requestClose() == StationController::CloseAnswer::Granted) {
                granted = true;
                m_controller->closed();
            }
        };
        QObject::connect(m_controller.get(), &StationController::readyToClose, m_controller.get(), ask,
                         Qt::QueuedConnection);
        if (during)
            during(ask);
        else
            ask();
        settle();
        m_runner->whileWaiting = nullptr;
        m_messages.holdBoxes = false;
        m_messages.opened = nullptr;
        m_messages.closeHeldBoxes();
        if (!asked)
            ask();
        RC_ASSERT(QTest::qWaitFor([&granted] { return granted; }, 20000));
        m_controller.reset();
        build();
        startStore(restore);
    }

    // The invariant, on the files as they are now. Empty when it holds, else what is wrong.
    std::string check()
    {
        std::ostringstream wrong;
        checkSheets(wrong);
        checkStore(wrong);
        checkCodes(wrong);
        checkFolders(wrong);
        return wrong.str();
    }

    // A sheet read ahead is on its way: it has left the feeder and is nowhere yet.
    bool aheadArriving() const
    {
        const ScanStation &scanStation = m_controller->scanStation();
        return scanStation.sheetsReadAhead() > scanStation.sheetsHeld();
    }

    int deliveries() const { return int(m_delivered.names().size()); }
    // A code no sheet carries, for the operator to type.
    QString newKeyedCode() { return QStringLiteral("K-%1").arg(++m_keyedCount); }
    int decodes() const { return m_runner->decodes; }

    QString summary() const
    {
        return QStringLiteral("%1 sheets delivered, %2 codes filed, %3 decodes")
            .arg(m_delivered.names().size())
            .arg(m_filedCodes.size())
            .arg(m_runner ? m_runner->decodes : 0);
    }

  private:
    void build()
    {
        // A second of its own for each start, so that the copies of a discard never meet.
        const int second = m_builds++;
        SetClockForTesting([second] { return QDateTime(kDay, QTime(15, 30).addSecs(second)); });
        auto scanStation = std::make_unique<ScanStation>(QStringList{m_feeder.path()}, ScanStation::ReadAhead::On);
        scanStation->setDeviceFactory([this](const ScanSource &source) {
            return std::make_unique<LoggedFolderDevice>(ScanStation::OwnDevice(source), m_delivered);
        });
        auto hooked = std::make_unique<HookedRunner>();
        m_runner = hooked.get();
        m_runner->beforeDecode = [this] {
            const auto found = m_byPrint.find(Fingerprint(m_controller->picture()));
            if (found != m_byPrint.end() && m_sheets[*found].kind == Kind::DecodeFails)
                throw QuorvelError(QStringLiteral("the decode of this sheet fails"));
        };
        m_controller =
            std::make_unique<StationController>(m_messages, m_opener, std::move(hooked), std::move(scanStation));
        QObject::connect(m_controller.get(), &StationController::codeFiled,
                         [this](const QString &code) { m_filedCodes.insert(code); });
        QObject::connect(m_controller.get(), &StationController::codeKeyed,
                         [this](const QString &code) { m_filedCodes.insert(code); });
        m_heldPages.clear();
        QObject::connect(&m_controller->scanStation(), &ScanStation::sheetHeld,
                         [this](const QImage &page, const QVariant &) { m_heldPages.append(page); });
        m_controller->scanStation().requestDiscovery();
        WaitForDiscovery(m_controller->scanStation());
        m_controller->chooseSource(m_feeder.path());
        m_controller->setExportFolder(m_exports[m_exportIndex]);
    }

    void startStore(bool restore)
    {
        m_messages.answers = {restore};
        m_messages.errors.clear();
        m_controller->startRecoveryStore(storeFolder());
        // A discard whose copy failed leaves the store for the next start and keeps none now.
        m_storeRunning = m_messages.errors.isEmpty();
        m_messages.answers.clear();
    }

    std::vector<Print> prints(const std::vector<QImage> &images) const
    {
        std::vector<Print> out;
        for (const QImage &image : images)
            out.push_back(Fingerprint(image));
        return out;
    }

    // The strip's pages still to read and the pages read ahead and held, oldest first, as the
    // recovery store must keep them.
    std::vector<Print> windowPages() const
    {
        std::vector<QImage> images;
        const StripPages &pages = m_controller->pages();
        // A page the pass has finished with is filed or kept in review already.
        for (int i = 0; i < pages.imageCount(); ++i)
            if (!pages.isFinished(i))
                images.push_back(pages.image(i));
        for (const QImage &held : m_heldPages.mid(m_controller->scanStation().pagesReadAhead()))
            images.push_back(held);
        return prints(images);
    }

    RecoveryStore::Contents loadStoreCopy() const
    {
        // A copy: looking must not change the store the controller keeps.
        QTemporaryDir copy;
        const QString target = copy.filePath(QStringLiteral("store"));
        QDir().mkpath(target);
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const QString &name : QDir(storeFolder()).entryList(QDir::Files))
            QFile::copy(storeFolder() + QLatin1Char('/') + name, target + QLatin1Char('/') + name);
        return RecoveryStore(target).load();
    }

    Print printOfFile(const QString &path)
    {
        const QFileInfo info(path);
        const QString key = path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                            QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') +
                            QString::number(info.metadataChangeTime().toMSecsSinceEpoch());
        const auto cached = m_fileCache.constFind(key);
        if (cached != m_fileCache.cend())
            return *cached;
        const Print print = Fingerprint(QImage(path));
        m_fileCache.insert(key, print);
        return print;
    }

    // The items of every review folder's record, each folder's own.
    std::vector<ReviewRecord> records() const
    {
        std::vector<ReviewRecord> all;
        QStringList bases = {storeFolder()};
        bases.append(m_exports);
        for (const QString &base : bases) {
            all.emplace_back(base + QStringLiteral("/review/12122026"));
            all.back().load();
        }
        return all;
    }

    // The codes the operator gave for pages in review, as often as each was given.
    QHash<QString, int> keyedCodes() const
    {
        QHash<QString, int> keyed;
        for (const ReviewRecord &record : records())
            for (const ReviewItem &item : record.items())
                if (item.decision == ReviewItem::Decision::Keyed || item.decision == ReviewItem::Decision::ReadLonger)
                    ++keyed[item.code];
        return keyed;
    }

    // 1. Every sheet that left the feeder is in the strip, read ahead, in a day folder as its
    //    <code>.bmp, or in a review folder with its line in the folder's record, undecided or
    //    decided (a page deleted from the strip too); once each time it left. A page filed under
    //    a code the operator gave is that code's file (or its earlier image, kept when the code
    //    came again); its copy in review has done its work.
    void checkSheets(std::ostringstream &wrong)
    {
        const QHash<QString, int> keyed = keyedCodes();
        QSet<QString> filedFromReview;
        for (const ReviewRecord &record : records())
            for (const ReviewItem &item : record.items())
                if (item.decision == ReviewItem::Decision::Keyed || item.decision == ReviewItem::Decision::ReadLonger)
                    filedFromReview.insert(record.folder() + QLatin1Char('/') + item.file);
        std::vector<int> found(m_sheets.size(), 0);
        for (const Print print : windowPages()) {
            const auto sheet = m_byPrint.find(print);
            if (sheet != m_byPrint.end())
                ++found[*sheet];
        }
        QStringList reviewFolders = {storeFolder() + QStringLiteral("/review")};
        for (const QString &folder : m_exports) {
            reviewFolders.append(folder + QStringLiteral("/review"));
            for (const QString &file : FilesUnder(folder + QStringLiteral("/12122026"), {QStringLiteral("*.bmp")})) {
                const auto sheet = m_byPrint.find(printOfFile(file));
                if (sheet == m_byPrint.end())
                    continue;
                const QString name = QFileInfo(file).fileName();
                ++found[*sheet];
                if (keyed.contains(name.chopped(int(qstrlen(".bmp")))))
                    continue;
                if (name != m_sheets[*sheet].code + QStringLiteral(".bmp"))
                    wrong << "sheet " << *sheet << " (" << KindName(m_sheets[*sheet].kind) << ") filed as "
                          << name.toStdString() << "\n";
            }
        }
        for (const QString &folder : reviewFolders) {
            for (const QString &file : FilesUnder(folder, {QStringLiteral("*.png"), QStringLiteral("*.bmp")})) {
                if (filedFromReview.contains(file))
                    continue;
                const auto sheet = m_byPrint.find(printOfFile(file));
                if (sheet != m_byPrint.end())
                    ++found[*sheet];
            }
        }
        std::vector<int> delivered(m_sheets.size(), 0);
        for (const QString &name : m_delivered.names())
            ++delivered[m_byFile.value(name)];
        for (int i = 0; i < int(m_sheets.size()); ++i) {
            const int deleted = m_deleted.count(i) ? m_deleted.at(i) : 0;
            if (delivered[i] != found[i])
                wrong << "sheet " << i << " (" << KindName(m_sheets[i].kind) << ") left the feeder " << delivered[i]
                      << " times (deleted " << deleted << "), found " << found[i] << " times\n";
        }
        // Each page kept for the operator has its line: it is an item of the record.
        for (const ReviewRecord &record : records())
            for (const ReviewItem &item : record.items())
                if (item.found && item.isItem() && item.kind != ReviewItem::Kind::Held)
                    wrong << "kept in review without its line: " << item.file.toStdString() << "\n";
    }

    // 2. The recovery store holds exactly the strip's pages and the pages held, and the list.
    void checkStore(std::ostringstream &wrong) const
    {
        if (!m_storeRunning)
            return;
        const RecoveryStore::Contents kept = loadStoreCopy();
        if (kept.codes != m_controller->codes() || kept.exported != m_controller->exportedCount())
            wrong << "the recovery store keeps the list [" << kept.codes.join(' ').toStdString() << "] exported "
                  << kept.exported << ", the window [" << m_controller->codes().join(' ').toStdString()
                  << "] exported " << m_controller->exportedCount() << "\n";
        if (prints(kept.pages) != windowPages())
            wrong << "the recovery store keeps " << kept.pages.size() << " pages, the window "
                  << windowPages().size() << " (or others)\n";
        if (!kept.notes.isEmpty())
            wrong << "the recovery store: " << kept.notes.join(' ').toStdString() << "\n";
    }

    // 3. Every code filed is in the list, an exported list, a kept _cleared.txt, a kept earlier
    //    list, or the copy of a discarded store.
    void checkCodes(std::ostringstream &wrong) const
    {
        QSet<QString> listed(m_controller->codes().cbegin(), m_controller->codes().cend());
        for (const QString &folder : m_exports) {
            for (const QString &list : QDir(folder).entryList({QStringLiteral("zel_*.txt")}, QDir::Files))
                for (const QString &code : Lines(folder + QLatin1Char('/') + list))
                    listed.insert(code);
        }
        QStringList reviewFolders = {storeFolder() + QStringLiteral("/review")};
        for (const QString &folder : m_exports)
            reviewFolders.append(folder + QStringLiteral("/review"));
        for (const QString &folder : reviewFolders) {
            for (const QString &file : FilesUnder(folder, {QStringLiteral("*_cleared.txt"), QStringLiteral("*_zel_*.txt"),
                                                           QStringLiteral("codes.txt")}))
                for (const QString &code : Lines(file))
                    listed.insert(code);
        }
        for (const QString &code : m_filedCodes) {
            if (!listed.contains(code))
                wrong << "the code " << code.toStdString() << " is in no list\n";
        }
        // No code is listed more often than sheets with it left the feeder (a restore that
        // offered a page whose code was listed already would list it twice).
        // A code the operator gave is listed once each time it was given.
        QHash<QString, int> fed = keyedCodes();
        for (const QString &name : m_delivered.names())
            ++fed[m_sheets[m_byFile.value(name)].code];
        QHash<QString, int> times;
        for (const QString &code : m_controller->codes())
            ++times[code];
        for (auto it = times.cbegin(); it != times.cend(); ++it) {
            if (it.value() > fed.value(it.key()))
                wrong << "the code " << it.key().toStdString() << " is listed " << it.value()
                      << " times, and sheets with it left the feeder or were given in review " << fed.value(it.key())
                      << " times\n";
        }
    }

    // 4. Nothing is written outside the export folders, the state folder and the work folder;
    //    the feeder folder is never changed.
    void checkFolders(std::ostringstream &wrong) const
    {
        const QString root = m_root.path() + QLatin1Char('/');
        for (const QString &file : FilesUnder(m_root.path(), {})) {
            const QString inside = file.mid(root.size());
            if (!inside.startsWith(QStringLiteral("export/")) && !inside.startsWith(QStringLiteral("export2/")) &&
                !inside.startsWith(QStringLiteral("state/quorvel/")) && !inside.startsWith(QStringLiteral("tmp/quorvel-")))
                wrong << "written outside the station's folders: " << inside.toStdString() << "\n";
        }
        if (QDir(m_feeder.path()).entryList(QDir::Files | QDir::Hidden).size() != qsizetype(m_sheets.size()))
            wrong << "the feeder folder changed\n";
        if (QFileInfo::exists(QStringLiteral("/review")) || QFileInfo::exists(QStringLiteral("/12122026")))
            wrong << "written at the filesystem root\n";
    }

    QTemporaryDir m_root;
    FolderFeeder m_feeder;
    std::vector<Sheet> m_sheets;
    QHash<QString, int> m_byFile;   // feeder file name -> sheet
    QHash<Print, int> m_byPrint;    // the sheet's pixels, turned any way -> sheet
    QHash<QString, Print> m_fileCache;
    QStringList m_exports;
    int m_exportIndex = 0;
    std::optional<ScopedEnv> m_home, m_tmp, m_state;
    RecordingMessageSink m_messages;
    RecordingFolderOpener m_opener;
    DeliveryLog m_delivered;
    std::unique_ptr<StationController> m_controller;
    HookedRunner *m_runner = nullptr;
    QList<QImage> m_heldPages; // every page read ahead and held, oldest first; those not taken
                               // over or released yet (pagesReadAhead() counts those) are held
    bool m_storeRunning = false;
    int m_builds = 0;
    QSet<QString> m_filedCodes;
    std::map<int, int> m_deleted;
    int m_keyedCount = 0;
};

using Command = rc::state::Command<Model, Station>;

// Every command checks the invariant once the station has come to rest.
void Rest(Station &station)
{
    station.settle();
    const std::string wrong = station.check();
    if (!wrong.empty())
        RC_FAIL(wrong);
}

struct StartScan : Command {
    bool continuous;
    StartScan() : continuous(*rc::gen::arbitrary<bool>()) {}
    explicit StartScan(bool c) : continuous(c) {}
    void run(const Model &, Station &station) const override
    {
        station.controller().setContinuousMode(continuous);
        station.press([&] { station.controller().operatorStartsScan(); });
        Rest(station);
    }
    void show(std::ostream &os) const override { os << "StartScan(" << (continuous ? "continuous" : "single") << ")"; }
};

struct Read : Command {
    void run(const Model &, Station &station) const override
    {
        station.read();
        Rest(station);
    }
    void show(std::ostream &os) const override { os << "Read()"; }
};

struct Clear : Command {
    void run(const Model &, Station &station) const override
    {
        station.press([&] { station.controller().clear(); });
        Rest(station);
    }
    void show(std::ostream &os) const override { os << "Clear()"; }
};

// The read button, then clear pressed while the n-th page of the pass decodes.
struct ReadThenClearWhileDecoding : Command {
    int nth;
    ReadThenClearWhileDecoding() : nth(*rc::gen::inRange(1, 4)) {}
    explicit ReadThenClearWhileDecoding(int n) : nth(n) {}
    void run(const Model &, Station &station) const override
    {
        station.atDecode(nth, [&station] { station.press([&] { station.controller().clear(); }); });
        station.read();
        station.runner().whileWaiting = nullptr;
        Rest(station);
    }
    void show(std::ostream &os) const override { os << "ReadThenClearWhileDecoding(" << nth << ")"; }
};

// Start Scan in continuous mode, then clear pressed while the n-th page decodes, when `whenHeld`
// after the next sheets have been read ahead (two held, or as many as the feeder had) and the
// files looked at with them held.
struct ContinuousThenClear : Command {
    int nth;
    bool whenHeld;
    ContinuousThenClear() : nth(*rc::gen::inRange(1, 4)), whenHeld(*rc::gen::arbitrary<bool>()) {}
    ContinuousThenClear(int n, bool held) : nth(n), whenHeld(held) {}
    void run(const Model &, Station &station) const override
    {
        // Said once the queue has returned: nothing may be thrown through the decode's wait.
        std::string wrongWhileHeld;
        station.atDecode(nth, [&station, &wrongWhileHeld, held = whenHeld] {
            const ScanStation &scanStation = station.controller().scanStation();
            // A sheet that never comes is the feeder running dry: clear while decoding then.
            if (held && QTest::qWaitFor([&] { return scanStation.holdsSheet() && !station.aheadArriving(); }, 1000)) {
                const std::string wrong = station.check();
                if (!wrong.empty())
                    wrongWhileHeld = "with " + std::to_string(scanStation.sheetsHeld()) + " sheets held: " + wrong;
            }
            station.press([&] { station.controller().clear(); });
        });
        station.controller().setContinuousMode(true);
        station.press([&] { station.controller().operatorStartsScan(); });
        station.settle();
        station.runner().whileWaiting = nullptr;
        if (!wrongWhileHeld.empty())
            RC_FAIL(wrongWhileHeld);
        Rest(station);
    }
    void show(std::ostream &os) const override
    {
        os << "ContinuousThenClear(" << nth << ", " << (whenHeld ? "whenHeld" : "whileDecoding") << ")";
    }
};

struct Export : Command {
    void run(const Model &, Station &station) const override
    {
        station.press([&] { station.controller().exportList(); });
        Rest(station);
    }
    void show(std::ostream &os) const override { os << "Export()"; }
};

// A page selected, then a command of the strip's context menu on it.
struct PageCommandOn : Command {
    StationController::PageCommand command;
    int page;
    PageCommandOn()
        : command(*rc::gen::element(StationController::PageCommand::Delete, StationController::PageCommand::MoveToFront,
                                    StationController::PageCommand::MoveForward,
                                    StationController::PageCommand::Rotate180, StationController::PageCommand::Rotate90)),
          page(*rc::gen::inRange(0, 6))
    {
    }
    PageCommandOn(StationController::PageCommand c, int p) : command(c), page(p) {}
    void run(const Model &, Station &station) const override
    {
        StripPages &pages = station.controller().pages();
        if (pages.imageCount() > 0) {
            pages.setSelectedImage(page % pages.imageCount());
            if (command == StationController::PageCommand::Delete)
                station.deleteSelected();
            station.press([&] { station.controller().pageCommand(command); });
        }
        Rest(station);
    }
    void show(std::ostream &os) const override
    {
        static const char *const kNames[] = {"Delete", "MoveToFront", "MoveForward", "Rotate180", "Rotate90"};
        os << "PageCommandOn(" << kNames[int(command)] << ", " << page << ")";
    }
};

// The operator settles the oldest page waiting in review: keys a code (a new one, one that
// can't be a file name, or one listed already), sets it aside, or has it searched longer and
// accepts what the search found.
struct Review : Command {
    enum class How { KeyNew, KeyRefused, KeyRepeated, SetAside, SearchAndAccept };
    How how;
    Review()
        : how(*rc::gen::element(How::KeyNew, How::KeyRefused, How::KeyRepeated, How::SetAside, How::SearchAndAccept))
    {
    }
    explicit Review(How h) : how(h) {}
    void run(const Model &, Station &station) const override
    {
        StationController &controller = station.controller();
        const QList<ReviewItem> waiting = controller.reviewRecord().undecided();
        if (!waiting.isEmpty()) {
            const QString file = waiting.first().file;
            switch (how) {
            case How::KeyNew:
                station.press([&] { controller.fileReviewItem(file, station.newKeyedCode(), ReviewItem::Decision::Keyed); });
                break;
            case How::KeyRefused:
                station.press([&] { controller.fileReviewItem(file, QStringLiteral("KEY|BAD"), ReviewItem::Decision::Keyed); });
                break;
            case How::KeyRepeated: {
                const QString listed = controller.codes().isEmpty() ? station.newKeyedCode() : controller.codes().constLast();
                station.press([&] { controller.fileReviewItem(file, listed, ReviewItem::Decision::Keyed); });
                break;
            }
            case How::SetAside:
                station.press([&] { controller.setReviewItemAside(file, QStringLiteral("torn")); });
                break;
            case How::SearchAndAccept: {
                QString found;
                const QMetaObject::Connection searched = QObject::connect(
                    &controller, &StationController::reviewSearchEnded,
                    [&found](const QString &, const QString &code) { found = code; });
                station.press([&] { controller.searchReviewItem(file); });
                station.settle();
                QObject::disconnect(searched);
                if (!found.isEmpty())
                    station.press([&] { controller.fileReviewItem(file, found, ReviewItem::Decision::ReadLonger); });
                break;
            }
            }
        }
        Rest(station);
    }
    void show(std::ostream &os) const override
    {
        static const char *const kNames[] = {"KeyNew", "KeyRefused", "KeyRepeated", "SetAside", "SearchAndAccept"};
        os << "Review(" << kNames[int(how)] << ")";
    }
};

// The export folder set to one of the two, Show Dialog off, the source chosen again.
struct Settings : Command {
    int exportIndex;
    Settings() : exportIndex(*rc::gen::inRange(0, 2)) {}
    explicit Settings(int i) : exportIndex(i) {}
    void run(const Model &, Station &station) const override
    {
        station.useExport(exportIndex);
        StationController &controller = station.controller();
        controller.setShowDialog(false);
        station.press([&] {
            controller.applyScanSettings();
            controller.chooseSource(controller.source());
        });
        Rest(station);
    }
    void show(std::ostream &os) const override { os << "Settings(export " << exportIndex << ")"; }
};

struct Kill : Command {
    bool restore;
    Kill() : restore(*rc::gen::arbitrary<bool>()) {}
    explicit Kill(bool r) : restore(r) {}
    void checkPreconditions(const Model &model) const override { RC_PRE(model.restarts < 3); }
    void apply(Model &model) const override { ++model.restarts; }
    void run(const Model &, Station &station) const override
    {
        station.settle();
        station.kill(restore);
        Rest(station);
    }
    void show(std::ostream &os) const override { os << "Kill(" << (restore ? "Restore" : "Discard") << ")"; }
};

struct KillDuringPass : Command {
    int nth;
    bool restore;
    KillDuringPass() : nth(*rc::gen::inRange(1, 4)), restore(*rc::gen::arbitrary<bool>()) {}
    KillDuringPass(int n, bool r) : nth(n), restore(r) {}
    void checkPreconditions(const Model &model) const override { RC_PRE(model.restarts < 3); }
    void apply(Model &model) const override { ++model.restarts; }
    void run(const Model &, Station &station) const override
    {
        station.killDuringPass(nth, restore);
        Rest(station);
    }
    void show(std::ostream &os) const override
    {
        os << "KillDuringPass(" << nth << ", " << (restore ? "Restore" : "Discard") << ")";
    }
};

struct Close : Command {
    bool restore;
    Close() : restore(*rc::gen::arbitrary<bool>()) {}
    explicit Close(bool r) : restore(r) {}
    void checkPreconditions(const Model &model) const override { RC_PRE(model.restarts < 3); }
    void apply(Model &model) const override { ++model.restarts; }
    void run(const Model &, Station &station) const override
    {
        station.close(restore);
        Rest(station);
    }
    void show(std::ostream &os) const override { os << "Close(" << (restore ? "Restore" : "Discard") << ")"; }
};

// A close in the middle of the work: while Start Scan's own sheet arrives (single-sheet mode),
// or in a continuous run while the n-th page decodes, with the next sheets held, while one of
// them is still arriving, or while a box of the run (an "error : ") waits for the operator, who
// answers it a moment later.
struct CloseDuringWork : Command {
    enum class When { StartScanSheetArriving, WhileDecoding, WhenHeld, WhileArriving, WhileABoxWaits };
    When when;
    int nth;
    bool restore;
    CloseDuringWork()
        : when(*rc::gen::element(When::StartScanSheetArriving, When::WhileDecoding, When::WhenHeld,
                                 When::WhileArriving, When::WhileABoxWaits)),
          nth(*rc::gen::inRange(1, 4)), restore(*rc::gen::arbitrary<bool>())
    {
    }
    CloseDuringWork(When w, int n, bool r) : when(w), nth(n), restore(r) {}
    void checkPreconditions(const Model &model) const override { RC_PRE(model.restarts < 3); }
    void apply(Model &model) const override { ++model.restarts; }
    void run(const Model &, Station &station) const override
    {
        station.close(restore, [&station, w = when, n = nth](const std::function<void()> &closeNow) {
            StationController &controller = station.controller();
            if (w == When::StartScanSheetArriving) {
                // Pressed once Start Scan's acquisition is under way.
                QTimer::singleShot(0, &controller, closeNow);
                controller.setContinuousMode(false);
                station.press([&] { controller.operatorStartsScan(); });
                return;
            }
            if (w == When::WhileABoxWaits) {
                // A run without such a box is closed once it has come to rest.
                RecordingMessageSink &boxes = station.messages();
                boxes.holdBoxes = true;
                boxes.opened = [&boxes, &controller, closeNow] {
                    boxes.opened = nullptr;
                    // The close comes first, then the operator answers the box.
                    QTimer::singleShot(0, &controller, closeNow);
                    QTimer::singleShot(0, &controller, [&boxes] {
                        boxes.holdBoxes = false;
                        boxes.closeHeldBoxes();
                    });
                };
                controller.setContinuousMode(true);
                station.press([&] { controller.operatorStartsScan(); });
                return;
            }
            station.atDecode(n, [&station, w, closeNow] {
                const ScanStation &scanStation = station.controller().scanStation();
                // A sheet that never comes is the feeder running dry: the close goes then.
                if (w == When::WhenHeld)
                    (void)QTest::qWaitFor([&] { return scanStation.holdsSheet() && !station.aheadArriving(); }, 1000);
                if (w == When::WhileArriving)
                    (void)QTest::qWaitFor([&] { return station.aheadArriving(); }, 1000);
                closeNow();
            });
            controller.setContinuousMode(true);
            station.press([&] { controller.operatorStartsScan(); });
        });
        Rest(station);
    }
    void show(std::ostream &os) const override
    {
        static const char *const kWhen[] = {"StartScanSheetArriving", "WhileDecoding", "WhenHeld", "WhileArriving",
                                            "WhileABoxWaits"};
        os << "CloseDuringWork(" << kWhen[int(when)] << ", " << nth << ", " << (restore ? "Restore" : "Discard")
           << ")";
    }
};

rc::Gen<std::vector<Kind>> Feeders()
{
    return rc::gen::resize(6, rc::gen::nonEmpty(rc::gen::container<std::vector<Kind>>(
                                  rc::gen::weightedElement<Kind>({{4, Kind::Code},
                                                                  {1, Kind::Unreadable},
                                                                  {1, Kind::Repeat},
                                                                  {1, Kind::Refused},
                                                                  {1, Kind::DecodeFails}}))));
}

struct Environment : ::testing::Test {
    int argc = 1;
    char arg0[16] = "tst_random_runs";
    char *argv[2] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> app;

    void SetUp() override
    {
        SymbolFactory::UseSystemLibdmtx();
        UseNoSaneBackends();
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
};

using QUORVEL_RANDOM_RUNS_SUITE = Environment;

TEST_F(QUORVEL_RANDOM_RUNS_SUITE, NothingIsLostWhateverTheOperatorPresses)
{
    rc::detail::TestParams params = rc::detail::configuration().testParams;
    params.maxSuccess = QUORVEL_RANDOM_RUNS_CASES;
    params.maxSize = QUORVEL_RANDOM_RUNS_SIZE;
    rc::detail::TestMetadata metadata;
    metadata.id = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    int cases = 0;
    int commands = 0;
    int deliveries = 0;
    QElapsedTimer clock;
    clock.start();
    const auto result = rc::detail::checkTestable(
        [&] {
            const std::vector<Kind> kinds = *Feeders();
            std::ostringstream feeder;
            for (const Kind kind : kinds)
                feeder << KindName(kind) << ' ';
            RC_TAG(int(kinds.size()));
            RC_LOG() << "feeder: " << feeder.str() << "\n";
            Station station(kinds);
            Model model{kinds, 0};
            // Even the first cases get a few commands: a clear needs a scan and a read before it.
            const auto steps = *rc::gen::withSize([&model](int size) {
                return rc::gen::resize(
                    std::max(size, 10),
                    rc::state::gen::commands(
                        model, rc::state::gen::execOneOfWithArgs<StartScan, StartScan, StartScan, Read, Read, Clear,
                                                                 Clear, ReadThenClearWhileDecoding, ContinuousThenClear,
                                                                 Export, PageCommandOn, Settings, Kill, KillDuringPass, Close,
                                                                 CloseDuringWork, Review, Review>()));
            });
            ++cases;
            commands += int(steps.size());
            rc::state::runAll(steps, model, station);
            deliveries += station.deliveries();
            RC_LOG() << station.summary().toStdString() << "\n";
        },
        metadata, params);
    std::cout << "random operator runs: " << cases << " cases, " << commands << " commands, " << deliveries
              << " sheets delivered, " << clock.elapsed()
              << " ms (cases with the shrinks tried)\n";
    if (!result.template is<rc::detail::SuccessResult>()) {
        std::ostringstream text;
        rc::detail::printResultMessage(result, text);
        FAIL() << text.str();
    }
}

// Command lists that once failed, as RapidCheck shrank them, run as they are.
struct Case {
    const char *name;
    std::vector<Kind> feeder;
    std::function<rc::state::Commands<Command>()> steps;
};

template <typename C, typename... Args> std::shared_ptr<const Command> Do(Args... args)
{
    return std::make_shared<const C>(args...);
}

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

struct KeptCases : Environment, ::testing::WithParamInterface<Case> {
};

TEST_P(KeptCases, NothingIsLost)
{
    const Case &c = GetParam();
    Station station(c.feeder);
    Model model{c.feeder, 0};
    try {
        rc::state::runAll(c.steps(), model, station);
    } catch (const rc::detail::CaseResult &result) {
        FAIL() << result.description;
    }
}

const Case kKeptCases[] = {
    // A kill while the pass read its second page, then Restore: the first page's code was in the
    // store with the page it came from, and reading the restored pages listed it twice.
    {"ARestoreAfterAKillMidPassListsEachCodeOnce",
     {Kind::Code, Kind::Code, Kind::Code, Kind::Code},
     [] {
         return rc::state::Commands<Command>{Do<StartScan>(false), Do<StartScan>(false), Do<StartScan>(false),
                                             Do<KillDuringPass>(2, true)};
     }},
    // The codes a pass filed after a clear pressed during it were dropped when the pass ended.
    {"CodesFiledAfterAClearDuringAPass",
     {Kind::Code},
     [] { return rc::state::Commands<Command>{Do<ContinuousThenClear>(1, false)}; }},
    // A clear dropped the codes no export took without keeping them in review.
    {"ClearAfterAContinuousRun",
     {Kind::Repeat},
     [] { return rc::state::Commands<Command>{Do<StartScan>(true), Do<Clear>()}; }},
    // Two sheets held when the clear comes, and the sheet after them left in the feeder.
    {"ClearWithTwoSheetsHeld",
     {Kind::Code, Kind::Code, Kind::Code, Kind::Code},
     [] { return rc::state::Commands<Command>{Do<ContinuousThenClear>(1, true), Do<StartScan>(true)}; }},
    // A close while the "error : " box of the run's first page waits, answered a moment later:
    // the close is granted once the pass has read its pages, and the sheets read ahead are kept.
    {"CloseWhileAnErrorBoxWaits",
     {Kind::Refused, Kind::Code, Kind::Code, Kind::Code},
     [] {
         return rc::state::Commands<Command>{
             Do<CloseDuringWork>(CloseDuringWork::When::WhileABoxWaits, 1, true), Do<Read>()};
     }},
    // A page a clear kept in review, read by the longer search and filed under its own code:
    // its copy in review and its file were counted as two sheets.
    {"AClearedPageFiledFromReviewIsOneSheet",
     {Kind::Repeat},
     [] {
         return rc::state::Commands<Command>{Do<StartScan>(false), Do<Clear>(),
                                             Do<Review>(Review::How::SearchAndAccept)};
     }},
};

INSTANTIATE_TEST_SUITE_P(QUORVEL_RANDOM_RUNS_SUITE, KeptCases, ::testing::ValuesIn(kKeptCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace

// The scanning station on real SANE backends (`test`, `pnm`) through a configuration folder of
// the test's own, and on folder sources of generated tickets.
#include "imaging/ImageFile.h"
#include "support/StatusLog.h"
#include "support/AcquireNow.h"
#include "support/WaitForDiscovery.h"
#include "imaging/TiffWriter.h"
#include "reading/ReadingLedger.h"
#include "scan/ScanStation.h"
#include "support/ChildCase.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/ForwardingScanDevice.h"
#include "support/QtPrinters.h"
#include "support/SaneTestConfig.h"
#include "support/SymbolFactory.h"
#include "strip/StripPages.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "tst_ScanStation";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// A station with the test backend's one device selected, as the window's Start Scan sets it.
std::unique_ptr<ScanStation> testStation(QStringList folders = {})
{
    ensureApplication();
    auto station = std::make_unique<ScanStation>(std::move(folders));
    new StatusLog(*station);
    station->requestDiscovery();
    WaitForDiscovery(*station);
    station->selectSource(QStringLiteral("test:0"));
    return station;
}

int dpiOf(const QImage &image)
{
    return qRound(image.dotsPerMeterX() * 0.0254);
}

TEST(ScanStation, DiscoveryListsEachDeviceOnceByNameWithFoldersAfter)
{
    SaneTestConfig config;
    ensureApplication();
    ScanStation station(
        {QStringLiteral("/srv/a"), QStringLiteral("/srv/a"), QStringLiteral("/srv/b")});
    // Folder sources are there before discovery ends.
    ASSERT_EQ(station.sources().size(), 3 - 1);
    station.requestDiscovery();
    EXPECT_TRUE(station.discoveryRunning());
    WaitForDiscovery(station);
    station.requestDiscovery(); // found devices already: not run again
    EXPECT_FALSE(station.discoveryRunning());
    QStringList labels;
    for (const ScanSource &source : station.sources())
        labels.append(source.label);
    EXPECT_EQ(labels,
              (QStringList{"Noname PNM file reader (pnm:0)", "Noname PNM file reader (pnm:1)",
                           "Noname frontend-tester (test:0)", "Folder: /srv/a", "Folder: /srv/b"}));
}

TEST(ScanStation, FeederBringsTenSheetsAt200DpiThenSaysItIsEmpty)
{
    SaneTestConfig config;
    auto station = testStation();
    StripPages pages;
    for (int sheet = 1; sheet <= 10; ++sheet) {
        ASSERT_TRUE(AcquireNow(*station, pages))
            << "sheet " << sheet << ": " << StatusLog::Of(*station).join('|').toStdString();
        EXPECT_EQ(pages.imageCount(), sheet);
        EXPECT_EQ(dpiOf(pages.image(sheet - 1)), 200);
    }
    EXPECT_TRUE(station->lastSourceHasFeeder());
    EXPECT_FALSE(AcquireNow(*station, pages));
    EXPECT_EQ(pages.imageCount(), 10);
    EXPECT_EQ(StatusLog::Of(*station).back(), "Feeder empty (test:0)");
}

struct FrameCase {
    const char *name;
    QByteArray conf;
    QImage::Format format;
    int width, height;
    QRgb corner;      // the pixel at (0, 0) and at the far corner
    int depth16 = -1; // for 16-bit grey: the sample itself
};

void PrintTo(const FrameCase &c, std::ostream *out)
{
    *out << c.name;
}

class FrameFormats : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(FrameFormats, GiveTheRightPixelsAndDpi)
{
    const FrameCase &c = GetParam();
    SaneTestConfig config(c.conf);
    auto station = testStation();
    StripPages pages;
    ASSERT_TRUE(AcquireNow(*station, pages)) << StatusLog::Of(*station).join('|').toStdString();
    const QImage page = pages.image(0);
    EXPECT_EQ(page.format(), c.format);
    EXPECT_EQ(page.size(), QSize(c.width, c.height));
    EXPECT_EQ(dpiOf(page), 200);
    EXPECT_EQ(page.pixel(0, 0), c.corner);
    EXPECT_EQ(page.pixel(page.width() - 1, page.height() - 1), c.corner);
    if (c.depth16 >= 0) {
        const auto *last = reinterpret_cast<const quint16 *>(page.constScanLine(page.height() - 1));
        EXPECT_EQ(last[page.width() - 1], c.depth16);
    }
}

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

INSTANTIATE_TEST_SUITE_P(
    TestBackend, FrameFormats,
    ::testing::Values(
        FrameCase{"OneBitBlackIsSetBits", "depth 1\ntest-picture \"Solid black\"\n",
                  QImage::Format_Mono, 157, 196, kBlack},
        FrameCase{"OneBitWhite", "depth 1\ntest-picture \"Solid white\"\n", QImage::Format_Mono,
                  157, 196, kWhite},
        FrameCase{"EightBitGrey", "depth 8\ntest-picture \"Solid white\"\n",
                  QImage::Format_Grayscale8, 157, 196, kWhite},
        FrameCase{"SixteenBitGrey", "depth 16\ntest-picture \"Solid white\"\n",
                  QImage::Format_Grayscale16, 157, 196, kWhite, 65535},
        FrameCase{"Colour", "mode Color\ntest-picture \"Solid white\"\n", QImage::Format_RGB888,
                  157, 196, kWhite},
        FrameCase{"SixteenBitColour", "mode Color\ndepth 16\ntest-picture \"Solid white\"\n",
                  QImage::Format_RGBX64, 157, 196, kWhite},
        FrameCase{"OneBitColourWhite", "mode Color\ndepth 1\ntest-picture \"Solid white\"\n",
                  QImage::Format_RGB888, 157, 196, kWhite},
        FrameCase{"ThreePassColour", "mode Color\nthree-pass true\ntest-picture \"Solid white\"\n",
                  QImage::Format_RGB888, 157, 196, kWhite},
        FrameCase{"HandScanner", "hand-scanner true\ntest-picture \"Solid white\"\n",
                  QImage::Format_Grayscale8, 866, 1338, kWhite},
        FrameCase{"PaddedLines", "ppl-loss 7\ntest-picture \"Solid white\"\n",
                  QImage::Format_Grayscale8, 150, 196, kWhite}));

struct FaultCase {
    const char *name;
    const char *code; // the test backend's read-return-value
    const char *status;
};

void PrintTo(const FaultCase &c, std::ostream *out)
{
    *out << c.name;
}

// SANE's test backend (sane-backends 1.1.1) ends a sheet in sane_cancel by stopping its reader
// thread with an asynchronous pthread_cancel and joining it. A thread stopped inside malloc (as
// it starts, or as it frees its thread cache on its way out) keeps the allocator's lock, and its
// own exit then waits for that lock for ever: sane_cancel never returns (under AddressSanitizer
// the lock is the sanitizer's, and LeakSanitizer hangs at the program's exit instead). A fault at
// the first read ends the sheet while the reader thread is still running, and about one run in
// 500 of these cases hung so without any sanitizer. So each fault case runs in a child process of
// its own, with the sheet's cancel held back until the case's checks are made and the reader
// thread has ended by itself; a child that still hangs in the backend's cancel is killed and the
// case is skipped with that reason. A hang anywhere else fails.
const QString kInBackendCancel = QStringLiteral("in the backend's cancel");
const QString kChecksHeld = QStringLiteral("checks held");
constexpr int kChildLimitMs = 20000;

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// Shared by the test and the devices its station makes: cancels wait until the test lets them
// go, and a device the station closes meanwhile (after an I/O error) stays open until then,
// since a close before the cancel would leave the reader thread running into sane_exit.
struct CancelHold {
    std::atomic<bool> holding{true};
    std::atomic<int> held{0};
    std::atomic<int> threadsBeforeStart{0};
    std::vector<std::shared_ptr<ScanDevice>> parked;

    // Passes a cancel on once the reader thread has ended: a thread whose kernel side is gone
    // gets no signal from pthread_cancel.
    void cancel(ScanDevice &device)
    {
        QElapsedTimer waited;
        waited.start();
        while (threadCount() > threadsBeforeStart && waited.elapsed() < 5000)
            QThread::msleep(1);
        ChildCase::Report(kInBackendCancel);
        device.cancel();
        ChildCase::Report(QStringLiteral("out of the backend's cancel"));
    }
    void release()
    {
        holding = false;
        for (const std::shared_ptr<ScanDevice> &device : parked) {
            cancel(*device);
            device->close();
        }
        parked.clear();
    }
};

// The station's own device, with its cancel and close held by a CancelHold.
class CancelHeldDevice : public ForwardingScanDevice
{
  public:
    CancelHeldDevice(std::unique_ptr<ScanDevice> inner, CancelHold &hold)
        : ForwardingScanDevice(std::move(inner)), m_hold(hold)
    {
    }
    ScanStatus start() override
    {
        m_hold.threadsBeforeStart = threadCount();
        return ForwardingScanDevice::start();
    }
    void cancel() override
    {
        if (m_hold.holding)
            ++m_hold.held;
        else
            m_hold.cancel(inner());
    }
    void close() override
    {
        if (m_hold.holding)
            m_hold.parked.push_back(sharedInner());
        else
            ForwardingScanDevice::close();
    }

  private:
    CancelHold &m_hold;
};

class ReadFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(ReadFaults, BringNoPageAndNameTheReason)
{
    if (!ChildCase::InChild()) {
        const ChildCase::Outcome child = ChildCase::Run(kChildLimitMs);
        const QString reports = child.reports.join(QStringLiteral(" | "));
        if (!child.finished && child.reports.contains(kChecksHeld) &&
            child.reports.back() == kInBackendCancel) {
            // The case's checks held; what follows is the backend's fault, not ours: said as a
            // skip with its reason, never as a pass.
            GTEST_SKIP() << "SANE's test backend hung in sane_cancel after the case's checks had held, a "
                            "fault of the backend's own; the child was killed after "
                         << kChildLimitMs / 1000 << " s";
        }
        EXPECT_TRUE(child.finished) << "the child hung; it reported: " << reports.toStdString();
        EXPECT_TRUE(child.passed) << child.output.constData();
        return;
    }

    const FaultCase &c = GetParam();
    SaneTestConfig config(QByteArray("read-status-code \"") + c.code + "\"\n");
    auto station = testStation();
    CancelHold hold;
    station->setDeviceFactory([&hold](const ScanSource &source) -> std::unique_ptr<ScanDevice> {
        return std::make_unique<CancelHeldDevice>(ScanStation::OwnDevice(source), hold);
    });
    StripPages pages;
    pages.appendImage(QImage(4, 4, QImage::Format_RGB888));
    EXPECT_FALSE(AcquireNow(*station, pages));
    EXPECT_EQ(pages.imageCount(), 1);
    EXPECT_EQ(StatusLog::Of(*station).back(), QString::fromUtf8(c.status));
    EXPECT_GE(hold.held, 1) << "the sheet did not end with a cancel";
    ChildCase::Report(HasFailure() ? QStringLiteral("checks failed") : kChecksHeld);
    // The held cancels go now: a parked device's at once, the station's own device's as the
    // station ends.
    hold.release();
    station.reset();
    ChildCase::Report(QStringLiteral("station ended"));
}

INSTANTIATE_TEST_SUITE_P(
    TestBackend, ReadFaults,
    ::testing::Values(FaultCase{"Jammed", "SANE_STATUS_JAMMED", "Paper jammed (test:0)"},
                      FaultCase{"CoverOpen", "SANE_STATUS_COVER_OPEN", "Cover open (test:0)"},
                      FaultCase{"IoError", "SANE_STATUS_IO_ERROR", "I/O error (test:0)"},
                      FaultCase{"NoDocsAtRead", "SANE_STATUS_NO_DOCS", "Feeder empty (test:0)"},
                      FaultCase{"EndOfFileAtOnce", "SANE_STATUS_EOF",
                                "Page ended early (end of file) (test:0)"}));

// A scan slowed by the backend's read delay: a larger area, 100 ms after each buffer.
const QByteArray kSlowScan = "br_x 80.0\nbr_y 100.0\nread-delay true\nread-delay-duration 100000\n";

TEST(ScanStation, ClearDuringAScanLeavesTheArrivingPageAsTheOnlyPage)
{
    SaneTestConfig config(kSlowScan);
    auto station = testStation();
    StripPages pages;
    for (int i = 0; i < 3; ++i)
        pages.appendImage(QImage(4, 4, QImage::Format_RGB888));
    bool clearedDuringScan = false;
    bool nested = true;
    // From the main loop while the scan runs: a clear, then a second request, which returns at
    // once.
    QTimer::singleShot(0, [&] {
        clearedDuringScan = station->isAcquiring();
        pages.clear();
        station->restart();
        nested = AcquireNow(*station, pages);
    });
    ASSERT_TRUE(AcquireNow(*station, pages));
    EXPECT_TRUE(clearedDuringScan);
    EXPECT_FALSE(nested);
    ASSERT_EQ(pages.imageCount(), 1);
    EXPECT_GT(pages.image(0).width(), 600);
}

TEST(ScanStation, CancelEndsASlowScanWithoutAPage)
{
    SaneTestConfig config(kSlowScan);
    auto station = testStation();
    StripPages pages;
    QTimer::singleShot(0, [&] { station->cancel(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(AcquireNow(*station, pages));
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(pages.imageCount(), 0);
    EXPECT_EQ(StatusLog::Of(*station).back(), "Scan cancelled (test:0)");
}

// A folder of generated tickets, named so that byte order differs from a natural or
// case-blind sort: "T" (0x54) sorts before "a" (0x61), "10" before "2".
struct TicketFolder {
    QTemporaryDir dir;
    QStringList names;
    TicketFolder(int count)
    {
        SymbolFactory::UseSystemLibdmtx();
        for (int i = 0; i < count; ++i) {
            const QString name =
                (i % 2 ? QStringLiteral("a_%1.png") : QStringLiteral("T_%1.png")).arg(i + 1);
            const QImage ticket = CleanCard({QByteArray("TICKET-") + QByteArray::number(i + 1)});
            EXPECT_TRUE(ticket.save(dir.filePath(name)));
            settle(name);
            names.append(name);
        }
    }
    // Dates the file back, as one a scanner finished writing a while ago.
    void settle(const QString &name)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                     QFileDevice::FileModificationTime));
    }
    QMap<QString, QByteArray> contents() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path, ReadFileBytes(path));
        }
        return files;
    }
};

std::unique_ptr<ScanStation> folderStation(const QString &folder)
{
    ensureApplication();
    auto station = std::make_unique<ScanStation>(QStringList{folder});
    new StatusLog(*station);
    station->selectSource(folder);
    return station;
}

TEST(FolderSource, DeliversTicketsInNameByteOrderOnePerSheetThenNoneAndStartsOverAfterClear)
{
    TicketFolder folder(12);
    const auto before = folder.contents();
    QStringList expectedOrder = folder.names;
    std::sort(expectedOrder.begin(), expectedOrder.end(),
              [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    ASSERT_EQ(expectedOrder.front(), "T_1.png");
    ASSERT_EQ(expectedOrder[1], "T_11.png");

    auto station = folderStation(folder.dir.path());
    StripPages pages;
    for (int sheet = 0; sheet < 12; ++sheet) {
        ASSERT_TRUE(AcquireNow(*station, pages)) << sheet;
        const QImage expected = LoadImageFile(folder.dir.filePath(expectedOrder[sheet]));
        EXPECT_EQ(pages.image(sheet).convertToFormat(QImage::Format_RGB888),
                  expected.convertToFormat(QImage::Format_RGB888))
            << sheet;
        EXPECT_EQ(dpiOf(pages.image(sheet)), dpiOf(expected));
    }
    EXPECT_TRUE(station->lastSourceHasFeeder());
    EXPECT_FALSE(AcquireNow(*station, pages));
    EXPECT_EQ(StatusLog::Of(*station).back(), "Feeder empty (" + folder.dir.path() + ")");
    EXPECT_EQ(folder.contents(), before);

    station->restart();
    ASSERT_TRUE(AcquireNow(*station, pages));
    EXPECT_EQ(pages.image(12), pages.image(0));
}

TEST(FolderSource, AnImageEndingInCapitalsIsASheet)
{
    // As a scanner's software on another system may name its files.
    TicketFolder folder(0);
    const QImage ticket = CleanCard({"UPPER-CASE-1"});
    ASSERT_TRUE(ticket.save(folder.dir.filePath(QStringLiteral("SCAN_1.PNG")), "PNG"));
    folder.settle(QStringLiteral("SCAN_1.PNG"));
    auto station = folderStation(folder.dir.path());
    StripPages pages;
    ASSERT_TRUE(AcquireNow(*station, pages)) << StatusLog::Of(*station).join('|').toStdString();
    EXPECT_EQ(pages.image(0).convertToFormat(QImage::Format_RGB888),
              ticket.convertToFormat(QImage::Format_RGB888));
}

TEST(FolderSource, LateFilesComeWhenSettledTiffPagesInTurnUnreadableOnesReportedOnce)
{
    TicketFolder folder(1);
    auto station = folderStation(folder.dir.path());
    StripPages pages;
    ASSERT_TRUE(AcquireNow(*station, pages));

    // Written just now: a scanner may still be writing it.
    const QImage first = CleanCard({"FIRST-PAGE"});
    const QImage second = CleanCard({"SECOND-PAGE"}).convertToFormat(QImage::Format_Grayscale8);
    {
        TiffWriter tiff(folder.dir.filePath(QStringLiteral("b_pages.tif")));
        tiff.writePage(first.convertToFormat(QImage::Format_RGB888));
        tiff.writePage(second);
        tiff.close();
    }
    ASSERT_TRUE(
        WriteFileBytes(folder.dir.filePath(QStringLiteral("c_broken.png")), "not an image"));
    EXPECT_FALSE(AcquireNow(*station, pages));
    EXPECT_EQ(pages.imageCount(), 1);

    folder.settle(QStringLiteral("b_pages.tif"));
    folder.settle(QStringLiteral("c_broken.png"));
    // Not an image file by its name: a list beside the sheets is neither a sheet nor a fault.
    ASSERT_TRUE(WriteFileBytes(folder.dir.filePath(QStringLiteral("d_codes.txt")), "a\tb\n"));
    folder.settle(QStringLiteral("d_codes.txt"));
    ASSERT_TRUE(AcquireNow(*station, pages));
    ASSERT_TRUE(AcquireNow(*station, pages));
    EXPECT_EQ(pages.image(1).convertToFormat(QImage::Format_RGB888),
              first.convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(pages.image(2), second);
    EXPECT_FALSE(AcquireNow(*station, pages));
    EXPECT_FALSE(AcquireNow(*station, pages));
    const QStringList history = StatusLog::Of(*station);
    EXPECT_EQ(history.filter(QStringLiteral("c_broken.png")).size(), 1)
        << history.join('|').toStdString();
    EXPECT_TRUE(history.filter(QStringLiteral("c_broken.png")).front().startsWith("Skipped: "));
    EXPECT_TRUE(history.filter(QStringLiteral("d_codes.txt")).isEmpty()) << history.join('|').toStdString();
}

// Writes bytes under a name given by its bytes and dates the file back by `age` seconds.
void writeByName(const QByteArray &path, const QByteArray &bytes, int age)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    ASSERT_TRUE(written);
    const timespec times[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
}

// A file read while half written is skipped and counted, and read whole once it changes; a
// name that is not valid UTF-8 is a sheet like any other. Skipped files and sheets add up to
// the files that left the folder.
TEST(FolderSource, AFileSkippedHalfWrittenComesOnceItChangesAndEveryNameIsScanned)
{
    SymbolFactory::UseSystemLibdmtx();
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // Qt can't see the name to remove it with the folder.
    struct Unlink
    {
        QByteArray path;
        ~Unlink() { ::unlink(path.constData()); }
    } accentedFile{folder + "/b_caf\xE9.png"};
    QByteArray half;
    {
        QBuffer buffer(&half);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(CleanCard({"HALF-1"}).save(&buffer, "PNG"));
    }
    const QByteArray whole = half;
    half.truncate(whole.size() / 2);
    writeByName(folder + "/a_half.png", half, 60);
    const QImage accented = CleanCard({"CAFE-2"});
    QByteArray accentedBytes;
    {
        QBuffer buffer(&accentedBytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(accented.save(&buffer, "PNG"));
    }
    writeByName(accentedFile.path, accentedBytes, 60);

    auto station = folderStation(dir.path());
    StripPages pages;
    ASSERT_TRUE(AcquireNow(*station, pages)) << StatusLog::Of(*station).join('|').toStdString();
    EXPECT_EQ(pages.image(0).convertToFormat(QImage::Format_RGB888), accented.convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(station->skippedFiles(), 1);
    EXPECT_EQ(StatusLog::Of(*station).filter(QStringLiteral("Skipped: ")).size(), 1);
    EXPECT_EQ(StatusLog::Of(*station).filter(QStringLiteral("a_half.png")).size(), 1);
    EXPECT_FALSE(AcquireNow(*station, pages));
    EXPECT_EQ(station->skippedFiles(), 1);
    EXPECT_EQ(pages.imageCount() + station->skippedFiles(), 2) << "the two files of the folder";

    // The rest of the file arrives: it is read whole, and no longer counts as skipped.
    writeByName(folder + "/a_half.png", whole, 30);
    ASSERT_TRUE(AcquireNow(*station, pages)) << StatusLog::Of(*station).join('|').toStdString();
    EXPECT_EQ(pages.image(1).convertToFormat(QImage::Format_RGB888),
              CleanCard({"HALF-1"}).convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(station->skippedFiles(), 0);
    EXPECT_FALSE(AcquireNow(*station, pages));
    EXPECT_EQ(StatusLog::Of(*station).filter(QStringLiteral("Skipped: ")).size(), 1);
}

// A file the folder source can't read, counted beside the run's counters; a clear starts over.
TEST(FolderSource, SkippedFilesShowBesideTheCountersUntilTheSourceStartsOver)
{
    TicketFolder folder(1);
    ASSERT_TRUE(WriteFileBytes(folder.dir.filePath(QStringLiteral("b_broken.png")), "not an image"));
    folder.settle(QStringLiteral("b_broken.png"));
    auto station = folderStation(folder.dir.path());
    StripPages pages;
    ReadingLedger ledger;
    while (AcquireNow(*station, pages))
        ledger.sheetScanned();
    ledger.setSkippedFiles(station->skippedFiles());
    EXPECT_EQ(ledger.counters().scanned + ledger.counters().skippedFiles, 2);
    EXPECT_EQ(ledger.countersText(), QStringLiteral("Scanned 1 \u00b7 Filed 0 \u00b7 Not read 0 \u00b7 "
                                                    "Refused or failed 0 \u00b7 Repeated 0 \u00b7 Skipped 1"));

    station->restart();
    ledger.clear();
    EXPECT_EQ(station->skippedFiles(), 0);
    ledger.setSkippedFiles(station->skippedFiles());
    EXPECT_EQ(ledger.countersText(), QStringLiteral("Scanned 0 \u00b7 Filed 0 \u00b7 Not read 0 \u00b7 "
                                                    "Refused or failed 0 \u00b7 Repeated 0"));
}

} // namespace

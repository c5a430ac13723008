/*
 * Builds the offscreen main window for pass tests and offers helpers over it. SetUp points HOME
 * and TMPDIR into the test's temporary folder and fixes the clock before openWindow creates the
 * window. openWindow installs a HookedRunner as the decoder, waits for discovery, selects the
 * source, counts acquisitions from status-bar messages and creates the export day folder. The
 * other helpers read the strip, the work folder and the day folder, feed sheets, press the read
 * button and let a run come to rest.
 */
#include "support/widgets/PassWindowFixture.h"
#include "support/WaitForDiscovery.h"

#include "base/Clock.h"
#include "base/WorkFolder.h"
#include "support/SettleRun.h"
#include "scan/ScanStation.h"
#include "support/SymbolFactory.h"
#include "view/ThumbnailStrip.h"

#include <QPushButton>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

const QDate PassWindowFixture::kDay(2026, 12, 12);

void PassWindowFixture::SetUpTestSuite()
{
    SymbolFactory::UseSystemLibdmtx();
}

void PassWindowFixture::SetUp()
{
    // Set before any window exists, so paths the window takes from these variables fall inside the
    // temporary folder.
    qputenv("HOME", dir.path().toUtf8());
    qputenv("TMPDIR", dir.filePath(QStringLiteral("tmp")).toUtf8());
    QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
    SetClockForTesting([] { return QDateTime(kDay, QTime(15, 30)); });
    openWindow(QStringLiteral("export"));
}

void PassWindowFixture::openWindow(const QString &exportName)
{
    // The previous window is destroyed before the new one is built, so two never exist at once.
    window.reset();
    qputenv("QUORVEL_FOLDER_SOURCES", feederFolder.path().toUtf8());
    window =
        std::make_unique<Tstart_f>(boxes ? *boxes : messages, settingsPath(), QStringLiteral(QUORVEL_BINARY_DIR));
    window->setFolderOpener(opener);
    auto hooked = std::make_unique<HookedRunner>();
    // The window owns the HookedRunner; runner is only a raw pointer to it, valid while this
    // window lives.
    runner = hooked.get();
    window->setDecodeRunner(std::move(hooked));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    WaitForDiscovery(window->scanStation());
    QCoreApplication::processEvents();
    const int index = window->ComboBox1->findData(source);
    ASSERT_GE(index, 0) << source.toStdString();
    window->ComboBox1->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which is the signal for an operator's choice, so it
    // is emitted by hand.
    emit window->ComboBox1->activated(index);
    // Every scan ends with its outcome on the status bar, named after the source.
    QObject::connect(&window->scanStation(), &ScanStation::statusReported, window.get(),
                     [this](const QString &text) {
                         // A message ending in " (" plus the source plus ")", or holding the
                         // source followed by a comma inside the parentheses, counts as one
                         // acquisition.
                         if (text.endsWith(" (" + source + ")") ||
                             text.contains(" (" + source + ", "))
                             ++acquisitions;
                     });
    exportFolder = dir.filePath(exportName);
    // The day folder is kDay written as ddMMyyyy: 12 December 2026 gives 12122026.
    dayFolder = exportFolder + QStringLiteral("/12122026");
    QDir().mkpath(dayFolder);
    window->patch_export->setText(exportFolder);
}

void PassWindowFixture::TearDown()
{
    window.reset();
    SetClockForTesting({});
    qunsetenv("TMPDIR");
    qunsetenv("QUORVEL_FOLDER_SOURCES");
}

StripPages &PassWindowFixture::pages()
{
    return window->ImageEnMView1->pages();
}

QStringList PassWindowFixture::workFiles()
{
    return QDir(WorkFolderPath()).entryList(QDir::Files);
}

QStringList PassWindowFixture::filed() const
{
    return QDir(dayFolder).entryList(QDir::Files);
}

void PassWindowFixture::feed(const QImage &sheet)
{
    ASSERT_FALSE(feederFolder.add(sheet).isEmpty());
    feeder.append(sheet);
}

void PassWindowFixture::readStrip()
{
    window->cxButton3->click();
    // Waits for the pass the press started, not for its decodes, which may still be running on the
    // worker.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->station().isReading(); }, 60000));
}

void PassWindowFixture::settle(int maxScans)
{
    SettleRun(window->station(), [this] { return acquisitions; }, maxScans);
}


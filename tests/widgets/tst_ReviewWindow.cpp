// Every sheet accounted for, in the window: the second and the sharpened look, the counters in
// the status bar, repeated codes, the review folder and its button, over a folder source in
// continuous mode.
#include "support/ScopedEnv.h"
#include "support/WaitForDiscovery.h"
#include "support/RecordingFolderOpener.h"
#include "support/RecordingMessageSink.h"
#include "base/Clock.h"
#include "base/FolderOpener.h"
#include "base/MessageSink.h"
#include "app/ReviewPanel.h"
#include "app/start_u.h"
#include "imaging/BmpWriter.h"
#include "imaging/PageNormalizer.h"
#include "reading/DecodeRunner.h"
#include "reading/ProcessDecodeRunner.h"
#include "reading/ReviewFolder.h"
#include "scan/ScanStation.h"
#include "support/CleanCard.h"
#include "support/CountingDecodeRunner.h"
#include "support/FileBytes.h"
#include "support/FolderFeeder.h"
#include "support/QtPrinters.h"
#include "support/SecondLookTicket.h"
#include "support/SharpenedLookTicket.h"
#include "support/SymbolFactory.h"
#include "station/ReviewRecord.h"
#include "view/ReviewPageView.h"
#include "view/ThumbnailStrip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

const QDate kDay(2026, 12, 12);

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

struct ReviewWindowFixture : ::testing::Test {
    // The read button, and the end of the pass it started.
    void readStrip()
    {
        window->cxButton3->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->station().isReading(); }, 60000));
    }

    QTemporaryDir dir;
    RecordingMessageSink messages;
    RecordingFolderOpener opener;
    std::unique_ptr<Tstart_f> window;
    QString exportFolder;
    QString dayFolder;
    QString reviewFolder;

    static void SetUpTestSuite() { SymbolFactory::UseSystemLibdmtx(); }
    void SetUp() override
    {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("TMPDIR", dir.filePath(QStringLiteral("tmp")).toUtf8());
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        SetClockForTesting([] { return QDateTime(kDay, QTime(15, 30, 7)); });
        exportFolder = dir.filePath(QStringLiteral("export"));
        dayFolder = exportFolder + QStringLiteral("/12122026");
        reviewFolder = exportFolder + QStringLiteral("/review/12122026");
    }
    void TearDown() override
    {
        window.reset();
        SetClockForTesting({});
        qunsetenv("TMPDIR");
        qunsetenv("QUORVEL_FOLDER_SOURCES");
    }
    void open()
    {
        window = std::make_unique<Tstart_f>(messages, dir.filePath(QStringLiteral("Quorvel.ini")),
                                            QStringLiteral(QUORVEL_BINARY_DIR));
        window->setFolderOpener(opener);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        WaitForDiscovery(window->scanStation());
        QCoreApplication::processEvents();
        window->patch_export->setText(exportFolder);
        QDir().mkpath(dayFolder);
    }
    // Opens the window with the folder as its scan source, chosen, and continuous mode on.
    void openOnFolderSource(const QString &folder)
    {
        qputenv("QUORVEL_FOLDER_SOURCES", folder.toUtf8());
        open();
        const int source = window->ComboBox1->findData(folder);
        ASSERT_GE(source, 0) << folder.toStdString();
        window->ComboBox1->setCurrentIndex(source);
        emit window->ComboBox1->activated(source);
        window->scan_auto_feed->setChecked(true);
    }
    // One Start Scan, and the run it starts until a message box ends it ("No Image !" when the
    // feeder is empty) or two minutes have gone.
    void startScanAndWaitForTheMessage()
    {
        window->cxButton1->click();
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return !messages.messages.isEmpty() || !messages.errors.isEmpty(); }, 120000))
            << "no message box within two minutes";
    }
    StripPages &pages() { return window->ImageEnMView1->pages(); }
    QString readStatus() const { return window->readStatus->text(); }
};

TEST_F(ReviewWindowFixture, PagesMissedAfterTheStretchAreFiledFromTheSecondLook)
{
    open();
    auto runner = std::make_unique<CountingDecodeRunner>();
    CountingDecodeRunner &counted = *runner;
    window->setDecodeRunner(std::move(runner));
    QStringList codes;
    QList<QImage> scanned;
    for (const SecondLookTicket::Recipe recipe : SecondLookTicket::Recipes()) {
        scanned.append(SecondLookTicket::draw(recipe));
        pages().appendImage(scanned.last());
        codes.append(QString::fromLatin1(SecondLookTicket::code(recipe)));
    }
    readStrip();

    EXPECT_EQ(window->dataList(), codes);
    EXPECT_EQ(counted.decodes, 6);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join('|').toStdString();
    // The lines shown are the second look's; the 740 x 480 page image is what is filed.
    EXPECT_EQ(window->memScanResults->toPlainText(), codes.last());
    for (qsizetype i = 0; i < codes.size(); ++i)
        EXPECT_EQ(ReadFileBytes(dayFolder + QLatin1Char('/') + codes[i] + QStringLiteral(".bmp")),
                  BmpWriter::Encode(NormalizePage(scanned[i])))
            << codes[i].toStdString();
    EXPECT_FALSE(QFileInfo::exists(reviewFolder));
}

TEST_F(ReviewWindowFixture, UnreadRefusedAndRepeatedPagesAreKeptAndCounted)
{
    open();
    window->setDecodeRunner(std::make_unique<DecodeRunner>());
    const QImage blankSheet = [] {
        QImage sheet(1700, 1100, QImage::Format_RGB888);
        sheet.fill(Qt::white);
        return sheet;
    }();
    pages().appendImage(CleanCard({"R-1"}));
    pages().appendImage(blankSheet);
    pages().appendImage(CleanCard({"LEFT", "RIGHT"})); // two codes: no file can be named so
    pages().appendImage(CleanCard({"R-1"}, 7));
    readStrip();

    EXPECT_EQ(window->dataList(), (QStringList{"R-1", "R-1"}));
    EXPECT_EQ(window->ledger().counters(), (ReadingLedger::Counters{0, 2, 1, 1, 1}));
    EXPECT_TRUE(readStatus().startsWith(
        "Scanned 0 \u00b7 Filed 2 \u00b7 Not read 1 \u00b7 Refused or failed 1 \u00b7 Repeated 1"))
        << readStatus().toStdString();
    EXPECT_TRUE(readStatus().contains("Repeated code: R-1")) << readStatus().toStdString();
    // Within the same second: seq tells them apart, in the order they were kept.
    // The refused page says so in its name; the record lists each file kept.
    EXPECT_EQ(entries(reviewFolder), (QStringList{"153007_1_unread.png", "153007_2_refused.png",
                                                  "153007_3_R-1.bmp", "review.tsv"}));
    EXPECT_EQ(QImage(reviewFolder + "/153007_1_unread.png").convertToFormat(QImage::Format_RGB888),
              blankSheet);
    EXPECT_EQ(QImage(reviewFolder + "/153007_2_refused.png").convertToFormat(QImage::Format_RGB888),
              CleanCard({"LEFT", "RIGHT"}));
    EXPECT_EQ(ReadFileBytes(reviewFolder + "/153007_3_R-1.bmp"),
              BmpWriter::Encode(NormalizePage(CleanCard({"R-1"}))));
    EXPECT_EQ(ReadFileBytes(dayFolder + "/R-1.bmp"),
              BmpWriter::Encode(NormalizePage(CleanCard({"R-1"}, 7))));
    EXPECT_EQ(entries(dayFolder), QStringList{"R-1.bmp"});

    window->cxButton2->click();
    EXPECT_EQ(window->ledger().counters(), ReadingLedger::Counters{});
    EXPECT_EQ(
        readStatus(),
        "Scanned 0 \u00b7 Filed 0 \u00b7 Not read 0 \u00b7 Refused or failed 0 \u00b7 Repeated 0");
}

// A page that was not filed is never dropped for want of a place: without a writable export
// folder it goes to the state folder's review folder, owner-only, and the status bar names it.
// Only when that can't be written either is nothing kept, and the status bar says why.
TEST_F(ReviewWindowFixture, WithoutAWritableExportFolderThePageIsKeptInTheStateFolder)
{
    const QString state = dir.filePath(QStringLiteral("state"));
    const ScopedEnv stateHome("XDG_STATE_HOME", state.toUtf8());
    const QString lastResort = state + QStringLiteral("/quorvel/review/12122026");
    open();
    window->setDecodeRunner(std::make_unique<DecodeRunner>());
    // As root no permission bits stop a write: a file where the review folder goes does.
    QFile blocker(exportFolder + QStringLiteral("/review"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    pages().appendImage(CleanCard({}));
    readStrip();
    EXPECT_EQ(window->ledger().counters().notRead, 1);
    const QString keptThere = QStringLiteral("Kept for review in %1: the export folder can't take it").arg(lastResort);
    EXPECT_TRUE(readStatus().contains(keptThere)) << readStatus().toStdString();
    EXPECT_EQ(entries(lastResort), (QStringList{"153007_1_unread.png", "review.tsv"}));
    EXPECT_EQ(QFile::permissions(lastResort) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_EQ(QFile::permissions(lastResort + "/153007_1_unread.png") & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // The Review button opens the folder that holds today's pages.
    // The Review button's panel opens it.
    window->reviewButton->click();
    window->reviewPanel->folderButton()->click();
    EXPECT_EQ(opener.opened, QStringList{lastResort});

    window->patch_export->clear();
    pages().appendImage(CleanCard({}));
    readStrip();
    EXPECT_TRUE(readStatus().contains(keptThere)) << readStatus().toStdString();
    EXPECT_EQ(entries(lastResort).size(), 3);

    // Nowhere to keep it: a file where the state folder's review folder goes.
    QDir(lastResort).removeRecursively();
    QDir(state + QStringLiteral("/quorvel/review")).removeRecursively();
    QFile stateBlocker(state + QStringLiteral("/quorvel/review"));
    ASSERT_TRUE(stateBlocker.open(QIODevice::WriteOnly));
    stateBlocker.close();
    window->patch_export->setText(exportFolder);
    pages().appendImage(CleanCard({}));
    readStrip();
    EXPECT_TRUE(readStatus().contains(
        QStringLiteral("Nothing kept for review: the export folder \"%1\" is not writable").arg(exportFolder)))
        << readStatus().toStdString();
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join('|').toStdString();
}

TEST_F(ReviewWindowFixture, TheReviewPanelOpensTodaysReviewFolder)
{
    open();
    EXPECT_EQ(window->reviewButton->parentWidget(), window->readStatus->parentWidget());
    EXPECT_GT(window->reviewButton->x(), window->readStatus->x());
    EXPECT_GT(window->readStatus->x(), window->scanStatus->x());
    window->reviewButton->click();
    ASSERT_TRUE(window->reviewPanel->isVisible());
    // The buttons at the left stay in reach: Start Scan is never under the panel.
    EXPECT_GE(window->reviewPanel->x(), window->cxButton1->mapTo(window.get(), QPoint(window->cxButton1->width(), 0)).x());
    EXPECT_TRUE(opener.opened.isEmpty());
    window->reviewPanel->folderButton()->click();
    EXPECT_EQ(opener.opened, QStringList{reviewFolder});
    // Made for the browser to show, empty before anything was kept.
    EXPECT_TRUE(QFileInfo(reviewFolder).isDir());
    window->patch_export->clear();
    window->reviewPanel->folderButton()->click();
    EXPECT_EQ(opener.opened, QStringList{reviewFolder});
    window->reviewPanel->closeButton()->click();
    EXPECT_FALSE(window->reviewPanel->isVisible());
}

// The continuous run over a folder source: 20 sheets, 3 of them blank and 2 that repeat a code.
TEST_F(ReviewWindowFixture, AContinuousRunAccountsForEverySheet)
{
    QTemporaryDir feeder;
    QStringList filedCodes;
    for (int sheet = 1; sheet <= 20; ++sheet) {
        QList<QByteArray> symbols;
        if (sheet != 4 && sheet != 11 && sheet != 17) {
            // Sheets 9 and 15 repeat the codes of sheets 2 and 6.
            const int ticket = sheet == 9 ? 2 : (sheet == 15 ? 6 : sheet);
            symbols.append("RUN-" + QByteArray::number(ticket));
            filedCodes.append(QString::fromLatin1(symbols.first()));
        }
        const QString file =
            feeder.filePath(QStringLiteral("%1.png").arg(sheet, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(CleanCard(symbols).save(file));
        // A file in the feeder folder counts once it is a second old.
        QFile stamped(file);
        ASSERT_TRUE(stamped.open(QIODevice::ReadWrite));
        ASSERT_TRUE(stamped.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                        QFileDevice::FileModificationTime));
    }
    ASSERT_NO_FATAL_FAILURE(openOnFolderSource(feeder.path()));
    startScanAndWaitForTheMessage();

    EXPECT_EQ(messages.messages, QStringList{"No Image !"});
    QStringList distinct = filedCodes;
    distinct.removeDuplicates();
    QStringList distinctFiles;
    for (const QString &code : distinct)
        distinctFiles.append(code + QStringLiteral(".bmp"));
    distinctFiles.sort();
    EXPECT_EQ(distinct.size(), 15);
    EXPECT_EQ(entries(dayFolder), distinctFiles);
    EXPECT_EQ(entries(reviewFolder),
              (QStringList{"153007_1_unread.png", "153007_2_RUN-2.bmp", "153007_3_unread.png",
                           "153007_4_RUN-6.bmp", "153007_5_unread.png", "review.tsv"}));
    EXPECT_EQ(window->ledger().counters(), (ReadingLedger::Counters{20, 17, 3, 0, 2}));
    EXPECT_TRUE(readStatus().startsWith("Scanned 20 \u00b7 Filed 17 \u00b7 Not read 3 \u00b7 "
                                        "Refused or failed 0 \u00b7 Repeated 2"))
        << readStatus().toStdString();

    EXPECT_EQ(window->dataList(), filedCodes);
    EXPECT_EQ(window->data_list->toPlainText(), filedCodes.join(u'\n'));
    window->ext1Click();
    EXPECT_EQ(ReadFileBytes(exportFolder + QStringLiteral("/zel_12122026.txt")),
              (filedCodes.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

// The worn tickets that only the sharpened look reads, and a blank sheet among them, through
// the window's own decode helper: one Start Scan in continuous mode files every ticket as its
// page image, the counters say the sharpened look read them, and the blank sheet is kept for
// review as before.
TEST_F(ReviewWindowFixture, AContinuousRunFilesTheWornTicketsReadOnTheSharpenedLook)
{
    using Recipe = SharpenedLookTicket::Recipe;
    const QImage blankSheet = [] {
        QImage sheet(1000, 650, QImage::Format_RGB888);
        sheet.fill(Qt::white);
        return sheet;
    }();
    QStringList codes;
    QList<QImage> tickets;
    for (const Recipe recipe : SharpenedLookTicket::Recipes()) {
        tickets.append(SharpenedLookTicket::draw(recipe));
        codes.append(QString::fromLatin1(SharpenedLookTicket::code(recipe)));
    }
    QList<QImage> sheets = tickets;
    sheets.insert(2, blankSheet);
    FolderFeeder feeder;
    for (const QImage &sheet : sheets)
        ASSERT_FALSE(feeder.add(sheet).isEmpty());
    ASSERT_NO_FATAL_FAILURE(openOnFolderSource(feeder.path()));
    const auto *helper = dynamic_cast<const ProcessDecodeRunner *>(&window->decodeRunner());
    ASSERT_NE(helper, nullptr) << "the window decodes without quorvel-decode";
    startScanAndWaitForTheMessage();

    EXPECT_EQ(messages.messages, QStringList{"No Image !"});
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
    EXPECT_NE(helper->helperId(), 0);
    EXPECT_EQ(window->dataList(), codes);
    EXPECT_EQ(window->data_list->toPlainText(), codes.join(u'\n'));
    QStringList files;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        files.append(codes[i] + QStringLiteral(".bmp"));
        EXPECT_EQ(ReadFileBytes(dayFolder + QLatin1Char('/') + files.last()),
                  BmpWriter::Encode(NormalizePage(tickets[i])))
            << codes[i].toStdString();
    }
    files.sort();
    EXPECT_EQ(entries(dayFolder), files);
    EXPECT_EQ(window->ledger().counters(),
              (ReadingLedger::Counters{.scanned = 6, .filed = 5, .notRead = 1, .filedSharpened = 5}));
    EXPECT_EQ(readStatus(), "Scanned 6 \u00b7 Filed 5 (0 on a second look, 5 sharpened) \u00b7 "
                            "Not read 1 \u00b7 Refused or failed 0 \u00b7 Repeated 0   \u00b7   "
                            "Read on the sharpened look   \u00b7   1 page to review");
    EXPECT_EQ(entries(reviewFolder), (QStringList{"153007_1_unread.png", "review.tsv"}));
    EXPECT_EQ(QImage(reviewFolder + "/153007_1_unread.png").convertToFormat(QImage::Format_RGB888),
              blankSheet);
}

} // namespace

namespace {

// The operator settles, at the keyboard, the pages the station could not file: a page a clear
// dropped is searched longer and its code accepted with Enter, an unread page is keyed, a refused
// one set aside with a word. The list, the export, the day folder and the record hold exactly
// that, and nothing waits any more.
TEST_F(ReviewWindowFixture, ThePanelSettlesEachPageAtTheKeyboard)
{
    open();
    window->setDecodeRunner(std::make_unique<DecodeRunner>());
    const QImage cleared = CleanCard({"CLR-1"});
    pages().appendImage(cleared);
    window->cxButton2->click();
    QImage blankSheet(1100, 700, QImage::Format_RGB888);
    blankSheet.fill(Qt::white);
    pages().appendImage(blankSheet);
    pages().appendImage(CleanCard({"LEFT", "RIGHT"})); // refused: no file can be named so
    readStrip();
    EXPECT_EQ(window->toReview->text(), QStringLiteral("To review 3"));

    window->reviewButton->click();
    ReviewPanel &panel = *window->reviewPanel;
    ASSERT_TRUE(panel.isVisible());
    ASSERT_EQ(panel.items()->count(), 3);
    // Oldest first, each with its reason.
    EXPECT_EQ(panel.currentFile(), QStringLiteral("153007_1_cleared.png"));
    EXPECT_TRUE(panel.items()->item(0)->text().endsWith(QStringLiteral("Cleared before it was read")));
    EXPECT_TRUE(panel.items()->item(1)->text().endsWith(QStringLiteral("No code found")));
    EXPECT_TRUE(panel.items()->item(2)->text().contains(QStringLiteral("Code refused")));
    EXPECT_EQ(panel.page()->image().convertToFormat(QImage::Format_RGB888), cleared.convertToFormat(QImage::Format_RGB888));

    // The longer search finds the code; Enter accepts it, and the next page follows.
    panel.searchButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->station().searchesReview(); }, 60000));
    EXPECT_EQ(panel.codeEdit()->text(), QStringLiteral("CLR-1"));
    EXPECT_EQ(panel.warningLabel()->text(), QStringLiteral("Found by the longer search: Enter accepts it"));
    QTest::keyClick(panel.codeEdit(), Qt::Key_Return);
    EXPECT_EQ(panel.currentFile(), QStringLiteral("153007_2_unread.png"));
    EXPECT_TRUE(panel.codeEdit()->hasFocus() || !window->isActiveWindow());

    // Typed from the ticket's printed number: a code listed already is warned of before Enter.
    QTest::keyClicks(panel.codeEdit(), QStringLiteral("CLR-1"));
    EXPECT_EQ(panel.warningLabel()->text(), QStringLiteral("CLR-1 is in the list already"));
    panel.codeEdit()->clear();
    QTest::keyClicks(panel.codeEdit(), QStringLiteral("KEY-7"));
    QTest::keyClick(panel.codeEdit(), Qt::Key_Return);
    EXPECT_EQ(panel.currentFile(), QStringLiteral("153007_3_refused.png"));

    QTest::keyClicks(panel.wordEdit(), QStringLiteral("torn"));
    QTest::keyClick(panel.wordEdit(), Qt::Key_Return);
    EXPECT_EQ(panel.items()->count(), 0);
    EXPECT_EQ(panel.reasonLabel()->text(), QStringLiteral("Nothing waits for review"));
    EXPECT_TRUE(window->toReview->text().isEmpty());

    // The list as the operator sees it: the two codes given, marked by colour only.
    EXPECT_EQ(window->dataList(), (QStringList{"CLR-1", "KEY-7"}));
    const QTextBlock keyed = window->data_list->document()->findBlockByNumber(1);
    EXPECT_EQ(keyed.begin().fragment().charFormat().foreground().color(), Tstart_f::kKeyedCodeColour);
    EXPECT_TRUE(readStatus().contains(QStringLiteral("Keyed 2"))) << readStatus().toStdString();
    EXPECT_EQ(entries(dayFolder), (QStringList{"CLR-1.bmp", "KEY-7.bmp"}));
    EXPECT_EQ(ReadFileBytes(dayFolder + "/KEY-7.bmp"), BmpWriter::Encode(NormalizePage(blankSheet)));
    window->cxButton4->click();
    EXPECT_EQ(ReadFileBytes(exportFolder + "/zel_12122026.txt"), "CLR-1\r\nKEY-7\r\n");

    ReviewRecord record(reviewFolder);
    record.load();
    EXPECT_EQ(record.item("153007_1_cleared.png")->decision, ReviewItem::Decision::ReadLonger);
    EXPECT_EQ(record.item("153007_2_unread.png")->decision, ReviewItem::Decision::Keyed);
    EXPECT_EQ(record.item("153007_2_unread.png")->code, QStringLiteral("KEY-7"));
    EXPECT_EQ(record.item("153007_3_refused.png")->decision, ReviewItem::Decision::SetAside);
    EXPECT_EQ(record.item("153007_3_refused.png")->word, QStringLiteral("torn"));
    // Nothing in review was removed or replaced.
    EXPECT_EQ(entries(reviewFolder), (QStringList{"153007_1_cleared.png", "153007_2_unread.png",
                                                  "153007_3_refused.png", "review.tsv"}));
}

} // namespace

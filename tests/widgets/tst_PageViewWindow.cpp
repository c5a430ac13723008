// The window's strip and export handlers: the column layout as the window runs it, the page
// commands of the strip's menu, and the code list export from the button and the list's menu.
#include "support/RecordingFolderOpener.h"
#include "support/RecordingMessageSink.h"
#include "base/Clock.h"
#include "base/FolderOpener.h"
#include "base/MessageSink.h"
#include "app/start_u.h"
#include "imaging/BmpWriter.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/SymbolFactory.h"
#include "view/ThumbnailStrip.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The clock the fixture installs reads this global at each call, so a test moves time by assigning
// it, with no new SetClockForTesting call.
QDateTime g_now;

struct PageViewFixture : ::testing::Test
{
    QTemporaryDir dir;
    RecordingMessageSink messages;
    RecordingFolderOpener opener;
    std::unique_ptr<Tstart_f> window;
    ThumbnailStrip *strip = nullptr;
    QString exportFolder;

    void SetUp() override
    {
        // HOME points at the temporary folder, so anything the window keeps under the home folder
        // goes when the folder does.
        qputenv("HOME", dir.path().toUtf8());
        g_now = QDateTime(QDate(2026, 12, 12), QTime(15, 30));
        SetClockForTesting([] { return g_now; });
        window = std::make_unique<Tstart_f>(messages, dir.filePath(QStringLiteral("Quorvel.ini")),
                                            QStringLiteral(QUORVEL_BINARY_DIR));
        window->setFolderOpener(opener);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        strip = window->ImageEnMView1;
        exportFolder = dir.filePath(QStringLiteral("export"));
        QDir().mkpath(exportFolder);
        // Every test starts with an existing, empty export folder in the window's export field; a
        // test that wants another folder overwrites the field.
        window->patch_export->setText(exportFolder);
    }
    void TearDown() override
    {
        // The window goes first, while the test clock is still installed; only then does the clock
        // go back to the real one for the tests after.
        window.reset();
        SetClockForTesting({});
    }

    QSize thumbSize() const { return QSize(strip->thumbWidth(), strip->thumbHeight()); }

    // Pages A, B, C, ... told apart by their width (A is 10 pixels wide, B 11, ...).
    void addPages(const std::string &letters)
    {
        for (const char letter : letters) {
            // The letter sets only the width, e.g. 'C' gives a 12 by 6 white page.
            QImage page(10 + letter - 'A', 6, QImage::Format_RGB888);
            page.fill(Qt::white);
            strip->pages().appendImage(page);
        }
    }
    std::string letters() const
    {
        std::string result;
        for (int i = 0; i < strip->pages().imageCount(); ++i) {
            const QImage &page = strip->pages().image(i);
            // A page turned a quarter shows in lower case.
            const bool turned = page.height() != 6;
            const int width = turned ? page.height() : page.width();
            result += static_cast<char>((turned ? 'a' : 'A') + width - 10);
        }
        return result;
    }

    // Reads a clean card with the given code through the window, filing it in today's folder.
    void readTicket(const QByteArray &code)
    {
        // Each ticket overwrites the same file, so the reads must run one after another, and the
        // wait below comes before the next write.
        const QString page = dir.filePath(QStringLiteral("zel_0.bmp"));
        BmpWriter::Write(CleanCard({code}, 7), page);
        window->DecodeImageFile(page);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->station().readsImageFile(); }, 60000));
    }
};

TEST_F(PageViewFixture, StripIsLaidOutAtFirstShowingAndWhenGridsChanges)
{
    // The designed width of 1112 pixels with one column gives thumbnails of 1084 by 184.
    ASSERT_EQ(strip->width(), 1112);
    EXPECT_EQ(strip->gridWidth(), 1);
    EXPECT_EQ(thumbSize(), QSize(1084, 184));
    // The sizes are indexed by columns - 1; the order 5, 3, 2, 4, 1 narrows and widens the columns
    // in turn, and each change must leave the strip's lock count at zero.
    const QSize designed[] = {{1084, 184}, {542, 146}, {361, 134}, {271, 127}, {217, 124}};
    for (const int columns : {5, 3, 2, 4, 1}) {
        window->grids->setValue(columns);
        EXPECT_EQ(strip->gridWidth(), columns);
        EXPECT_EQ(thumbSize(), designed[columns - 1]) << columns << " columns";
        EXPECT_EQ(strip->lockCount(), 0);
    }
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(PageViewFixture, WideningTheWindowKeepsTheColumnsAndGrowsTheThumbnails)
{
    addPages("ABCDEFG");
    window->grids->setValue(3);
    window->resize(1500, window->height());
    QCoreApplication::processEvents();
    ASSERT_EQ(strip->width(), 1500);
    EXPECT_EQ(strip->gridWidth(), 3);
    // At 1500 pixels with three columns each thumbnail is 491 by 182, and page 3 opens the second
    // row: 4 pixels of margin, 182 for the first row and 4 between rows.
    EXPECT_EQ(thumbSize(), QSize(491, 182));
    EXPECT_EQ(strip->thumbRect(3).topLeft(), QPoint(4, 4 + 182 + 4)) << "three to a row";
}

TEST_F(PageViewFixture, MenuCommandsActOnTheSelectedPage)
{
    addPages("ABCDE");
    strip->pages().setSelectedImage(3);
    struct Step
    {
        QAction *item;
        const char *letters;
        int selected;
    };
    // The selection stays at index 3 while pages move under it: after 'to the front' index 3 holds
    // C, after 'one place forward' it holds B, so the turn and the first removal act on B.
    const std::vector<Step> steps = {
        {window->N1, "DABCE", 3},          // to the front
        {window->N11, "DACBE", 3},         // one place forward
        {window->N4, "DACBE", 3},          // no command
        {window->Load1, "DACBE", 3},       // no command
        {window->N901, "DACbE", 3},        // a quarter turn
        {window->iff1, "DACbE", 3},        // half a turn keeps the sides
        {window->RemovePage1, "DACE", 3},
        {window->RemovePage1, "DAC", 2},   // the last page went: the new last one
    };
    for (const Step &step : steps) {
        step.item->trigger();
        EXPECT_EQ(letters(), step.letters) << step.item->objectName().toStdString();
        EXPECT_EQ(strip->pages().selectedImage(), step.selected) << step.item->objectName().toStdString();
    }

    // With nothing selected, removal and both moves leave the strip as it is; the turn still acts,
    // on page 0, and selects it.
    strip->pages().setSelectedImage(-1);
    for (QAction *item : {window->RemovePage1, window->N1, window->N11})
        item->trigger();
    EXPECT_EQ(letters(), "DAC");
    window->N901->trigger();
    EXPECT_EQ(letters(), "dAC") << "without a selection a turn takes the first page";
    EXPECT_EQ(strip->pages().selectedImage(), 0);
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(PageViewFixture, ExportWritesTheProgramsOwnListExactlyAndOpensTheFolder)
{
    SymbolFactory::UseSystemLibdmtx();
    // The day folder is named ddMMyyyy from the test clock, here 12122026.
    QDir().mkpath(exportFolder + QStringLiteral("/12122026"));
    // The list file holds these codes in UTF-8 (C2 A0, C3 BC), one per line, each ended by CR LF.
    readTicket("T\xa0-1");     // Latin-1 bytes: a no-break space
    readTicket("Z\xfcrich-2"); // Latin-1 bytes: u with diaeresis
    ASSERT_EQ(window->dataList().size(), 2) << messages.messages.join(", ").toStdString();
    // The list control shows the no-break space as an ordinary one; the file keeps it.
    EXPECT_NE(window->data_list->toPlainText().toUtf8(), window->dataList().join('\n').toUtf8());

    window->cxButton4->click();
    const QString listFile = exportFolder + QStringLiteral("/zel_12122026.txt");
    EXPECT_EQ(ReadFileBytes(listFile), QByteArray("T\xc2\xa0-1\r\nZ\xc3\xbcrich-2\r\n"));
    EXPECT_EQ(opener.opened, QStringList{exportFolder});

    readTicket("LATE-3");
    // The menu's export rewrites the whole file, codes already exported included, and opens the
    // folder a second time.
    window->ext1->trigger();
    EXPECT_EQ(ReadFileBytes(listFile), QByteArray("T\xc2\xa0-1\r\nZ\xc3\xbcrich-2\r\nLATE-3\r\n"));
    EXPECT_EQ(opener.opened, (QStringList{exportFolder, exportFolder}));
    EXPECT_EQ(window->dataList().size(), 3) << "the export keeps the list";
    EXPECT_TRUE(messages.errors.isEmpty());
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(PageViewFixture, MissingExportFolderShowsTheErrorBoxAndOpensNothing)
{
    const QString missing = dir.filePath(QStringLiteral("not-made"));
    window->patch_export->setText(missing);
    window->cxButton4->click();
    EXPECT_EQ(messages.errors, QStringList{QStringLiteral("Cannot create file \"%1/zel_12122026.txt\". "
                                                          "No such file or directory.")
                                               .arg(missing)});
    // The export does not make the missing folder; it only reports that the file cannot be
    // created.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(PageViewFixture, ExportJustAfterMidnightTakesTheNewDate)
{
    // Each export takes the date at its own moment, so two seconds apart across midnight give two
    // files; nothing was read, so the second is zero bytes.
    g_now = QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59));
    window->ext1->trigger();
    g_now = QDateTime(QDate(2026, 12, 13), QTime(0, 0, 1));
    window->ext1->trigger();
    EXPECT_EQ(QDir(exportFolder).entryList(QDir::Files), (QStringList{"zel_12122026.txt", "zel_13122026.txt"}));
    EXPECT_EQ(QFileInfo(exportFolder + QStringLiteral("/zel_13122026.txt")).size(), 0) << "an empty list";
    EXPECT_EQ(opener.opened.size(), 2);
}

} // namespace

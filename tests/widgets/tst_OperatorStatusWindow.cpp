// What the window shows of the operator's outcomes: the status bar's two rows (the latest
// outcome never cut off by the counters), a repeated code in the warning colour, the exported
// codes greyed in the list, message boxes that wrap and show their caption, and the status bar
// and the restore question in Thai.
#include "app/WidgetMessageSink.h"
#include "support/WaitForDiscovery.h"
#include "app/ReviewPanel.h"
#include "app/start_u.h"
#include "base/AppTranslation.h"
#include "base/Clock.h"
#include "reading/DecodeRunner.h"
#include "scan/ScanStation.h"
#include "station/RecoveryStore.h"
#include "strip/StripPages.h"
#include "support/CleanCard.h"
#include "support/RecordingFolderOpener.h"
#include "support/RecordingMessageSink.h"
#include "support/SymbolFactory.h"
#include "view/ThumbnailStrip.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

namespace
{

const QDate kDay(2026, 12, 12);

struct StatusWindow : ::testing::Test {
    QTemporaryDir dir;
    RecordingMessageSink messages;
    RecordingFolderOpener opener;
    std::unique_ptr<Tstart_f> window;
    QString exportFolder;

    static void SetUpTestSuite() { SymbolFactory::UseSystemLibdmtx(); }
    void SetUp() override
    {
        qputenv("TMPDIR", dir.filePath(QStringLiteral("tmp")).toUtf8());
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        SetClockForTesting([] { return QDateTime(kDay, QTime(15, 30, 7)); });
        exportFolder = dir.filePath(QStringLiteral("export"));
        QDir().mkpath(exportFolder + QStringLiteral("/12122026"));
    }
    void TearDown() override
    {
        window.reset();
        SetClockForTesting({});
        qunsetenv("TMPDIR");
        for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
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
        window->setDecodeRunner(std::make_unique<DecodeRunner>());
    }
    // One card per entry: its codes (none: a page with no code).
    void readCards(const QList<QList<QByteArray>> &cards)
    {
        for (const QList<QByteArray> &codes : cards)
            window->ImageEnMView1->pages().appendImage(CleanCard(codes));
        window->cxButton3->click();
        QCoreApplication::processEvents();
    }
    static bool warningShown(const QLabel *label) { return label->property("warning").toBool(); }
};

// The latest outcome has the bar's whole width, on its own row above the counters, at the
// window's designed width and narrowed to 800 pixels.
TEST_F(StatusWindow, TheLatestOutcomeHasARowOfItsOwnAboveTheCounters)
{
    open();
    // A page with no code; the pass then ends with a scan, whose outcome comes last.
    readCards({{}});
    EXPECT_TRUE(window->scanStatus->toolTip().contains(QStringLiteral("No code found: page kept in review (")))
        << window->scanStatus->toolTip().toStdString();
    // The longest the outcome row has to take: a review file's path in a deep export folder.
    window->station().scanStation().report(QStringLiteral("No code found: page kept in review (%1)")
                                               .arg(exportFolder + QStringLiteral("/review/12122026/153007_1_unread.png")));
    const QString outcome = window->scanStatus->text();
    for (const int width : {Tstart_f::kClientWidth, 800}) {
        window->resize(width, window->height());
        QCoreApplication::processEvents();
        EXPECT_GT(window->readStatus->mapTo(window.get(), QPoint()).y(),
                  window->scanStatus->mapTo(window.get(), QPoint()).y())
            << width;
        EXPECT_GE(window->scanStatus->width(), window->scanStatusBar->width() - 20) << width;
        // Wrapped onto at most its two lines, never cut at the side.
        const QRect needed = window->scanStatus->fontMetrics().boundingRect(
            QRect(0, 0, window->scanStatus->width(), 1000), Qt::TextWordWrap, outcome);
        EXPECT_LE(needed.height(), window->scanStatus->height()) << width;
        EXPECT_LE(window->width(), width) << width;
    }
    EXPECT_TRUE(window->scanStatus->toolTip().contains(outcome));
}

TEST_F(StatusWindow, ARepeatedCodeShowsInTheWarningColourAndTheCountersKeepItUntilTheNextPage)
{
    open();
    // Each outcome as the status row showed it, and whether in the warning colour.
    QStringList plain;
    QStringList warned;
    QObject::connect(&window->station(), &StationController::scanStatusChanged, window.get(), [&] {
        (warningShown(window->scanStatus) ? warned : plain).append(window->scanStatus->text());
    });
    readCards({{"TWICE-1"}});
    EXPECT_TRUE(warned.isEmpty()) << warned.join('|').toStdString();
    readCards({{"TWICE-1"}});
    ASSERT_EQ(warned.size(), 1) << plain.join('|').toStdString();
    EXPECT_TRUE(warned[0].startsWith(QStringLiteral("Repeated code TWICE-1: filed again; the earlier image is in review (")))
        << warned[0].toStdString();
    // The scan that ended the pass replaced it, in the plain colour; the counters' row keeps the
    // repeated code in the warning colour until the next page.
    EXPECT_FALSE(warningShown(window->scanStatus));
    EXPECT_FALSE(window->scanStatus->toolTip().isEmpty());
    EXPECT_TRUE(warningShown(window->readStatus));
    EXPECT_TRUE(window->readStatus->text().contains(QStringLiteral("Repeated code: TWICE-1")))
        << window->readStatus->text().toStdString();
    readCards({{"ONCE-1"}});
    EXPECT_FALSE(warningShown(window->readStatus));
}

TEST_F(StatusWindow, TheListGreysTheCodesAnExportTook)
{
    open();
    readCards({{"E-1"}, {"E-2"}});
    window->cxButton4->click();
    EXPECT_EQ(window->scanStatus->text(), QStringLiteral("Exported 2 codes to %1/zel_12122026.txt").arg(exportFolder));
    readCards({{"E-3"}});
    ASSERT_EQ(window->data_list->toPlainText(), QStringLiteral("E-1\nE-2\nE-3"));
    const QTextDocument *document = window->data_list->document();
    const QTextBlock first = document->findBlockByNumber(0);
    QTextCursor at(first);
    at.movePosition(QTextCursor::Right);
    EXPECT_EQ(at.charFormat().foreground().color(), Tstart_f::kExportedCodeColour);
    QTextCursor second(document->findBlockByNumber(1));
    second.movePosition(QTextCursor::Right);
    EXPECT_EQ(second.charFormat().foreground().color(), Tstart_f::kExportedCodeColour);
    QTextCursor third(document->findBlockByNumber(2));
    third.movePosition(QTextCursor::Right);
    EXPECT_NE(third.charFormat().foreground().color(), Tstart_f::kExportedCodeColour);
    // The list is as before.
    EXPECT_EQ(window->dataList(), (QStringList{"E-1", "E-2", "E-3"}));
}

// The real boxes: a long code wraps inside the screen, and a short text leaves the caption room.
struct BoxCase {
    const char *name;
    QString text;
};

class WidgetBoxes : public ::testing::TestWithParam<BoxCase>
{
};

TEST_P(WidgetBoxes, FitTheScreenAndShowTheirCaption)
{
    WidgetMessageSink sink;
    QSize shown;
    bool closed = false;
    sink.open(MessageSink::Box::Message, GetParam().text, [&closed] { closed = true; });
    // Opened, not waited for: the box is up when open() returns, and closing it is heard.
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    shown = box->size();
    EXPECT_FALSE(closed);
    box->accept();
    EXPECT_TRUE(closed);
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_LE(shown.width(), screen.width());
    EXPECT_GE(shown.width(), QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Quorvel")) +
                                 WidgetMessageSink::kMinimumBoxWidth);
}

INSTANTIATE_TEST_SUITE_P(StatusWindow, WidgetBoxes,
                         ::testing::Values(BoxCase{"NoImage", QStringLiteral("No Image !")},
                                           BoxCase{"LongCode", QStringLiteral("error : Cannot create file \"/x/") +
                                                                   QString(300, QLatin1Char('C')) +
                                                                   QStringLiteral(".bmp\". File name too long")}),
                         [](const ::testing::TestParamInfo<BoxCase> &info) { return std::string(info.param.name); });

TEST(WidgetBoxText, BreaksOnlyWordsLongerThanARun)
{
    const QString code(100, QLatin1Char('C'));
    const QString shown = WidgetMessageSink::WrappableText(QStringLiteral("error : ") + code);
    EXPECT_EQ(QString(shown).remove(QChar(0x200B)), QStringLiteral("error : ") + code);
    EXPECT_EQ(shown.count(QChar(0x200B)), 2);
    EXPECT_EQ(WidgetMessageSink::WrappableText(QStringLiteral("No Image !")), QStringLiteral("No Image !"));
}

// Under a Thai locale the port's own texts are Thai; the given captions stay as they are.
TEST_F(StatusWindow, InThaiTheStatusBarAndTheRestoreQuestionAreThai)
{
    ASSERT_TRUE(InstallAppTranslation(*qApp, QLocale(QLocale::Thai, QLocale::Thailand)));
    EXPECT_FALSE(InstallAppTranslation(*qApp, QLocale(QLocale::English, QLocale::UnitedStates)));
    const QString store = dir.filePath(QStringLiteral("store"));
    {
        RecoveryStore left(store);
        StripPages none;
        left.keep({"OLD-1", "OLD-2"}, 0, none);
    }
    messages.answers = {true};
    open();
    window->startRecoveryStore(store);
    EXPECT_EQ(messages.questions,
              QStringList{QStringLiteral("Quorvel ครั้งก่อนเหลือรหัสรอส่งออก 2 รหัส และหน้าในแถบ 0 หน้า กู้คืนหรือไม่? "
                                         "ถ้าทิ้ง จะเก็บสำเนาไว้ในโฟลเดอร์ตรวจ [กู้คืน/ทิ้ง]")});
    EXPECT_EQ(window->readStatus->text(),
              QStringLiteral("สแกน 0 · จัดเก็บ 0 · อ่านไม่ได้ 0 · ปฏิเสธหรือล้มเหลว 0 · ซ้ำ 0"));
    EXPECT_EQ(window->reviewButton->text(), QStringLiteral("ตรวจ"));
    // The review panel speaks Thai too.
    window->reviewButton->click();
    EXPECT_EQ(window->reviewPanel->asideButton()->text(), QStringLiteral("พักไว้"));
    EXPECT_EQ(window->reviewPanel->searchButton()->text(), QStringLiteral("ค้นหานานขึ้น"));
    EXPECT_EQ(window->reviewPanel->reasonLabel()->text(), QStringLiteral("ไม่มีรายการรอตรวจ"));
    window->reviewPanel->closeButton()->click();
    // No page: only clear goes on (the reason before it is the scan's own, in Thai too).
    window->cxButton1->click();
    EXPECT_TRUE(window->scanStatus->text().endsWith(
        QStringLiteral(": กด clear (เริ่มใหม่) เพื่อเริ่มใหม่; รหัสที่ยังไม่ส่งออก: 2 (clear จะเก็บไว้ในโฟลเดอร์ตรวจ)")))
        << window->scanStatus->text().toStdString();
    // The captions the window was given stay as they are.
    EXPECT_EQ(window->cxButton2->text(), QStringLiteral("clear (เริ่มใหม่)"));
    EXPECT_EQ(window->cxButton1->text(), QStringLiteral("Start Scan"));
}

} // namespace

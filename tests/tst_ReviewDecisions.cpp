// The operator settles the pages the station could not file: a code typed from the ticket's
// printed number or accepted from a longer search files the page as the pass would have, lists
// the code once and counts it as keyed; a page set aside is decided with the operator's word.
// Each decision is written last, so one cut short is offered again and lists its code once.
#include "support/StationFixture.h"

#include "base/FileWrite.h"
#include "imaging/BmpWriter.h"
#include "imaging/PageNormalizer.h"
#include "reading/ReviewFolder.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/ImagingSamples.h"
#include "support/SymbolFactory.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <cerrno>

namespace {

class ReviewDecisions : public StationFixture
{
  protected:
    QString reviewFolder() const { return ReviewFolder::Path(exportFolder, kDay); }
    // The run: a readable ticket, a page without a symbol, a refused code.
    void runWithThreeKinds()
    {
        feed(CleanCard({"READ-1"}));
        feed(ScanLikePage(1000, 650));
        feed(CleanCard({"A/B"}));
        for (int sheet = 0; sheet < 3; ++sheet)
            startScan();
        settle();
        read();
        settle();
    }
    QString itemOf(ReviewItem::Kind kind) const
    {
        for (const ReviewItem &item : controller->reviewRecord().undecided())
            if (item.kind == kind)
                return item.file;
        return QString();
    }
};

TEST_F(ReviewDecisions, EachPageNotFiledWaitsWithItsReasonAndIsSettledOnce)
{
    runWithThreeKinds();
    ASSERT_EQ(controller->codes(), QStringList{"READ-1"});
    const ReviewRecord record = controller->reviewRecord();
    ASSERT_EQ(record.undecided().size(), 2);
    EXPECT_EQ(controller->toReviewCount(), 2);
    const QString unread = itemOf(ReviewItem::Kind::Unread);
    const QString refused = itemOf(ReviewItem::Kind::Refused);
    ASSERT_FALSE(unread.isEmpty());
    ASSERT_FALSE(refused.isEmpty());
    EXPECT_EQ(record.item(refused)->reason, QStringLiteral("A/B"));
    EXPECT_EQ(record.item(unread)->sheet, 2);
    EXPECT_EQ(record.item(refused)->sheet, 3);

    // Keyed: turned to landscape, 740 x 480, filed under the code, listed once, counted.
    const QImage scanned = QImage(reviewFolder() + QLatin1Char('/') + unread);
    ASSERT_TRUE(controller->fileReviewItem(unread, QStringLiteral("  KEY-1\t"), ReviewItem::Decision::Keyed));
    EXPECT_EQ(controller->codes(), (QStringList{"READ-1", "KEY-1"}));
    EXPECT_EQ(ReadFileBytes(dayFolder + QStringLiteral("/KEY-1.bmp")), BmpWriter::Encode(NormalizePage(scanned)));
    EXPECT_EQ(controller->ledger().counters().keyed, 1);
    EXPECT_TRUE(controller->readStatusText().endsWith(QStringLiteral(" · Keyed 1")))
        << controller->readStatusText().toStdString();
    // Decided once: not offered again, not filed twice.
    EXPECT_FALSE(controller->fileReviewItem(unread, QStringLiteral("KEY-2"), ReviewItem::Decision::Keyed));
    EXPECT_FALSE(QFileInfo::exists(dayFolder + QStringLiteral("/KEY-2.bmp")));

    ASSERT_TRUE(controller->setReviewItemAside(refused, QStringLiteral("torn")));
    EXPECT_EQ(controller->toReviewCount(), 0);
    const ReviewRecord after = controller->reviewRecord();
    EXPECT_EQ(after.item(unread)->decision, ReviewItem::Decision::Keyed);
    EXPECT_EQ(after.item(unread)->code, QStringLiteral("KEY-1"));
    EXPECT_EQ(after.item(refused)->decision, ReviewItem::Decision::SetAside);
    EXPECT_EQ(after.item(refused)->word, QStringLiteral("torn"));
    // The review files stay where they are.
    EXPECT_TRUE(QFileInfo::exists(reviewFolder() + QLatin1Char('/') + unread));
    EXPECT_TRUE(QFileInfo::exists(reviewFolder() + QLatin1Char('/') + refused));
    // The export takes the keyed code as the list holds it.
    controller->exportList();
    EXPECT_EQ(ReadFileBytes(exportFolder + QStringLiteral("/zel_12122026.txt")), "READ-1\r\nKEY-1\r\n");
}

// A typed code follows the rules of a read one: trimmed, a file name, or refused with nothing
// filed and the item still waiting; a code already filed today is filed again with a warning and
// the earlier image kept in review.
TEST_F(ReviewDecisions, ATypedCodeFollowsTheRulesOfAReadOne)
{
    runWithThreeKinds();
    const QString unread = itemOf(ReviewItem::Kind::Unread);
    for (const char *typed : {" \t ", "A/B", "NUL", "X:Y"}) {
        EXPECT_FALSE(controller->fileReviewItem(unread, QString::fromUtf8(typed), ReviewItem::Decision::Keyed)) << typed;
        EXPECT_EQ(controller->codes(), QStringList{"READ-1"}) << typed;
        EXPECT_EQ(controller->toReviewCount(), 2) << typed;
    }
    EXPECT_EQ(filed(), QStringList{"READ-1.bmp"});
    const QByteArray first = ReadFileBytes(dayFolder + QStringLiteral("/READ-1.bmp"));
    ASSERT_TRUE(controller->fileReviewItem(unread, QStringLiteral("READ-1"), ReviewItem::Decision::Keyed));
    EXPECT_TRUE(controller->lastPageRepeated() || controller->statusHistory().constLast().contains("Repeated code READ-1"))
        << controller->statusHistory().constLast().toStdString();
    EXPECT_EQ(controller->codes(), (QStringList{"READ-1", "READ-1"}));
    bool earlierKept = false;
    for (const QString &name : QDir(reviewFolder()).entryList(QDir::Files))
        earlierKept = earlierKept || (name.endsWith(QStringLiteral("_READ-1.bmp")) &&
                                      ReadFileBytes(reviewFolder() + QLatin1Char('/') + name) == first);
    EXPECT_TRUE(earlierKept);
}

// The decision's line is the commit: one that could not be written (as a kill before it would
// leave things) offers the item again; filed again, the same file is replaced and the code is
// listed once.
TEST_F(ReviewDecisions, AFilingCutShortBeforeItsDecisionIsOfferedAgainAndListsItsCodeOnce)
{
    runWithThreeKinds();
    const QString unread = itemOf(ReviewItem::Kind::Unread);
    struct DecisionLost : FileWrite::Seam
    {
        QByteArray record;
        int writes = 0;
        int before(FileWrite::Operation operation, const QByteArray &path) override
        {
            // The record's second write in this filing: the decision, after the filing's line (the
            // ticket's file and the recovery store are written between them).
            if (operation == FileWrite::Operation::Rename && path.endsWith("review.tsv") && ++writes == 2)
                return EIO;
            return 0;
        }
    } lost;
    FileWrite::SetSeamForTesting(&lost);
    controller->fileReviewItem(unread, QStringLiteral("CUT-1"), ReviewItem::Decision::Keyed);
    FileWrite::SetSeamForTesting(nullptr);
    ASSERT_EQ(lost.writes, 2);
    EXPECT_EQ(controller->codes(), (QStringList{"READ-1", "CUT-1"}));
    const ReviewItem *offered = controller->reviewRecord().item(unread);
    ASSERT_NE(offered, nullptr);
    EXPECT_TRUE(controller->reviewRecord().item(unread)->isUndecided());
    EXPECT_EQ(controller->reviewRecord().item(unread)->filingCode, QStringLiteral("CUT-1"));

    ASSERT_TRUE(controller->fileReviewItem(unread, QStringLiteral("CUT-1"), ReviewItem::Decision::Keyed));
    EXPECT_EQ(controller->codes(), (QStringList{"READ-1", "CUT-1"}));
    EXPECT_EQ(controller->reviewRecord().item(unread)->decision, ReviewItem::Decision::Keyed);
    EXPECT_EQ(filed(), (QStringList{"CUT-1.bmp", "READ-1.bmp"}));
}

// A page deleted from the strip is deleted silently, as ever, and kept in review as decided.
TEST_F(ReviewDecisions, ADeletedPageIsKeptAsDecided)
{
    feed(CleanCard({"DEL-1"}));
    startScan();
    settle();
    pages().setSelectedImage(0);
    controller->pageCommand(StationController::PageCommand::Delete);
    EXPECT_EQ(pages().imageCount(), 0);
    const ReviewRecord record = controller->reviewRecord();
    ASSERT_EQ(record.items().size(), 1);
    EXPECT_EQ(record.items()[0].kind, ReviewItem::Kind::Deleted);
    EXPECT_EQ(record.items()[0].decision, ReviewItem::Decision::Deleted);
    EXPECT_TRUE(record.undecided().isEmpty());
    EXPECT_TRUE(messages.messages.isEmpty());
}

// The longer search on a part of the page: the rectangle the operator dragged, at its own size
// and twice it, finds a symbol of one-pixel modules on a large sheet; a part without it finds
// nothing. Nothing is filed until the operator accepts.
TEST_F(ReviewDecisions, ALongerSearchOfADraggedAreaFindsTheSymbolInIt)
{
    QImage sheet(2400, 1600, QImage::Format_RGB888);
    sheet.fill(Qt::white);
    SymbolFactory::Options options;
    options.moduleSize = 1;
    options.margin = 2;
    const QImage symbol = SymbolFactory::encode("AREA-1", options);
    const QPoint at(1800, 1200);
    {
        QPainter painter(&sheet);
        painter.drawImage(at, symbol);
    }
    pages().appendImage(sheet);
    controller->clear();
    settle();
    const QString cleared = itemOf(ReviewItem::Kind::Cleared);
    ASSERT_FALSE(cleared.isEmpty());
    QStringList found;
    QObject::connect(controller.get(), &StationController::reviewSearchEnded,
                     [&found](const QString &, const QString &code) { found.append(code); });
    const struct
    {
        const char *name;
        QRect area;
        QString code;
    } cases[] = {
        {"around the symbol", QRect(at - QPoint(20, 20), symbol.size() + QSize(40, 40)), QStringLiteral("AREA-1")},
        {"beside it", QRect(QPoint(200, 200), QSize(80, 80)), QString()},
    };
    for (const auto &c : cases) {
        found.clear();
        controller->searchReviewItem(cleared, c.area);
        settle();
        EXPECT_EQ(found, QStringList{c.code}) << c.name;
        EXPECT_TRUE(controller->codes().isEmpty()) << c.name;
        EXPECT_EQ(controller->toReviewCount(), 1) << c.name;
    }
}

} // namespace

// The sample tickets the build made into samples/: the whole set is there, some cards come
// upright so that the reading pass turns them, and each reads back with its listed code through
// the reading pass's own steps and the ticket options.
#include "dmtx/DmtxLibrary.h"
#include "imaging/PageNormalizer.h"
#include "reading/SampleTicket.h"
#include "reading/TicketFiling.h"
#include "reading/TicketReader.h"
#include "support/SymbolFactory.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QDir kSamples(QStringLiteral(QUORVEL_BINARY_DIR "/samples"));

// codes.txt: one line per ticket, file name and code separated by a tab.
QList<QStringList> Listing()
{
    QFile file(kSamples.filePath(QStringLiteral("codes.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            rows.append(QString::fromUtf8(line).split(QLatin1Char('\t')));
    }
    return rows;
}

TEST(SampleTickets, TheListingNamesEveryTicketOfTheSetInFileNameOrder)
{
    QList<QStringList> expected;
    for (const SampleTicket::Design &design : SampleTicket::Set())
        expected.append({SampleTicket::fileName(design), QString::fromLatin1(design.code)});
    EXPECT_EQ(Listing(), expected);
    QStringList names;
    for (const QStringList &row : expected)
        names.append(row.first());
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
}

TEST(SampleTickets, EachReadsBackWithItsCodeAndSomeAreTurned)
{
    SymbolFactory::UseSystemLibdmtx();
    const QList<QStringList> rows = Listing();
    ASSERT_FALSE(rows.isEmpty()) << "no codes.txt in " << qPrintable(kSamples.path());
    int upright = 0;
    for (const QStringList &row : rows) {
        ASSERT_EQ(row.size(), 2);
        const QString &code = row[1];
        SCOPED_TRACE(qPrintable(row[0]));
        EXPECT_EQ(row[0], code + QStringLiteral(".png"));
        for (const QChar c : code)
            EXPECT_TRUE(c.unicode() > 32 && c.unicode() < 127) << "not printable ASCII: " << qPrintable(code);
        EXPECT_NO_THROW(RequireValidTicketFileName(code, kSamples.filePath(row[0])));

        const QImage card = LoadTicketImage(kSamples.filePath(row[0]));
        upright += card.width() < PageNormalizer::kTurnBelowWidth;
        // 200 dpi, as the status bar reports for each page received (7874 dots per metre).
        EXPECT_EQ(card.dotsPerMeterX(), 7874);
        EXPECT_EQ(card.dotsPerMeterY(), 7874);
        const DecodeAnswer result = DecodeTicket(NormalizePage(card), TicketDecodeOptions());
        EXPECT_FALSE(result.failed) << qPrintable(result.failure);
        EXPECT_EQ(result.lines(), QStringList{code});
        EXPECT_EQ(TicketCodeOf(result), code);
    }
    EXPECT_GT(upright, 0);
    EXPECT_LT(upright, rows.size());
    UnloadDmtxLibrary();
}

} // namespace

// A generated set of ticket pages at real scan geometry, decoded by the real libdmtx without a
// time limit (so the count does not depend on the machine's load): modules of 0.5 to 1 mm,
// turned by up to 6 degrees, noise, one in four portrait. Built twice (tests/cmake/dmtx.cmake):
// a quick set for every run, and a long one that also blurs one page in four (the library's
// search then takes up to twenty seconds a page).

#include "dmtx/DataMatrixBarcode.h"
#include "support/SymbolFactory.h"
#include "support/TicketFactory.h"

#include <gtest/gtest.h>

#ifndef QUORVEL_TICKET_SET_SIZE
#error "QUORVEL_TICKET_SET_SUITE, _SIZE, _MUST_DECODE and _BLUR must be defined"
#endif

namespace {

TEST(QUORVEL_TICKET_SET_SUITE, EnoughGeneratedTicketsDecodeAndNoneWrongly)
{
    SymbolFactory::UseSystemLibdmtx();
    constexpr int kTickets = QUORVEL_TICKET_SET_SIZE;
    constexpr int kMustDecode = QUORVEL_TICKET_SET_MUST_DECODE;
    TDecodeOptions options;
    InitDecodeOptions(options);
    int decoded = 0;
    QStringList missed;
    for (int seed = 1; seed <= kTickets; ++seed) {
        const TicketFactory::Design design = TicketFactory::randomDesign(std::uint32_t(seed), QUORVEL_TICKET_SET_BLUR);
        const QString expected = QString::fromLatin1(design.symbols.front().text);
        QStringList lines;
        DecodeDataMatrix(TicketFactory::draw(design), lines, options);
        for (const QString &line : lines)
            EXPECT_EQ(line, expected) << "seed " << seed;
        if (lines == QStringList{expected})
            ++decoded;
        else
            missed.append(QString::number(seed));
    }
    EXPECT_GE(decoded, kMustDecode) << "of " << kTickets << "; missed seeds " << missed.join(' ').toStdString();
    UnloadDmtxLibrary();
}

} // namespace

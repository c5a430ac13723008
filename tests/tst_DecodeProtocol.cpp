// The replies of the decode process, as bytes: every answer comes back as it went, a reply cut
// short is waited for, and bytes that can't be a reply are told as such.
#include "reading/DecodeProtocol.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds an answer marked failed exactly when a failure text is given, with fixed non-zero timings
// so the round trip has values to compare.
DecodeAnswer Answer(QList<DecodedSymbol> symbols, const QString &failure = QString())
{
    DecodeAnswer answer;
    answer.symbols = std::move(symbols);
    answer.failed = !failure.isEmpty();
    answer.failure = failure;
    answer.processorMicros = 480123;
    answer.wallMicros = 501999;
    return answer;
}

const QPolygon kCorners{QPoint(540, 260), QPoint(580, 258), QPoint(582, 218), QPoint(541, 220)};

TEST(DecodeProtocol, EveryAnswerComesBackAsItWentAndIsWaitedForUntilWhole)
{
    const struct
    {
        const char *name;
        DecodeAnswer answer;
    } cases[] = {
        {"no symbol", Answer({})},
        {"one symbol with its corners", Answer({DecodedSymbol("QV2024031500017", kCorners)})},
        {"bytes past a zero byte", Answer({DecodedSymbol(QByteArray("AB\0CD", 5), kCorners)})},
        {"bytes that are not UTF-8", Answer({DecodedSymbol(QByteArray("caf\xe9"))})},
        {"two symbols, one without corners",
         Answer({DecodedSymbol("LEFT", kCorners), DecodedSymbol("RIGHT")})},
        {"a failure after a symbol", Answer({DecodedSymbol("FIRST", kCorners)}, QStringLiteral("lost the ÿ library"))},
    };
    // Each reply is read back from a buffer with four more bytes after it; the count returned must
    // be the reply's own length, leaving the rest for the next reply.
    for (const auto &c : cases) {
        const QByteArray reply = EncodeDecodeReply(c.answer);
        DecodeAnswer taken;
        ASSERT_EQ(TakeDecodeReply(reply + QByteArray("next"), taken), reply.size()) << c.name;
        EXPECT_EQ(taken.symbols, c.answer.symbols) << c.name;
        EXPECT_EQ(taken.lines(), c.answer.lines()) << c.name;
        EXPECT_EQ(taken.cutAtZeroByte(), c.answer.cutAtZeroByte()) << c.name;
        EXPECT_EQ(taken.failed, c.answer.failed) << c.name;
        EXPECT_EQ(taken.failure, c.answer.failure) << c.name;
        EXPECT_EQ(taken.processorMicros, c.answer.processorMicros) << c.name;
        EXPECT_EQ(taken.wallMicros, c.answer.wallMicros) << c.name;
        // Every strictly shorter prefix, down to no bytes at all, must give 0, meaning wait for
        // more, never -1 or a partial answer.
        for (qsizetype cut = 0; cut < reply.size(); ++cut) {
            DecodeAnswer partial;
            ASSERT_EQ(TakeDecodeReply(reply.left(cut), partial), 0) << c.name << ", " << cut << " bytes";
        }
    }
}

// A line is the symbol's bytes up to a zero byte, as UTF-8 when they are, as ISO-8859-1 when not.
TEST(DecodeProtocol, ASymbolsLineIsItsBytesUpToAZeroByte)
{
    // The last two rows show that valid UTF-8 and its ISO-8859-1 counterpart read as the same
    // text; a lone zero byte gives an empty line that still counts as cut.
    const struct
    {
        QByteArray bytes;
        QString line;
        bool cut;
    } cases[] = {
        {QByteArray("TK-12"), QStringLiteral("TK-12"), false},
        {QByteArray("TK-12\0hidden", 12), QStringLiteral("TK-12"), true},
        {QByteArray("\0", 1), QString(), true},
        {QByteArray("caf\xc3\xa9"), QStringLiteral("café"), false},
        {QByteArray("caf\xe9"), QStringLiteral("café"), false},
    };
    for (const auto &c : cases) {
        const DecodedSymbol symbol(c.bytes);
        EXPECT_EQ(symbol.text(), c.line) << c.bytes.toHex().constData();
        EXPECT_EQ(symbol.cutAtZeroByte(), c.cut) << c.bytes.toHex().constData();
    }
}

TEST(DecodeProtocol, BytesThatCantBeAReplyAreToldAsSuch)
{
    const QByteArray whole = EncodeDecodeReply(Answer({DecodedSymbol("ONE", kCorners)}));
    // Copies the good reply and overwrites four bytes at offset with value, in the host's byte
    // order.
    const auto with = [&whole](qsizetype offset, std::int32_t value) {
        QByteArray bytes = whole;
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return bytes;
    };
    // The offsets follow the reply laid out for this one symbol: kind at 0, symbol count at 4, the
    // symbol's length at 8, its three bytes "ONE" from 12, and its corner count at 15.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"an unknown kind", with(0, 7)},
        {"a negative count", with(4, -1)},
        {"a negative length", with(8, -3)},
        {"a symbol longer than any", with(8, 1 << 30)},
        {"three corners", with(8 + 4 + 3, 3)},
    };
    // -1 marks bytes that can never become a reply, as distinct from the 0 given for a reply not
    // yet whole.
    for (const auto &c : cases) {
        DecodeAnswer taken;
        EXPECT_EQ(TakeDecodeReply(c.bytes, taken), -1) << c.name;
    }
}

} // namespace

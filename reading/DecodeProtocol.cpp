/*
 * Both ends of the pipe between the window and its decode helper. The helper sends a hello. A
 * request carries the size, the options, a makeUp flag and packed RGB rows. A reply carries
 * symbols with corners, an optional failure text and two times. Every field is a 32-bit integer in
 * the host's byte order. The window side encodes requests and takes hellos and replies from a
 * growing buffer, getting 0 while a message is incomplete. ServeDecodeRequests, the helper side,
 * says hello and then writes one reply per request until its input ends.
 */
#include "reading/DecodeProtocol.h"

#include "base/QuorvelError.h"
#include "dmtx/DmtxLibrary.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <exception>

namespace {

constexpr std::int32_t kMaxSide = 20000;    // far beyond any scanned page
constexpr std::int32_t kMaxStrings = 100000;
// Options sent in a request; the header adds width, height and the makeUp flag, 17 integers in
// all.
constexpr int kOptionCount = 14;
// The kinds of reply.
constexpr std::int32_t kSymbols = 0;
constexpr std::int32_t kFailure = 1;
// Longest symbol message or failure text a reply may carry; any longer length makes the bytes
// unreadable as a reply.
constexpr std::int32_t kMaxBytes = 1 << 20; // far beyond any symbol's message

void Append(QByteArray &bytes, std::int32_t value)
{
    // Copies the value's bytes as they lie in memory, so both ends must share one byte order.
    bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
}

std::int32_t At(const QByteArray &bytes, qsizetype offset)
{
    std::int32_t value = 0;
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

bool ReadAll(std::FILE *in, void *data, std::size_t size)
{
    return std::fread(data, 1, size, in) == size;
}

} // namespace

namespace {
const QByteArray kHelloMagic("QVDP");
}

QByteArray EncodeDecodeHello(std::int32_t version)
{
    QByteArray bytes = kHelloMagic;
    Append(bytes, version);
    return bytes;
}

qsizetype TakeDecodeHello(const QByteArray &buffer)
{
    const qsizetype length = kHelloMagic.size() + 4;
    // A wrong start is told as soon as it shows.
    if (!kHelloMagic.startsWith(buffer.left(kHelloMagic.size())))
        return -1;
    if (buffer.size() < length)
        return 0;
    // A whole hello of another version is rejected; a matching one returns its length, 8, for the
    // caller to remove.
    return At(buffer, kHelloMagic.size()) == kDecodeProtocolVersion ? length : -1;
}

QString DecodeProtocolMismatch()
{
    return QStringLiteral("The decode process is of another version than this window: close Quorvel and "
                          "start it again");
}

QByteArray EncodeDecodeRequest(const QImage &image, const TDecodeOptions &options, bool makeUp)
{
    // Converted so that every request carries three bytes per pixel, whatever the page's format.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    // Rows are sent without the scan-line padding QImage may keep, width times 3 bytes each: 740
    // pixels give 2220 bytes.
    const qsizetype row = static_cast<qsizetype>(rgb.width()) * 3;
    bytes.reserve((3 + kOptionCount) * 4 + row * rgb.height());
    Append(bytes, rgb.width());
    Append(bytes, rgb.height());
    for (std::int32_t value :
         {options.edgeMin, options.edgeMax, options.scanGap, options.timeLimitMs, options.squareDevn,
          options.sizeIdxExpected, options.edgeThresh, options.xMin, options.xMax, options.yMin,
          options.yMax, std::int32_t(options.rangeInPercent ? 1 : 0), options.maxCorrections,
          options.useMosaic})
        Append(bytes, value);
    Append(bytes, makeUp ? 1 : 0);
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), row);
    return bytes;
}

bool ReadDecodeRequest(std::FILE *in, QImage &image, TDecodeOptions &options, bool &makeUp)
{
    std::int32_t head[3 + kOptionCount];
    if (!ReadAll(in, head, sizeof head))
        return false;
    const std::int32_t width = head[0], height = head[1];
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        return false;
    std::int32_t *o = head + 2;
    options.edgeMin = o[0];
    options.edgeMax = o[1];
    options.scanGap = o[2];
    options.timeLimitMs = o[3];
    options.squareDevn = o[4];
    options.sizeIdxExpected = o[5];
    options.edgeThresh = o[6];
    options.xMin = o[7];
    options.xMax = o[8];
    options.yMin = o[9];
    options.yMax = o[10];
    options.rangeInPercent = o[11] != 0;
    options.maxCorrections = o[12];
    options.useMosaic = o[13];
    makeUp = o[14] != 0;
    // A zero side gives a null image, and the loop below then reads no pixel bytes.
    image = width > 0 && height > 0 ? QImage(width, height, QImage::Format_RGB888) : QImage();
    for (int y = 0; y < image.height(); ++y)
        if (!ReadAll(in, image.scanLine(y), static_cast<std::size_t>(width) * 3))
            return false;
    return true;
}

namespace {

std::int64_t Micros(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The helper's processor and wall time since start (as Micros of each clock).
DecodeTimes TimesSince(std::int64_t processorStart, std::int64_t wallStart)
{
    const auto clamp = [](std::int64_t micros) {
        // Times below 0 or past the int32 range (about 35 minutes in microseconds) are held to 0
        // .. INT32_MAX to fit the reply field.
        return std::int32_t(std::clamp<std::int64_t>(micros, 0, std::numeric_limits<std::int32_t>::max()));
    };
    return {clamp(Micros(CLOCK_PROCESS_CPUTIME_ID) - processorStart), clamp(Micros(CLOCK_MONOTONIC) - wallStart)};
}

} // namespace

int SearchMoreMs(int limitMs, const DecodeTimes &sofar)
{
    const qint64 limitMicros = qint64(limitMs) * 1000;
    // lastMicros is the wall time left before kMostWallTimes times the limit; shortMicros is the
    // processor time the search still lacks of its limit.
    const qint64 lastMicros = limitMicros * kMostWallTimes - sofar.wallMicros;
    const qint64 shortMicros = limitMicros - sofar.processorMicros;
    // Example: a limit of 100 ms, 59 500 µs of processor so far and wall time to spare give 40 500
    // µs short, rounded up to 41 ms.
    if (limitMs <= 0 || lastMicros <= 0 || shortMicros <= 0)
        return 0;
    // Whole milliseconds, at least one, never past the last moment.
    return int(std::max<qint64>(1, (std::min(shortMicros, lastMicros) + 999) / 1000));
}

QByteArray EncodeDecodeReply(const DecodeAnswer &answer)
{
    const auto clamp = [](qint64 micros) {
        return std::int32_t(std::clamp<qint64>(micros, 0, std::numeric_limits<std::int32_t>::max()));
    };
    QByteArray bytes;
    Append(bytes, answer.failed ? kFailure : kSymbols);
    Append(bytes, static_cast<std::int32_t>(answer.symbols.size()));
    auto appendBytes = [&bytes](const QByteArray &data) {
        Append(bytes, static_cast<std::int32_t>(data.size()));
        bytes.append(data);
    };
    for (const DecodedSymbol &symbol : answer.symbols) {
        appendBytes(symbol.bytes());
        const QPolygon &corners = symbol.corners();
        const bool whole = corners.size() == 4;
        // Corners are sent only as a whole quadrilateral; any other count is sent as none.
        Append(bytes, whole ? 4 : 0);
        for (const QPoint &corner : whole ? corners : QPolygon()) {
            Append(bytes, corner.x());
            Append(bytes, corner.y());
        }
    }
    // Only a failure reply carries the text, so the reader must know the kind before reading past
    // the symbols.
    if (answer.failed)
        appendBytes(answer.failure.toUtf8());
    Append(bytes, clamp(answer.processorMicros));
    Append(bytes, clamp(answer.wallMicros));
    return bytes;
}

qsizetype TakeDecodeReply(const QByteArray &buffer, DecodeAnswer &reply)
{
    // Gives 0 while more bytes are needed, -1 for bytes that can't be a reply, and otherwise the
    // reply's length for the caller to remove. reply is written only once the whole reply has been
    // read, so a partial buffer leaves it as it was.
    if (buffer.size() < 8)
        return 0;
    const std::int32_t kind = At(buffer, 0);
    const std::int32_t count = At(buffer, 4);
    if ((kind != kSymbols && kind != kFailure) || count < 0 || count > kMaxStrings)
        return -1;
    qsizetype offset = 8;
    // 0: not whole yet; -1: can't be a reply; 1: taken.
    auto takeBytes = [&](QByteArray &data) -> int {
        if (buffer.size() - offset < 4)
            return 0;
        const std::int32_t length = At(buffer, offset);
        if (length < 0 || length > kMaxBytes)
            return -1;
        if (buffer.size() - offset - 4 < length)
            return 0;
        data = QByteArray(buffer.constData() + offset + 4, length);
        offset += 4 + length;
        return 1;
    };
    QList<DecodedSymbol> symbols;
    for (std::int32_t i = 0; i < count; ++i) {
        QByteArray data;
        if (const int taken = takeBytes(data); taken <= 0)
            return taken;
        if (buffer.size() - offset < 4)
            return 0;
        const std::int32_t cornerCount = At(buffer, offset);
        // Only 0 or 4 corners are valid, as the encoder writes them.
        if (cornerCount != 0 && cornerCount != 4)
            return -1;
        offset += 4;
        if (buffer.size() - offset < cornerCount * 8)
            return 0;
        QPolygon corners;
        for (std::int32_t c = 0; c < cornerCount; ++c, offset += 8)
            corners.append(QPoint(At(buffer, offset), At(buffer, offset + 4)));
        symbols.append(DecodedSymbol(std::move(data), std::move(corners)));
    }
    QByteArray failure;
    if (kind == kFailure)
        if (const int taken = takeBytes(failure); taken <= 0)
            return taken;
    if (buffer.size() - offset < 8)
        return 0;
    reply.processorMicros = At(buffer, offset);
    reply.wallMicros = At(buffer, offset + 4);
    offset += 8;
    reply.failed = kind == kFailure;
    reply.failure = reply.failed ? QString::fromUtf8(failure) : QString();
    reply.symbols = std::move(symbols);
    // Example: one symbol with 3 bytes and 4 corners gives 8 + (4 + 3) + 4 + 32 + 8 = 59 bytes.
    return offset;
}

int ServeDecodeRequests(std::FILE *in, std::FILE *out)
{
    // Who it is, before anything else.
    const QByteArray hello = EncodeDecodeHello();
    // The hello is written and flushed before the library is loaded, so the window can check the
    // version whatever the load does.
    if (std::fwrite(hello.constData(), 1, std::size_t(hello.size()), out) != std::size_t(hello.size()) ||
        std::fflush(out) != 0)
        return 1;
    QString startFailure;
    try {
        LoadDmtxLibrary();
    } catch (const std::exception &error) {
        // Every page then gets the reason: the window shows it instead of a silent no code.
        startFailure = ErrorMessage(error);
    }
    QImage image;
    TDecodeOptions options;
    bool makeUp = false;
    // Ends with 0 when the input ends or a request is malformed, and with 1 when a reply can't be
    // written.
    while (ReadDecodeRequest(in, image, options, makeUp)) {
        DecodeAnswer answer;
        answer.failed = !startFailure.isEmpty();
        answer.failure = startFailure;
        if (!answer.failed) {
            const std::int64_t processorStart = Micros(CLOCK_PROCESS_CPUTIME_ID);
            const std::int64_t wallStart = Micros(CLOCK_MONOTONIC);
            TSearchMore more;
            // Only a makeUp request gets the callback; it works out how much longer to search from
            // the helper's own processor and wall time since this page began.
            if (makeUp)
                more = [&] { return SearchMoreMs(options.timeLimitMs, TimesSince(processorStart, wallStart)); };
            answer = FindDataMatrix(image, options, more);
            const DecodeTimes times = TimesSince(processorStart, wallStart);
            answer.processorMicros = times.processorMicros;
            answer.wallMicros = times.wallMicros;
        }
        const QByteArray reply = EncodeDecodeReply(answer);
        if (std::fwrite(reply.constData(), 1, static_cast<std::size_t>(reply.size()), out) !=
                static_cast<std::size_t>(reply.size()) ||
            std::fflush(out) != 0)
            return 1;
    }
    UnloadDmtxLibrary();
    return 0;
}

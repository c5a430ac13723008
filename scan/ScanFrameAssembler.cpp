/*
 * Builds one QImage from the frames of a scan: every frame's layout is checked first, then a
 * single gray frame, a single interleaved RGB frame or three single-colour frames are copied line
 * by line, and the page gets the scan's resolution. Only whole lines are used, and a three-pass
 * page is as tall as its shortest channel. promisedBytes() gives the size a frame announces, and
 * assemble() returns a null image whenever the frames don't form a page.
 */
#include "scan/ScanFrameAssembler.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
using Format = ScanFrameParameters::Format;

// The least bytes a line of this frame needs.
qint64 lineBytes(const ScanFrameParameters &p)
{
    // An RGB line of 100 pixels at depth 8 needs 300 samples, 2400 bits, 300 bytes; a line-art
    // line of 10 pixels needs (10 + 7) / 8 = 2 bytes.
    const qint64 samples = qint64(p.pixelsPerLine) * (p.format == Format::Rgb ? 3 : 1);
    return (samples * p.depth + 7) / 8;
}

bool validLayout(const ScanFrameParameters &p)
{
    // bytesPerLine may be larger than the line needs (padding) but never smaller, and -1 is the
    // only line count that is not positive allowed.
    return (p.depth == 1 || p.depth == 8 || p.depth == 16) && p.pixelsPerLine > 0 &&
           p.bytesPerLine > 0 && p.bytesPerLine >= lineBytes(p) && (p.lines > 0 || p.lines == -1);
}

int lineCount(const ScanFrame &frame)
{
    const auto &p = frame.parameters;
    // A partial last line is dropped: with 300 bytes per line, 1050 bytes give 3 lines; a known
    // line count also caps any surplus data.
    const qint64 whole = frame.data.size() / p.bytesPerLine;
    return int(p.lines < 0 ? whole : std::min<qint64>(whole, p.lines));
}

// Sample `index` of a line (counting samples, not pixels), scaled to 16 bits.
quint16 sample16(const uchar *line, qint64 index, int depth)
{
    switch (depth) {
    case 1:
        // Bits go from the most significant one first: sample 0 is bit 0x80 of the first byte.
        return (line[index / 8] & (0x80 >> (index % 8))) ? 0xFFFF : 0;
    case 8:
        // Multiplying by 257 maps 255 to 65535, so white stays full white.
        return quint16(line[index] * 257);
    default: {
        quint16 value;
        // The two bytes are taken in the host's byte order, as SANE delivers 16-bit samples;
        // memcpy also avoids an unaligned read.
        std::memcpy(&value, line + index * 2, 2);
        return value;
    }
    }
}

void setDpi(QImage &image, double dpi)
{
    // A resolution of zero or less leaves the image's default.
    if (dpi <= 0)
        return;
    // For example, 300 dpi gives 300 / 0.0254 = 11811.02, rounded to 11811 dots per metre.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
}

QImage grayPage(const ScanFrame &frame, int lines)
{
    const auto &p = frame.parameters;
    const int width = p.pixelsPerLine;
    const auto *data = reinterpret_cast<const uchar *>(frame.data.constData());
    // Only the bytes a line needs are copied, skipping SANE's padding; QImage rows may be padded
    // differently.
    const qint64 copy = lineBytes(p);
    QImage image;
    if (p.depth == 1) {
        image = QImage(width, lines, QImage::Format_Mono);
        // SANE's line art: a set bit is black.
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    } else {
        image = QImage(width, lines,
                       p.depth == 8 ? QImage::Format_Grayscale8 : QImage::Format_Grayscale16);
    }
    // A null image, for instance one with zero lines, is returned as it is, and assemble() rejects
    // it.
    if (image.isNull())
        return image;
    for (int y = 0; y < lines; ++y)
        std::memcpy(image.scanLine(y), data + qint64(y) * p.bytesPerLine, size_t(copy));
    return image;
}

QImage colourPage(const std::array<const ScanFrame *, 3> &channels, bool interleaved, int lines)
{
    const auto &p = channels[0]->parameters;
    const int width = p.pixelsPerLine;
    const bool deep = p.depth == 16;
    // Depth 16 keeps all 16 bits in RGBX64 with its fourth sample set to full; depths 1 and 8 go
    // to RGB888 through the high byte.
    QImage image(width, lines, deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    if (image.isNull())
        return image;
    for (int y = 0; y < lines; ++y) {
        std::array<const uchar *, 3> rows{};
        for (int c = 0; c < 3; ++c)
            rows[c] = reinterpret_cast<const uchar *>(channels[c]->data.constData()) +
                      qint64(y) * channels[c]->parameters.bytesPerLine;
        uchar *out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // An RGB frame holds R, G, B for each pixel in one row, so the sample is x * 3 +
                // c; each three-pass frame holds one sample per pixel.
                const qint64 index = interleaved ? qint64(x) * 3 + c : x;
                const quint16 value = sample16(rows[c], index, channels[c]->parameters.depth);
                if (deep)
                    reinterpret_cast<quint16 *>(out)[x * 4 + c] = value;
                else
                    out[x * 3 + c] = uchar(value >> 8);
            }
            if (deep)
                reinterpret_cast<quint16 *>(out)[x * 4 + 3] = 0xFFFF;
        }
    }
    return image;
}
} // namespace

qint64 ScanFrameAssembler::promisedBytes(const ScanFrameParameters &parameters)
{
    if (!validLayout(parameters))
        return 0;
    // -1 means the size is unknown until the frame ends; 0 means the layout is invalid.
    if (parameters.lines < 0)
        return -1;
    // For example, 300 bytes per line over 100 lines promise 30000 bytes.
    return qint64(parameters.bytesPerLine) * parameters.lines;
}

QImage ScanFrameAssembler::assemble(const QVector<ScanFrame> &frames, double dpi)
{
    if (frames.isEmpty())
        return {};
    // A single invalid frame rejects the whole page.
    for (const ScanFrame &frame : frames)
        if (!validLayout(frame.parameters))
            return {};
    QImage page;
    const ScanFrame &first = frames.front();
    // Any other set of frames, such as a lone Red frame or two Gray frames, goes to the three-pass
    // branch and is rejected there unless it holds exactly one frame of each colour.
    if (frames.size() == 1 && first.parameters.format == Format::Gray) {
        page = grayPage(first, lineCount(first));
    } else if (frames.size() == 1 && first.parameters.format == Format::Rgb) {
        page = colourPage({&first, &first, &first}, true, lineCount(first));
    } else {
        // Three-pass colour: one frame per colour, in the device's order.
        std::array<const ScanFrame *, 3> channels{};
        for (const ScanFrame &frame : frames) {
            const int c = frame.parameters.format == Format::Red     ? 0
                          : frame.parameters.format == Format::Green ? 1
                          : frame.parameters.format == Format::Blue  ? 2
                                                                     : -1;
            // A frame that is not a single colour, or a colour that comes twice, rejects the page.
            if (c < 0 || channels[size_t(c)])
                return {};
            channels[size_t(c)] = &frame;
        }
        // All three colours must be present with the same width and depth; their bytesPerLine may
        // still differ.
        for (const ScanFrame *channel : channels) {
            if (!channel || channel->parameters.pixelsPerLine != first.parameters.pixelsPerLine ||
                channel->parameters.depth != first.parameters.depth)
                return {};
        }
        // The shortest channel decides the height, so every line has all three colours.
        int lines = lineCount(*channels[0]);
        for (const ScanFrame *channel : channels)
            lines = std::min(lines, lineCount(*channel));
        page = colourPage(channels, false, lines);
    }
    // A page with no whole line is rejected as well.
    if (page.isNull() || page.height() == 0)
        return {};
    setDpi(page, dpi);
    return page;
}

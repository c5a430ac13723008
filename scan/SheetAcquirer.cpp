#include "scan/SheetAcquirer.h"

#include "scan/ScanFrameAssembler.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int kReadChunk = 64 * 1024;
// A hand-scanner's frame (height unknown) larger than this is a runaway device, not a ticket.
constexpr qint64 kMaxFrameBytes = qint64(1) << 30;
} // namespace

SheetAcquirer::SheetAcquirer(ScanDevice &device, FeederQuirks &quirks,
                             const std::atomic<bool> &cancelled)
    : m_device(device), m_quirks(quirks), m_cancelled(cancelled)
{
}

std::optional<ScanOptionSnapshot> SheetAcquirer::snapshot(const ScanSettings &settings,
                                                          ScanStatus &status)
{
    status = m_quirks.openDevice(m_device);
    bool hasFeeder = false;
    if (status == ScanStatus::Good)
        status = applySettings(settings, nullptr, hasFeeder);
    if (status != ScanStatus::Good)
        return std::nullopt;
    return m_device.options();
}

SheetResult SheetAcquirer::acquire(const ScanSettings &settings, const ScanOptionValues *edited)
{
    SheetResult result;
    result.status = m_quirks.openDevice(m_device);
    if (result.status != ScanStatus::Good) {
        result.notices = m_device.takeNotices();
        result.skippedFiles = m_device.skippedFiles();
        return result;
    }
    result.status = applySettings(settings, edited, result.hasFeeder);
    QVector<ScanFrame> frames;
    double dpi = 0;
    if (result.status == ScanStatus::Good) {
        result.status = readSheet(frames);
        if (result.status == ScanStatus::Good)
            dpi = reportedResolution();
    }
    m_quirks.endSheet(m_device);
    // A cancelled scan brings no page, however the backend ended it (the test backend and
    // others answer "end of file" to the reads after sane_cancel).
    if (m_cancelled.load())
        result.status = ScanStatus::Cancelled;
    result.notices = m_device.takeNotices();
    result.skippedFiles = m_device.skippedFiles();
    if (result.status != ScanStatus::Good)
        return result;
    result.page = ScanFrameAssembler::assemble(frames, dpi);
    if (result.page.isNull())
        result.status = ScanStatus::IoError; // parameters no page can be made of
    return result;
}

ScanStatus SheetAcquirer::applySettings(const ScanSettings &settings,
                                        const ScanOptionValues *edited, bool &hasFeeder)
{
    // A refused value leaves the device's own in force: the outcomes of setOption are only
    // looked at where they end the sheet.
    const ScanOptionSnapshot before = m_device.options();
    const QString feeder = FeederSourceValue(before);
    if (settings.useFeeder && !feeder.isEmpty()) {
        if (before.find(QStringLiteral("source"))->value.toString() != feeder)
            m_device.setOption(QStringLiteral("source"), feeder);
    }
    // The source may change the other options (their ranges, whether they are active).
    const ScanOptionSnapshot after = m_device.options();
    const ScanOption *resolution = after.find(QStringLiteral("resolution"));
    if (resolution && resolution->active && resolution->settable && resolution->value.isValid() &&
        resolution->value.toDouble() != settings.resolution)
        m_device.setOption(QStringLiteral("resolution"), settings.resolution);
    if (edited) {
        for (const auto &[name, value] : *edited)
            m_device.setOption(name, value);
    }
    // The sheet comes from a feeder when the source in force is one (the operator may have
    // chosen the flatbed in the options dialog).
    const ScanOptionSnapshot inForce = m_device.options();
    const ScanOption *source = inForce.find(QStringLiteral("source"));
    hasFeeder = source && IsFeederSourceValue(source->value.toString());
    return m_cancelled.load() ? ScanStatus::Cancelled : ScanStatus::Good;
}

ScanStatus SheetAcquirer::readSheet(QVector<ScanFrame> &frames)
{
    for (;;) {
        const ScanStatus started =
            frames.isEmpty() ? m_quirks.startSheet(m_device) : m_quirks.startFrame(m_device);
        if (started != ScanStatus::Good)
            return started;
        ScanFrame frame;
        const ScanStatus described = m_device.parameters(frame.parameters);
        if (described != ScanStatus::Good)
            return described;
        const ScanStatus read = readFrame(frame.parameters, frame.data);
        if (read != ScanStatus::Good)
            return read;
        const bool last = frame.parameters.lastFrame;
        frames.append(std::move(frame));
        if (last)
            return ScanStatus::Good;
        // Three frames at most: one per colour.
        if (frames.size() >= 3)
            return ScanStatus::IoError;
    }
}

ScanStatus SheetAcquirer::readFrame(const ScanFrameParameters &parameters, QByteArray &data)
{
    const qint64 promised = ScanFrameAssembler::promisedBytes(parameters);
    if (promised == 0)
        return ScanStatus::IoError;
    if (promised > 0 && promised <= kMaxFrameBytes)
        data.reserve(promised);
    std::vector<unsigned char> chunk(kReadChunk);
    for (;;) {
        int length = 0;
        const ScanStatus status = m_device.read(chunk.data(), kReadChunk, length);
        if (status == ScanStatus::EndOfFile)
            break;
        if (status != ScanStatus::Good)
            return status;
        // Bytes beyond the promised ones are no part of the page.
        const qint64 room = (promised > 0 ? promised : kMaxFrameBytes) - data.size();
        if (promised < 0 && room < length)
            return ScanStatus::NoMemory;
        data.append(reinterpret_cast<const char *>(chunk.data()),
                    int(std::min<qint64>(length, std::max<qint64>(room, 0))));
    }
    // Some faults end a page early with a plain "end of file".
    if (promised > 0 && data.size() < promised)
        return ScanStatus::PageTooShort;
    if (promised < 0 && data.size() < parameters.bytesPerLine)
        return ScanStatus::PageTooShort;
    return ScanStatus::Good;
}

double SheetAcquirer::reportedResolution()
{
    const ScanOptionSnapshot options = m_device.options();
    const ScanOption *resolution = options.find(QStringLiteral("resolution"));
    return resolution && resolution->value.isValid() ? resolution->value.toDouble() : 0;
}

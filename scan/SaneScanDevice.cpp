/*
 * Passes each ScanDevice call to libsane and translates between the two: option descriptors become
 * ScanOption entries, values go to and from SANE words, frame parameters become
 * ScanFrameParameters, and every SANE status goes through ScanStatusFromSane. The handle lives in
 * a unique_ptr whose HandleCloser calls sane_close, so dropping or replacing it closes the device.
 * open(), close(), isOpen() and cancel() take the mutex; the other calls read the handle as the
 * scan thread's own and return NoDevice or nothing when it is null.
 */
#include "scan/SaneScanDevice.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A SANE value type outside these cases falls through to Group below, a kind that carries no
// value.
ScanOption::Type optionType(SANE_Value_Type type)
{
    switch (type) {
    case SANE_TYPE_BOOL:
        return ScanOption::Type::Bool;
    case SANE_TYPE_INT:
        return ScanOption::Type::Int;
    case SANE_TYPE_FIXED:
        return ScanOption::Type::Fixed;
    case SANE_TYPE_STRING:
        return ScanOption::Type::String;
    case SANE_TYPE_BUTTON:
        return ScanOption::Type::Button;
    case SANE_TYPE_GROUP:
        return ScanOption::Type::Group;
    }
    return ScanOption::Type::Group;
}

// SANE_UNIT_NONE, and any value not listed, gives an empty unit text.
QString unitText(SANE_Unit unit)
{
    switch (unit) {
    case SANE_UNIT_PIXEL:
        return QStringLiteral("px");
    case SANE_UNIT_BIT:
        return QStringLiteral("bit");
    case SANE_UNIT_MM:
        return QStringLiteral("mm");
    case SANE_UNIT_DPI:
        return QStringLiteral("dpi");
    case SANE_UNIT_PERCENT:
        return QStringLiteral("%");
    case SANE_UNIT_MICROSECOND:
        return QStringLiteral("µs");
    case SANE_UNIT_NONE:
        break;
    }
    return {};
}

double wordValue(SANE_Value_Type type, SANE_Word word)
{
    // A SANE_FIXED word is 16.16 fixed point: the word 98304 gives 1.5, while an int word 98304
    // stays 98304.
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

// The single value of a word option (bool, int, fixed); arrays have none here.
bool isSingleWord(const SANE_Option_Descriptor &d)
{
    // d.size counts bytes, so an array of n words has n times the word size and only n = 1
    // matches.
    return d.size == static_cast<SANE_Int>(sizeof(SANE_Word));
}
} // namespace

void SaneScanDevice::HandleCloser::operator()(void *handle) const
{
    // unique_ptr calls this only for a non-null handle, once, when the handle is dropped or
    // replaced.
    sane_close(static_cast<SANE_Handle>(handle));
}

SaneScanDevice::SaneScanDevice(QString deviceName) : m_name(std::move(deviceName)) {}

SaneScanDevice::~SaneScanDevice()
{
    // Closing here means the handle never outlives the object; a device that is closed already has
    // nothing to close.
    close();
}

ScanStatus SaneScanDevice::open()
{
    std::lock_guard lock(m_handleMutex);
    // An open device is left as it is, not reopened, so its option values stay.
    if (m_handle)
        return ScanStatus::Good;
    SANE_Handle handle = nullptr;
    // The handle is stored only after SANE_STATUS_GOOD, so a failed open leaves the device closed.
    const SANE_Status status = sane_open(m_name.toUtf8().constData(), &handle);
    if (status != SANE_STATUS_GOOD)
        return ScanStatusFromSane(status);
    m_handle.reset(handle);
    return ScanStatus::Good;
}

void SaneScanDevice::close()
{
    // The handle is moved out under the lock and destroyed after the inner block, so sane_close
    // runs outside the mutex while a cancel() that takes the lock next already sees no handle.
    HandlePtr closing;
    {
        std::lock_guard lock(m_handleMutex);
        closing = std::move(m_handle);
    }
}

bool SaneScanDevice::isOpen() const
{
    std::lock_guard lock(m_handleMutex);
    return m_handle != nullptr;
}

ScanOptionSnapshot SaneScanDevice::options()
{
    ScanOptionSnapshot snapshot;
    SANE_Handle handle = m_handle.get();
    if (!handle)
        return snapshot;
    SANE_Int count = 0;
    // Option 0 holds the number of options, itself included, so the real options run from 1 to
    // count - 1.
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return snapshot;
    for (SANE_Int index = 1; index < count; ++index) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle, index);
        // An index without a descriptor is skipped, so the snapshot may hold fewer options than
        // count - 1.
        if (!d)
            continue;
        ScanOption option;
        // A null name or title becomes an empty string rather than being read.
        option.name = QString::fromUtf8(d->name ? d->name : "");
        option.title = QString::fromUtf8(d->title ? d->title : "");
        option.unit = unitText(d->unit);
        option.type = optionType(d->type);
        option.active = SANE_OPTION_IS_ACTIVE(d->cap);
        option.settable = SANE_OPTION_IS_SETTABLE(d->cap);
        switch (d->constraint_type) {
        case SANE_CONSTRAINT_RANGE:
            // A null range pointer leaves the option without a constraint; the word and string
            // lists below are handled the same way.
            if (d->constraint.range) {
                option.constraint = ScanOption::Constraint::Range;
                option.minimum = wordValue(d->type, d->constraint.range->min);
                option.maximum = wordValue(d->type, d->constraint.range->max);
                option.quant = wordValue(d->type, d->constraint.range->quant);
            }
            break;
        case SANE_CONSTRAINT_WORD_LIST:
            if (d->constraint.word_list) {
                option.constraint = ScanOption::Constraint::WordList;
                // The first word is the count of those that follow.
                for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
                    option.words.append(wordValue(d->type, d->constraint.word_list[i]));
            }
            break;
        case SANE_CONSTRAINT_STRING_LIST:
            if (d->constraint.string_list) {
                option.constraint = ScanOption::Constraint::StringList;
                // The string list ends at a null pointer.
                for (const SANE_String_Const *s = d->constraint.string_list; *s; ++s)
                    option.strings.append(QString::fromUtf8(*s));
            }
            break;
        case SANE_CONSTRAINT_NONE:
            break;
        }
        // Values are read only for active options with a positive size that software can read
        // (SANE_CAP_SOFT_DETECT); every other option keeps an empty value.
        if (option.active && d->size > 0 && (d->cap & SANE_CAP_SOFT_DETECT)) {
            // One zero byte past d->size keeps a string that fills the whole option terminated for
            // fromUtf8.
            std::vector<unsigned char> value(static_cast<size_t>(d->size) + 1, 0);
            if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) ==
                SANE_STATUS_GOOD) {
                SANE_Word word = 0;
                // The first word is copied for every type but used only for single bool, int and
                // fixed options; word arrays, buttons and groups keep an empty value.
                std::memcpy(&word, value.data(), sizeof word);
                if (d->type == SANE_TYPE_STRING)
                    option.value = QString::fromUtf8(reinterpret_cast<const char *>(value.data()));
                else if (d->type == SANE_TYPE_BOOL && isSingleWord(*d))
                    option.value = word != SANE_FALSE;
                else if ((d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) &&
                         isSingleWord(*d))
                    option.value = wordValue(d->type, word);
            }
        }
        snapshot.options.append(option);
    }
    return snapshot;
}

ScanStatus SaneScanDevice::setOption(const QString &name, const QVariant &value)
{
    SANE_Handle handle = m_handle.get();
    if (!handle)
        return ScanStatus::NoDevice;
    SANE_Int count = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return ScanStatus::IoError;
    // Options are matched by the UTF-8 bytes of their name, and the first match decides.
    const QByteArray wanted = name.toUtf8();
    for (SANE_Int index = 1; index < count; ++index) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle, index);
        if (!d || !d->name || wanted != d->name)
            continue;
        // An inactive or read-only option is refused before any SANE call, so its value does not
        // change.
        if (!SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap))
            return ScanStatus::Invalid;
        // The buffer holds at least one word even when d->size is smaller, as for a button of size
        // 0, plus one zero byte for strings.
        std::vector<unsigned char> buffer(
            static_cast<size_t>(std::max<SANE_Int>(d->size, sizeof(SANE_Word))) + 1, 0);
        SANE_Word word = 0;
        switch (d->type) {
        case SANE_TYPE_BOOL:
            word = value.toBool() ? SANE_TRUE : SANE_FALSE;
            break;
        case SANE_TYPE_INT:
            // The value is rounded to the nearest integer: 299.6 becomes 300.
            word = static_cast<SANE_Word>(std::lround(value.toDouble()));
            break;
        case SANE_TYPE_FIXED:
            // SANE_FIX scales by 65536: 1.5 becomes 98304.
            word = SANE_FIX(value.toDouble());
            break;
        case SANE_TYPE_STRING: {
            const QByteArray text = value.toString().toUtf8();
            // The string must leave room for its terminating zero within d->size: with a size of
            // 32, at most 31 bytes fit.
            if (text.size() >= d->size)
                return ScanStatus::Invalid; // the device can't hold it; its own value stays
            std::memcpy(buffer.data(), text.constData(), static_cast<size_t>(text.size()));
            break;
        }
        case SANE_TYPE_BUTTON:
        case SANE_TYPE_GROUP:
            break;
        }
        if (d->type == SANE_TYPE_BOOL || d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) {
            // Word arrays are not set from a single QVariant, so such options answer Unsupported.
            if (!isSingleWord(*d))
                return ScanStatus::Unsupported;
            std::memcpy(buffer.data(), &word, sizeof word);
        }
        SANE_Int info = 0;
        // A button gets a null value pointer; the info flags are received but not passed on.
        const SANE_Status status =
            sane_control_option(handle, index, SANE_ACTION_SET_VALUE,
                                d->type == SANE_TYPE_BUTTON ? nullptr : buffer.data(), &info);
        return ScanStatusFromSane(status);
    }
    // No option with that name: Unsupported, and nothing is changed.
    return ScanStatus::Unsupported;
}

ScanStatus SaneScanDevice::start()
{
    SANE_Handle handle = m_handle.get();
    return handle ? ScanStatusFromSane(sane_start(handle)) : ScanStatus::NoDevice;
}

ScanStatus SaneScanDevice::parameters(ScanFrameParameters &parameters)
{
    SANE_Handle handle = m_handle.get();
    if (!handle)
        return ScanStatus::NoDevice;
    SANE_Parameters p{};
    const SANE_Status status = sane_get_parameters(handle, &p);
    if (status != SANE_STATUS_GOOD)
        return ScanStatusFromSane(status);
    // A frame format outside these five cases is refused as Unsupported before any field is
    // written.
    switch (p.format) {
    case SANE_FRAME_GRAY:
        parameters.format = ScanFrameParameters::Format::Gray;
        break;
    case SANE_FRAME_RGB:
        parameters.format = ScanFrameParameters::Format::Rgb;
        break;
    case SANE_FRAME_RED:
        parameters.format = ScanFrameParameters::Format::Red;
        break;
    case SANE_FRAME_GREEN:
        parameters.format = ScanFrameParameters::Format::Green;
        break;
    case SANE_FRAME_BLUE:
        parameters.format = ScanFrameParameters::Format::Blue;
        break;
    default:
        return ScanStatus::Unsupported;
    }
    parameters.lastFrame = p.last_frame != SANE_FALSE;
    parameters.bytesPerLine = p.bytes_per_line;
    parameters.pixelsPerLine = p.pixels_per_line;
    // A line count of -1, unknown until the frame ends, is passed through unchanged.
    parameters.lines = p.lines;
    parameters.depth = p.depth;
    return ScanStatus::Good;
}

ScanStatus SaneScanDevice::read(unsigned char *buffer, int maxLength, int &length)
{
    // length is cleared first, so every early return reports zero bytes.
    length = 0;
    SANE_Handle handle = m_handle.get();
    if (!handle)
        return ScanStatus::NoDevice;
    SANE_Int got = 0;
    const SANE_Status status = sane_read(handle, buffer, maxLength, &got);
    // Bytes are counted only on SANE_STATUS_GOOD; at the end of the frame sane_read returns
    // SANE_STATUS_EOF and length stays 0.
    length = status == SANE_STATUS_GOOD ? got : 0;
    return ScanStatusFromSane(status);
}

void SaneScanDevice::cancel()
{
    // The lock keeps a cancel() from another thread from running against a handle that close() is
    // taking away; close() waits until sane_cancel returns.
    std::lock_guard lock(m_handleMutex);
    if (m_handle)
        sane_cancel(m_handle.get());
}

/*
 * Hands each ScanDevice call unchanged to the wrapped device and returns its result, so a derived
 * test device overrides only what its case changes.
 */
#include "support/ForwardingScanDevice.h"

// The unique_ptr becomes shared ownership, so sharedInner can keep the device alive past this one.
// Every call dereferences it, so inner must not be null.
ForwardingScanDevice::ForwardingScanDevice(std::unique_ptr<ScanDevice> inner)
    : m_inner(std::move(inner))
{
}

ScanStatus ForwardingScanDevice::open()
{
    return m_inner->open();
}

void ForwardingScanDevice::close()
{
    m_inner->close();
}

bool ForwardingScanDevice::isOpen() const
{
    return m_inner->isOpen();
}

ScanOptionSnapshot ForwardingScanDevice::options()
{
    return m_inner->options();
}

ScanStatus ForwardingScanDevice::setOption(const QString &name, const QVariant &value)
{
    return m_inner->setOption(name, value);
}

ScanStatus ForwardingScanDevice::start()
{
    return m_inner->start();
}

ScanStatus ForwardingScanDevice::parameters(ScanFrameParameters &parameters)
{
    return m_inner->parameters(parameters);
}

ScanStatus ForwardingScanDevice::read(unsigned char *buffer, int maxLength, int &length)
{
    // The inner device sets length; this layer neither checks nor changes it.
    return m_inner->read(buffer, maxLength, length);
}

void ForwardingScanDevice::cancel()
{
    m_inner->cancel();
}

QStringList ForwardingScanDevice::takeNotices()
{
    return m_inner->takeNotices();
}

int ForwardingScanDevice::skippedFiles() const
{
    return m_inner->skippedFiles();
}

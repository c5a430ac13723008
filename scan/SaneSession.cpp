/*
 * Wraps libsane's global initialisation and its device discovery, turning the backend's
 * null-terminated device list into a sorted list without duplicates.
 */
#include "scan/SaneSession.h"

#include <sane/sane.h>

#include <algorithm>

QString SaneDeviceInfo::label() const
{
    // For example, vendor "Noname", model "frontend-tester" and name "test:0" give "Noname
    // frontend-tester (test:0)".
    return QStringLiteral("%1 %2 (%3)").arg(vendor, model, name);
}

SaneSession::SaneSession()
{
    SANE_Int version = 0;
    // The version code is not kept; a failed init leaves the session invalid, and devices() then
    // returns an empty list.
    m_initialised = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
}

SaneSession::~SaneSession()
{
    // sane_exit runs only after a successful sane_init.
    if (m_initialised)
        sane_exit();
}

QVector<SaneDeviceInfo> SaneSession::devices() const
{
    QVector<SaneDeviceInfo> found;
    if (!m_initialised)
        return found;
    const SANE_Device **list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones; a failure or a null list gives an
    // empty result.
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return found;
    for (const SANE_Device **device = list; *device; ++device) {
        SaneDeviceInfo info;
        info.name = QString::fromUtf8((*device)->name);
        info.vendor = QString::fromUtf8((*device)->vendor);
        info.model = QString::fromUtf8((*device)->model);
        // A backend may list a device twice (by two buses); the scanner list shows it once.
        const bool known = std::any_of(found.cbegin(), found.cend(), [&](const SaneDeviceInfo &f) {
            return f.name == info.name;
        });
        // Entries with an empty name are dropped along with repeated names.
        if (!known && !info.name.isEmpty())
            found.append(info);
    }
    std::sort(found.begin(), found.end(), [](const SaneDeviceInfo &a, const SaneDeviceInfo &b) {
        // Names are compared by their UTF-8 bytes, so the order does not depend on locale: "pnm:0"
        // comes before "test:0".
        return a.name.toUtf8() < b.name.toUtf8();
    });
    return found;
}

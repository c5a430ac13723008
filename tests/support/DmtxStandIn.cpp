#include "support/DmtxStandIn.h"

#include "dmtx/DmtxLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

QString DmtxStandIn::libraryPath(Variant variant)
{
    const QString dir = QStringLiteral(QUORVEL_DMTX_STANDIN_DIR);
    switch (variant) {
    case Variant::Full:
        return dir + QStringLiteral("/dmtx_standin.so");
    case Variant::WithoutTimeExceeded:
        return dir + QStringLiteral("/dmtx_standin_no_time_exceeded.so");
    case Variant::WithoutSeveral:
        return dir + QStringLiteral("/dmtx_standin_several_missing.so");
    }
    // A value outside the enum gives an empty path.
    return {};
}

QImage DmtxStandIn::MarkedPage(QColor firstPixel)
{
    QImage page(740, 480, QImage::Format_RGB888);
    page.fill(Qt::white);
    page.setPixelColor(0, 0, firstPixel);
    return page;
}

DmtxStandIn::DmtxStandIn() : m_file(libraryPath(Variant::Full))
{
    LoadDmtxLibrary();
    if (!DmtxLoaded())
        throw std::runtime_error("the libdmtx stand-in did not load: " + libraryPath(Variant::Full).toStdString());
    // The binding holds the library open; this second reference only finds the control
    // function and is dropped again at once.
    const QByteArray path = libraryPath(Variant::Full).toLocal8Bit();
    // RTLD_NOLOAD returns a handle only to a library already loaded, so this finds the binding's
    // copy and never loads a second one.
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        throw std::runtime_error("the libdmtx stand-in is not open: " + path.toStdString());
    const auto stateOf = reinterpret_cast<DmtxStandInState *(*)()>(dlsym(handle, "dmtxStandInState"));
    const auto reset = reinterpret_cast<void (*)()>(dlsym(handle, "dmtxStandInReset"));
    dlclose(handle);
    if (!stateOf || !reset)
        throw std::runtime_error("the libdmtx stand-in has no control functions: " + path.toStdString());
    // Reset before the pointer is taken, so every test starts with empty records and default
    // behaviour.
    reset();
    m_state = stateOf();
}

QStringList DmtxStandIn::calls() const
{
    QStringList result;
    // Copies the recorded names into Qt strings, in call order.
    for (const std::string &call : m_state->calls)
        result.append(QString::fromStdString(call));
    return result;
}

#pragma once

#include <QString>
#include <QVector>

// A device that SANE's discovery found.
struct SaneDeviceInfo {
    QString name;   // "test:0", "pnm:0", "genesys:libusb:001:004"
    QString vendor; // "Noname"
    QString model;  // "frontend-tester"
    // What the scanner list shows: "vendor model (device name)".
    QString label() const;
};

// The owner of libsane's initialisation: sane_init in the constructor, sane_exit in the
// destructor. Made and destroyed on the scan thread, like every other SANE call; devices must
// be closed before it goes.
class SaneSession
{
  public:
    SaneSession();
    ~SaneSession();
    SaneSession(const SaneSession &) = delete;
    SaneSession &operator=(const SaneSession &) = delete;

    bool isValid() const { return m_initialised; }
    // Asks the backends for their devices (may take seconds: network and USB probing),
    // in a stable order: by device name.
    QVector<SaneDeviceInfo> devices() const;

  private:
    bool m_initialised = false;
};

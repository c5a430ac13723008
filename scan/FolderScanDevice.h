#pragma once

#include "scan/ScanDevice.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <atomic>

// A folder of image files that acts as a document feeder, for a station without a scanner and
// for the sample tickets. Each sheet is the next file not yet delivered, in byte order of the
// names; every page of a multi-page TIFF comes in turn. Files that appear later are delivered
// too, except one changed within the last second, which a scanner may still be writing. An
// unreadable file is reported once (a notice) and skipped. The folder is never changed; closing
// the device starts it over, as a reopened device refills its feeder.
class FolderScanDevice : public ScanDevice
{
  public:
    static constexpr char kFeederSource[] = "Document Feeder";

    explicit FolderScanDevice(QString folder);

    const QString &folder() const { return m_folder; }
    // The files not yet delivered, in the order they will come (read-only options "waiting").
    QStringList waitingFiles() const;

    ScanStatus open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    ScanOptionSnapshot options() override;
    ScanStatus setOption(const QString &name, const QVariant &value) override;
    ScanStatus start() override;
    ScanStatus parameters(ScanFrameParameters &parameters) override;
    ScanStatus read(unsigned char *buffer, int maxLength, int &length) override;
    void cancel() override;
    QStringList takeNotices() override;

  private:
    QStringList candidates(bool settledOnly) const;
    void setFrame(const QImage &page);

    QString m_folder;
    bool m_open = false;
    QSet<QString> m_done; // names delivered or skipped since the device was opened
    QString m_current;    // a multi-page file being delivered, or empty
    int m_nextPage = 0;
    int m_pageCount = 0;
    ScanFrameParameters m_parameters;
    QByteArray m_frame;
    qint64 m_readPosition = 0;
    double m_dpi = 0;
    bool m_started = false;
    std::atomic<bool> m_cancelled{false};
    QStringList m_notices;
};

#pragma once

#include "scan/ScanDevice.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <vector>

// A folder of image files that acts as a document feeder, for a station without a scanner and
// for the sample tickets. Each sheet is the next regular file not yet delivered, in byte order
// of the names; every page of a multi-page TIFF comes in turn. Files that appear later are
// delivered too, except one changed within the last second, which a scanner may still be
// writing. Names are listed and opened by their bytes, so a name that is not valid UTF-8 is a
// sheet like any other. An unreadable file is reported (a notice) and skipped until its size or
// modification time changes: a file written in two parts is then read again whole. The folder
// is never changed; closing the device starts it over, as a reopened device refills its feeder.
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
    int skippedFiles() const override { return int(m_skipped.size()); }

    // A name as the notices and the options dialog show it: as it is when it is valid UTF-8,
    // else with every byte outside ASCII written \xNN.
    static QString DisplayName(const QByteArray &name);

  private:
    // The size and modification time of a file when it was looked at.
    struct Stamp
    {
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    struct Candidate
    {
        QByteArray name;
        Stamp stamp;
    };
    std::vector<Candidate> candidates(bool settledOnly) const;
    // Loads one page of the file `name`, opened by its bytes. Throws QuorvelError naming it.
    QImage loadPage(const QByteArray &name, int page, int *pageCount) const;
    void setFrame(const QImage &page);

    QString m_folder;
    bool m_open = false;
    QSet<QByteArray> m_delivered;           // names delivered since the device was opened
    QHash<QByteArray, Stamp> m_skipped;     // unreadable files, as they were when skipped
    QByteArray m_current;                   // a multi-page file being delivered, or empty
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

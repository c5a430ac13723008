#pragma once

#include "reading/DecodeRunner.h"

#include <QProcess>
#include <QString>

#include <memory>

class QObject;

// Decodes each page in a helper process (quorvel-decode) while the calling (GUI) thread waits
// in an event loop, so that a crash inside libdmtx costs the page, not the station. One helper
// for the life of the runner, talked to over its stdin and stdout (reading/DecodeProtocol.h).
// When the helper dies on a page, that page fails with the reason and the next page starts a
// new helper. Jobs handed to run() are closures, which can't cross a process: they run here.
class ProcessDecodeRunner : public DecodeRunner
{
public:
    // The helper must not take longer than this over one page: libdmtx's search is bounded far
    // below it, so a helper past it is stuck and is ended.
    static constexpr int kAnswerLimitMs = 60000;

    // answerLimitMs: the limit above (tests shorten it to show a stuck helper).
    explicit ProcessDecodeRunner(const QString &helperPath, int answerLimitMs = kAnswerLimitMs);
    ~ProcessDecodeRunner() override;
    ProcessDecodeRunner(const ProcessDecodeRunner &) = delete;
    ProcessDecodeRunner &operator=(const ProcessDecodeRunner &) = delete;

    void decode(const QImage &image, const TDecodeOptions &options, QStringList &lines,
                bool &cutAtZeroByte) override;

    // An event filter installed on the application for the time of each wait (see
    // ThreadDecodeRunner). Not owned; nullptr serves everything.
    void setWaitFilter(QObject *filter) { m_waitFilter = filter; }
    bool isWaiting() const override { return m_waits > 0; }
    // The helper's process id, 0 while none runs.
    qint64 helperId() const;

private:
    void startHelper();
    void stopHelper();

    QString m_helperPath;
    int m_answerLimitMs;
    std::unique_ptr<QProcess> m_process;
    QObject *m_waitFilter = nullptr;
    int m_waits = 0;
};

// The decode runner of the window: the helper process when quorvel-decode sits in programDir,
// else (a build without the helper) the worker thread, which has no shield against a crash.
std::unique_ptr<DecodeRunner> MakePageDecodeRunner(const QString &programDir, QObject *waitFilter);

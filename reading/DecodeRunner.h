#pragma once

#include <QStringList>

#include <functional>

class QImage;
struct TDecodeOptions;

// Where the decode of one page runs. This one runs it right here, on the calling thread, as
// the tests and the headless reader want it; ThreadDecodeRunner moves it off the GUI thread,
// ProcessDecodeRunner into a helper process.
// Whatever the job throws leaves run() on the calling thread, so a failure reads the same
// wherever the decode ran.
class DecodeRunner
{
public:
    virtual ~DecodeRunner();
    // Runs job to its end. The job touches no widget: it fills data that the caller reads
    // once run() has returned.
    virtual void run(const std::function<void()> &job);
    // Decodes the DataMatrix symbols of image into lines, and says whether a line was cut at a
    // zero byte (see DecodeDataMatrix). This one runs DecodeDataMatrix through run(). On a
    // failure the lines found before it stay in lines and the failure is thrown.
    virtual void decode(const QImage &image, const TDecodeOptions &options, QStringList &lines,
                        bool &cutAtZeroByte);
    // True while run() or decode() waits for work that runs elsewhere.
    virtual bool isWaiting() const { return false; }
};

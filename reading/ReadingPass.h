#pragma once

#include "base/Task.h"
#include "strip/PageKey.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class FileRemover;
class StripPages;

// The reading pass over the strip: writes every page into the strip TIFF in the work folder,
// reads each page back, turns and scales it into its page image zel_<n>.bmp and hands that to
// the reading of one ticket image; then removes the work files, empties the strip and starts
// the next scan. The pass reaches the rest of the station only through its Seams.
//
// Each page's reading and each message box is awaited: the pass goes on page by page as they
// end, from the main loop, which runs meanwhile.
//
// The pass catches nothing: an error in any step ends it there, with the work files and the
// strip's pages kept and no scan started, so no page is ever passed over silently. That
// includes a page that can't be read back from the strip TIFF.
class ReadingPass
{
public:
    struct Seams
    {
        StripPages &pages;
        // Reads, files and lists one page image, given the strip's image of the
        // page (the page as scanned, for a second look) and its key beside the page image's
        // path. Its own errors of decoding and filing it shows itself; whatever leaves it ends
        // the pass. (Its arguments by value: the reading is a coroutine that outlives the call.)
        std::function<Task<void>(QString pageImagePath, QImage scanned, PageKey page)> decodeImageFile;
        // Enables Start Scan and starts the next scan.
        std::function<void()> startScan;
        // The message box, until the operator closes it.
        std::function<Task<void>(QString text)> showMessage;
    };

    enum class Outcome {
        NoImage, // the strip was empty: "No Image !", nothing else
        Read     // every page was read and the next scan was started
    };

    static constexpr char kNoImageMessage[] = "No Image !";
    static constexpr char kStripTiffName[] = "zel_tmp.tif";

    // The leftovers of earlier passes removed before the strip TIFF is written, in this order.
    static const QStringList &PreCleanMasks();
    // Removed after the last page, in this order, after the strip TIFF by its full path. The
    // second strip TIFF and the "temp" masks clear what other tools of the station leave.
    static const QStringList &PostCleanMasks();

    // The strip TIFF's full path, and page n's image path: <work folder>/zel_<n>.bmp.
    static QString StripTiffPath();
    static QString PageImagePath(int n);

    // remover: the removal seam under every DeleteFiles of the pass (nullptr: remove for real).
    explicit ReadingPass(Seams seams, FileRemover *remover = nullptr);

    // The pass must outlive the task.
    Task<Outcome> run();

    // The pages of the running pass not yet read to the end, the one being read included.
    int pagesLeft() const { return m_pageCount - m_pagesRead; }

private:
    void deleteWorkFiles(const QString &mask);

    Seams m_seams;
    FileRemover *m_remover;
    int m_pageCount = 0;
    int m_pagesRead = 0;
};

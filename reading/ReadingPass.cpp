#include "reading/ReadingPass.h"

#include "base/FileRemoval.h"
#include "base/WorkFolder.h"
#include "imaging/PageNormalizer.h"
#include "imaging/TiffReader.h"
#include "imaging/TiffWriter.h"
#include "strip/StripPages.h"

const QStringList &ReadingPass::PreCleanMasks()
{
    static const QStringList masks = {QStringLiteral("zel_*.jpg"), QStringLiteral("*_old.pdf"),
                                      QString::fromLatin1(kStripTiffName)};
    return masks;
}

const QStringList &ReadingPass::PostCleanMasks()
{
    static const QStringList masks = {QStringLiteral("zel_*.bmp"), QString::fromLatin1(kStripTiffName),
                                      QStringLiteral("*_old.tif"),  QStringLiteral("*_old.pdf"),
                                      QStringLiteral("temp/*.tif"), QStringLiteral("temp/*.pdf")};
    return masks;
}

QString ReadingPass::StripTiffPath()
{
    return WorkFolderPath(QString::fromLatin1(kStripTiffName));
}

QString ReadingPass::PageImagePath(int n)
{
    return WorkFolderPath(QStringLiteral("zel_%1.bmp").arg(n));
}

ReadingPass::ReadingPass(Seams seams, FileRemover *remover) : m_seams(std::move(seams)), m_remover(remover)
{
}

void ReadingPass::deleteWorkFiles(const QString &mask)
{
    // Each removal goes unchecked: a file that can't be removed stays where it is.
    if (m_remover)
        DeleteWorkFiles(mask, *m_remover);
    else
        DeleteWorkFiles(mask);
}

Task<ReadingPass::Outcome> ReadingPass::run()
{
    StripPages &pages = m_seams.pages;
    if (pages.imageCount() == 0) {
        // Named: GCC 12 mishandles temporaries that live across a co_await.
        Task<void> box = m_seams.showMessage(QString::fromLatin1(kNoImageMessage));
        co_await box;
        co_return Outcome::NoImage;
    }

    CreateWorkFolder();
    for (const QString &mask : PreCleanMasks())
        deleteWorkFiles(mask);

    const QString stripTiff = StripTiffPath();
    {
        TiffWriter writer(stripTiff);
        for (int i = 0; i < pages.imageCount(); ++i)
            writer.writePage(pages.image(i));
        writer.close();
    }
    // Read once: nothing may add or remove a page while the pass runs (the session refuses or
    // defers every command that would).
    const int pageCount = pages.imageCount();
    m_pageCount = pageCount;
    m_pagesRead = 0;

    // The resampling weights carry over from page to page; the images do not.
    PageNormalizer normalizer;
    for (int n = 0; n < pageCount; ++n) {
        {
            // A page that can't be read back throws here and ends the pass.
            const QImage page = TiffReader(stripTiff).readPage(n);
            normalizer.writePageImage(page, PageImagePath(n));
        }
        Task<void> reading = m_seams.decodeImageFile(PageImagePath(n), pages.image(n), pages.key(n));
        co_await reading;
        ++m_pagesRead;
    }

    deleteWorkFiles(QString::fromLatin1(kStripTiffName)); // the strip TIFF by its full path
    for (const QString &mask : PostCleanMasks())
        deleteWorkFiles(mask);
    pages.clear();
    m_seams.startScan();
    co_return Outcome::Read;
}

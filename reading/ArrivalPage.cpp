#include "reading/ArrivalPage.h"

#include "imaging/PageNormalizer.h"

ArrivalPage ArrivalPage::Prepare(const QImage &scanned)
{
    ArrivalPage page;
    try {
        page.pageImage = NormalizePage(scanned);
    } catch (const std::exception &) {
        // The pass meets the same fault at this page and says so there.
        return {};
    }
    return page;
}

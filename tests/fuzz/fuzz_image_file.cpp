// The imaging layer's loader on any file: every page loads or raises the program's error.
#include "FuzzInput.h"
#include "base/QuorvelError.h"
#include "imaging/ImageFile.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInputFile file(data, size);
    try {
        const int pages = std::min(ImageFilePageCount(file.path()), 4);
        for (int page = 0; page < pages; ++page)
            (void)LoadImageFile(file.path(), page);
    } catch (const QuorvelError &) {
    }
    return 0;
}

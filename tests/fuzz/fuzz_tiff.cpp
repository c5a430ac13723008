// The TIFF reader on any file: every page loads or raises the program's error.
#include "FuzzInput.h"
#include "base/QuorvelError.h"
#include "imaging/TiffReader.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInputFile file(data, size);
    try {
        TiffReader reader(file.path());
        const int pages = std::min(reader.pageCount(), 4);
        for (int page = 0; page < pages; ++page)
            (void)reader.readPage(page);
    } catch (const QuorvelError &) {
    }
    return 0;
}

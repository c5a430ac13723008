// quorvel-decode: the window's decode helper. Reads pages from stdin and answers their lines on
// stdout (see reading/DecodeProtocol.h), so that a crash inside libdmtx ends this process only.
#include "reading/DecodeProtocol.h"

#include <cstdio>

int main()
{
    return ServeDecodeRequests(stdin, stdout);
}

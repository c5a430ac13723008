#pragma once

// The pipe talk between the window and its decode helper (quorvel-decode), one page at a time.
// Every number is a 32-bit integer in the machine's byte order: both ends are the same build.
//
//   hello:   the helper's first bytes, once, as it starts: the magic "QVDP" and the protocol's
//            version. A helper of another build (the program updated while the window runs) is
//            told from it before any page is read from its replies.
//   request: width, height, the 14 decode options in TDecodeOptions order (rangeInPercent as
//            0 or 1), whether the search makes up for a shared processor (0 or 1, see
//            SearchMoreMs), then width * height * 3 bytes of packed red-green-blue rows
//   reply:   kind (0 symbols, 1 failure), count, then count symbols, each as its byte length,
//            its bytes, its number of corners (0 or 4) and each corner's x and y. A failure then
//            has its reason, as its byte length and its UTF-8 bytes; the symbols before it are
//            the ones found before the failure. Then the decode's processor time and wall time
//            in microseconds.

#include "dmtx/DataMatrixBarcode.h"
#include "dmtx/DecodeAnswer.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>

constexpr std::int32_t kDecodeProtocolVersion = 2;
// The helper's hello: the magic and kDecodeProtocolVersion (or `version`, for tests).
QByteArray EncodeDecodeHello(std::int32_t version = kDecodeProtocolVersion);
// Takes the hello from the front of buffer: its length once it is whole and of this version, 0
// while it is not whole yet, -1 when the bytes are not this version's hello.
qsizetype TakeDecodeHello(const QByteArray &buffer);
// The page's failure when the helper's hello is not this version's.
QString DecodeProtocolMismatch();

QByteArray EncodeDecodeRequest(const QImage &image, const TDecodeOptions &options, bool makeUp = false);

// Reads one request; false at the end of the input or on a request that can't be one.
bool ReadDecodeRequest(std::FILE *in, QImage &image, TDecodeOptions &options, bool &makeUp);

// How long the helper's decode took: the processor time the helper had (the decode is its only
// work) and the wall time. libdmtx bounds its search by wall time, so a decode that had less
// processor time than wall time, and ran to the limit, searched less than it could have.
struct DecodeTimes
{
    std::int32_t processorMicros = 0;
    std::int32_t wallMicros = 0;
};

// How many milliseconds more a search that has reached its time limit goes on when it makes up
// for a shared processor; 0 ends it. libdmtx bounds its search by wall time, so a search that
// shared its processor with another decode, the window or the scan thread searched less in its
// 500 ms than one with a processor to itself: it could miss the only symbol, or a second one
// that makes the page refused. It goes on until it has had limitMs of processor time, the most
// one alone can have, or until kMostWallTimes the limit has passed (a look that gave nothing is
// then decoded again alone, see DecodeAnswer). sofar: the decode's times so far.
int SearchMoreMs(int limitMs, const DecodeTimes &sofar);
constexpr int kMostWallTimes = 2;

// The answer's symbols, its failure when it failed, and its times (clamped to 32 bits).
QByteArray EncodeDecodeReply(const DecodeAnswer &answer);

// Takes one whole reply from the front of buffer into answer (its symbols, failure and times) and
// returns its length in bytes; 0 while the reply is not complete yet, -1 when the bytes can't be
// a reply.
qsizetype TakeDecodeReply(const QByteArray &buffer, DecodeAnswer &answer);

// The helper's loop: answers each request of in on out until in ends. Returns the exit status.
int ServeDecodeRequests(std::FILE *in, std::FILE *out);

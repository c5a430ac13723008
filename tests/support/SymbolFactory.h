#pragma once

#include "dmtx/DataMatrixEncoder.h"

// The tests' symbols: libdmtx's own encoder through the station's DataMatrixEncoder. The real
// library must be loaded: see UseSystemLibdmtx.
class SymbolFactory
{
public:
    using Options = DataMatrixEncoder::Options;

    // As DataMatrixEncoder::encode (QuorvelError is a std::runtime_error).
    static QImage encode(const QByteArray &bytes, const Options &options) { return DataMatrixEncoder::encode(bytes, options); }
    static QImage encode(const QByteArray &bytes) { return DataMatrixEncoder::encode(bytes); }

    // Points the binding at the system's libdmtx.so.0 and loads it (unloading any stand-in);
    // throws std::runtime_error when it can't be loaded.
    static void UseSystemLibdmtx();
};

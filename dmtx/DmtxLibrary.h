#pragma once

#include <stdexcept>
#include <string>

// The run-time binding of libdmtx (placeholder until the binding lands).
class DmtxStartupError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

void LoadDmtxLibrary();
void UnloadDmtxLibrary();

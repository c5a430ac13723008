/*
 * Defines the interface's virtual destructor out of line; nothing else lives here.
 */
#include "scan/ScanDevice.h"

ScanDevice::~ScanDevice() = default;

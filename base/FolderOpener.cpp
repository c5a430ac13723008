/*
 * Gives the abstract folder opener its out-of-line virtual destructor.
 */
#include "base/FolderOpener.h"

FolderOpener::~FolderOpener() = default;

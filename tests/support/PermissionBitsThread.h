#pragma once

#include <functional>

// Runs work on a thread of its own for which a file's permission bits hold even when the tests
// run as root: the thread drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from its effective
// capabilities (on Linux they belong to a thread, not to the process), so that, for instance, a
// folder without read permission can't be listed by it. An exception thrown by work is thrown on
// to the caller.
class PermissionBitsThread
{
  public:
    static void Run(const std::function<void()> &work);
};

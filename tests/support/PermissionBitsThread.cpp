/*
 * Runs work on a new thread that first clears two capability bits from its own effective set. The
 * caller waits for that thread and rethrows any exception work threw.
 */
#include "support/PermissionBitsThread.h"

#include <exception>
#include <thread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

void PermissionBitsThread::Run(const std::function<void()> &work)
{
    std::exception_ptr failure;
    std::thread thread([&] {
        // glibc has no wrapper for capget/capset; pid 0 is the calling thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        // Both capabilities lie in the first 32 bits, so only data[0] changes. If capget fails,
        // work runs with its capabilities unchanged.
        if (syscall(SYS_capget, &header, data) == 0) {
            data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            syscall(SYS_capset, &header, data);
        }
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The join comes before the check, so failure, which the lambda captures by reference, is
    // fully written when it is read.
    thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

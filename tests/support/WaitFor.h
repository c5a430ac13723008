#pragma once

#include <functional>

// Serves the queue until done() is true or ms have passed: true when done() came true. For the
// end of work that goes on as answers come through the queue (a pass, a sheet, a decode).
bool WaitFor(const std::function<bool()> &done, int ms = 60000);

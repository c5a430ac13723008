#pragma once

#include <functional>

class ContinuousRun;

// Lets the queue run until a continuous run has come to rest: no progress and no pass for five
// turns of 20 ms. A run that scans more than maxScans times, or goes on for a minute, is stopped
// and fails the test. progress: a number that grows with everything the run does; scans: the
// scans of the source so far.
void SettleRun(ContinuousRun &run, const std::function<int()> &progress, const std::function<int()> &scans,
               int maxScans);

#pragma once

#include <functional>

class ContinuousRun;

// Lets the queue run until a continuous run has come to rest: no progress and nothing at work
// for five turns of 20 ms. A run that scans more than maxScans times, or goes on for a minute, is
// stopped and fails the test. progress: a number that grows with everything the run does; scans:
// the scans of the source so far; working: a sheet or a pass is under way (the session's state).
void SettleRun(ContinuousRun &run, const std::function<int()> &progress, const std::function<int()> &scans,
               int maxScans, const std::function<bool()> &working);

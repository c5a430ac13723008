#pragma once

#include <functional>

class StationController;

// Lets the queue run until the session has settled (StationController::isSettled: nothing under
// way, arriving, read ahead, queued or decoding). A run that scans more than maxScans times, or
// goes on for a minute, is stopped and fails the test. scans: the scans of the source so far.
void SettleRun(StationController &controller, const std::function<int()> &scans, int maxScans);

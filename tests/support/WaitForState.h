#pragma once

#include "station/CommandTable.h"

#include <functional>

class StationController;

// Serves the queue until the session's state satisfies wanted, and stops at that very change:
// what the change queued (a continuous run's next pass) has not run yet. True when it came
// within ms (at once when the state satisfies it already).
bool WaitForState(StationController &controller, const std::function<bool(StationState)> &wanted,
                  int ms = 60000);
// The state is no longer one where a sheet is on its way (Discovering, Acquiring, or a close
// that waits for it).
bool SheetSettled(StationState state);
// Runs act once, from the main loop (as an operator's press comes), after the session's state
// first becomes `state`.
void AtState(StationController &controller, StationState state, std::function<void()> act);

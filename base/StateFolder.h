#pragma once

#include <QString>

// The program's folder for what must outlive a reboot and belongs to the operator alone:
// $XDG_STATE_HOME/quorvel, or ~/.local/state/quorvel when XDG_STATE_HOME is unset, empty or not
// absolute (Qt has no state location to ask). The recovery store lives here, and the review
// folder of last resort.
QString StateFolder();

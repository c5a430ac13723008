#pragma once

class ScanStation;
class StripPages;

// ScanStation::acquire, waited for: serves the queue until the sheet has come or the scan has
// ended, and says whether a page was added. A test fails if that takes two minutes.
bool AcquireNow(ScanStation &station, StripPages &pages);

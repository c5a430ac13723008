#pragma once

class ScanStation;

// Lets the queue run until the station's device discovery has ended (at most a minute; a
// discovery still running then fails the test).
void WaitForDiscovery(ScanStation &station);

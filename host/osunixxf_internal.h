// Pieces of the OS services layer kept apart from the real clock so that
// they can be exercised with chosen inputs.
#pragma once

#include <cstdint>
#include <ctime>

// The absolute real-time deadline of a wait of timeout_ms that starts at now.
timespec OslDeadlineAfter(const timespec& now, uint16_t timeout_ms);

// A time of day in the 100-nanosecond units that AcpiOsGetTimer returns.
uint64_t OslTimerUnits(uint64_t seconds, uint64_t microseconds);

// Start-up self tests run against the loaded namespace.
#include "host/host.h"

void HsMiscellaneousTests()
{
    // Placeholder until the start-up self tests land: runs nothing.
}

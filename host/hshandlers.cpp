// Host handlers: Control-C, and the handlers installed early and late in start-up.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "acpi/executer/executer.h"
#include "acpi/include/osl.h"
#include "host/host.h"

namespace {
volatile sig_atomic_t SigintCount = 0;
}

AcpiStatus HsInstallEarlyHandlers()
{
    // Placeholder until the host handlers land: the notify, table, exception and _OSI handlers are not installed yet.
    HsOverrideRegionHandlers();
    return AE_OK;
}

AcpiStatus HsInstallLateHandlers()
{
    // Placeholder until the host handlers land: the notify, SCI and fixed-event handlers are not installed yet.
    HsMyContext.connection = nullptr;
    HsMyContext.access_length = 0xA5;
    HsInstallDeviceHandlers();
    HsInstallRegionHandlers();
    return AE_OK;
}

// Control-C: restore the terminal and leave; a fifth press leaves at once.
void HsSignalHandler(int /*signal_number*/)
{
    fflush(stdout);
    AcpiOsPrintf("\nAmlhost: ");
    signal(SIGINT, SIG_IGN);
    AcpiOsPrintf("<Control-C>\n");
    SigintCount = SigintCount + 1;
    if (SigintCount > 4) {
        exit(0);
    }
    // Placeholder until the host handlers land: a running method is not aborted first.
    AcpiOsPrintf("Amlhost: Terminating\n");
    AcpiOsTerminate();
    exit(0);
}

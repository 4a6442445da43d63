// Table utilities: checksums.
#include <cstring>

#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("tbutils", ACPI_TABLES);

// Returns the 8-bit sum of a buffer; a valid table sums to 0.
uint8_t AcpiTbChecksum(const uint8_t* buffer, uint32_t length)
{
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; i++) {
        sum = static_cast<uint8_t>(sum + buffer[i]);
    }
    return sum;
}

// Warns about a table whose bytes do not sum to 0; never fails, because
// firmware with a stale checksum is common and otherwise usable.
AcpiStatus AcpiTbVerifyChecksum(const AcpiTableHeader* table, uint32_t length)
{
    if (memcmp(table->signature, "FACS", 4) == 0 || memcmp(table->signature, "S3PT", 4) == 0) {
        return AE_OK;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(table);
    uint8_t sum = AcpiTbChecksum(bytes, length);
    if (sum != 0) {
        uint8_t stored = table->checksum;
        AcpiBiosWarning(ACPI_HERE, "Incorrect checksum in table [%4.4s] - 0x%2.2X, should be 0x%2.2X",
                        table->signature, stored, static_cast<uint8_t>(stored - sum));
    }
    return AE_OK;
}

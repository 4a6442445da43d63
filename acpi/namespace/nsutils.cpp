// Name-segment rules: which characters a name may hold and how a bad one is repaired.
#include <cstring>

#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsutils", ACPI_NAMESPACE);

AcpiNamespaceNode* AcpiGbl_RootNode = nullptr;
bool AcpiGbl_EnableInterpreterSlack = false;

namespace {

// "\___", the root's name, which holds a backslash on purpose.
constexpr char kRootName[ACPI_NAMESEG_SIZE] = {'\\', '_', '_', '_'};

// No valid name contains it, so a repaired name never collides with a real one.
constexpr char kRepairCharacter = '*';

}  // namespace

// True for A-Z, 0-9 and '_' anywhere, and for '!' as the last character only.
bool AcpiUtValidNameChar(char character, uint32_t position)
{
    if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9') || character == '_') {
        return true;
    }
    return character == '!' && position == ACPI_NAMESEG_SIZE - 1;
}

// True when all four characters are valid for their positions.
bool AcpiUtValidNameseg(const char* name)
{
    for (uint32_t position = 0; position < ACPI_NAMESEG_SIZE; position++) {
        if (!AcpiUtValidNameChar(name[position], position)) {
            return false;
        }
    }
    return true;
}

// Replaces every invalid character of a four-character name with '*' and warns once.
void AcpiUtRepairName(char* name)
{
    if (std::memcmp(name, kRootName, ACPI_NAMESEG_SIZE) == 0) {
        return;
    }

    uint32_t original_name;
    std::memcpy(&original_name, name, sizeof(original_name));

    bool found_bad_character = false;
    for (uint32_t position = 0; position < ACPI_NAMESEG_SIZE; position++) {
        if (AcpiUtValidNameChar(name[position], position)) {
            continue;
        }
        name[position] = kRepairCharacter;
        found_bad_character = true;
    }
    if (!found_bad_character) {
        return;
    }

    if (!AcpiGbl_EnableInterpreterSlack) {
        AcpiWarning(ACPI_HERE, "Invalid character(s) in name (0x%.8X), repaired: [%4.4s]", original_name, name);
        return;
    }
    // Placeholder: this goes through the debug print once the debug-output module lands.
    AcpiOsPrintf("Invalid character(s) in name (0x%.8X), repaired: [%4.4s]\n", original_name, name);
}

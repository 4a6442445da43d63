// Feeds arbitrary bytes to the vault reader and to the vault path's parsing
// of the values it finds: nothing may read outside the bytes it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "acpi/include/external.h"
#include "acpi/include/osl.h"
#include "fuzz/fuzz_workdir.h"
#include "tool/tool.h"
#include "vault/vault.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    const std::string directory = FuzzEnterWorkDir("zonegen-fuzz");
    snprintf(results_copy_folder, sizeof(results_copy_folder), "%s/out", directory.c_str());
    // Keep stdout quiet: the version messages would flood the log.
    if (!freopen("/dev/null", "w", stdout)) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader alone, touching every byte of every item it hands out.
    gddvapi_handle* reader = gddvapi_create(data, size, nullptr, nullptr);
    gddvapi_item item;
    unsigned checksum = 0;
    while (gddvapi_next(reader, &item) == GDDVAPI_ITEM) {
        for (const char* c = item.key; *c; ++c) {
            checksum += static_cast<unsigned char>(*c);
        }
        for (uint64_t i = 0; i < item.value_length; ++i) {
            checksum += item.value[i];
        }
    }
    gddvapi_destroy(reader);

    // The bytes as one passive-table and one PPCC value.
    int count = 0;
    delete[] parse_psvt(data, size, 0, &count);
    parse_ppcc(data, size);

    // The whole vault path, with the bytes as GDDV's vault.
    AcpiObject vault{};
    vault.buffer.type = ACPI_TYPE_BUFFER;
    vault.buffer.length = static_cast<uint32_t>(size);
    vault.buffer.pointer = const_cast<uint8_t*>(data);
    AcpiObject package{};
    package.package.type = ACPI_TYPE_PACKAGE;
    package.package.count = 1;
    package.package.elements = &vault;
    process_gddv_result(&package);
    release_gddv_tables();
    // Keeps the reads of every item from being optimised away.
    asm volatile("" : : "r"(checksum));
    return 0;
}

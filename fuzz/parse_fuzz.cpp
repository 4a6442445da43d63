// Feeds arbitrary bytes as a table body to the parse-only walk: whatever the
// bytes, the walk ends with a status, reads nothing outside them and leaves
// no op or state behind.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "acpi/include/osl.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"
#include "tests/acpi/parser/parse_only_walk.h"

namespace {

uint32_t InUse(const AcpiObjectCache* cache)
{
    return cache->total_allocated - cache->total_freed - cache->current_depth;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    AcpiGbl_DisablePrints = 1;
    if (AcpiFailure(AcpiUtMutexInitialize()) || AcpiFailure(AcpiUtCreateCaches()) ||
        AcpiFailure(AcpiPsInitializeCaches())) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) {
        return 0;
    }
    // An exact-size copy, so a read one byte past the end is caught; an
    // empty body still has an address, as a table with no AML would.
    std::unique_ptr<uint8_t[]> body(new uint8_t[size ? size : 1]);
    std::memcpy(body.get(), data, size);
    if (AcpiFailure(zgtest::RunParseOnlyWalk({body.get(), size})) && size == 0) {
        abort();  // nothing to parse is not a failure
    }
    if (InUse(AcpiGbl_PsNodeCache) || InUse(AcpiGbl_PsNodeExtCache) || InUse(AcpiGbl_StateCache)) {
        abort();  // an op or state was not given back
    }
    return 0;
}

// AML NameStrings to internal name strings, with the count of AML bytes used.
#include <cstring>

#include "acpi/executer/executer.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Decodes an encoded AML name into a newly allocated string and reports how many AML bytes it
// took. AcpiExGetNameString collects prefixes and segment count first, because the buffer size
// depends on both, then copies prefixes and marker and has a helper append the segments one by
// one. Reads are checked against the end of the AML. The string belongs to the caller on success
// and is freed here on failure.
ACPI_MODULE("exnames", ACPI_EXECUTER);

namespace {

// Room for the prefixes, the dual or multi marker (and count), the segments
// and the terminator.  The prefixes are copied in by the caller.
char* AllocateNameString(uint32_t prefix_count, uint32_t marker_bytes, uint32_t segment_count)
{
    // Two parent prefixes and a dual name need 2 + 1 + 2 * 4 + 1 = 12 bytes. The memory must be
    // zeroed, because strcat looks for a terminator when the first segment is appended.
    const AcpiSize size = prefix_count + marker_bytes + static_cast<AcpiSize>(segment_count) * ACPI_NAMESEG_SIZE + 1;
    auto* name = static_cast<char*>(ACPI_ALLOCATE_ZEROED(size));
    if (!name) {
        AcpiError(ACPI_HERE, "Could not allocate size %u", static_cast<uint32_t>(size));
    }
    return name;
}

// Appends one four-character segment read at *aml.  AE_CTRL_PENDING: what
// stands there is not a name at all.
ACPI_MUST_CHECK AcpiStatus NameSegment(const uint8_t** aml, const uint8_t* aml_end, char* name_string)
{
    const uint8_t* position = *aml;
    // Comparing the bytes left avoids forming a pointer past the end. With 3 bytes left the
    // segment is refused, and *aml stays where it was, as on the other failures.
    if (aml_end - position < static_cast<ptrdiff_t>(ACPI_NAMESEG_SIZE)) {
        return AE_AML_PACKAGE_LIMIT;
    }
    const char first = static_cast<char>(position[0]);
    if (first >= '0' && first <= '9') {
        AcpiError(ACPI_HERE, "Invalid leading digit: %c", first);
        return AE_CTRL_PENDING;
    }
    if (!AcpiUtValidNameChar(first, 0)) {
        ACPI_DEBUG_PRINT(ACPI_LV_LOAD, "Leading character is not alpha: %02Xh (not a name)\n",
                         static_cast<unsigned>(position[0]));
        return AE_CTRL_PENDING;
    }
    // The extra zero byte ends the string for strcat and the debug print.
    char segment[ACPI_NAMESEG_SIZE + 1] = {};
    // A bad character behind a valid first one means a damaged name, not the absence of one, hence
    // the different status.
    for (uint32_t index = 0; index < ACPI_NAMESEG_SIZE; index++) {
        const char character = static_cast<char>(position[index]);
        if (!AcpiUtValidNameChar(character, index)) {
            AcpiError(ACPI_HERE, "Bad character 0x%02x in name, at %p", static_cast<unsigned>(position[index]),
                      static_cast<const void*>(position + index));
            return AE_AML_BAD_NAME;
        }
        segment[index] = character;
    }
    ACPI_DEBUG_PRINT(ACPI_LV_LOAD, "Appending NameSeg %s\n", segment);
    std::strcat(name_string, segment);
    *aml = position + ACPI_NAMESEG_SIZE;
    return AE_OK;
}

bool IsFieldType(AcpiObjectType data_type)
{
    return data_type == ACPI_TYPE_LOCAL_REGION_FIELD || data_type == ACPI_TYPE_LOCAL_BANK_FIELD ||
           data_type == ACPI_TYPE_LOCAL_INDEX_FIELD;
}

}  // namespace

// AE_CTRL_PENDING tells the caller that the bytes are no name, which need not be an error. The
// outputs are written only on success.
AcpiStatus AcpiExGetNameString(AcpiObjectType data_type, const uint8_t* in_aml_address, const uint8_t* aml_end,
                               char** out_name_string, uint32_t* out_name_length)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{in_aml_address});
    const uint8_t* aml = in_aml_address;
    char* name_string = nullptr;
    AcpiStatus status = AE_OK;
    bool has_prefix = false;

    if (IsFieldType(data_type)) {
        // Field elements carry exactly one segment.
        name_string = AllocateNameString(0, 0, 1);
        if (!name_string) {
            return trace.Status(AE_NO_MEMORY);
        }
        status = NameSegment(&aml, aml_end, name_string);
    } else {
        // Holds the prefixes until the segment count, and with it the buffer size, is known.
        char prefixes[256];
        uint32_t prefix_count = 0;
        // Root and parent prefixes do not mix: a ^ behind the root prefix is left for the segment
        // check, which rejects it.
        if (aml < aml_end && *aml == AML_NS_ROOT_PREFIX) {
            ACPI_DEBUG_PRINT(ACPI_LV_LOAD, "RootPrefix(\\) at %p\n", static_cast<const void*>(aml));
            prefixes[prefix_count++] = static_cast<char>(*aml++);
            has_prefix = true;
        } else {
            while (aml < aml_end && *aml == AML_NS_PARENT_PREFIX) {
                ACPI_DEBUG_PRINT(ACPI_LV_LOAD, "ParentPrefix (^) at %p\n", static_cast<const void*>(aml));
                // The 257th parent prefix is refused before it could be written past the array.
                if (prefix_count == sizeof(prefixes)) {
                    AcpiError(ACPI_HERE, "Malformed Name at %p", static_cast<const void*>(in_aml_address));
                    return trace.Status(AE_AML_BAD_NAME);
                }
                prefixes[prefix_count++] = static_cast<char>(*aml++);
                has_prefix = true;
            }
        }
        if (aml >= aml_end) {
            return trace.Status(AE_AML_PACKAGE_LIMIT);
        }

        uint32_t segment_count = 1;
        const uint8_t lead = *aml;
        if (lead == AML_NS_DUAL_NAME_PREFIX) {
            ACPI_DEBUG_PRINT(ACPI_LV_LOAD, "DualNamePrefix at %p\n", static_cast<const void*>(aml));
            segment_count = 2;
        } else if (lead == AML_NS_MULTI_NAME_PREFIX) {
            ACPI_DEBUG_PRINT(ACPI_LV_LOAD, "MultiNamePrefix at %p\n", static_cast<const void*>(aml));
            if (aml_end - aml < 2) {
                return trace.Status(AE_AML_PACKAGE_LIMIT);
            }
            segment_count = aml[1];
            if (segment_count == 0) {
                AcpiError(ACPI_HERE, "Malformed Name at %p", static_cast<const void*>(in_aml_address));
                return trace.Status(AE_AML_BAD_NAME);
            }
        } else if (lead == 0) {
            if (prefix_count == 1 && prefixes[0] == AML_NS_ROOT_PREFIX) {
                ACPI_DEBUG_PRINT(ACPI_LV_LOAD, "NameSeg is \"\\\" followed by NULL\n");
            }
            // A null name has no segments, yet its zero byte is consumed later: a root prefix
            // followed by 0 gives a one-character string and a length of 2.
            segment_count = 0;
        }

        const uint32_t marker_bytes =
            lead == AML_NS_DUAL_NAME_PREFIX ? 1 : (lead == AML_NS_MULTI_NAME_PREFIX ? 2 : 0);
        name_string = AllocateNameString(prefix_count, marker_bytes, segment_count);
        if (!name_string) {
            return trace.Status(AE_NO_MEMORY);
        }
        std::memcpy(name_string, prefixes, prefix_count);

        if (lead == AML_NS_DUAL_NAME_PREFIX) {
            name_string[prefix_count] = static_cast<char>(AML_NS_DUAL_NAME_PREFIX);
            aml++;
        } else if (lead == AML_NS_MULTI_NAME_PREFIX) {
            name_string[prefix_count] = static_cast<char>(AML_NS_MULTI_NAME_PREFIX);
            // Stored as a raw byte: three segments put the value 3 here, not the digit.
            name_string[prefix_count + 1] = static_cast<char>(segment_count);
            aml += 2;
        } else if (lead == 0) {
            aml++;
        }
        // Segments go behind the prefixes and the marker, which hold no terminator yet.
        const AcpiSize fixed = prefix_count + marker_bytes;
        // The address passed stays the same; strcat finds the end of the segments already there.
        for (uint32_t index = 0; index < segment_count && AcpiSuccess(status); index++) {
            status = NameSegment(&aml, aml_end, name_string + fixed);
        }
    }

    // Once a root or parent prefix has been read a name must follow, so not finding one becomes a
    // real error.
    if (status == AE_CTRL_PENDING && has_prefix) {
        AcpiError(ACPI_HERE, "Malformed Name at %p", static_cast<const void*>(in_aml_address));
        status = AE_AML_BAD_NAME;
    }
    if (AcpiFailure(status)) {
        // AE_CTRL_PENDING counts as a failure too, so the unused buffer is also freed in that
        // case.
        ACPI_FREE(name_string);
        return trace.Status(status);
    }
    *out_name_string = name_string;
    *out_name_length = static_cast<uint32_t>(aml - in_aml_address);
    // The length is the distance moved through the AML, not the string length; for a null name it
    // is one more.
    return trace.Status(AE_OK);
}

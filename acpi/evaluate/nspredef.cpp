// The table of reserved names (what each takes and returns), its lookups,
// and the check of an evaluation's result against its row: the object's
// type, the layout of a returned Package, then the name's own repairs.
#include <concepts>
#include <cstring>
#include <iterator>

#include "acpi/evaluate/evaluate.h"
#include "acpi/evaluate/predefined.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nspredef", ACPI_NAMESPACE);

namespace {

// Return-type shorthands of the rows.
constexpr uint8_t kNoValue = 0;  // returns nothing, not checked
constexpr uint8_t kNone = ACPI_RTYPE_NONE;
constexpr uint8_t kInt = ACPI_RTYPE_INTEGER;
constexpr uint8_t kStr = ACPI_RTYPE_STRING;
constexpr uint8_t kBuf = ACPI_RTYPE_BUFFER;
constexpr uint8_t kPkg = ACPI_RTYPE_PACKAGE;
constexpr uint8_t kRef = ACPI_RTYPE_REFERENCE;
constexpr uint8_t kAny = ACPI_RTYPE_ANY;

enum class ArgType : uint8_t {
    Any = ACPI_TYPE_ARG_ANY,
    Integer = ACPI_TYPE_ARG_INTEGER,
    String = ACPI_TYPE_ARG_STRING,
    Buffer = ACPI_TYPE_ARG_BUFFER,
    Package = ACPI_TYPE_ARG_PACKAGE,
};
using enum ArgType;

// Argument descriptor: the count, then three bits per argument type.
template <std::same_as<ArgType>... Types>
constexpr uint16_t Args(Types... types)
{
    static_assert(sizeof...(types) <= 4, "the descriptor has room for four argument types");
    uint16_t descriptor = sizeof...(types);
    uint32_t shift = 3;
    ((descriptor = static_cast<uint16_t>(descriptor | static_cast<uint16_t>(types) << shift), shift += 3), ...);
    return descriptor;
}

// The same, where the count is the least a caller passes.
template <std::same_as<ArgType>... Types>
constexpr uint16_t MinArgs(Types... types)
{
    return static_cast<uint16_t>(Args(types...) | ACPI_ARG_COUNT_IS_MINIMUM);
}

constexpr AcpiPredefinedInfo Name(const char (&name)[5], uint16_t arguments, uint8_t return_bits)
{
    return AcpiPredefinedInfo{.info = {{name[0], name[1], name[2], name[3]},
                                       {static_cast<uint8_t>(arguments & 0xFF), static_cast<uint8_t>(arguments >> 8)},
                                       return_bits}};
}

// A package descriptor from its kind and bytes 1 to 5 (byte 6 is always 0),
// written through the member its kind is read by.
constexpr AcpiPredefinedInfo Pkg(AcpiPackageKind kind, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0,
                                 uint8_t b4 = 0, uint8_t b5 = 0)
{
    if (kind == ACPI_PTYPE2_FIXED) {
        return AcpiPredefinedInfo{.ret_info2 = {kind, b1, {b2, b3, b4, b5}, 0}};
    }
    if (kind == ACPI_PTYPE1_OPTION) {
        return AcpiPredefinedInfo{.ret_info3 = {kind, b1, {b2, b3}, b4, {b5, 0}}};
    }
    return AcpiPredefinedInfo{.ret_info = {kind, b1, b2, b3, b4, {b5, 0}}};
}

constexpr bool HasPackageDescriptor(const AcpiPredefinedInfo& entry)
{
    const uint8_t bits = entry.info.expected_btypes;
    return (bits & ACPI_RTYPE_PACKAGE) && bits != ACPI_RTYPE_ANY;
}

}  // namespace

// Name rows: the name, its argument types, its return bits.  Descriptor
// rows: the package kind, then bytes 1 to 5 as that kind reads them.
// ORDER: a name row is followed by its package descriptor exactly when its
// return bits include kPkg and are not kAny; rows sorted by name.
constexpr AcpiPredefinedInfo AcpiGbl_PredefinedMethods[] = {
    Name("_AC0", Args(), kInt),
    Name("_AC1", Args(), kInt),
    Name("_AC2", Args(), kInt),
    Name("_AC3", Args(), kInt),
    Name("_AC4", Args(), kInt),
    Name("_AC5", Args(), kInt),
    Name("_AC6", Args(), kInt),
    Name("_AC7", Args(), kInt),
    Name("_AC8", Args(), kInt),
    Name("_AC9", Args(), kInt),
    Name("_ADR", Args(), kInt),
    Name("_AEI", Args(), kBuf),
    Name("_AL0", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_AL1", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_AL2", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_AL3", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_AL4", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_AL5", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_AL6", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_AL7", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_AL8", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_AL9", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_ALC", Args(), kInt),
    Name("_ALI", Args(), kInt),
    Name("_ALP", Args(), kInt),
    Name("_ALR", Args(), kPkg),
        Pkg(ACPI_PTYPE2, kInt, 2),  // sub-packages of 2 Integers
    Name("_ALT", Args(), kInt),
    Name("_ART", Args(), kPkg),
        Pkg(ACPI_PTYPE2_REV_FIXED, kRef, 2, kInt, 11),  // revision, then sub-packages of 2 References, 11 Integers
    Name("_BBN", Args(), kInt),
    Name("_BCL", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kInt),  // any number of Integers
    Name("_BCM", Args(Integer), kNoValue),
    Name("_BCT", Args(Integer), kInt),
    Name("_BDN", Args(), kInt),
    Name("_BFS", Args(Integer), kNoValue),
    Name("_BIF", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 9, kStr, 4),  // 9 Integers, then 4 Strings
    Name("_BIX", Args(), kPkg),
        Pkg(ACPI_PTYPE_CUSTOM, kInt, 16, kStr, 4),  // checked by its own rule (version 0: 20 elements, else 21)
    Name("_BLT", Args(Integer, Integer, Integer), kNoValue),
    Name("_BMA", Args(Integer), kInt),
    Name("_BMC", Args(Integer), kNoValue),
    Name("_BMD", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 5),  // 5 Integers
    Name("_BMS", Args(Integer), kInt),
    Name("_BQC", Args(), kInt),
    Name("_BST", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 4),  // 4 Integers
    Name("_BTH", Args(Integer), kNoValue),
    Name("_BTM", Args(Integer), kInt),
    Name("_BTP", Args(Integer), kNoValue),
    Name("_CBA", Args(), kInt),
    Name("_CCA", Args(), kInt),
    Name("_CDM", Args(), kInt),
    Name("_CID", Args(), kInt | kStr | kPkg),
        Pkg(ACPI_PTYPE1_VAR, kInt | kStr),  // any number of Integers or Strings
    Name("_CLS", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 3),  // 3 Integers
    Name("_CPC", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kInt | kBuf),  // any number of Integers or Buffers
    Name("_CR3", Args(), kInt),
    Name("_CRS", Args(), kBuf),
    Name("_CRT", Args(), kInt),
    Name("_CSD", Args(), kPkg),
        Pkg(ACPI_PTYPE2_COUNT, kInt),  // sub-packages of Integers led by their count
    Name("_CST", Args(), kPkg),
        Pkg(ACPI_PTYPE2_PKG_COUNT, kBuf, 1, kInt, 3),  // count, then sub-packages of 1 Buffer, 3 Integers
    Name("_CWS", Args(Integer), kInt),
    Name("_DCK", Args(Integer), kInt),
    Name("_DCS", Args(), kInt),
    Name("_DDC", Args(Integer), kInt | kBuf),
    Name("_DDN", Args(), kStr),
    Name("_DEP", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_DGS", Args(), kInt),
    Name("_DIS", Args(), kNoValue),
    Name("_DLM", Args(), kPkg),
        Pkg(ACPI_PTYPE2_FIX_VAR, kRef, 1, kBuf | kRef),  // sub-packages of 1 Reference, then Buffers or References
    Name("_DMA", Args(), kBuf),
    Name("_DOD", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kInt),  // any number of Integers
    Name("_DOS", Args(Integer), kNoValue),
    Name("_DSD", Args(), kPkg),
        Pkg(ACPI_PTYPE2_UUID_PAIR, kBuf, 1, kPkg, 1),  // pairs of a 16-byte Buffer and a Package
    Name("_DSM", Args(Buffer, Integer, Integer, Package), kAny),
    Name("_DSS", Args(Integer), kNoValue),
    Name("_DSW", Args(Integer, Integer, Integer), kNoValue),
    Name("_DTI", Args(Integer), kNoValue),
    Name("_EC_", Args(), kInt),
    Name("_EDL", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_EJ0", Args(Integer), kNoValue),
    Name("_EJ1", Args(Integer), kNoValue),
    Name("_EJ2", Args(Integer), kNoValue),
    Name("_EJ3", Args(Integer), kNoValue),
    Name("_EJ4", Args(Integer), kNoValue),
    Name("_EJD", Args(), kStr),
    Name("_ERR", Args(Integer, String, Integer), kInt),
    Name("_EVT", Args(Integer), kNoValue),
    Name("_FDE", Args(), kBuf),
    Name("_FDI", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 16),  // 16 Integers
    Name("_FDM", Args(Integer), kNoValue),
    Name("_FIF", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 4),  // 4 Integers
    Name("_FIT", Args(), kBuf),
    Name("_FIX", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kInt),  // any number of Integers
    Name("_FPS", Args(), kPkg),
        Pkg(ACPI_PTYPE2_REV_FIXED, kInt, 5),  // revision, then sub-packages of 5 Integers
    Name("_FSL", Args(Integer), kNoValue),
    Name("_FST", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 3),  // 3 Integers
    Name("_GAI", Args(), kInt),
    Name("_GCP", Args(), kInt),
    Name("_GHL", Args(), kInt),
    Name("_GLK", Args(), kInt),
    Name("_GPD", Args(), kInt),
    Name("_GPE", Args(), kInt),
    Name("_GRT", Args(), kBuf),
    Name("_GSB", Args(), kInt),
    Name("_GTF", Args(), kBuf),
    Name("_GTM", Args(), kBuf),
    Name("_GTS", Args(Integer), kNoValue),
    Name("_GWS", Args(Integer), kInt),
    Name("_HID", Args(), kInt | kStr),
    Name("_HMA", Args(), kBuf),
    Name("_HOT", Args(), kInt),
    Name("_HPP", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 4),  // 4 Integers
    Name("_HPX", Args(), kPkg),
        Pkg(ACPI_PTYPE2_MIN, kInt, 5),  // sub-packages of at least 5 elements, all Integers
    Name("_HRV", Args(), kInt),
    Name("_IFT", Args(), kInt),
    Name("_INI", Args(), kNoValue),
    Name("_IRC", Args(), kNoValue),
    Name("_LCK", Args(Integer), kNoValue),
    Name("_LID", Args(), kInt),
    Name("_LPD", Args(), kPkg),
        Pkg(ACPI_PTYPE2_REV_FIXED, kInt, 2),  // revision, then sub-packages of 2 Integers
    Name("_LPI", Args(), kPkg),
        Pkg(ACPI_PTYPE2_VAR_VAR, kInt, 3, kInt | kStr | kBuf, 10),  // sub-packages, not checked
    Name("_LSI", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 3),  // 3 Integers
    Name("_LSR", Args(Integer, Integer), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 1, kBuf, 1),  // 1 Integer, then 1 Buffer
    Name("_LSW", Args(Integer, Integer, Buffer), kInt),
    Name("_MAT", Args(), kBuf),
    Name("_MBM", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 8),  // 8 Integers
    Name("_MLS", Args(), kPkg),
        Pkg(ACPI_PTYPE2, kStr, 1, kBuf, 1),  // sub-packages of 1 String and 1 Buffer
    Name("_MSG", Args(Integer), kNoValue),
    Name("_MSM", Args(Integer, Integer, Integer, Integer), kInt),
    Name("_MTL", Args(), kInt),
    Name("_NBS", Args(), kBuf),
    Name("_NCH", Args(), kBuf),
    Name("_NIC", Args(), kBuf),
    Name("_NIG", Args(Buffer), kBuf),
    Name("_NIH", Args(), kBuf),
    Name("_NTT", Args(), kInt),
    Name("_OFF", Args(), kNoValue),
    Name("_ON_", Args(), kNoValue),
    Name("_OSC", Args(Buffer, Integer, Integer, Buffer), kBuf),
    Name("_OST", Args(Integer, Integer, Buffer), kNoValue),
    Name("_OS_", Args(), kStr),
    Name("_PAI", Args(Integer), kInt),
    Name("_PCL", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_PCT", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kBuf, 2),  // 2 Buffers
    Name("_PDC", Args(Buffer), kNoValue),
    Name("_PDL", Args(), kInt),
    Name("_PIC", Args(Integer), kNoValue),
    Name("_PIF", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 3, kStr, 3),  // 3 Integers, then 3 Strings
    Name("_PLD", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kBuf),  // any number of Buffers
    Name("_PMC", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 11, kStr, 3),  // 11 Integers, then 3 Strings
    Name("_PMD", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_PMM", Args(), kInt),
    Name("_PPC", Args(), kInt),
    Name("_PPE", Args(), kInt),
    Name("_PR0", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_PR1", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_PR2", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_PR3", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_PRE", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_PRL", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_PRR", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kRef, 1),  // 1 Reference
    Name("_PRS", Args(), kBuf),
    Name("_PRT", Args(), kPkg),
        Pkg(ACPI_PTYPE2_FIXED, 4, kInt, kInt, kInt | kRef, kInt),  // sub-packages of 4: Integer, Integer, Integer or Reference, Integer
    Name("_PRW", Args(), kPkg),
        Pkg(ACPI_PTYPE1_OPTION, 2, kInt | kPkg, kInt, kRef),  // Integer or Package, Integer, then References
    Name("_PS0", Args(), kNoValue),
    Name("_PS1", Args(), kNoValue),
    Name("_PS2", Args(), kNoValue),
    Name("_PS3", Args(), kNoValue),
    Name("_PSC", Args(), kInt),
    Name("_PSD", Args(), kPkg),
        Pkg(ACPI_PTYPE2_COUNT, kInt),  // sub-packages of Integers led by their count
    Name("_PSE", Args(Integer), kNoValue),
    Name("_PSL", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_PSR", Args(), kInt),
    Name("_PSS", Args(), kPkg),
        Pkg(ACPI_PTYPE2, kInt, 6),  // sub-packages of 6 Integers
    Name("_PSV", Args(), kInt),
    Name("_PSW", Args(Integer), kNoValue),
    Name("_PTC", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kBuf, 2),  // 2 Buffers
    Name("_PTP", Args(Integer, Integer), kInt),
    Name("_PTS", Args(Integer), kNoValue),
    Name("_PUR", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 2),  // 2 Integers
    Name("_PXM", Args(), kInt),
    Name("_RDI", Args(), kPkg),
        Pkg(ACPI_PTYPE2_VAR_VAR, kInt, 1, kRef),  // sub-packages, not checked
    Name("_REG", Args(Integer, Integer), kNoValue),
    Name("_REV", Args(), kInt),
    Name("_RMV", Args(), kInt),
    Name("_ROM", Args(Integer, Integer), kBuf),
    Name("_RST", Args(), kNoValue),
    Name("_RTV", Args(), kInt),
    Name("_S0W", Args(), kInt),
    Name("_S0_", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kInt, 1),  // any number of Integers
    Name("_S1D", Args(), kInt),
    Name("_S1W", Args(), kInt),
    Name("_S1_", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kInt, 1),  // any number of Integers
    Name("_S2D", Args(), kInt),
    Name("_S2W", Args(), kInt),
    Name("_S2_", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kInt, 1),  // any number of Integers
    Name("_S3D", Args(), kInt),
    Name("_S3W", Args(), kInt),
    Name("_S3_", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kInt, 1),  // any number of Integers
    Name("_S4D", Args(), kInt),
    Name("_S4W", Args(), kInt),
    Name("_S4_", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kInt, 1),  // any number of Integers
    Name("_S5_", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kInt, 1),  // any number of Integers
    Name("_SBS", Args(), kInt),
    Name("_SCP", MinArgs(Integer), kNoValue),
    Name("_SDD", Args(Buffer), kNoValue),
    Name("_SEG", Args(), kInt),
    Name("_SHL", Args(Integer), kInt),
    Name("_SLI", Args(), kBuf),
    Name("_SPD", Args(Integer), kInt),
    Name("_SRS", Args(Buffer), kNoValue),
    Name("_SRT", Args(Buffer), kInt),
    Name("_SRV", Args(), kInt),
    Name("_SST", Args(Integer), kNoValue),
    Name("_STA", Args(), kInt),
    Name("_STM", Args(Buffer, Buffer, Buffer), kNoValue),
    Name("_STP", Args(Integer, Integer), kInt),
    Name("_STR", Args(), kBuf),
    Name("_STV", Args(Integer, Integer), kInt),
    Name("_SUB", Args(), kStr),
    Name("_SUN", Args(), kInt),
    Name("_SWS", Args(), kInt),
    Name("_TC1", Args(), kInt),
    Name("_TC2", Args(), kInt),
    Name("_TDL", Args(), kInt),
    Name("_TFP", Args(), kInt),
    Name("_TIP", Args(Integer), kInt),
    Name("_TIV", Args(Integer), kInt),
    Name("_TMP", Args(), kInt),
    Name("_TPC", Args(), kInt),
    Name("_TPT", Args(Integer), kNoValue),
    Name("_TRT", Args(), kPkg),
        Pkg(ACPI_PTYPE2, kRef, 2, kInt, 6),  // sub-packages of 2 References and 6 Integers
    Name("_TSD", Args(), kPkg),
        Pkg(ACPI_PTYPE2_COUNT, kInt, 5),  // sub-packages of at least 5 Integers led by their count
    Name("_TSN", Args(), kRef),
    Name("_TSP", Args(), kInt),
    Name("_TSS", Args(), kPkg),
        Pkg(ACPI_PTYPE2, kInt, 5),  // sub-packages of 5 Integers
    Name("_TST", Args(), kInt),
    Name("_TTS", Args(Integer), kNoValue),
    Name("_TZD", Args(), kPkg),
        Pkg(ACPI_PTYPE1_VAR, kRef),  // any number of References
    Name("_TZM", Args(), kRef),
    Name("_TZP", Args(), kInt),
    Name("_UID", Args(), kInt | kStr),
    Name("_UPC", Args(), kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 4),  // 4 Integers
    Name("_UPD", Args(), kInt),
    Name("_UPP", Args(), kInt),
    Name("_VPO", Args(), kInt),
    Name("_WAK", Args(Integer), kNone | kInt | kPkg),
        Pkg(ACPI_PTYPE1_FIXED, kInt, 2),  // 2 Integers
    Name("_WDG", Args(), kBuf),
    Name("_WED", Args(Integer), kInt | kStr | kBuf),
    Name("_WPC", Args(), kInt),
    Name("_WPP", Args(), kInt),
    AcpiPredefinedInfo{},  // end of the table
};

static_assert(sizeof(AcpiGbl_PredefinedMethods) == 2254);

namespace {

constexpr const AcpiPredefinedInfo* Next(const AcpiPredefinedInfo* entry)
{
    return entry + (HasPackageDescriptor(*entry) ? 2 : 1);
}

// Name rows up to the terminator; a descriptor missing or left over shifts
// the walk off the table or onto a descriptor read as a name.
constexpr uint32_t CountNames()
{
    uint32_t names = 0;
    for (const AcpiPredefinedInfo* entry = AcpiGbl_PredefinedMethods; entry->info.name[0]; entry = Next(entry)) {
        names++;
    }
    return names;
}
constexpr uint32_t CountDescriptors()
{
    uint32_t descriptors = 0;
    for (const AcpiPredefinedInfo* entry = AcpiGbl_PredefinedMethods; entry->info.name[0]; entry = Next(entry)) {
        descriptors += HasPackageDescriptor(*entry) ? 1 : 0;
    }
    return descriptors;
}
static_assert(CountNames() == 248);
static_assert(CountDescriptors() == 73);
static_assert(CountNames() + CountDescriptors() + 1 == std::size(AcpiGbl_PredefinedMethods));

// ORDER: the return-type bits from ACPI_RTYPE_INTEGER up, one bit per name.
constexpr const char* UtRtypeNames[] = {"/Integer", "/String", "/Buffer", "/Package", "/Reference"};


}  // namespace

const AcpiPredefinedInfo* AcpiUtMatchPredefinedMethod(const char* name)
{
    if (name[0] != '_') {
        return nullptr;
    }
    uint32_t wanted;
    std::memcpy(&wanted, name, sizeof(wanted));
    for (const AcpiPredefinedInfo* entry = AcpiGbl_PredefinedMethods; entry->info.name[0]; entry = Next(entry)) {
        uint32_t candidate;
        std::memcpy(&candidate, entry->info.name, sizeof(candidate));
        if (candidate == wanted) {
            return entry;
        }
    }
    return nullptr;
}

const AcpiPredefinedInfo* AcpiUtGetNextPredefinedMethod(const AcpiPredefinedInfo* entry)
{
    return Next(entry);
}

void AcpiUtGetExpectedReturnTypes(char* buffer, uint32_t expected_btypes)
{
    if (!expected_btypes) {
        std::strcpy(buffer, "NONE");
        return;
    }
    size_t used = 0;
    buffer[0] = '\0';
    uint32_t bit = ACPI_RTYPE_INTEGER;
    for (const char* name : UtRtypeNames) {
        if (expected_btypes & bit) {
            // The first name goes in without its separator.
            const char* text = used ? name : name + 1;
            const size_t length = std::strlen(text);
            if (used + length >= ACPI_EXPECTED_TYPES_TEXT) {
                break;
            }
            std::memcpy(buffer + used, text, length + 1);
            used += length;
        }
        bit <<= 1;
    }
}

// Checks the result of one evaluation of a reserved name and repairs what
// can be repaired.  Only repairs and warnings come of it: the evaluation
// hands out whatever object is left in the slot.
AcpiStatus AcpiNsCheckReturnValue(AcpiNsNode* node, AcpiEvaluateInfo* info, uint32_t /*user_param_count*/,
                                  AcpiStatus return_status, AcpiOperandObject** return_object_ptr)
{
    AcpiTraceScope trace(kThisModule);

    const AcpiPredefinedInfo* predefined = info->predefined;
    if (!predefined) {
        return trace.Status(AE_OK);
    }
    // A method that failed has nothing worth checking.
    if (AcpiFailure(return_status) && return_status != AE_CTRL_RETURN_VALUE) {
        return trace.Status(AE_OK);
    }
    const uint32_t expected = predefined->info.expected_btypes;
    if (AcpiGbl_DisableAutoRepair || expected == 0 || expected == ACPI_RTYPE_ANY) {
        return trace.Status(AE_OK);
    }

    // Each failure flags the node, so its later evaluations stay quiet.
    AcpiStatus status = AcpiNsCheckObjectType(info, return_object_ptr, expected, ACPI_NOT_PACKAGE_ELEMENT);
    if (AcpiFailure(status)) {
        node->flags |= ANOBJ_EVALUATED;
        return trace.Status(status);
    }
    AcpiOperandObject* object = *return_object_ptr;
    if (object && object->common.type == ACPI_TYPE_PACKAGE) {
        info->parent_package = object;
        status = AcpiNsCheckPackage(info, return_object_ptr);
        if (AcpiFailure(status) && status != AE_AML_OPERAND_TYPE && status != AE_AML_OPERAND_VALUE) {
            node->flags |= ANOBJ_EVALUATED;
            return trace.Status(status);
        }
    }
    status = AcpiNsComplexRepairs(info, node, status, return_object_ptr);
    if (AcpiFailure(status)) {
        node->flags |= ANOBJ_EVALUATED;
        return trace.Status(status);
    }
    if (info->return_flags & ACPI_OBJECT_REPAIRED) {
        node->flags |= ANOBJ_EVALUATED;
    }
    return trace.Status(AE_OK);
}

uint32_t AcpiNsReturnTypeBit(const AcpiOperandObject* object)
{
    if (!object) {
        return ACPI_RTYPE_NONE;
    }
    switch (object->common.type) {
    case ACPI_TYPE_INTEGER:
        return ACPI_RTYPE_INTEGER;
    case ACPI_TYPE_STRING:
        return ACPI_RTYPE_STRING;
    case ACPI_TYPE_BUFFER:
        return ACPI_RTYPE_BUFFER;
    case ACPI_TYPE_PACKAGE:
        return ACPI_RTYPE_PACKAGE;
    case ACPI_TYPE_LOCAL_REFERENCE:
        return ACPI_RTYPE_REFERENCE;
    default:
        return 0;
    }
}

// Checks the object in the slot against the expected return bits, letting
// the simple repair convert it where that is allowed.
AcpiStatus AcpiNsCheckObjectType(AcpiEvaluateInfo* info, AcpiOperandObject** return_object_ptr,
                                 uint32_t expected_btypes, uint32_t package_index)
{
    AcpiOperandObject* object = *return_object_ptr;
    char expected_text[ACPI_EXPECTED_TYPES_TEXT];

    if (AcpiIsNamespaceNode(object)) {
        const auto* node = reinterpret_cast<const AcpiNsNode*>(object);
        AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                "Invalid return type - Found a Namespace node [%4.4s] type %s", node->name.ascii,
                                AcpiUtGetTypeName(node->type));
        return AE_AML_OPERAND_TYPE;
    }

    info->return_btype = AcpiNsReturnTypeBit(object);
    if (info->return_btype != 0) {
        if (object && object->common.type == ACPI_TYPE_LOCAL_REFERENCE && (expected_btypes & ACPI_RTYPE_REFERENCE) &&
            object->reference.reference_class != ACPI_REFCLASS_NAME) {
            AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                    "Return type mismatch - unexpected reference object type [%s] %2.2X",
                                    AcpiUtGetReferenceName(object), object->reference.reference_class);
            return AE_AML_OPERAND_TYPE;
        }
        if (AcpiSuccess(AcpiNsSimpleRepair(info, expected_btypes, package_index, return_object_ptr))) {
            return AE_OK;
        }
        if (!object) {
            AcpiUtGetExpectedReturnTypes(expected_text, expected_btypes);
            AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                    "Expected return object of type %s", expected_text);
            return AE_AML_OPERAND_TYPE;
        }
    }

    AcpiUtGetExpectedReturnTypes(expected_text, expected_btypes);
    if (package_index == ACPI_NOT_PACKAGE_ELEMENT) {
        AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                "Return type mismatch - found %s, expected %s", AcpiUtGetObjectTypeName(object),
                                expected_text);
    } else {
        AcpiUtPredefinedWarning(ACPI_HERE, info->full_pathname, info->node_flags,
                                "Return Package type mismatch at index %u - found %s, expected %s", package_index,
                                AcpiUtGetObjectTypeName(object), expected_text);
    }
    return AE_AML_OPERAND_TYPE;
}

// Field reads and writes end to end: AML declares regions and fields, a
// method reads or stores them, and a simulated device behind each address
// space records every access the handler sees.
#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "tests/acpi/executer/operator_fixture.h"
#include "tests/acpi/namespace/load_fixture.h"
#include "tests/support/aml_builder.h"

namespace zgtest {
namespace {

using namespace aml;

constexpr uint8_t kSystemIo = ACPI_ADR_SPACE_SYSTEM_IO;
// Values for the arguments of FieldFlags: the access type comes first and the update rule third,
// with the lock flag between them. Update rule 3 has no name here because the first test passes it
// raw to see an unknown rule refused.
constexpr uint8_t kByteAcc = 1;
constexpr uint8_t kWordAcc = 2;
constexpr uint8_t kDWordAcc = 3;
constexpr uint8_t kQWordAcc = 4;
constexpr uint8_t kBufferAcc = 5;
constexpr uint8_t kPreserve = 0;
constexpr uint8_t kWriteAsOnes = 1;
constexpr uint8_t kWriteAsZeros = 2;

// The simulated hardware of one test: plain spaces are one byte array
// addressed from 0; the buffered spaces answer with a status byte first
// and a marker in the last byte of the transaction buffer.
struct Bus {
    // Accesses are checked against these 64 bytes and not against the length of the region a test
    // declares. A limit refusal on a 2- or 5-byte region therefore has to come from the executer,
    // and an access let through by slack still finds memory behind it.
    std::array<uint8_t, 64> memory{};
    std::vector<std::string> trace;
    // The handler is told a width of 8 bits for a serial transaction, so it cannot work out the
    // size of the buffer it is handed. A test must set the exact size before the access, because
    // the handler writes its marker at serial_size - 1.
    uint32_t serial_size = 0;
    std::vector<uint8_t> last_data;        // bytes the handler was given or answered
    std::vector<uint8_t> last_connection;  // GPIO and GenericSerialBus
    AcpiStatus serial_status = AE_OK;      // what a buffered-space transaction returns
};

// Handler context of one attached space. The same handler function serves all spaces and uses the
// id to choose how the device behaves, while the bus pointer brings the records of all spaces
// together in one place.
struct SpaceContext {
    AcpiConnectionInfo connection;  // first: the dispatch fills it for GPIO and GenericSerialBus
    uint8_t space_id;
    Bus* bus;
};

// Puts a space in front of each byte, so the result can be appended straight to a trace line. The
// four characters of the scratch array are the space, two digits and the terminator.
std::string Hex(const uint8_t* bytes, size_t count)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < count; i++) {
        std::snprintf(byte, sizeof(byte), " %02X", bytes[i]);
        text += byte;
    }
    return text;
}

// Stands in for the device. It builds the trace line from the arguments first, then moves data in
// the way of the space. The value pointer is treated as plain bytes, because an access can be
// wider than 64 bits: the embedded controller test moves 128 bits in one call and the GPIO test
// 72.
AcpiStatus SimulatedHandler(uint32_t function, AcpiPhysicalAddress address, uint32_t bit_width, uint64_t* value,
                            void* handler_context, void*)
{
    auto* context = static_cast<SpaceContext*>(handler_context);
    Bus& bus = *context->bus;
    // The low part of the function word carries the direction and the upper 16 bits the serial bus
    // attribute, so the direction has to be masked out before it is compared.
    const bool read = (function & ACPI_IO_MASK) == ACPI_READ;
    auto* bytes = reinterpret_cast<uint8_t*>(value);
    // Rounds up to whole bytes: a 1-bit GPIO pin takes one byte and a 72-bit GPIO field nine.
    const size_t count = (bit_width + 7) / 8;
    char head[64];
    // The address is printed in hexadecimal and the width in decimal, so "read 18 w8" is an access
    // to byte 24 and "write 10 w64" one to byte 16.
    std::snprintf(head, sizeof(head), "%s %" PRIX64 " w%u", read ? "read" : "write", static_cast<uint64_t>(address),
                  bit_width);
    std::string line = head;
    // An attribute of zero is left out of the line. The SMBus field with attribute 6 gives "read 0
    // w8 a6", while the IPMI field with attribute 0 gives just "read 0 w8".
    if (function >> 16) {
        char attribute[16];
        std::snprintf(attribute, sizeof(attribute), " a%X", function >> 16);
        line += attribute;
    }
    // Fields with the lock rule are accessed while the global lock is held.
    if (AcpiGbl_GlobalLockMutex && AcpiGbl_GlobalLockMutex->mutex.acquisition_depth) {
        line += " locked";
    }
    if (context->connection.connection) {
        // Copied, so a test can compare the bytes after the access is over. Accesses without a
        // connection leave the last recorded one in place.
        bus.last_connection.assign(context->connection.connection,
                                   context->connection.connection + context->connection.length);
    }

    switch (context->space_id) {
    case ACPI_ADR_SPACE_SMBUS:
    case ACPI_ADR_SPACE_IPMI:
    case ACPI_ADR_SPACE_GSBUS:
        // A refusal leaves the transaction buffer untouched and still adds a trace line, so a test
        // can tell a device that refused from an access that did not reach it.
        if (AcpiFailure(bus.serial_status)) {
            bus.trace.push_back(line + " refused");
            return bus.serial_status;
        }
        // The request has to be saved before the answer is written, since both use the same buffer
        // and the answer overwrites the first and last byte.
        if (!read) {
            bus.last_data.assign(bytes, bytes + bus.serial_size);
        }
        bytes[0] = 0x01;
        // Marking the last byte checks the size of the buffer: the tests compare the returned
        // Buffer as a whole, so the marker must turn up exactly at its end.
        bytes[bus.serial_size - 1] = 0xEE;
        break;
    case ACPI_ADR_SPACE_PLATFORM_COMM:
        // A PCC access hands over the whole shared buffer, whatever bit width is given. Sixteen is
        // the length of both PCC regions declared in the test below, and has to change along with
        // them.
        bus.last_data.assign(bytes, bytes + 16);
        break;
    case ACPI_ADR_SPACE_GPIO:
        if (read) {
            // The pattern has its lowest bit set, so a one-bit pin reads as 1, and a 72-bit field
            // reads as nine bytes of 0xC3.
            std::memset(bytes, 0xC3, count);
        } else {
            bus.last_data.assign(bytes, bytes + count);
        }
        break;
    default:
        // No test expects an "outside" line, so an access that slips past the executer's own limit
        // check shows up as a trace mismatch.
        if (address + count > bus.memory.size()) {
            bus.trace.push_back(line + " outside");
            return AE_AML_ILLEGAL_ADDRESS;
        }
        if (read) {
            std::memcpy(bytes, bus.memory.data() + address, count);
        } else {
            std::memcpy(bus.memory.data() + address, bytes, count);
        }
        // The bytes come from the memory after the transfer, for reads and writes alike, lowest
        // address first. Writing 0x2345 to a 16-bit field therefore shows as "45 23", and a write
        // line gives the resulting content of the whole datum, with the preserved bits included.
        line += Hex(bus.memory.data() + address, count);
        break;
    }
    bus.trace.push_back(line);
    return AE_OK;
}

using Trace = std::vector<std::string>;

// What a method gave: the status (AE_OK for a returned value) and the value.
struct Outcome {
    AcpiStatus status;
    std::string value;
};

// Base of the field tests. A test loads a table that declares regions and fields, attaches the
// simulated device to the address spaces it uses, sets the memory, and then reads or stores
// through small methods. What it checks is the method's outcome together with the trace, so both
// the value and the exact sequence of accesses are pinned down.
class FieldAccessTest : public LoadedNamespaceTest {
protected:
    // The handlers go first, while the root node they were installed on and the contexts they
    // point to still exist; only then may the contexts be cleared and the base class take down the
    // namespace. One test also calls this in mid-run, so it has to leave everything ready for
    // another SetUp.
    void TearDown() override
    {
        for (const SpaceContext& context : contexts_) {
            EXPECT_EQ(AcpiRemoveAddressSpaceHandler(AcpiGbl_RootNode, context.space_id, SimulatedHandler), AE_OK);
        }
        contexts_.clear();
        AcpiGbl_EnableInterpreterSlack = false;
        LoadedNamespaceTest::TearDown();
        AcpiUtSetIntegerWidth(2);
    }

    void LoadTable(const std::vector<Aml>& terms, uint8_t revision = 2)
    {
        TableOptions options;
        options.revision = revision;
        // A failed ASSERT returns from this helper only, not from the test that called it, so the
        // checks that follow still run and may fail as well.
        ASSERT_EQ(Load(InstallDsdt(terms, options)), AE_OK) << capture_.Text();
        // Drops what loading printed, so that later checks of the captured text, some of which
        // count messages, see only what the accesses printed.
        capture_.Take();
    }

    void Attach(uint8_t space_id)
    {
        // The handler keeps the address of this element as its context, so the element is put in
        // its final place before it is installed.
        contexts_.push_back({{}, space_id, &bus_});
        ASSERT_EQ(AcpiInstallAddressSpaceHandler(AcpiGbl_RootNode, space_id, SimulatedHandler, nullptr,
                                                 &contexts_.back()),
                  AE_OK);
    }

    // Runs `body` as the method \TST_ and describes what it returned.
    Outcome Run(const std::vector<Aml>& body)
    {
        // Each call installs \TST_ again and thereby replaces the body of the call before, which
        // lets one test run many bodies against the same loaded table.
        const Aml table = Dsdt({Method("\\TST_", 0, false, 0, body)});
        EXPECT_EQ(AcpiInstallMethod(table.data()), AE_OK);
        AcpiOperandObject* value = nullptr;
        AcpiStatus status = ExecuteMethod("\\TST_", {}, &value);
        // A method that returns a value ends with this control code and not with AE_OK. Folding
        // the two together lets tests compare against AE_OK whether or not the body has a Return.
        if (status == AE_CTRL_RETURN_VALUE) {
            status = AE_OK;
        }
        // The value is turned into text before its reference is dropped, so an Outcome owns no
        // object and can be kept without upsetting the leak check.
        Outcome outcome{status, value ? Describe(value) : "no value"};
        if (value) {
            AcpiUtRemoveReference(value);
        }
        return outcome;
    }

    Outcome Read(const char* path) { return Run({Return(NameString(path))}); }
    Outcome Write(const char* path, const Aml& value) { return Run({Store(value, NameString(path))}); }

    // The accesses since the last call.
    Trace TakeTrace()
    {
        Trace trace = bus_.trace;
        bus_.trace.clear();
        return trace;
    }

    // Bytes behind the given ones become zero, so an empty list clears the memory. At most 64
    // bytes fit. Old trace lines are dropped too, so the next TakeTrace starts from this point.
    void SetMemory(const std::vector<uint8_t>& bytes)
    {
        bus_.memory.fill(0);
        std::copy(bytes.begin(), bytes.end(), bus_.memory.begin());
        bus_.trace.clear();
    }

    static AcpiOperandObject* FieldAt(const char* path) { return ObjectAt(path); }

    Bus bus_;
    // A deque, because adding an element at its end does not move those already there. Installed
    // handlers hold pointers to them, and a vector would invalidate these when it grows, as in the
    // serial bus test with its three spaces.
    std::deque<SpaceContext> contexts_;
};

// In each half of the pattern the nibbles count upwards from the lowest one: nibble 0 is 1, nibble
// 1 is 2, and the second half starts again from 0. An expected value can be read off the field's
// position: 12 bits from bit 4 are nibbles 1 to 3, which hold 2, 3 and 4 and give 0x432.
const std::vector<uint8_t> kPattern = {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xED, 0x0F,
                                       0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};

// Storing 5 in the field places 0xA0 in the byte, and the rule supplies the low five bits.
// Preserve keeps the 0x15 it read and gives 0xB5, write-as-ones adds 0x1F and gives 0xBF,
// write-as-zeros leaves 0xA0. Only Preserve costs a read, and the unknown rule is refused before
// the device is touched.
TEST_F(FieldAccessTest, UpdateRuleDecidesWhatHappensToTheBitsAroundAField)
{
    // A 3-bit field at bit 5 of a byte register holding 0x15: bits 0 to 4 are not the field's.
    const auto narrow = [](uint8_t flags, const char* name) {
        return Field("RGN0", flags, {ReservedField(5), NamedField(name, 3)});
    };
    LoadTable({OperationRegion("RGN0", kSystemIo, Zero(), Integer(8)),
               narrow(FieldFlags(kByteAcc, false, kPreserve), "PRSV"),
               narrow(FieldFlags(kByteAcc, false, kWriteAsOnes), "ONES"),
               narrow(FieldFlags(kByteAcc, false, kWriteAsZeros), "ZERO"),
               narrow(FieldFlags(kByteAcc, false, 3), "BADR"),
               Field("RGN0", FieldFlags(kByteAcc, false, kPreserve), {NamedField("FULL", 8)})});
    Attach(kSystemIo);

    struct Case {
        const char* path;
        AcpiStatus status;
        Trace trace;
    };
    const Case cases[] = {
        {"\\PRSV", AE_OK, {"read 0 w8 15", "write 0 w8 B5"}},
        {"\\ONES", AE_OK, {"write 0 w8 BF"}},
        {"\\ZERO", AE_OK, {"write 0 w8 A0"}},
        {"\\BADR", AE_AML_OPERAND_VALUE, {}},
        // A field that fills its datum has nothing to preserve, so nothing is read.
        {"\\FULL", AE_OK, {"write 0 w8 05"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SetMemory({0x15});
        EXPECT_EQ(Write(c.path, Integer(5)).status, c.status);
        EXPECT_EQ(TakeTrace(), c.trace);
    }
    // The captured text is not taken inside the loop, so the message from the BADR case is still
    // there.
    EXPECT_NE(capture_.Take().find("Unknown UpdateRule value: 0x3"), std::string::npos);
}

// A field is reached in datums of its access width, each aligned to that width. The start is split
// into the byte offset of the first datum and the bit within it: bit 68 with 8-byte access becomes
// offset 8 and bit 4, while bit 28 with 4-byte access stays at offset 0 and runs on into the dword
// at 4.
TEST_F(FieldAccessTest, AccessWidthDecidesTheDatumsAFieldIsCutInto)
{
    LoadTable({OperationRegion("RGN0", kSystemIo, Zero(), Integer(16)),
               Field("RGN0", FieldFlags(kDWordAcc, false, kPreserve), {ReservedField(4), NamedField("DW12", 12)}),
               Field("RGN0", FieldFlags(kByteAcc, false, kPreserve), {ReservedField(4), NamedField("BY12", 12)}),
               Field("RGN0", FieldFlags(kDWordAcc, false, kPreserve), {ReservedField(28), NamedField("DWX2", 12)}),
               Field("RGN0", FieldFlags(kQWordAcc, false, kPreserve), {ReservedField(68), NamedField("QW08", 8)}),
               Field("RGN0", FieldFlags(kWordAcc, false, kPreserve), {ReservedField(9), NamedField("WD09", 9)})});
    Attach(kSystemIo);

    struct Case {
        const char* path;
        uint32_t base_byte_offset;
        uint8_t bit_offset;
        uint8_t access_byte_width;
        uint64_t value;
        Trace trace;
    };
    // WD09 shows how datums are joined. The word 0x4321 shifted right by 9 gives the low seven
    // bits, 0x21; the two lowest bits of the next word, 0x8765, are 01 and land at bit 7, adding
    // 0x80. The result is 0xA1.
    const Case cases[] = {
        {"\\DW12", 0, 4, 4, 0x432, {"read 0 w32 21 43 65 87"}},
        {"\\BY12", 0, 4, 1, 0x432, {"read 0 w8 21", "read 1 w8 43"}},
        // Bits 28 to 39 straddle two dwords.
        {"\\DWX2", 0, 28, 4, 0xA98, {"read 0 w32 21 43 65 87", "read 4 w32 A9 CB ED 0F"}},
        {"\\QW08", 8, 4, 8, 0x21, {"read 8 w64 10 32 54 76 98 BA DC FE"}},
        {"\\WD09", 0, 9, 2, 0xA1, {"read 0 w16 21 43", "read 2 w16 65 87"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const AcpiOperandObject* field = FieldAt(c.path);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->common_field.base_byte_offset, c.base_byte_offset);
        EXPECT_EQ(field->common_field.start_field_bit_offset, c.bit_offset);
        EXPECT_EQ(field->common_field.access_byte_width, c.access_byte_width);
        SetMemory(kPattern);
        EXPECT_EQ(Read(c.path).value, Describe(IntegerValue(c.value)));
        EXPECT_EQ(TakeTrace(), c.trace);
    }

    // Writes keep the bits around the field in every datum they touch.
    struct WriteCase {
        const char* path;
        Trace trace;
    };
    // The value stored is 0xABC. In DW12 its lowest nibble C joins the kept 1 in byte 0, giving
    // C1, and AB fills byte 1. In DWX2 the C goes to the top nibble of byte 3, turning 87 into C7,
    // and AB replaces A9 at the start of the next dword.
    const WriteCase writes[] = {
        {"\\DW12", {"read 0 w32 21 43 65 87", "write 0 w32 C1 AB 65 87"}},
        // The second byte is all field, so it is written without a read.
        {"\\BY12", {"read 0 w8 21", "write 0 w8 C1", "write 1 w8 AB"}},
        {"\\DWX2", {"read 0 w32 21 43 65 87", "write 0 w32 21 43 65 C7", "read 4 w32 A9 CB ED 0F",
                    "write 4 w32 AB CB ED 0F"}},
    };
    for (const WriteCase& c : writes) {
        SCOPED_TRACE(c.path);
        SetMemory(kPattern);
        EXPECT_EQ(Write(c.path, Integer(0xABC)).status, AE_OK);
        EXPECT_EQ(TakeTrace(), c.trace);
    }
}

// The result type depends on the field's length against the current integer width, not on the
// length alone: 64 bits read as an Integer when integers have 64 bits and as an eight-byte Buffer
// when they have 32.
TEST_F(FieldAccessTest, FieldsWiderThanAnIntegerAreBuffers)
{
    const std::vector<Aml> table = {
        OperationRegion("RGN0", kSystemIo, Zero(), Integer(16)),
        Field("RGN0", FieldFlags(kByteAcc, false, kPreserve), {NamedField("F64_", 64)}),
        Field("RGN0", FieldFlags(kByteAcc, false, kPreserve), {NamedField("F32_", 32)}),
        Field("RGN0", FieldFlags(kByteAcc, false, kPreserve), {NamedField("F72_", 72)}),
    };
    struct Case {
        const char* what;
        uint8_t revision;
        const char* path;
        Expected value;
    };
    const Case cases[] = {
        {"64 bits, 64-bit integers", 2, "\\F64_", IntegerValue(0x0FEDCBA987654321)},
        {"64 bits, 32-bit integers", 1, "\\F64_", BufferValue({0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xED, 0x0F})},
        {"32 bits, 32-bit integers", 1, "\\F32_", IntegerValue(0x87654321)},
        {"72 bits", 2, "\\F72_", BufferValue({0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xED, 0x0F, 0x10})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadTable(table, c.revision);
        // The width has to follow the table's revision in each round, because SetUp and TearDown
        // both put it back to 64 bits.
        AcpiUtSetIntegerWidth(c.revision);
        Attach(kSystemIo);
        SetMemory(kPattern);
        EXPECT_EQ(Read(c.path).value, Describe(c.value));
        // The fixture is taken down and set up by hand, so the next round can load the same names
        // into a fresh namespace. The last round ends with SetUp, which leaves the fixture ready
        // for the write cases below and for the regular TearDown.
        TearDown();
        SetUp();
    }

    LoadTable(table);
    Attach(kSystemIo);
    struct WriteCase {
        const char* what;
        Aml source;
        std::vector<uint8_t> memory;
    };
    // The field covers nine of the ten bytes. The tenth keeps its 0xFE in all cases, which proves
    // that neither the surplus byte of the ten-byte Buffer nor the zero extension of the short
    // sources runs past the field.
    const WriteCase writes[] = {
        {"a whole Buffer", Buffer({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFE}},
        {"a short Buffer is zero-extended", Buffer({1, 2}), {1, 2, 0, 0, 0, 0, 0, 0, 0, 0xFE}},
        {"an Integer gives eight bytes", Integer(0x1122334455667788),
         {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0, 0xFE}},
    };
    for (const WriteCase& c : writes) {
        SCOPED_TRACE(c.what);
        SetMemory(std::vector<uint8_t>(10, 0xFE));
        EXPECT_EQ(Write("\\F72_", c.source).status, AE_OK);
        EXPECT_EQ(std::vector<uint8_t>(bus_.memory.begin(), bus_.memory.begin() + 10), c.memory);
    }
}

// The field fills its 16-bit datum exactly, so each write is a single access with no read before
// it, and the trace shows just the bytes taken from the source. Short sources are filled up with
// zeros, and longer ones lose what lies behind the second byte.
TEST_F(FieldAccessTest, SourcesOfEveryKindWriteTheirLowBytes)
{
    LoadTable({OperationRegion("RGN0", kSystemIo, Zero(), Integer(8)),
               Field("RGN0", FieldFlags(kWordAcc, false, kPreserve), {NamedField("F16_", 16)})});
    Attach(kSystemIo);
    struct Case {
        const char* what;
        Aml source;
        Trace trace;
    };
    const Case cases[] = {
        {"one character", String("A"), {"write 0 w16 41 00"}},
        {"a longer String is cut", String("ABC"), {"write 0 w16 41 42"}},
        {"a one-byte Buffer", Buffer({0x41}), {"write 0 w16 41 00"}},
        {"an Integer", Integer(0x12345), {"write 0 w16 45 23"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMemory({0xFF, 0xFF});
        EXPECT_EQ(Write("\\F16_", c.source).status, AE_OK);
        EXPECT_EQ(TakeTrace(), c.trace);
    }

    // Nothing but Integer, String and Buffer has bytes to write.
    AcpiOperandObject* package = AcpiUtCreatePackageObject(1);
    AcpiOperandObject* field = FieldAt("\\F16_");
    ASSERT_NE(field, nullptr);
    {
        // A running method would hold the interpreter lock at this point. Calling the executer
        // directly means the test has to take it, and the block gives it back before the objects
        // are released.
        InterpreterLock locked;
        EXPECT_EQ(AcpiExWriteDataToField(package, field, nullptr), AE_AML_OPERAND_TYPE);
    }
    AcpiUtRemoveReference(package);
    EXPECT_TRUE(TakeTrace().empty());
}

// Slack behaves as if the region's length were rounded up to the access width. Five bytes become
// eight for dword access, so PAST, ending at 8, passes and FAR_, ending at 12, does not. Two bytes
// become four, which is enough for WIDE. A length of zero stays zero, so ZLEN is refused even with
// slack.
TEST_F(FieldAccessTest, FieldsPastTheirRegionAreRefusedUnlessSlackCoversTheTail)
{
    LoadTable({OperationRegion("SHRT", kSystemIo, Zero(), Integer(5)),
               OperationRegion("TINY", kSystemIo, Zero(), Integer(2)),
               OperationRegion("NONE", kSystemIo, Zero(), Zero()),
               OperationRegion("QREG", kSystemIo, Zero(), Integer(4)),
               Field("SHRT", FieldFlags(kDWordAcc, false, kPreserve), {ReservedField(32), NamedField("PAST", 32)}),
               Field("SHRT", FieldFlags(kDWordAcc, false, kPreserve), {ReservedField(64), NamedField("FAR_", 32)}),
               Field("TINY", FieldFlags(kDWordAcc, false, kPreserve), {NamedField("WIDE", 16)}),
               Field("NONE", FieldFlags(kByteAcc, false, kPreserve), {NamedField("ZLEN", 8)}),
               Field("QREG", FieldFlags(kQWordAcc, false, kPreserve), {NamedField("QFLD", 8)})});
    Attach(kSystemIo);

    struct Case {
        const char* path;
        bool slack;
        AcpiStatus status;
        const char* too_wide;  // the first message, when the region is shorter than one access
        // The message with the offending sum, or null when the access is allowed. It comes in
        // addition to the first message when the region cannot hold even one access.
        const char* beyond;
        Trace trace;
    };
    const Case cases[] = {
        {"\\PAST", false, AE_AML_REGION_LIMIT, nullptr,
         "Field [PAST] Base+Offset+Width 4+0+4 is beyond end of region [SHRT] (length 5)", {}},
        {"\\PAST", true, AE_OK, nullptr, nullptr, {"read 4 w32 00 00 00 00", "write 4 w32 00 00 00 00"}},
        {"\\FAR_", true, AE_AML_REGION_LIMIT, nullptr,
         "Field [FAR_] Base+Offset+Width 8+0+4 is beyond end of region [SHRT] (length 5)", {}},
        {"\\WIDE", false, AE_AML_REGION_LIMIT, "Field [WIDE] access width (4 bytes) too large for region [TINY] (length 2)",
         "Field [WIDE] Base+Offset+Width 0+0+4 is beyond end of region [TINY] (length 2)", {}},
        // Half the dword is the field's: the write reads the rest first.
        {"\\WIDE", true, AE_OK, nullptr, nullptr,
         {"read 0 w32 00 00 00 00", "read 0 w32 00 00 00 00", "write 0 w32 00 00 00 00"}},
        {"\\ZLEN", true, AE_AML_REGION_LIMIT, "Field [ZLEN] access width (1 bytes) too large for region [NONE] (length 0)",
         "Field [ZLEN] Base+Offset+Width 0+0+1 is beyond end of region [NONE] (length 0)", {}},
        {"\\QFLD", false, AE_AML_REGION_LIMIT, "Field [QFLD] access width (8 bytes) too large for region [QREG] (length 4)",
         "Field [QFLD] Base+Offset+Width 0+0+8 is beyond end of region [QREG] (length 4)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.slack ? " with slack" : ""));
        AcpiGbl_EnableInterpreterSlack = c.slack;
        SetMemory({});
        EXPECT_EQ(Read(c.path).status, c.status);
        EXPECT_EQ(Write(c.path, Zero()).status, c.status);
        // Taken once after both the read and the store, which is why an expected message has to
        // appear exactly twice.
        const std::string text = capture_.Take();
        if (c.too_wide) {
            EXPECT_EQ(CountOf(text, c.too_wide), 2u) << text;
        } else {
            EXPECT_EQ(text.find("too large for region"), std::string::npos) << text;
        }
        if (c.beyond) {
            EXPECT_EQ(CountOf(text, c.beyond), 2u) << text;
        }
        EXPECT_EQ(TakeTrace(), c.trace);
    }
}

// For this space the access width is not the declared ByteAcc but the number of whole bytes that
// cover the field, even odd ones such as three. E12_ starts 4 bits into byte 6, so the two bytes
// ED 0F form 0x0FED, and shifting out the low nibble gives 0x0FE.
TEST_F(FieldAccessTest, EmbeddedControllerFieldsMoveInOneAccess)
{
    LoadTable({OperationRegion("EC0_", ACPI_ADR_SPACE_EC, Zero(), Integer(32)),
               Field("EC0_", FieldFlags(kByteAcc, false, kPreserve),
                     {NamedField("E16_", 16), NamedField("E24_", 24), ReservedField(12), NamedField("E12_", 12),
                      NamedField("E128", 128), NamedField("E08_", 8)})});
    Attach(ACPI_ADR_SPACE_EC);
    struct Case {
        const char* path;
        uint8_t access_byte_width;
        Trace trace;
    };
    const Case cases[] = {
        {"\\E16_", 2, {"read 0 w16 21 43"}},
        {"\\E24_", 3, {"read 2 w24 65 87 A9"}},
        // Bits 52 to 63: two bytes from byte 6, the field 4 bits into them.
        {"\\E12_", 2, {"read 6 w16 ED 0F"}},
        {"\\E128", 16, {"read 8 w128 10 32 54 76 98 BA DC FE 00 00 00 00 00 00 00 00"}},
        {"\\E08_", 1, {"read 18 w8 00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FieldAt(c.path)->common_field.access_byte_width, c.access_byte_width);
        SetMemory(kPattern);
        EXPECT_EQ(Read(c.path).status, AE_OK);
        EXPECT_EQ(TakeTrace(), c.trace);
    }
    SetMemory(kPattern);
    EXPECT_EQ(Read("\\E12_").value, Describe(IntegerValue(0x0FE)));
    EXPECT_EQ(Read("\\E128").value, Describe(BufferValue({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0, 0, 0,
                                                          0, 0, 0, 0, 0})));

    // A write goes through the 64-bit datum engine, which keeps the narrower width from then on.
    TakeTrace();
    EXPECT_EQ(Write("\\E128", Buffer({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})).status, AE_OK);
    EXPECT_EQ(TakeTrace(), (Trace{"write 8 w64 01 02 03 04 05 06 07 08", "write 10 w64 09 0A 0B 0C 0D 0E 0F 10"}));
    // The store has changed the field object itself, so the checks that expect a width of 16 and a
    // single 128-bit read must stay ahead of it. The read that follows takes two accesses where
    // the first one took one.
    EXPECT_EQ(FieldAt("\\E128")->common_field.access_byte_width, 8);
    EXPECT_EQ(Read("\\E128").status, AE_OK);
    EXPECT_EQ(TakeTrace(), (Trace{"read 8 w64 01 02 03 04 05 06 07 08", "read 10 w64 09 0A 0B 0C 0D 0E 0F 10"}));
}

// IDX0 is byte 0 of the region and DAT0 byte 1. Each datum of an index field costs two accesses:
// its byte offset goes to IDX0, then the data moves through DAT0. IF16 starts at bit 8, so its two
// bytes are selected with 1 and 2.
TEST_F(FieldAccessTest, IndexFieldSelectsEachDatumThroughItsIndexRegister)
{
    LoadTable({OperationRegion("RGN0", kSystemIo, Zero(), Integer(4)),
               Field("RGN0", FieldFlags(kByteAcc, false, kPreserve), {NamedField("IDX0", 8), NamedField("DAT0", 8)}),
               IndexField("IDX0", "DAT0", FieldFlags(kByteAcc, false, kPreserve),
                          {ReservedField(8), NamedField("IF16", 16)}),
               // Bit 40 with DWordAcc: the index names the aligned dword at 4, the field starts 8 bits into it.
               IndexField("IDX0", "DAT0", FieldFlags(kDWordAcc, false, kPreserve),
                          {ReservedField(40), NamedField("IDW_", 8)})});
    Attach(kSystemIo);
    EXPECT_EQ(FieldAt("\\IF16")->index_field.value, 1u);
    EXPECT_EQ(FieldAt("\\IDW_")->index_field.value, 4u);

    SetMemory({});
    EXPECT_EQ(Write("\\IF16", Integer(0xBEEF)).status, AE_OK);
    EXPECT_EQ(TakeTrace(), (Trace{"write 0 w8 01", "write 1 w8 EF", "write 0 w8 02", "write 1 w8 BE"}));
    // The simulated data register is one plain memory byte that ignores the index. Both halves
    // read back the byte stored last, 0xBE, and the value is 0xBEBE although 0xBEEF was written.
    EXPECT_EQ(Read("\\IF16").value, Describe(IntegerValue(0xBEBE)));
    EXPECT_EQ(TakeTrace(), (Trace{"write 0 w8 01", "read 1 w8 BE", "write 0 w8 02", "read 1 w8 BE"}));

    SetMemory({0, 0x5A});
    // DAT0 delivers only 8 bits, the lowest of the dword, while the field occupies bits 8 to 15 of
    // it. The 0x5A is read but lies outside the field, so the value is zero.
    EXPECT_EQ(Read("\\IDW_").value, Describe(IntegerValue(0)));
    EXPECT_EQ(TakeTrace(), (Trace{"write 0 w8 04", "read 1 w8 5A"}));
}

TEST_F(FieldAccessTest, BankFieldSelectsItsBankFirstAndRefusesAValueTheRegisterCannotHold)
{
    LoadTable({OperationRegion("RGN0", kSystemIo, Zero(), Integer(4)),
               Field("RGN0", FieldFlags(kByteAcc, false, kPreserve), {NamedField("BNK0", 2)}),
               BankField("RGN0", "BNK0", Op(AML_ADD_OP, {One(), Integer(2), NullName()}),
                         FieldFlags(kByteAcc, false, kPreserve), {ReservedField(16), NamedField("BK3_", 8)}),
               BankField("RGN0", "BNK0", Integer(5), FieldFlags(kByteAcc, false, kPreserve),
                         {ReservedField(16), NamedField("BK5_", 8)})});
    // The bank value is an expression, evaluated later from the AML the field kept.
    for (const char* path : {"\\BK3_", "\\BK5_"}) {
        AcpiOperandObject* field = FieldAt(path);
        // Cleared first, so the 3 and 5 checked below can only come from evaluating the kept
        // expression.
        field->bank_field.value = 0;
        InterpreterLock locked;
        EXPECT_EQ(AcpiDsGetBankFieldArguments(field), AE_OK) << path;
    }
    EXPECT_EQ(FieldAt("\\BK3_")->bank_field.value, 3u);
    EXPECT_EQ(FieldAt("\\BK5_")->bank_field.value, 5u);
    Attach(kSystemIo);

    SetMemory({0xF0, 0, 0x77});
    EXPECT_EQ(Read("\\BK3_").value, Describe(IntegerValue(0x77)));
    // The bank register is two bits wide with the Preserve rule, so selecting bank 3 is itself a
    // read and a write: F0 with its low two bits set becomes F3. Only then is the banked byte at
    // offset 2 read.
    EXPECT_EQ(TakeTrace(), (Trace{"read 0 w8 F0", "write 0 w8 F3", "read 2 w8 77"}));

    // Two bits hold at most 3, so bank 5 cannot be selected. The refusal comes before the register
    // is touched, as the empty trace shows; writing a cut-off value would select bank 1 and reach
    // the wrong data.
    EXPECT_EQ(Read("\\BK5_").status, AE_AML_REGISTER_LIMIT);
    EXPECT_EQ(Write("\\BK5_", One()).status, AE_AML_REGISTER_LIMIT);
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(CountOf(capture_.Take(), "Index value 0x0000000000000005 overflows field width 0x2"), 2u);
}

// Reaching I8__ goes through the eight registers I7__ down to I0__, which is just allowed. I9__
// needs one more and is refused, for reads and writes alike.
TEST_F(FieldAccessTest, RegisterFieldsNestOnlyABoundedDepth)
{
    // Each IndexField uses the one before as its index register.
    std::vector<Aml> table = {
        OperationRegion("RGN0", kSystemIo, Zero(), Integer(4)),
        Field("RGN0", FieldFlags(kByteAcc, false, kPreserve), {NamedField("I0__", 8), NamedField("DAT0", 8)}),
    };
    for (char level = '1'; level <= '9'; level++) {
        // Subtracting one from the digit character names the field of the round before; the first
        // round, with '1', refers to I0__, which is declared as an ordinary field above.
        const std::string index = std::string("I") + static_cast<char>(level - 1) + "__";
        const std::string name = std::string("I") + level + "__";
        table.push_back(IndexField(index, "DAT0", FieldFlags(kByteAcc, false, kPreserve), {NamedField(name, 8)}));
    }
    LoadTable(table);
    Attach(kSystemIo);
    EXPECT_EQ(Read("\\I8__").status, AE_OK);
    EXPECT_EQ(Read("\\I9__").status, AE_AML_OPERAND_VALUE);
    EXPECT_EQ(Write("\\I9__", One()).status, AE_AML_OPERAND_VALUE);
    EXPECT_NE(capture_.Take().find("nests bank and index registers more than 8 deep"), std::string::npos);
}

TEST_F(FieldAccessTest, HostileGeometryGetsAStatusAndNoAccess)
{
    // Fifteen gaps of 0x0FFFFFFF bits put HIGH at bit 4026531825, still below the 32-bit limit of
    // 4294967296. The position is thus representable but some 500 million bytes past a 16-byte
    // region, and the offset arithmetic must not wrap round to a valid address.
    std::vector<Aml> far_elements(15, ReservedField(0x0FFFFFFF));
    far_elements.push_back(NamedField("HIGH", 8));
    LoadTable({OperationRegion("RGN0", kSystemIo, Zero(), Integer(16)),
               Field("RGN0", FieldFlags(kDWordAcc, false, kPreserve), far_elements),
               Field("RGN0", FieldFlags(kByteAcc, false, kPreserve), {NamedField("LONG", 0x0FFFFFFF)})});
    Attach(kSystemIo);
    struct Case {
        const char* path;
        AcpiStatus status;
    };
    const Case cases[] = {
        {"\\HIGH", AE_AML_REGION_LIMIT},
        // 32 MiB of field: refused before anything is allocated or accessed.
        {"\\LONG", AE_NO_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Read(c.path).status, c.status);
        EXPECT_EQ(Write(c.path, One()).status, c.status);
        EXPECT_TRUE(TakeTrace().empty());
    }
}

// The lock rule is the second argument of FieldFlags. The word "locked" in the trace comes from
// the handler, and the depth of zero at the end shows that each acquisition was matched by a
// release.
TEST_F(FieldAccessTest, ALockedFieldIsAccessedUnderTheGlobalLock)
{
    LoadTable({OperationRegion("RGN0", kSystemIo, Zero(), Integer(4)),
               Field("RGN0", FieldFlags(kByteAcc, true, kPreserve), {NamedField("LCK0", 8)})});
    Attach(kSystemIo);
    SetMemory({0x42});
    EXPECT_EQ(Read("\\LCK0").value, Describe(IntegerValue(0x42)));
    EXPECT_EQ(Write("\\LCK0", Integer(0x24)).status, AE_OK);
    EXPECT_EQ(TakeTrace(), (Trace{"read 0 w8 locked 42", "write 0 w8 locked 24"}));
    ASSERT_NE(AcpiGbl_GlobalLockMutex, nullptr);
    EXPECT_EQ(AcpiGbl_GlobalLockMutex->mutex.acquisition_depth, 0) << "released after each access";
}

// ---- Buffer fields ----------------------------------------------------------

TEST_F(FieldAccessTest, BufferFieldsReadAndWriteTheirBytesOfTheBuffer)
{
    // Nothing is needed from the table: BUF_ and FLD_ are created inside the method and vanish
    // when it ends, so each run starts from the initial bytes and may create the same names again.
    LoadTable({});
    const std::vector<uint8_t> initial = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
    struct Case {
        const char* what;
        Aml create;  // makes FLD_ over BUF_
        Expected read;
        uint64_t write;
        std::vector<uint8_t> after;
    };
    // CreateBitField and CreateField count their position in bits, the other operators in bytes.
    // Bit 11 is bit 3 of byte 1, so setting it turns 0x11 into 0x19. Storing 0xF in the 72-bit
    // field puts F in the high nibble of byte 0 and zeros up to bit 75; the high nibble of byte 9
    // is kept, so 0x19 becomes 0x10.
    const Case cases[] = {
        {"bit 11", CreateBitField(NameString("BUF_"), Integer(11), "FLD_"), IntegerValue(0), 1,
         {0x10, 0x19, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}},
        {"byte 3", CreateByteField(NameString("BUF_"), Integer(3), "FLD_"), IntegerValue(0x13), 0xAB,
         {0x10, 0x11, 0x12, 0xAB, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}},
        {"word at byte 1", CreateWordField(NameString("BUF_"), One(), "FLD_"), IntegerValue(0x1211), 0xBEEF,
         {0x10, 0xEF, 0xBE, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}},
        {"dword at byte 2", CreateDWordField(NameString("BUF_"), Integer(2), "FLD_"), IntegerValue(0x15141312),
         0xA1B2C3D4, {0x10, 0x11, 0xD4, 0xC3, 0xB2, 0xA1, 0x16, 0x17, 0x18, 0x19}},
        {"qword at byte 2", CreateQWordField(NameString("BUF_"), Integer(2), "FLD_"),
         IntegerValue(0x1918171615141312), 0x0102030405060708,
         {0x10, 0x11, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"12 bits at bit 4", CreateField(NameString("BUF_"), Integer(4), Integer(12), "FLD_"), IntegerValue(0x111),
         0xABC, {0xC0, 0xAB, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}},
        {"72 bits at bit 4", CreateField(NameString("BUF_"), Integer(4), Integer(72), "FLD_"),
         BufferValue({0x11, 0x21, 0x31, 0x41, 0x51, 0x61, 0x71, 0x81, 0x91}), 0xF,
         {0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Aml buffer = Name("BUF_", Buffer(initial));
        EXPECT_EQ(Run({buffer, c.create, Return(NameString("FLD_"))}).value, Describe(c.read));
        EXPECT_EQ(Run({buffer, c.create, Store(Integer(c.write), NameString("FLD_")), Return(NameString("BUF_"))})
                      .value,
                  Describe(BufferValue(c.after)));
    }
    EXPECT_EQ(capture_.Take().find("Error"), std::string::npos);
}

TEST_F(FieldAccessTest, BufferFieldNeverReachesPastABufferThatBecameShorter)
{
    LoadTable({Name("BUF_", Buffer({1, 2, 3, 4, 5, 6, 7, 8})), CreateDWordField(NameString("BUF_"), Integer(4), "DFLD"),
               CreateByteField(NameString("BUF_"), One(), "BFLD")});
    EXPECT_EQ(Read("\\DFLD").value, Describe(IntegerValue(0x08070605)));

    // Give the Buffer two bytes of storage of its own, as a store that shortened it would.
    AcpiOperandObject* buffer = ObjectAt("\\BUF_");
    AcpiOperandObject* donor = AcpiUtCreateBufferObject(2);
    // Pointer and length are swapped as a pair, so each object stays consistent and the donor
    // leaves with the old storage. The field still refers to the same Buffer object, which now
    // holds two bytes.
    std::swap(buffer->buffer.pointer, donor->buffer.pointer);
    std::swap(buffer->buffer.length, donor->buffer.length);
    AcpiUtRemoveReference(donor);

    // The limit is checked at the access against the Buffer's present length, not at creation:
    // bytes 4 to 7 were valid for eight bytes and are refused for two. BFLD, at byte 1, still fits
    // and reaches the new storage.
    EXPECT_EQ(Read("\\DFLD").status, AE_AML_BUFFER_LIMIT);
    EXPECT_EQ(Write("\\DFLD", Integer(0x55)).status, AE_AML_BUFFER_LIMIT);
    EXPECT_NE(capture_.Take().find("Field [DFLD] at byte offset 4 (4 bytes) is beyond the end of its Buffer (length 2)"),
              std::string::npos);
    EXPECT_EQ(Write("\\BFLD", Integer(0x55)).status, AE_OK);
    EXPECT_EQ(buffer->buffer.pointer[1], 0x55);
}

// ---- Serial buses, GPIO and PCC ----------------------------------------------

TEST_F(FieldAccessTest, ProtocolLengthsOfTheSerialBusAttributes)
{
    LoadTable({});
    // Indexed by the attribute; -1 stands for a refused one. The length covers the data only: the
    // serial test below expects GenericSerialBus buffers two bytes larger, such as 3 for attribute
    // 6 and 257 for attribute 0x0A.
    const int lengths[] = {-1, -1, 0, -1, 1, -1, 1, -1, 2, -1, 255, 255, 2, 255, 255, 255, -1, -1};
    for (uint32_t attribute = 0; attribute < std::size(lengths); attribute++) {
        SCOPED_TRACE(attribute);
        // A marker value that shows a refused attribute leaves the caller's variable as it was.
        uint32_t length = 0x1234;
        const AcpiStatus status = AcpiExGetProtocolBufferLength(attribute, &length);
        if (lengths[attribute] < 0) {
            EXPECT_EQ(status, AE_AML_PROTOCOL);
            EXPECT_EQ(length, 0x1234u);
            char message[64];
            std::snprintf(message, sizeof(message), "Invalid Field/AccessAs protocol ID: 0x%4.4X", attribute);
            EXPECT_NE(capture_.Take().find(message), std::string::npos);
            continue;
        }
        EXPECT_EQ(status, AE_OK);
        EXPECT_EQ(length, static_cast<uint32_t>(lengths[attribute]));
    }
}

TEST_F(FieldAccessTest, SerialBusFieldsMoveOneTransactionBuffer)
{
    const auto serial_field = [](const char* region, uint8_t attribute, const char* name) {
        // The attribute set by AccessField applies to the named field that follows it in the list,
        // so each field gets a list of its own.
        return Field(region, FieldFlags(kBufferAcc, false, kPreserve),
                     {AccessField(kBufferAcc, attribute), NamedField(name, 8)});
    };
    LoadTable({OperationRegion("SMB0", ACPI_ADR_SPACE_SMBUS, Zero(), Integer(0x100)),
               OperationRegion("IPM0", ACPI_ADR_SPACE_IPMI, Zero(), Integer(0x100)),
               OperationRegion("GSB0", ACPI_ADR_SPACE_GSBUS, Zero(), Integer(0x100)),
               serial_field("SMB0", 0x06, "SBYT"), serial_field("IPM0", 0, "IPMC"),
               serial_field("GSB0", 0x06, "GBYT"), serial_field("GSB0", 0x0A, "GBLK"),
               serial_field("GSB0", 0x02, "GQCK"), serial_field("GSB0", 0x0F, "GRAW"),
               serial_field("GSB0", 0x03, "GBAD")});
    Attach(ACPI_ADR_SPACE_SMBUS);
    Attach(ACPI_ADR_SPACE_IPMI);
    Attach(ACPI_ADR_SPACE_GSBUS);

    struct Case {
        const char* path;
        uint32_t size;
        AcpiStatus status;
        const char* access;  // what the handler saw
        const char* message;
    };
    const Case cases[] = {
        {"\\SBYT", ACPI_SMBUS_BUFFER_SIZE, AE_OK, "read 0 w8 a6", nullptr},
        {"\\IPMC", ACPI_IPMI_BUFFER_SIZE, AE_OK, "read 0 w8", nullptr},
        {"\\GBYT", 3, AE_OK, "read 0 w8 a6", nullptr},
        {"\\GBLK", 257, AE_OK, "read 0 w8 aA", nullptr},
        {"\\GQCK", 2, AE_OK, "read 0 w8 a2", nullptr},
        {"\\GRAW", 0, AE_AML_PROTOCOL, nullptr, "Invalid direct read using bidirectional write-then-read protocol"},
        {"\\GBAD", 0, AE_AML_PROTOCOL, nullptr, "Invalid protocol ID for GSBus: 0x0003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Has to match the buffer the executer makes for this field, since the handler writes to
        // the last byte of it. The two refused cases can leave it at 0 because they do not reach
        // the handler.
        bus_.serial_size = c.size;
        const Outcome outcome = Read(c.path);
        EXPECT_EQ(outcome.status, c.status);
        if (c.message) {
            EXPECT_NE(capture_.Take().find(c.message), std::string::npos);
            EXPECT_TRUE(TakeTrace().empty());
            continue;
        }
        std::vector<uint8_t> answer(c.size, 0);
        answer.front() = 0x01;
        answer.back() = 0xEE;
        EXPECT_EQ(outcome.value, Describe(BufferValue(answer)));
        EXPECT_EQ(TakeTrace(), (Trace{c.access}));
    }

    // A write sends the first bytes of a Buffer; the device's answer is the value of the Store.
    bus_.serial_size = ACPI_SMBUS_BUFFER_SIZE;
    // Returning the Store makes the device's answer visible; a plain Write gives only the status.
    const Outcome answer = Run({Return(Store(Buffer({0x11, 0x22}), NameString("\\SBYT")))});
    std::vector<uint8_t> request(ACPI_SMBUS_BUFFER_SIZE, 0);
    request[0] = 0x11;
    request[1] = 0x22;
    EXPECT_EQ(bus_.last_data, request);
    // The device answers in the buffer it was sent and changes only the first and last byte, so
    // the 0x22 of the request is expected in the answer as well.
    request[0] = 0x01;
    request.back() = 0xEE;
    EXPECT_EQ(answer.value, Describe(BufferValue(request)));
    EXPECT_EQ(TakeTrace(), (Trace{"write 0 w8 a6"}));

    // The largest protocol length, 255, behind the header. The source has five bytes, and the rest
    // of the transaction buffer must arrive as zeros.
    bus_.serial_size = ACPI_SERIAL_HEADER_SIZE + 255;
    EXPECT_EQ(Write("\\GRAW", Buffer({1, 2, 3, 4, 5})).status, AE_OK) << "the bidirectional protocol starts by writing";
    request.assign(bus_.serial_size, 0);
    for (uint8_t i = 0; i < 5; i++) {
        request[i] = static_cast<uint8_t>(i + 1);
    }
    EXPECT_EQ(bus_.last_data, request);
    EXPECT_EQ(TakeTrace(), (Trace{"write 0 w8 aF"}));

    EXPECT_EQ(Write("\\SBYT", Integer(5)).status, AE_AML_OPERAND_TYPE);
    EXPECT_NE(capture_.Take().find("SMBus/IPMI/GenericSerialBus write requires Buffer, found type Integer"),
              std::string::npos);
    EXPECT_TRUE(TakeTrace().empty());
}

// The transaction buffer goes back when the device refuses it and when a
// write's answer has no taker; the leak check sees the rest.
TEST_F(FieldAccessTest, SerialBusTransactionBufferIsNotKeptByMistake)
{
    LoadTable({OperationRegion("SMB0", ACPI_ADR_SPACE_SMBUS, Zero(), Integer(0x100)),
               Field("SMB0", FieldFlags(kBufferAcc, false, kPreserve),
                     {AccessField(kBufferAcc, 0x06), NamedField("SBYT", 8)})});
    Attach(ACPI_ADR_SPACE_SMBUS);
    bus_.serial_size = ACPI_SMBUS_BUFFER_SIZE;

    bus_.serial_status = AE_AML_ILLEGAL_ADDRESS;
    EXPECT_EQ(Read("\\SBYT").status, AE_AML_ILLEGAL_ADDRESS);
    EXPECT_EQ(Write("\\SBYT", Buffer({0x11})).status, AE_AML_ILLEGAL_ADDRESS);
    EXPECT_EQ(TakeTrace(), (Trace{"read 0 w8 a6 refused", "write 0 w8 a6 refused"}));
    EXPECT_NE(capture_.Take().find("AE_AML_ILLEGAL_ADDRESS, Returned by Handler for [SMBus]"), std::string::npos);

    bus_.serial_status = AE_OK;
    AcpiOperandObject* field = FieldAt("\\SBYT");
    AcpiOperandObject* request = AcpiUtCreateBufferObject(2);
    ASSERT_NE(request, nullptr);
    {
        InterpreterLock locked;
        // Called directly so that the result pointer can be null, which leaves the executer itself
        // to release the answer.
        EXPECT_EQ(AcpiExWriteDataToField(request, field, nullptr), AE_OK);
    }
    AcpiUtRemoveReference(request);
    EXPECT_EQ(TakeTrace(), (Trace{"write 0 w8 a6"}));
}

TEST_F(FieldAccessTest, GpioFieldsAddressPinsAndCarryTheirConnection)
{
    const std::vector<uint8_t> resource = {0x8C, 0x05, 0x00, 0x01, 0x79, 0x00};
    LoadTable({OperationRegion("GPO0", ACPI_ADR_SPACE_GPIO, Zero(), One()),
               Field("GPO0", FieldFlags(kByteAcc, false, kPreserve),
                     {ConnectionField(Buffer(resource)), NamedField("PIN0", 1), NamedField("PIN1", 1)}),
               Field("GPO0", FieldFlags(kByteAcc, false, kPreserve), {NamedField("GWID", 72)})});
    Attach(ACPI_ADR_SPACE_GPIO);

    // A GPIO address counts pins, not bytes: PIN1 is the second bit of the list and gives address
    // 1, with a width of one bit. The region's declared length of 1 does not limit this, nor the
    // 72-bit field further down.
    EXPECT_EQ(Read("\\PIN1").value, Describe(IntegerValue(1)));
    EXPECT_EQ(TakeTrace(), (Trace{"read 1 w1"}));
    EXPECT_EQ(bus_.last_connection, resource);
    EXPECT_EQ(Write("\\PIN0", One()).status, AE_OK);
    EXPECT_EQ(TakeTrace(), (Trace{"write 0 w1"}));
    EXPECT_EQ(bus_.last_data, std::vector<uint8_t>{1});

    // The handler takes as many bits as the field is long, past 64 too.
    EXPECT_EQ(Read("\\GWID").value, Describe(BufferValue(std::vector<uint8_t>(9, 0xC3))));
    EXPECT_EQ(Write("\\GWID", Integer(0x0102030405060708)).status, AE_OK);
    EXPECT_EQ(bus_.last_data, (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(TakeTrace(), (Trace{"read 0 w72", "write 0 w72"}));

    // The opposite of the serial buses: there an Integer source is refused, here a Buffer is.
    EXPECT_EQ(Write("\\PIN0", Buffer({1})).status, AE_AML_OPERAND_TYPE);
    EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(FieldAccessTest, PccFieldsLiveInTheSharedBufferAndACommandWriteRingsTheHandler)
{
    const auto pcc_field = [](const char* region, uint32_t bit_offset, const char* name, uint32_t bits) {
        return Field(region, FieldFlags(kByteAcc, false, kPreserve), {ReservedField(bit_offset), NamedField(name, bits)});
    };
    // MCMD and GTAL both cover bytes 12 to 15, but only the first is a command, because the two
    // regions name different subspaces. GPST starts at bit 120 and needs bytes 15 and 16, one more
    // than the region has.
    LoadTable({OperationRegion("PCC3", ACPI_ADR_SPACE_PLATFORM_COMM, Integer(3), Integer(16)),
               OperationRegion("PCC1", ACPI_ADR_SPACE_PLATFORM_COMM, One(), Integer(16)),
               pcc_field("PCC3", 96, "MCMD", 32), pcc_field("PCC3", 64, "MDAT", 32),
               pcc_field("PCC1", 96, "GTAL", 32), pcc_field("PCC1", 32, "GCMD", 16),
               pcc_field("PCC1", 120, "GPST", 16)});
    Attach(ACPI_ADR_SPACE_PLATFORM_COMM);

    struct Case {
        const char* path;
        uint64_t value;
        Trace trace;  // the handler runs only for the command bytes of the subspace
    };
    // A command field rings the handler once, at the write of its last byte: byte 15 for MCMD and
    // byte 5 for GCMD. GCMD has to stay last, because the buffer checked after the loop is the one
    // handed over with the final command. It holds the earlier GTAL bytes and nothing from PCC3.
    const Case cases[] = {
        {"\\MCMD", 0x11223344, {"write F w8"}},
        {"\\MDAT", 0x55667788, {}},
        {"\\GTAL", 0x99AABBCC, {}},
        {"\\GCMD", 0xDDEE, {"write 5 w8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Write(c.path, Integer(c.value)).status, AE_OK);
        EXPECT_EQ(TakeTrace(), c.trace);
        EXPECT_EQ(Read(c.path).value, Describe(IntegerValue(c.value)));
        EXPECT_TRUE(TakeTrace().empty()) << "reads come from the shared buffer";
    }
    // The handler was given the whole shared buffer of the last command's region.
    EXPECT_EQ(bus_.last_data,
              (std::vector<uint8_t>{0, 0, 0, 0, 0xEE, 0xDD, 0, 0, 0, 0, 0, 0, 0xCC, 0xBB, 0xAA, 0x99}));

    EXPECT_EQ(Read("\\GPST").status, AE_AML_REGION_LIMIT);
    EXPECT_EQ(Write("\\GPST", One()).status, AE_AML_REGION_LIMIT);
    EXPECT_TRUE(TakeTrace().empty());
}

// ---- The entry points' own checks ------------------------------------------

TEST_F(FieldAccessTest, EntryPointsRefuseMissingOperandsAndObjectsThatAreNoFields)
{
    LoadTable({OperationRegion("RGN0", kSystemIo, Zero(), Integer(4)),
               Field("RGN0", FieldFlags(kByteAcc, false, kPreserve), {NamedField("FLD0", 8)})});
    AcpiOperandObject* field = FieldAt("\\FLD0");
    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(1);
    AcpiOperandObject* value = nullptr;
    uint64_t datum = 0;
    {
        InterpreterLock locked;
        EXPECT_EQ(AcpiExReadDataFromField(nullptr, nullptr, &value), AE_AML_NO_OPERAND);
        EXPECT_EQ(AcpiExReadDataFromField(nullptr, field, nullptr), AE_BAD_PARAMETER);
        EXPECT_EQ(AcpiExWriteDataToField(nullptr, field, nullptr), AE_AML_NO_OPERAND);
        EXPECT_EQ(AcpiExWriteDataToField(integer, nullptr, nullptr), AE_AML_NO_OPERAND);
        // An Integer object is passed where a field is expected. The object type decides, and the
        // message printed for it ends in the type number, 1 for an Integer.
        EXPECT_EQ(AcpiExFieldDatumIo(integer, 0, &datum, ACPI_READ), AE_AML_INTERNAL);
        EXPECT_EQ(AcpiExExtractFromField(integer, &datum, sizeof(datum)), AE_AML_INTERNAL);
        EXPECT_EQ(AcpiExAccessRegion(integer, 0, &datum, ACPI_READ), AE_AML_OPERAND_TYPE);
        // The caller's bytes must hold the whole field.
        uint8_t small[1];
        // The length passed counts, not the size of the array: the 8-bit field needs one byte and
        // is offered none.
        EXPECT_EQ(AcpiExExtractFromField(field, small, 0), AE_BUFFER_OVERFLOW);
    }
    AcpiUtRemoveReference(integer);
    // The refused reads must not have left an object behind in the caller's pointer.
    EXPECT_EQ(value, nullptr);
    const std::string text = capture_.Take();
    EXPECT_NE(text.find("Wrong object type in field I/O 1"), std::string::npos);
    EXPECT_NE(text.find("Field size 8 (bits) is too large for buffer (0)"), std::string::npos);
    EXPECT_TRUE(TakeTrace().empty());
}

}  // namespace
}  // namespace zgtest

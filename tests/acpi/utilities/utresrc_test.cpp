// Resource templates: descriptor headers, validation, the walk and the end-tag lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/include/object.h"
#include "acpi/utilities/utilities.h"
#include "tests/acpi/namespace/load_fixture.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Descriptors end to end.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// A large descriptor: type, 16-bit length, then the body, zero apart from
// the bytes given for its start.
Bytes Large(uint8_t type, uint16_t length, Bytes body_start = {})
{
    // The length is stored low byte first and counts the body only: Large(0x8A, 43) starts 8A 2B
    // 00 and is 46 bytes long.
    Bytes descriptor = {type, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    // Pads a short start with zeros, and would cut one longer than length, so the body always
    // matches the header.
    body_start.resize(length, 0);
    descriptor.insert(descriptor.end(), body_start.begin(), body_start.end());
    return descriptor;
}

// A generic serial bus connection with the bus type at byte 5.
Bytes SerialBus(uint8_t bus_type)
{
    // Body byte 2 follows the three header bytes and so lands at byte 5. A length of 9 is the
    // shortest the validation test expects to pass.
    return Large(0x8E, 9, {0x01, 0x00, bus_type});
}

// These constants must stay above kCrs, which copies them: objects at namespace scope in one file
// are initialized in order of definition.
const Bytes kEndTag = {0x79, 0x00};
const Bytes kIrq = {0x22, 0x01, 0x00};                                      // IRQ 0, no flags byte
const Bytes kIrqFlags = {0x23, 0x00, 0x01, 0x18};                           // IRQ 8, flags
const Bytes kIo = {0x47, 0x01, 0xF8, 0x03, 0xF8, 0x03, 0x01, 0x08};         // 0x3F8, 8 ports
const Bytes kFixedMemory32 = {0x86, 0x09, 0x00, 0x01, 0x00, 0x00, 0xD0, 0xFE, 0x00, 0x10, 0x00, 0x00};
// With 3 header bytes this is 46 bytes long, so the parts of kCrs are 3, 4, 8, 12, 46 and 2 bytes
// and its end tag sits at offset 73.
const Bytes kQWordAddress = Large(0x8A, 43, {0x00, 0x0C, 0x03});            // memory range
// A _CRS-style template: IRQ, IRQ with flags, I/O, fixed memory, QWord address, end tag.
const Bytes kCrs = Join({kIrq, kIrqFlags, kIo, kFixedMemory32, kQWordAddress, kEndTag});

// One call of the walk callback.
struct Call {
    uint32_t offset;
    // Counts the header too, so offset plus length is where the next descriptor starts.
    uint32_t length;
    uint8_t index;
    Bytes bytes;  // the descriptor as the callback could read it
    bool operator==(const Call&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. The index is
// cast to int because a uint8_t would print as a character, and only the byte count is shown since
// a descriptor can run to 65538 bytes.
void PrintTo(const Call& call, std::ostream* out)
{
    *out << "{offset " << call.offset << ", length " << call.length << ", index 0x" << std::hex
         << int{call.index} << std::dec << ", " << call.bytes.size() << " bytes}";
}

// A call whose bytes are the template's own.
Call At(const Bytes& aml, uint32_t offset, uint32_t length, uint8_t index)
{
    return {offset, length, index, Bytes(aml.begin() + offset, aml.begin() + offset + length)};
}

// The made-up end tag the walk hands over when a template has none.
Call MadeUpEndTag(uint32_t offset)
{
    // The offset is where the walk stopped: either the end of the template or the start of a
    // descriptor that is cut off. The two bytes do not come from the template.
    return {offset, 2, 0x0F, kEndTag};
}

// Records every call, copying all the bytes it was told it may read, so that
// a descriptor passed past the end of the template shows under ASan.
struct Recorder {
    std::vector<Call> calls;
    AcpiStatus fail_with = AE_OK;
    // Counts calls from 1; the default is never reached, so the callback succeeds throughout.
    size_t fail_at_call = SIZE_MAX;
};

AcpiStatus Record(uint8_t* aml, uint32_t length, uint32_t offset, uint8_t resource_index, void** context)
{
    // The walk passes on the address of the caller's context variable, so one dereference gives
    // the Recorder.
    auto* recorder = static_cast<Recorder*>(*context);
    recorder->calls.push_back({offset, length, resource_index, Bytes(aml, aml + length)});
    // The call was stored just above and is already part of the count, so fail_at_call 1 fails the
    // first one.
    return recorder->calls.size() == recorder->fail_at_call ? recorder->fail_with : AE_OK;
}

// Gives each test its own copy of the template, a walk state made on demand and a check for leaks.
// Members are destroyed in reverse order of declaration, so their order here matters.
class ResourceTemplates : public ::testing::Test {
protected:
    // A fresh copy of the bytes in a block of exactly their size, so that
    // ASan sees any read past the template.
    void Load(const Bytes& aml) { copy_ = Bytes(aml.begin(), aml.end()); }

    // Runs the walk with Record as the callback. Pass a null walk_state to test the silent mode,
    // or WalkState() to get the messages.
    AcpiStatus Walk(const Bytes& aml, AcpiWalkState* walk_state, Recorder* recorder)
    {
        Load(aml);
        // The walk takes a void**, so the pointer needs a variable of its own that lives until the
        // call returns.
        void* context = recorder;
        return AcpiUtWalkAmlResources(walk_state, copy_.data(), copy_.size(), Record, &context);
    }

    AcpiWalkState* WalkState()
    {
        // Created on first use and then reused, so tests that never ask for one run without it.
        if (!walk_state_.state) {
            walk_state_.state = AcpiDsCreateWalkState(0, nullptr, nullptr, nullptr);
        }
        return walk_state_.state;
    }

    // The caller owns the reference returned and must drop it, or the leak check will count the
    // object.
    AcpiOperandObject* MakeBuffer(const Bytes& bytes)
    {
        AcpiOperandObject* object = AcpiUtCreateBufferObject(bytes.size());
        std::copy(bytes.begin(), bytes.end(), object->buffer.pointer);
        return object;
    }

    struct WalkStateOwner {
        AcpiWalkState* state = nullptr;
        ~WalkStateOwner() { AcpiDsDeleteWalkState(state); }
    };

    // Declared first and therefore destroyed last, so output printed while the other members are
    // torn down is still captured.
    zgtest::CapturedOutput capture_;
    zgtest::ObjectEnvironment environment_;
    zgtest::LeakCheck leaks_;
    WalkStateOwner walk_state_;  // goes before the leak check looks
    Bytes copy_;
};

TEST_F(ResourceTemplates, HeaderFieldsOfSmallAndLargeDescriptors)
{
    struct Case {
        Bytes aml;
        uint8_t type;
        uint16_t length;
        uint8_t header_length;
        uint32_t descriptor_length;
    };
    // In a small descriptor the low three bits of the first byte are the length: 0x23 gives type
    // 0x20, length 3 and 1 + 3 = 4 bytes in total. A large type byte is kept whole. The arrays
    // hold the header alone, so these functions must not touch the body.
    const Case cases[] = {
        {{0x23}, 0x20, 3, 1, 4},
        {{0x79}, 0x78, 1, 1, 2},
        {{0x70}, 0x70, 0, 1, 1},
        {{0x7F}, 0x78, 7, 1, 8},
        {{0x8A, 0x34, 0x12}, 0x8A, 0x1234, 3, 0x1237},  // length little-endian
        {{0x84, 0x00, 0x00}, 0x84, 0, 3, 3},
        {{0x84, 0xFF, 0xFF}, 0x84, 0xFFFF, 3, 0x10002},  // the sum does not wrap at 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first byte 0x" << std::hex << int{c.aml[0]});
        EXPECT_EQ(AcpiUtGetResourceType(c.aml.data()), c.type);
        EXPECT_EQ(AcpiUtGetResourceLength(c.aml.data()), c.length);
        EXPECT_EQ(AcpiUtGetResourceHeaderLength(c.aml.data()), c.header_length);
        EXPECT_EQ(AcpiUtGetDescriptorLength(c.aml.data()), c.descriptor_length);
    }
}

// Each length class at and just past its limits, the type index, and the
// types that name no descriptor.
TEST_F(ResourceTemplates, ValidateChecksTypeLengthClassAndBusType)
{
    // The cases show four ways of checking a length: exact (0x86 takes 9 only), a minimum (0x8A
    // takes 43 or more), optional last byte (IRQ takes 2 or 3) and any length (the vendor types).
    struct Case {
        const char* name;
        Bytes aml;
        AcpiStatus status;
        uint8_t index;  // when valid
    };
    // The expected index follows from the first byte: a small one is shifted right by 3, so 0x4B
    // gives 0x09, and a large one is its low seven bits plus 0x10, so 0x8A gives 0x1A and 0x92
    // gives 0x22.
    const Case cases[] = {
        {"IRQ without flags", {0x22, 0, 0}, AE_OK, 0x04},
        {"IRQ with flags", {0x23, 0, 0, 0}, AE_OK, 0x04},
        {"IRQ length 1", {0x21, 0}, AE_AML_BAD_RESOURCE_LENGTH, 0},
        {"IRQ length 4", {0x24, 0, 0, 0, 0}, AE_AML_BAD_RESOURCE_LENGTH, 0},
        {"start dependent, no priority", {0x30}, AE_OK, 0x06},
        {"start dependent, priority", {0x31, 0}, AE_OK, 0x06},
        {"start dependent length 2", {0x32, 0, 0}, AE_AML_BAD_RESOURCE_LENGTH, 0},
        {"end dependent", {0x38}, AE_OK, 0x07},
        {"end dependent length 1", {0x39, 0}, AE_AML_BAD_RESOURCE_LENGTH, 0},
        {"DMA", {0x2A, 0, 0}, AE_OK, 0x05},
        {"fixed I/O", {0x4B, 0, 0, 0}, AE_OK, 0x09},
        {"fixed DMA", {0x55, 0, 0, 0, 0, 0}, AE_OK, 0x0A},
        {"I/O length 6", {0x46, 0, 0, 0, 0, 0, 0}, AE_AML_BAD_RESOURCE_LENGTH, 0},
        {"small vendor, empty", {0x70}, AE_OK, 0x0E},
        {"small vendor, 7 bytes", {0x77, 1, 2, 3, 4, 5, 6, 7}, AE_OK, 0x0E},
        {"end tag length 0", {0x78}, AE_AML_BAD_RESOURCE_LENGTH, 0},
        {"end tag length 2", {0x7A, 0, 0}, AE_AML_BAD_RESOURCE_LENGTH, 0},
        {"24-bit memory", Large(0x81, 9), AE_OK, 0x11},
        {"generic register", Large(0x82, 12), AE_OK, 0x12},
        {"large vendor, empty", Large(0x84, 0), AE_OK, 0x14},
        {"fixed memory length 8", Large(0x86, 8), AE_AML_BAD_RESOURCE_LENGTH, 0},
        {"fixed memory length 10", Large(0x86, 10), AE_AML_BAD_RESOURCE_LENGTH, 0},
        {"QWord address, minimum", Large(0x8A, 43), AE_OK, 0x1A},
        {"QWord address with source", Large(0x8A, 50), AE_OK, 0x1A},
        {"QWord address length 42", Large(0x8A, 42), AE_AML_BAD_RESOURCE_LENGTH, 0},
        {"extended address", Large(0x8B, 53), AE_OK, 0x1B},
        {"extended address length 54", Large(0x8B, 54), AE_AML_BAD_RESOURCE_LENGTH, 0},
        {"pin group configuration", Large(0x92, 17), AE_OK, 0x22},
        {"serial bus type 1", SerialBus(1), AE_OK, 0x1E},
        {"serial bus type 3", SerialBus(3), AE_OK, 0x1E},
        {"serial bus type 0", SerialBus(0), AE_AML_INVALID_RESOURCE_TYPE, 0},
        {"serial bus type 4", SerialBus(4), AE_AML_INVALID_RESOURCE_TYPE, 0},
        {"serial bus length 8", Large(0x8E, 8), AE_AML_BAD_RESOURCE_LENGTH, 0},
        {"reserved 0x00", {0x00}, AE_AML_INVALID_RESOURCE_TYPE, 0},
        {"reserved 0x1F", {0x1F}, AE_AML_INVALID_RESOURCE_TYPE, 0},
        {"reserved 0x58", {0x58}, AE_AML_INVALID_RESOURCE_TYPE, 0},
        {"reserved 0x6F", {0x6F}, AE_AML_INVALID_RESOURCE_TYPE, 0},
        {"reserved 0x80", Large(0x80, 0), AE_AML_INVALID_RESOURCE_TYPE, 0},
        {"reserved 0x83", Large(0x83, 0), AE_AML_INVALID_RESOURCE_TYPE, 0},
        {"above the large types", Large(0x93, 0), AE_AML_INVALID_RESOURCE_TYPE, 0},
        {"0xFF", Large(0xFF, 0), AE_AML_INVALID_RESOURCE_TYPE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lies outside the valid indexes, the largest of which is 0x22 here, so an index stored on
        // failure would show.
        uint8_t index = 0xEE;
        EXPECT_EQ(AcpiUtValidateResource(nullptr, c.aml.data(), &index), c.status);
        EXPECT_EQ(index, c.status == AE_OK ? c.index : 0xEE) << "the index is stored on success only";
        // The index pointer is optional; leaving it out must not change the status.
        EXPECT_EQ(AcpiUtValidateResource(nullptr, c.aml.data(), nullptr), c.status);
    }
    EXPECT_EQ(capture_.Take(), "") << "no walk state, no messages";
}

TEST_F(ResourceTemplates, WalkVisitsEachDescriptorUpToTheEndTag)
{
    struct Case {
        const char* name;
        Bytes aml;
        // Lengths are not listed, because each descriptor ends where the next one starts.
        std::vector<std::pair<uint32_t, uint8_t>> offsets_and_indexes;  // the end tag's is last
    };
    // Offsets are running totals. In the large case the descriptors take 12, 15, 9, 12 and 56
    // bytes, which puts the end tag at 104.
    const Case cases[] = {
        {"bare end tag", kEndTag, {{0, 0x0F}}},
        {"end tag checksum is not examined", {0x79, 0xA5}, {{0, 0x0F}}},
        {"_CRS", kCrs, {{0, 0x04}, {3, 0x04}, {7, 0x08}, {15, 0x16}, {27, 0x1A}, {73, 0x0F}}},
        {"small descriptors",
         Join({{0x2A, 0x04, 0x02}, {0x31, 0x00}, {0x4B, 0x60, 0x00, 0x01}, {0x38}, {0x70}, {0x55, 1, 2, 3, 4, 5},
               kEndTag}),
         {{0, 0x05}, {3, 0x06}, {5, 0x09}, {9, 0x07}, {10, 0x0E}, {11, 0x0A}, {17, 0x0F}}},
        {"large descriptors",
         Join({Large(0x81, 9), Large(0x82, 12), Large(0x89, 6), SerialBus(2), Large(0x8B, 53), kEndTag}),
         {{0, 0x11}, {12, 0x12}, {27, 0x19}, {36, 0x1E}, {48, 0x1B}, {104, 0x0F}}},
        {"bytes after the end tag are not looked at", Join({kEndTag, {0x93, 0xFF}}), {{0, 0x0F}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Call> expected;
        for (size_t i = 0; i < c.offsets_and_indexes.size(); i++) {
            const auto [offset, index] = c.offsets_and_indexes[i];
            // The I/O entry of kCrs runs from 7 to the next offset, 15, so its length is 8. The
            // last entry has no successor and is the two-byte end tag, 73 to 75 in kCrs.
            const uint32_t end = i + 1 < c.offsets_and_indexes.size() ? c.offsets_and_indexes[i + 1].first
                                                                       : offset + 2;
            expected.push_back(At(c.aml, offset, end - offset, index));
        }
        Recorder recorder;
        EXPECT_EQ(Walk(c.aml, WalkState(), &recorder), AE_OK);
        EXPECT_EQ(recorder.calls, expected);

        // Without a callback the context receives the end tag.
        void* end_tag = nullptr;
        // With no callback the context argument changes its meaning and becomes the place where
        // the end tag's address is stored.
        EXPECT_EQ(AcpiUtWalkAmlResources(nullptr, copy_.data(), copy_.size(), nullptr, &end_tag), AE_OK);
        EXPECT_EQ(end_tag, copy_.data() + c.offsets_and_indexes.back().first);
        // A caller that only wants validation may leave out the context as well.
        EXPECT_EQ(AcpiUtWalkAmlResources(nullptr, copy_.data(), copy_.size(), nullptr, nullptr), AE_OK);
    }
    EXPECT_EQ(capture_.Take(), "");
}

// Broken templates: the status, what the callback saw, and the message the
// walk prints when it runs for AML (with a walk state).
TEST_F(ResourceTemplates, WalkRejectsBrokenTemplatesWithoutReadingPastThem)
{
    struct Case {
        const char* name;
        Bytes aml;
        AcpiStatus status;
        // A descriptor that fails validation is not passed on and ends the calls. A template that
        // runs out gets one more call, with the made-up end tag.
        std::vector<Call> calls;
        const char* message;  // empty: none
    };
    // Two whole descriptors of 3 and 8 bytes, so the walk runs out at offset 11.
    const Bytes no_end_tag = Join({kIrq, kIo});
    // The end tag needs two bytes and only its first is there, so it does not count as found.
    const Bytes irq_then_end_tag_byte = Join({kIrq, {0x79}});
    // Only two of the three header bytes are present, so the length cannot be read in full.
    const Bytes qword_header_cut = Join({kIrq, {0x8A, 0x2B}});
    // Has 45 of the 46 bytes the header promises.
    const Bytes qword_body_cut(kQWordAddress.begin(), kQWordAddress.end() - 1);
    const Bytes io_then_bad_type = Join({kIo, {0x93, 0x00, 0x00}, kEndTag});
    // Claims 3 + 65535 bytes but has 10. The 0x79 0x00 at its end lies inside the claimed body and
    // must not be taken for an end tag.
    const Bytes huge_vendor_cut = {0x84, 0xFF, 0xFF, 1, 2, 3, 4, 5, 0x79, 0x00};
    // The first two templates are shorter than an end tag and are turned down before any callback,
    // so not even the made-up tag is delivered.
    const Case cases[] = {
        {"empty", {}, AE_AML_NO_RESOURCE_END_TAG, {}, ""},
        {"one byte", {0x79}, AE_AML_NO_RESOURCE_END_TAG, {}, ""},
        {"IRQ with length 1", Join({{0x21, 0x00}, kEndTag}), AE_AML_BAD_RESOURCE_LENGTH, {},
         "ACPI Error: Invalid resource descriptor length: Type 0x20, Length 0x0001, MinLength 0x0003 (20190703/"
         "utresrc-"},
        {"first byte 0x93", Join({{0x93, 0x00, 0x00}, kEndTag}), AE_AML_INVALID_RESOURCE_TYPE, {},
         "ACPI Error: Invalid/unsupported resource descriptor: Type 0x93 (20190703/utresrc-"},
        {"reserved small type, length bits dropped", Join({{0x5A, 0, 0}, kEndTag}), AE_AML_INVALID_RESOURCE_TYPE,
         {}, "Invalid/unsupported resource descriptor: Type 0x58 ("},
        {"fixed-length large descriptor too long", Join({Large(0x86, 10), kEndTag}), AE_AML_BAD_RESOURCE_LENGTH, {},
         "Invalid resource descriptor length: Type 0x86, Length 0x000A, MinLength 0x0009 ("},
        {"serial bus type 0", Join({SerialBus(0), kEndTag}), AE_AML_INVALID_RESOURCE_TYPE, {},
         "ACPI Error: Invalid/unsupported SerialBus resource descriptor: BusType 0x00 (20190703/utresrc-"},
        {"serial bus type 4", Join({SerialBus(4), kEndTag}), AE_AML_INVALID_RESOURCE_TYPE, {},
         "Invalid/unsupported SerialBus resource descriptor: BusType 0x04 ("},
        {"bad type after a good descriptor", io_then_bad_type, AE_AML_INVALID_RESOURCE_TYPE,
         {At(io_then_bad_type, 0, 8, 0x08)}, "Type 0x93 ("},
        {"no end tag", no_end_tag, AE_AML_NO_RESOURCE_END_TAG,
         {At(no_end_tag, 0, 3, 0x04), At(no_end_tag, 3, 8, 0x08), MadeUpEndTag(11)}, ""},
        {"end tag is the last byte", irq_then_end_tag_byte, AE_AML_NO_RESOURCE_END_TAG,
         {At(irq_then_end_tag_byte, 0, 3, 0x04), MadeUpEndTag(3)}, ""},
        {"large header cut off", qword_header_cut, AE_AML_NO_RESOURCE_END_TAG,
         {At(qword_header_cut, 0, 3, 0x04), MadeUpEndTag(3)}, ""},
        {"large type checked even with its header cut off", Join({kIrq, {0x93, 0x00}}),
         AE_AML_INVALID_RESOURCE_TYPE, {{0, 3, 0x04, kIrq}}, "Type 0x93 ("},
        {"large body cut off", qword_body_cut, AE_AML_NO_RESOURCE_END_TAG, {MadeUpEndTag(0)}, ""},
        {"small body cut off", {0x47, 0x01, 0xF8}, AE_AML_NO_RESOURCE_END_TAG, {MadeUpEndTag(0)}, ""},
        {"length 65535 in a short template", huge_vendor_cut, AE_AML_NO_RESOURCE_END_TAG, {MadeUpEndTag(0)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder silent;
        // Each template is walked without and then with a walk state. Status and calls must agree;
        // only the printed output may differ.
        EXPECT_EQ(Walk(c.aml, nullptr, &silent), c.status);
        EXPECT_EQ(silent.calls, c.calls);
        EXPECT_EQ(capture_.Take(), "") << "no walk state, no messages";

        Recorder reported;
        EXPECT_EQ(Walk(c.aml, WalkState(), &reported), c.status);
        EXPECT_EQ(reported.calls, c.calls);
        const std::string output = capture_.Take();
        // The cases without a message are those that end in AE_AML_NO_RESOURCE_END_TAG, which
        // prints nothing even with a walk state.
        if (*c.message == '\0') {
            EXPECT_EQ(output, "");
        } else {
            EXPECT_NE(output.find(c.message), std::string::npos) << output;
            // The first newline is also the last character, so exactly one message was printed.
            EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
        }

        // Without a callback the same status and nothing stored.
        Load(c.aml);
        // Any address the walk could not produce serves as a marker here, and shows that a failure
        // leaves the variable alone.
        void* end_tag = &copy_;
        EXPECT_EQ(AcpiUtWalkAmlResources(nullptr, copy_.data(), copy_.size(), nullptr, &end_tag), c.status);
        EXPECT_EQ(end_tag, &copy_);
    }
}

// A failing callback stops the walk with its own status, the call for the
// made-up end tag included.
TEST_F(ResourceTemplates, CallbackFailureEndsTheWalk)
{
    struct Case {
        const char* name;
        Bytes aml;
        size_t fail_at_call;
    };
    // kCrs makes six calls, the last for its end tag. The shorter template has two descriptors, so
    // its third call is the made-up tag.
    const Case cases[] = {
        {"first descriptor", kCrs, 1},
        {"third descriptor", kCrs, 3},
        {"real end tag", kCrs, 6},
        {"made-up end tag", Join({kIrq, kIo}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        // None of the walk's own checks gives this status in these cases, so seeing it returned
        // proves it came from the callback. For the made-up tag it must replace
        // AE_AML_NO_RESOURCE_END_TAG.
        recorder.fail_with = AE_CTRL_TERMINATE;
        recorder.fail_at_call = c.fail_at_call;
        EXPECT_EQ(Walk(c.aml, nullptr, &recorder), AE_CTRL_TERMINATE);
        // No call may follow the one that failed.
        EXPECT_EQ(recorder.calls.size(), c.fail_at_call);
    }
}

// The longest descriptor there is, followed by an end tag.
TEST_F(ResourceTemplates, LargestDescriptorFitsExactly)
{
    // 3 header bytes plus a body of 65535 make 65538, and the end tag brings the template to
    // 65540. Offsets and lengths therefore have to be wider than 16 bits.
    const Bytes aml = Join({Large(0x84, 0xFFFF, {0xAB}), kEndTag});
    ASSERT_EQ(aml.size(), 65540u);
    Recorder recorder;
    EXPECT_EQ(Walk(aml, nullptr, &recorder), AE_OK);
    EXPECT_EQ(recorder.calls, (std::vector<Call>{At(aml, 0, 65538, 0x14), At(aml, 65538, 2, 0x0F)}));

    // One byte short, the end tag is cut off.
    const Bytes short_by_one(aml.begin(), aml.end() - 1);
    Recorder cut;
    EXPECT_EQ(Walk(short_by_one, nullptr, &cut), AE_AML_NO_RESOURCE_END_TAG);
    // The large descriptor is complete and still delivered; only the lone 0x79 at offset 65538 is
    // replaced by the made-up tag.
    EXPECT_EQ(cut.calls, (std::vector<Call>{At(short_by_one, 0, 65538, 0x14), MadeUpEndTag(65538)}));
}

TEST_F(ResourceTemplates, EndTagOfBufferObjects)
{
    struct Case {
        const char* name;
        Bytes aml;
        AcpiStatus status;
        size_t end_tag_offset;  // when found
    };
    // An empty buffer succeeds here and gives the buffer's own pointer, while the walk itself
    // rejects an empty template. Padding after the end tag does not move the result.
    const Case cases[] = {
        {"empty buffer", {}, AE_OK, 0},
        {"bare end tag", kEndTag, AE_OK, 0},
        {"_CRS", kCrs, AE_OK, 73},
        {"_CRS followed by padding", Join({kCrs, {0, 0, 0}}), AE_OK, 73},
        {"largest descriptor", Join({Large(0x84, 0xFFFF), kEndTag}), AE_OK, 65538},
        {"no end tag", Join({kIrq, kIo}), AE_AML_NO_RESOURCE_END_TAG, 0},
        {"one byte", {0x79}, AE_AML_NO_RESOURCE_END_TAG, 0},
        {"bad descriptor", Join({{0x93, 0, 0}, kEndTag}), AE_AML_INVALID_RESOURCE_TYPE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcpiOperandObject* buffer = MakeBuffer(c.aml);
        ASSERT_NE(buffer, nullptr);
        // Its address marks the result as untouched, which is what a failed lookup has to leave.
        uint8_t unset = 0;
        uint8_t* end_tag = &unset;
        EXPECT_EQ(AcpiUtGetResourceEndTag(buffer, &end_tag), c.status);
        EXPECT_EQ(end_tag, c.status == AE_OK ? buffer->buffer.pointer + c.end_tag_offset : &unset);
        AcpiUtRemoveReference(buffer);
    }
    EXPECT_EQ(capture_.Take(), "") << "the lookup runs without a walk state";
}

// ConcatenateResTemplate in a table's module-level code, over named
// templates: a _CRS-style one, one whose vendor descriptor is the largest
// there is, an empty Buffer, and one without an end tag.
class ResourceTemplatesInAml : public zgtest::LoadedNamespaceTest {
protected:
    // Returns a copy of the named Buffer's bytes. If the object is absent or of another type it
    // records a failure and returns nothing, so the test carries on instead of dereferencing a bad
    // pointer.
    Bytes BufferAt(const char* path)
    {
        const AcpiOperandObject* object = ObjectAt(path);
        if (!object || object->common.type != ACPI_TYPE_BUFFER) {
            ADD_FAILURE() << path << " holds no Buffer";
            return {};
        }
        return Bytes(object->buffer.pointer, object->buffer.pointer + object->buffer.length);
    }
};

TEST_F(ResourceTemplatesInAml, ConcatenationAtModuleLevel)
{
    namespace aml = zgtest::aml;
    const Bytes largest = Join({Large(0x84, 0xFFFF, {0xAB}), kEndTag});
    // Joining drops the end tag of both inputs and writes a single one at the end, so the expected
    // results are built from bodies without their last two bytes.
    const Bytes crs_body(kCrs.begin(), kCrs.end() - 2);
    const Bytes largest_body(largest.begin(), largest.end() - 2);
    // Encodes CopyObject(ConcatenateResTemplate(first, second), result). The operator's own target
    // is left null, so the result reaches the name only through the copy, which turns the Integer
    // stored there into a Buffer.
    const auto concatenate = [](const char* first, const char* second, const char* result) {
        return aml::Op(AML_COPY_OBJECT_OP, {aml::Op(AML_CONCATENATE_TEMPLATE_OP, {aml::NameString(first),
                                                                               aml::NameString(second),
                                                                               aml::NullName()}),
                                            aml::NameString(result)});
    };
    // Module-level code runs from top to bottom, so the names have to be defined before the
    // operators that use them.
    const uint32_t index = InstallDsdt({
        aml::Name("CRS0", aml::Buffer(kCrs)),
        aml::Name("BIG0", aml::Buffer(largest)),
        aml::Name("EMPT", aml::Buffer(Bytes{})),
        aml::Name("CUT0", aml::Buffer(Join({kIrq, kIo}))),
        aml::Name("RES1", aml::Zero()),
        aml::Name("RES2", aml::Zero()),
        aml::Name("RES3", aml::Zero()),
        aml::Name("RES4", aml::Zero()),
        concatenate("CRS0", "BIG0", "RES1"),
        concatenate("EMPT", "CRS0", "RES2"),
        concatenate("BIG0", "BIG0", "RES3"),
        concatenate("CUT0", "CRS0", "RES4"),
    });
    // Loading succeeds even though the last concatenation fails.
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();

    EXPECT_EQ(BufferAt("\\RES1"), Join({crs_body, largest_body, kEndTag}));
    // The empty Buffer adds no bytes, which leaves the other template as it was.
    EXPECT_EQ(BufferAt("\\RES2"), kCrs);
    const Bytes twice = BufferAt("\\RES3");
    // That is 131078 bytes, so the result's length does not fit in 16 bits either.
    EXPECT_EQ(twice.size(), 2 * 65538u + 2);
    EXPECT_EQ(twice, Join({largest_body, largest_body, kEndTag}));

    // The template without an end tag fails the operator (module-level code
    // goes on); its target keeps its value.
    ASSERT_NE(ObjectAt("\\RES4"), nullptr);
    // RES4 was defined as Zero, so it must still be an Integer with the value 0.
    EXPECT_EQ(ObjectAt("\\RES4")->common.type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(ObjectAt("\\RES4")->integer.value, 0u);
}

}  // namespace

// Data objects, AML mutexes, Sleep and method tracing as firmware uses them:
// a definition block loaded the way start-up loads it, then objects read
// through the evaluation interface, from one thread or several.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "acpi/evaluate/evaluate.h"
#include "tests/acpi/namespace/load_fixture.h"

namespace {

using namespace zgtest::aml;
using Clock = std::chrono::steady_clock;

// Runs AML that the tests assemble from builder terms through the whole path: LoadDsdt installs
// and loads the table, InitializeObjects completes what loading put off, and Evaluated calls a
// path and owns the result. Some tests skip InitializeObjects on purpose or because they do not
// need it. Expected messages are looked up in captured output, with load and initialization text
// set aside in strings of their own. The thread tests order their steps by named flags inside the
// namespace, and the tracing tests compare global debug masks before and after a run.
constexpr uint8_t kSystemMemory = 0x00;
// AML's True has every bit set, which is 0xFFFFFFFFFFFFFFFF for 64-bit Integers, so a comparison
// with 1 would not do.
constexpr uint64_t kTrue = ~uint64_t{0};

// One evaluation's status and its allocate-for-caller result, freed with it.
class Evaluated {
public:
    // Evaluates path from the root without arguments. The interface allocates the result itself,
    // and the pointer stays null when the method fails or returns nothing.
    explicit Evaluated(const char* path)
    {
        buffer_ = {ACPI_ALLOCATE_BUFFER, nullptr};
        status_ = AcpiEvaluateObject(nullptr, path, nullptr, &buffer_);
    }
    // One call frees the whole result, since package elements, strings and buffer bytes lie in the
    // same allocation. References obtained from object() and element() therefore end with this
    // object.
    ~Evaluated()
    {
        if (buffer_.pointer) {
            AcpiOsFree(buffer_.pointer);
        }
    }
    // A copy would hold the same pointer and free it a second time.
    Evaluated(const Evaluated&) = delete;
    Evaluated& operator=(const Evaluated&) = delete;

    AcpiStatus status() const { return status_; }
    bool empty() const { return buffer_.pointer == nullptr; }
    // The result, or an object of type 0 when there is none.
    const AcpiObject& object() const
    {
        // Static, because object() returns a reference that must stay good after the call.
        static const AcpiObject kNone{};
        return empty() ? kNone : *static_cast<const AcpiObject*>(buffer_.pointer);
    }
    // A package element; callers check the count first.
    const AcpiObject& element(uint32_t index) const { return object().package.elements[index]; }

    // The Integer result, or a value no test expects when there is none.
    uint64_t integer() const
    {
        // A result of another type gives the odd value too, so a test fails on the comparison
        // instead of reading the wrong member of the union.
        return !empty() && object().type == ACPI_TYPE_INTEGER ? object().integer.value : 0xBAD0BAD0;
    }

    std::vector<uint8_t> bytes() const
    {
        // No result, a wrong type and a buffer of length 0 all give an empty vector, so the type
        // has to be checked separately where the difference matters.
        if (empty() || object().type != ACPI_TYPE_BUFFER) {
            return {};
        }
        const AcpiObject& buffer = object();
        return {buffer.buffer.pointer, buffer.buffer.pointer + buffer.buffer.length};
    }

private:
    AcpiStatus status_;
    AcpiBuffer buffer_;
};

// Moves on by one character after each hit, so overlapping ones count too: "aa" occurs twice in
// "aaa".
size_t Occurrences(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        count++;
    }
    return count;
}

std::string StatusName(AcpiStatus status)
{
    return AcpiFormatException(status);
}

class AmlObjects : public zgtest::LoadedNamespaceTest {
protected:
    // Installs and loads the DSDT; the load's own output is kept apart.
    AcpiStatus LoadDsdt(const std::vector<Aml>& terms)
    {
        InstallDsdt(terms);
        const AcpiStatus status = Load(AcpiGbl_DsdtIndex);
        // Taking the text also empties the capture, so later searches and counts do not see
        // messages from the load.
        load_output_ = capture_.Take();
        return status;
    }

    // What start-up does once every table is in: complete the deferred objects.
    AcpiStatus InitializeObjects()
    {
        // Package elements that name objects defined later in the table are among the things
        // resolved here.
        const AcpiStatus status = AcpiNsInitializeObjects();
        init_output_ = capture_.Take();
        return status;
    }

    std::string load_output_;
    std::string init_output_;
};

Aml Add(const Aml& left, const Aml& right, const Aml& target = NullName())
{
    return Op(AML_ADD_OP, {left, right, target});
}

// The Store operator is not wired yet; Add with a target stores the sum.
Aml Assign(const Aml& value, const Aml& target)
{
    return Add(value, Zero(), target);
}

Aml LEqual(const Aml& left, const Aml& right)
{
    return Op(AML_LOGICAL_EQUAL_OP, {left, right});
}

Aml LLess(const Aml& left, const Aml& right)
{
    return Op(AML_LOGICAL_LESS_OP, {left, right});
}

Aml LAnd(const Aml& left, const Aml& right)
{
    return Op(AML_LOGICAL_AND_OP, {left, right});
}

// A Buffer of the given size term and initializer bytes (a braced list
// alone would not tell the builder's two Buffer overloads apart).
Aml SizedBuffer(const Aml& size, const std::vector<uint8_t>& bytes)
{
    return Buffer(size, bytes);
}

// A Package whose NumElements byte says count, whatever the list holds.
Aml PackageCounted(uint8_t count, const std::vector<Aml>& elements)
{
    // The count byte goes first, whatever its relation to the list: a count of 2 with four
    // elements gives the byte 2 followed by all four, and the package length covers them all.
    Aml contents{count};
    const Aml list = Seq(elements);
    contents.insert(contents.end(), list.begin(), list.end());
    return PkgOp(AML_PACKAGE_OP, contents);
}

Aml Acquire(std::string_view mutex, uint16_t timeout)
{
    Aml bytes = Opcode(AML_ACQUIRE_OP);
    const Aml name = NameString(mutex);
    bytes.insert(bytes.end(), name.begin(), name.end());
    // The timeout is a bare 16-bit word with its low byte first and no constant prefix: 100
    // becomes 64 00 in hex, and 0xFFFF, which means wait forever, becomes FF FF.
    bytes.push_back(static_cast<uint8_t>(timeout));
    bytes.push_back(static_cast<uint8_t>(timeout >> 8));
    return bytes;
}

Aml Release(std::string_view mutex)
{
    return Op(AML_RELEASE_OP, {NameString(mutex)});
}

Aml Sleep(uint64_t milliseconds)
{
    return Op(AML_SLEEP_OP, {Integer(milliseconds)});
}

// ---------------------------------------------------------------------------
// Data objects

TEST_F(AmlObjects, PackageOfTheLargestCountArrivesWhole)
{
    // 255 is the most that the one-byte element count of a Package can say.
    std::vector<Aml> elements;
    for (uint64_t i = 0; i < 255; i++) {
        // The values are all different, from 1000 up to 1000 + 3 * 254 = 1762, so a lost, repeated
        // or swapped element shows up.
        elements.push_back(Integer(1000 + 3 * i));
    }
    ASSERT_EQ(LoadDsdt({Name("P255", Package(elements))}), AE_OK) << load_output_;
    ASSERT_EQ(InitializeObjects(), AE_OK) << init_output_;

    Evaluated result("\\P255");
    ASSERT_EQ(result.status(), AE_OK) << capture_.Text();
    ASSERT_EQ(result.object().type, ACPI_TYPE_PACKAGE);
    ASSERT_EQ(result.object().package.count, 255u);
    for (uint32_t i = 0; i < 255; i++) {
        ASSERT_EQ(result.element(i).type, ACPI_TYPE_INTEGER) << i;
        EXPECT_EQ(result.element(i).integer.value, 1000u + 3 * i) << i;
    }
}

TEST_F(AmlObjects, VarPackageTakesItsCountFromAnExpression)
{
    // Covers both places where a package is built: inside a method as it runs, and in a named
    // object at module level. Each is tried with a constant count and with one that has to be
    // computed.
    ASSERT_EQ(LoadDsdt({
                  Method("CNT", 0, false, 0, {Return(Integer(5))}),
                  // The call sits inside the count expression, so it is a call and not an element.
                  Method("VPKM", 0, false, 0,
                         {Return(VarPackage(Add(MethodCall("CNT"), Zero()), {One(), Integer(2)}))}),
                  Method("VPKC", 0, false, 0, {Return(VarPackage(Integer(5), {One(), Integer(2)}))}),
                  Name("VPKN", VarPackage(Integer(5), {One(), Integer(2)})),
                  Name("VPKA", VarPackage(Add(MethodCall("CNT"), Zero()), {One(), Integer(2)})),
              }),
              AE_OK)
        << load_output_;
    ASSERT_EQ(InitializeObjects(), AE_OK) << init_output_;

    // All four must look alike to the caller, however the count of 5 was obtained.
    for (const char* path : {"\\VPKM", "\\VPKC", "\\VPKN", "\\VPKA"}) {
        Evaluated result(path);
        ASSERT_EQ(result.status(), AE_OK) << path << "\n" << capture_.Text();
        ASSERT_EQ(result.object().type, ACPI_TYPE_PACKAGE) << path;
        ASSERT_EQ(result.object().package.count, 5u) << path;
        EXPECT_EQ(result.element(0).integer.value, 1u) << path;
        EXPECT_EQ(result.element(1).integer.value, 2u) << path;
        // The slots the list did not fill arrive as empty objects.
        for (uint32_t i = 2; i < 5; i++) {
            // Five slots less the two elements in the list leaves 2, 3 and 4 empty.
            EXPECT_EQ(result.element(i).type, ACPI_TYPE_ANY) << path << " element " << i;
            EXPECT_EQ(result.element(i).integer.value, 0u) << path << " element " << i;
        }
    }
}

// The count is an expression: a method named there is called, not referenced.
TEST_F(AmlObjects, VarPackageCountMayBeAMethodCall)
{
    // Here the call is the whole count and not an operand of Add, so nothing around it hints that
    // the name has to be evaluated.
    ASSERT_EQ(LoadDsdt({
                  Method("CNT", 0, false, 0, {Return(Integer(5))}),
                  Method("VPKM", 0, false, 0, {Return(VarPackage(MethodCall("CNT"), {One(), Integer(2)}))}),
                  Name("VPKN", VarPackage(MethodCall("CNT"), {One(), Integer(2)})),
              }),
              AE_OK)
        << load_output_;
    ASSERT_EQ(InitializeObjects(), AE_OK) << init_output_;
    for (const char* path : {"\\VPKM", "\\VPKN"}) {
        Evaluated result(path);
        ASSERT_EQ(result.status(), AE_OK) << path << "\n" << capture_.Text();
        ASSERT_EQ(result.object().package.count, 5u) << path;
        EXPECT_EQ(result.element(1).integer.value, 2u) << path;
        // Slot 4 is the last one, so an empty object there shows that the full count was used and
        // not the length of the list.
        EXPECT_EQ(result.element(4).type, ACPI_TYPE_ANY) << path;
    }
}

class ForwardReferences : public AmlObjects {
protected:
    void SetUp() override
    {
        AmlObjects::SetUp();
        // PFWD comes first in the table, so none of its names exists when the package is built.
        // LATE, LDEV and LSTR follow it, while NONE is never defined.
        ASSERT_EQ(LoadDsdt({
                      Name("PFWD", Package({NameString("LATE"), NameString("LDEV"), NameString("NONE"),
                                            NameString("LSTR"), Package({NameString("LATE")})})),
                      Name("LATE", Integer(0x1234)),
                      Device("LDEV", {}),
                      Name("LSTR", String("later")),
                  }),
                  AE_OK)
            << load_output_;
    }

    // What the elements became: the named data, the Device as a reference,
    // an empty slot for the missing name, and the nested package's element.
    void ExpectResolved(const Evaluated& result)
    {
        ASSERT_EQ(result.status(), AE_OK) << capture_.Text();
        ASSERT_EQ(result.object().type, ACPI_TYPE_PACKAGE);
        ASSERT_EQ(result.object().package.count, 5u);
        EXPECT_EQ(result.element(0).type, ACPI_TYPE_INTEGER);
        EXPECT_EQ(result.element(0).integer.value, 0x1234u);
        // A Device has no data value that could take the element's place, so the element stays a
        // reference whose handle is the namespace node.
        EXPECT_EQ(result.element(1).type, ACPI_TYPE_LOCAL_REFERENCE);
        EXPECT_EQ(result.element(1).reference.handle, Node("\\LDEV"));
        EXPECT_EQ(result.element(1).reference.actual_type, ACPI_TYPE_DEVICE);
        EXPECT_EQ(result.element(2).type, ACPI_TYPE_ANY);
        ASSERT_EQ(result.element(3).type, ACPI_TYPE_STRING);
        EXPECT_STREQ(result.element(3).string.pointer, "later");
        ASSERT_EQ(result.element(4).type, ACPI_TYPE_PACKAGE);
        ASSERT_EQ(result.element(4).package.count, 1u);
        // Names inside a nested package have to be resolved as well, not just those at the top
        // level.
        EXPECT_EQ(result.element(4).package.elements[0].integer.value, 0x1234u);
    }
};

TEST_F(ForwardReferences, ResolvedOnceTheTablesAreIn)
{
    // At this point a name that is still missing may yet be defined, so loading must keep quiet
    // about it.
    EXPECT_EQ(Occurrences(load_output_, "Error"), 0u) << "a later name is no error while the table loads:\n"
                                                      << load_output_;
    ASSERT_EQ(InitializeObjects(), AE_OK);
    // Once the tables are in, a missing name is final and gets reported, yet initialization as a
    // whole still succeeds.
    EXPECT_NE(init_output_.find("While resolving a named reference package element - NONE"), std::string::npos)
        << init_output_;

    Evaluated result("\\PFWD");
    ExpectResolved(result);
    // The element is the named Integer itself, shared with the namespace.
    auto* package = ObjectAt("\\PFWD");
    // Compares pointers in the namespace itself, because the evaluated result is a copy made for
    // the caller and could not show the sharing.
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->package.elements[0], ObjectAt("\\LATE"));
}

// Evaluated before namespace initialization, the elements resolve on this first use.
TEST_F(ForwardReferences, ResolvedOnFirstUse)
{
    // InitializeObjects is left out here on purpose; the evaluation has to do the resolving itself
    // and reach the same result.
    Evaluated result("\\PFWD");
    ExpectResolved(result);
}

TEST_F(AmlObjects, OsiAnswersFromTheInterfaceList)
{
    // _OSI answers from this list, so it must exist before the first evaluation; it is taken down
    // again at the end of the test.
    ASSERT_EQ(AcpiUtInitializeInterfaces(), AE_OK);
    ASSERT_EQ(LoadDsdt({
                  Method("OSIW", 0, false, 0, {Return(MethodCall("\\_OSI", {String("Windows 2015")}))}),
                  Method("OSIN", 0, false, 0, {Return(MethodCall("\\_OSI", {String("Windows 3000")}))}),
                  Method("OSIT", 0, false, 0, {Return(MethodCall("\\_OSI", {Integer(5)}))}),
              }),
              AE_OK)
        << load_output_;
    // Evaluating _OSI may change this global, so its value is saved here and put back below for
    // the tests that follow.
    const uint32_t osi_data = AcpiGbl_OsiData;
    {
        Evaluated yes("\\OSIW");
        ASSERT_EQ(yes.status(), AE_OK) << capture_.Text();
        EXPECT_EQ(yes.integer(), ~uint64_t{0});
        EXPECT_GT(AcpiGbl_OsiData, 0u) << "the newest Windows asked for is remembered";
    }
    {
        Evaluated no("\\OSIN");
        ASSERT_EQ(no.status(), AE_OK) << capture_.Text();
        // An unknown interface is an ordinary answer of 0, not an error.
        EXPECT_EQ(no.integer(), 0u);
    }
    Evaluated wrong_type("\\OSIT");
    // _OSI expects a String, so the Integer 5 fails the evaluation instead of counting as an
    // unknown interface.
    EXPECT_EQ(wrong_type.status(), AE_TYPE);
    AcpiGbl_OsiData = osi_data;
    EXPECT_EQ(AcpiUtInterfaceTerminate(), AE_OK);
}

TEST_F(AmlObjects, BufferLengthIsTheLargerOfSizeAndInitializer)
{
    // The B names are built while the table loads and the M names when their method runs, so the
    // length rule is checked on both paths with the same data.
    ASSERT_EQ(LoadDsdt({
                  Method("CNT", 0, false, 0, {Return(Integer(5))}),
                  Name("BLNG", SizedBuffer(Integer(8), {1, 2, 3})),
                  Name("BSHT", SizedBuffer(Integer(2), {1, 2, 3, 4})),
                  Name("BNUL", SizedBuffer(Zero(), {})),
                  Name("BCNT", SizedBuffer(MethodCall("CNT"), {9})),
                  Method("MLNG", 0, false, 0, {Return(SizedBuffer(Integer(8), {1, 2, 3}))}),
                  Method("MSHT", 0, false, 0, {Return(SizedBuffer(Integer(2), {1, 2, 3, 4}))}),
                  Method("MCNT", 0, false, 0, {Return(SizedBuffer(MethodCall("CNT"), {9}))}),
              }),
              AE_OK)
        << load_output_;
    ASSERT_EQ(InitializeObjects(), AE_OK) << init_output_;

    struct Case {
        const char* path;
        std::vector<uint8_t> bytes;
    };
    // The length is the larger of the two numbers: size 8 with three bytes gives 8, size 2 with
    // four bytes gives 4, and CNT's 5 with one byte gives that byte and four zeros.
    const Case cases[] = {
        {"\\BLNG", {1, 2, 3, 0, 0, 0, 0, 0}},  // zero filled behind the initializer
        {"\\BSHT", {1, 2, 3, 4}},              // the longer initializer wins
        {"\\BNUL", {}},
        {"\\BCNT", {9, 0, 0, 0, 0}},  // size from a method called while the table loads
        {"\\MLNG", {1, 2, 3, 0, 0, 0, 0, 0}},
        {"\\MSHT", {1, 2, 3, 4}},
        {"\\MCNT", {9, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Evaluated result(c.path);
        ASSERT_EQ(result.status(), AE_OK) << c.path << "\n" << capture_.Text();
        // bytes() is also empty when there is no buffer at all, so for BNUL this check is what
        // proves that a buffer came back.
        ASSERT_EQ(result.object().type, ACPI_TYPE_BUFFER) << c.path;
        EXPECT_EQ(result.bytes(), c.bytes) << c.path;
    }
}

// ---------------------------------------------------------------------------
// Bad input

TEST_F(AmlObjects, PackageLongerThanItsCountIsTruncated)
{
    // PTRU is cut while the table loads and MTRU while its method runs. In both cases the elements
    // at the front are kept, and the surplus is dropped with a message and without an error.
    ASSERT_EQ(LoadDsdt({
                  Method("CNT", 0, false, 0, {Return(Integer(5))}),
                  Name("PTRU", PackageCounted(2, {One(), Integer(2), Integer(3), Integer(4)})),
                  // The surplus holds what the execution pass built for it: a
                  // nested package and a reference on a method; both must go.
                  Method("MTRU", 0, false, 0,
                         {Return(PackageCounted(1, {One(), NameString("CNT"), Package({Integer(7)})}))}),
                  // A method named among the kept elements is a reference to it.
                  Method("MREF", 0, false, 0, {Return(Package({NameString("CNT"), One()}))}),
              }),
              AE_OK)
        << load_output_;
    // MTRU has not run yet, so this text can only come from PTRU, with four elements against a
    // count of 2.
    EXPECT_NE(load_output_.find("Actual Package length (4) is larger than NumElements field (2), truncated"),
              std::string::npos)
        << load_output_;
    ASSERT_EQ(InitializeObjects(), AE_OK) << init_output_;

    {
        Evaluated result("\\PTRU");
        ASSERT_EQ(result.status(), AE_OK) << capture_.Text();
        ASSERT_EQ(result.object().package.count, 2u);
        EXPECT_EQ(result.element(0).integer.value, 1u);
        EXPECT_EQ(result.element(1).integer.value, 2u);
    }
    {
        Evaluated result("\\MTRU");
        ASSERT_EQ(result.status(), AE_OK) << capture_.Text();
        ASSERT_EQ(result.object().package.count, 1u);
        EXPECT_EQ(result.element(0).integer.value, 1u);
        // MTRU lists three elements against a count of 1. The nested package and the reference to
        // CNT are dropped, which is why CNT's reference count is checked at the end.
        EXPECT_EQ(Count("Actual Package length (3) is larger than NumElements field (1), truncated"), 1u)
            << capture_.Text();
    }
    {
        Evaluated result("\\MREF");
        ASSERT_EQ(result.status(), AE_OK) << capture_.Text();
        ASSERT_EQ(result.object().package.count, 2u);
        // Position decides what a method name means: as an element it is a reference, whereas in
        // the count of a VarPackage it is a call.
        EXPECT_EQ(result.element(0).type, ACPI_TYPE_LOCAL_REFERENCE);
        EXPECT_EQ(result.element(0).reference.handle, Node("\\CNT"));
        EXPECT_EQ(result.element(0).reference.actual_type, ACPI_TYPE_METHOD);
    }
    // The method objects carry no reference left over from the packages.
    EXPECT_EQ(ObjectAt("\\CNT")->common.reference_count, 1u);
}

TEST_F(AmlObjects, HugeSizesAreRefusedWithoutAllocating)
{
    // 0x100000004 cut to 32 bits would be 4, a size that could be allocated without complaint.
    // Ones() is the other extreme, with all 64 bits set. The N names repeat such sizes at module
    // level, where no method is there to fail.
    ASSERT_EQ(LoadDsdt({
                  // Sizes past 32 bits must not wrap to something small.
                  Method("SIZ", 0, false, 0, {Return(QWordConst(0x100000004))}),
                  Method("BONE", 0, false, 0, {Return(SizedBuffer(Ones(), {1}))}),
                  Method("BSIZ", 0, false, 0, {Return(SizedBuffer(MethodCall("SIZ"), {1}))}),
                  Method("BMAX", 0, false, 0, {Return(SizedBuffer(DWordConst(0xFFFFFFFF), {}))}),
                  Method("PONE", 0, false, 0, {Return(VarPackage(Ones(), {One()}))}),
                  Method("PSIZ", 0, false, 0, {Return(VarPackage(Add(MethodCall("SIZ"), Zero()), {One()}))}),
                  Name("NONE", SizedBuffer(Ones(), {1})),
                  Name("NSIZ", SizedBuffer(MethodCall("SIZ"), {1})),
                  Name("NPKG", VarPackage(Ones(), {One()})),
              }),
              AE_OK)
        << load_output_;

    for (const char* path : {"\\BONE", "\\BSIZ", "\\BMAX", "\\PONE", "\\PSIZ"}) {
        // Empties the capture so that the messages checked below belong to this path.
        capture_.Take();
        Evaluated result(path);
        // Inside a method the refusal is an error that ends the method, and the caller gets no
        // partly built result.
        EXPECT_EQ(result.status(), AE_NO_MEMORY) << path << "\n" << capture_.Text();
        EXPECT_TRUE(result.empty()) << path;
        EXPECT_NE(capture_.Text().find(" refused"), std::string::npos) << path << "\n" << capture_.Text();
        EXPECT_NE(capture_.Text().find(std::string("Aborting method ") + path), std::string::npos) << capture_.Text();
    }

    // At module level the objects are built while the table loads: the load
    // goes on and the name is left empty, not holding a half-made object.
    EXPECT_EQ(Occurrences(load_output_, "Buffer of 4294967295 bytes refused (limit 16777216)"), 2u) << load_output_;
    // The message shows 4294967295, the largest 32-bit number, where the table asked for more;
    // oversized values are held at that limit and not cut to their low bits.
    EXPECT_EQ(Occurrences(load_output_, "Package of 4294967295 elements refused"), 1u) << load_output_;
    // One for each refused name: NONE and NSIZ as buffers, NPKG as a package.
    EXPECT_EQ(Occurrences(load_output_, "Ignoring error and continuing table load"), 3u) << load_output_;
    for (const char* path : {"\\NONE", "\\NSIZ", "\\NPKG"}) {
        AcpiNsNode* node = Node(path);
        ASSERT_NE(node, nullptr) << path;
        // The node was entered before its value failed. It stays in the namespace, but it must not
        // keep a pointer to the object that was given up.
        EXPECT_EQ(node->object, nullptr) << path << " points at an object that was given up";
        EXPECT_EQ(node->type, ACPI_TYPE_ANY) << path;
        Evaluated result(path);
        // With no object attached there is nothing to evaluate, hence a type error and not the
        // earlier allocation error.
        EXPECT_EQ(result.status(), AE_TYPE) << path << "\n" << capture_.Text();
        EXPECT_TRUE(result.empty()) << path;
    }
}

TEST_F(AmlObjects, RegionsPastTheAddressSpaceAreRefused)
{
    // There are two limits. A length must fit in 32 bits, and 0x100000000 cut to 32 bits would be
    // 0. The region must also not run past 2^64: 0xFFFFFFFFFFFFFFF0 plus 0x20 goes 0x10 beyond it,
    // while plus 0x10 ends exactly there and is allowed.
    ASSERT_EQ(LoadDsdt({
                  Method("ADR", 0, false, 0, {Return(QWordConst(0xFFFFFFFFFFFFFFF0))}),
                  Method("LEN", 0, false, 0, {Return(QWordConst(0x100000000))}),
                  OperationRegion("RBIG", kSystemMemory, Zero(), QWordConst(0x100000000)),
                  OperationRegion("RWRP", kSystemMemory, QWordConst(0xFFFFFFFFFFFFFFF0), Integer(0x20)),
                  OperationRegion("REND", kSystemMemory, QWordConst(0xFFFFFFFFFFFFFFF0), Integer(0x10)),
                  Method("MBIG", 0, false, 0,
                         {OperationRegion("RGN0", kSystemMemory, Zero(), MethodCall("LEN")), Return(One())}),
                  Method("MWRP", 0, false, 0,
                         {OperationRegion("RGN1", kSystemMemory, MethodCall("ADR"), Integer(0x20)), Return(One())}),
              }),
              AE_OK)
        << load_output_;
    EXPECT_NE(load_output_.find("Operation Region [RBIG] length 0x0000000100000000 is too large"), std::string::npos)
        << load_output_;
    EXPECT_NE(load_output_.find("Operation Region [RWRP] at 0xFFFFFFFFFFFFFFF0 wraps past the end of its space"),
              std::string::npos)
        << load_output_;

    // The refused regions keep no address or length; the one that ends exactly at the top is whole.
    for (const char* path : {"\\RBIG", "\\RWRP"}) {
        AcpiOperandObject* region = ObjectAt(path);
        ASSERT_NE(region, nullptr) << path;
        // The load went on after the refusal, so the object exists but is not marked as having
        // valid data.
        EXPECT_FALSE(region->common.flags & AOPOBJ_DATA_VALID) << path;
        EXPECT_EQ(region->region.address, 0u) << path;
        EXPECT_EQ(region->region.length, 0u) << path;
    }
    AcpiOperandObject* whole = ObjectAt("\\REND");
    ASSERT_NE(whole, nullptr);
    // Its last byte is at 0xFFFFFFFFFFFFFFFF, so an end check that lets the sum wrap to 0 would
    // wrongly refuse it.
    EXPECT_TRUE(whole->common.flags & AOPOBJ_DATA_VALID);
    EXPECT_EQ(whole->region.address, 0xFFFFFFFFFFFFFFF0u);
    EXPECT_EQ(whole->region.length, 0x10u);

    // Inside a method the refusal fails the method, and its region goes with it.
    for (const char* path : {"\\MBIG", "\\MWRP"}) {
        capture_.Take();
        Evaluated result(path);
        // The offending length or address comes from a method call here, so it is known only when
        // the method runs.
        EXPECT_EQ(result.status(), AE_AML_REGION_LIMIT) << path << "\n" << capture_.Text();
        EXPECT_NE(capture_.Text().find(std::string("Aborting method ") + path), std::string::npos) << capture_.Text();
    }
    // Names created by a method last until it ends, and that has to hold for one that was aborted
    // as well.
    EXPECT_EQ(Node("\\MBIG.RGN0"), nullptr);
    EXPECT_EQ(Node("\\MWRP.RGN1"), nullptr);
}

// ---------------------------------------------------------------------------
// Mutexes and Sleep across threads

// Two threads running AML at once.  HOLD acquires MTX0, says so in HELD and
// sleeps (giving up the interpreter) until the test sets DONE; every step
// of the other thread is ordered against those flags, not against timing.
class AmlThreads : public AmlObjects {
protected:
    void SetUp() override
    {
        AmlObjects::SetUp();
        // Local 0 counts the rounds. The loop normally ends when DONE is set; the bound stops it
        // after 1000 rounds if that never happens, so a failed test does not hang.
        const Aml loop = While(LAnd(LEqual(NameString("DONE"), Zero()), LLess(Local(0), Integer(kLoopBound))),
                               {Sleep(10), Add(Local(0), One(), Local(0))});
        // The order in HOLD matters. HELD is set after the Acquire, so whoever reads 1 knows that
        // the mutex is taken. RELD is set before the Release, so whoever gets the mutex next must
        // find it 1. Clearing DONE and RELD at the start lets one test run HOLD several times. The
        // Sleep(100) after the loop gives waiters a delay that can be measured.
        ASSERT_EQ(LoadDsdt({
                      Mutex("MTX0", 0),
                      Name("HELD", Zero()),
                      Name("DONE", Zero()),
                      Name("RELD", Zero()),
                      Name("SEEN", Zero()),
                      Method("HOLD", 0, false, 0,
                             {Assign(Zero(), NameString("DONE")), Assign(Zero(), NameString("RELD")),
                              Assign(Zero(), Local(0)), Acquire("MTX0", 0xFFFF), Assign(One(), NameString("HELD")),
                              loop, Sleep(100), Assign(Zero(), NameString("HELD")), Assign(One(), NameString("RELD")),
                              Release("MTX0"), Return(Local(0))}),
                      Method("SETD", 0, false, 0, {Assign(One(), NameString("DONE"))}),
                      Method("TRY0", 0, false, 0, {Return(Acquire("MTX0", 0))}),
                      Method("TRYC", 0, false, 0, {Return(Acquire("MTX0", 100))}),
                      // Asks the holder to let go, then waits for it; RELD tells whether the holder had released.
                      Method("WAIT", 0, false, 0,
                             {Assign(One(), NameString("DONE")), Add(Acquire("MTX0", 0xFFFF), Zero(), Local(0)),
                              Assign(NameString("RELD"), NameString("SEEN")), Release("MTX0"), Return(Local(0))}),
                      Method("RELM", 0, false, 0, {Release("MTX0"), Return(One())}),
                  }),
                  AE_OK)
            << load_output_;
    }

    void TearDown() override
    {
        // A test that stopped early can leave the holder running. Setting DONE ends its loop, and
        // the join has to come before the namespace is torn down, and before the thread object is
        // destroyed, as that would end the program.
        if (holder_.joinable()) {
            Evaluated done("\\SETD");
            holder_.join();
        }
        AmlObjects::TearDown();
    }

    // Starts HOLD on its own thread and returns once it owns MTX0.
    void StartHolder()
    {
        // The result lives and is freed on this thread; just its status and round count are handed
        // on.
        holder_ = std::thread([this] {
            Evaluated result("\\HOLD");
            holder_status_ = result.status();
            holder_loops_ = result.integer();
        });
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // These reads need the interpreter too and get their turn while HOLD sleeps. HELD is 0 at
        // the start of each round, because HOLD clears it before it returns and FinishHolder waits
        // for that.
        while (Evaluated("\\HELD").integer() != 1) {
            ASSERT_LT(Clock::now(), deadline) << "the holder never took the mutex\n" << capture_.Text();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Lets the holder release and waits for it to return.
    void FinishHolder()
    {
        Evaluated done("\\SETD");
        EXPECT_EQ(done.status(), AE_OK);
        // After the join both values below are final.
        holder_.join();
        EXPECT_EQ(holder_status_.load(), AE_OK) << capture_.Text();
        // HOLD returns its round count, so fewer than 1000 means that DONE ended the loop and not
        // the bound.
        EXPECT_LT(holder_loops_.load(), kLoopBound) << "the holder ran out of loops instead of seeing DONE";
    }

    // Runs one method on a thread of its own; returns its Integer result.
    uint64_t RunOnThread(const char* path, AcpiStatus* status, std::chrono::milliseconds* took)
    {
        uint64_t value = 0;
        // An AML mutex belongs to a thread, so a call on the test's own thread would not do for
        // every case; the thread is joined before the captured references go out of scope.
        std::thread other([&] {
            // Timing starts inside the new thread, so starting the thread does not count towards
            // the wait.
            const auto start = Clock::now();
            Evaluated result(path);
            *took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            *status = result.status();
            value = result.integer();
        });
        other.join();
        return value;
    }

    static constexpr uint64_t kLoopBound = 1000;  // 10 s of Sleep(10)
    std::thread holder_;
    // Starts as an error, so a holder that never got to store its status cannot pass for a
    // successful one.
    std::atomic<AcpiStatus> holder_status_{AE_ERROR};
    std::atomic<uint64_t> holder_loops_{0};
};

TEST_F(AmlThreads, AcquireTimesOutWhileAnotherThreadHoldsTheMutex)
{
    struct Case {
        const char* path;
        std::chrono::milliseconds at_least;
    };
    // TRY0 does not wait at all. TRYC waits 100 ms, and the check asks for 90 to leave some room
    // for the timer's grain.
    const Case cases[] = {
        {"\\TRY0", std::chrono::milliseconds(0)},
        {"\\TRYC", std::chrono::milliseconds(90)},
    };
    for (const Case& c : cases) {
        // Each case gets a holder of its own, which FinishHolder ends at the bottom of the loop.
        StartHolder();
        AcpiStatus status = AE_ERROR;
        std::chrono::milliseconds took{};
        EXPECT_EQ(RunOnThread(c.path, &status, &took), kTrue) << c.path << ": Acquire answers True on a time-out";
        EXPECT_EQ(status, AE_OK) << c.path << ": a time-out is no failure\n" << capture_.Text();
        EXPECT_GE(took, c.at_least) << c.path;
        EXPECT_LT(took, std::chrono::seconds(3)) << c.path;
        // The time-out must not have changed the mutex: the holder acquired it once, so the depth
        // is still 1.
        EXPECT_EQ(ObjectAt("\\MTX0")->mutex.acquisition_depth, 1u) << c.path << ": still the holder's";
        FinishHolder();
    }
    EXPECT_EQ(ObjectAt("\\MTX0")->mutex.acquisition_depth, 0u);
}

TEST_F(AmlThreads, AcquireForeverWaitsForTheRelease)
{
    StartHolder();
    AcpiStatus status = AE_ERROR;
    std::chrono::milliseconds took{};
    // WAIT sets DONE; the holder then sleeps 100 ms more before it releases.
    EXPECT_EQ(RunOnThread("\\WAIT", &status, &took), 0u) << "Acquire answers False once it has the mutex";
    EXPECT_EQ(status, AE_OK) << capture_.Text();
    // WAIT copies RELD into SEEN after its Acquire. HOLD sets RELD just before it releases, so a 0
    // here would mean that both had the mutex at the same time.
    EXPECT_EQ(Evaluated("\\SEEN").integer(), 1u) << "the waiter got the mutex before the holder released it";
    // The lower bound is HOLD's last Sleep(100) with 10 ms of room; a shorter time would mean that
    // WAIT did not really wait.
    EXPECT_GE(took, std::chrono::milliseconds(90));
    EXPECT_LT(took, std::chrono::seconds(5));
    // WAIT has already set DONE, so setting it again changes nothing; this call joins the thread
    // and checks how HOLD ended.
    FinishHolder();
    AcpiOperandObject* mutex = ObjectAt("\\MTX0");
    EXPECT_EQ(mutex->mutex.acquisition_depth, 0u);
    EXPECT_EQ(mutex->mutex.owner_thread, nullptr);
}

TEST_F(AmlThreads, OnlyTheOwnerMayRelease)
{
    StartHolder();
    AcpiStatus status = AE_ERROR;
    std::chrono::milliseconds took{};
    // The returned value is ignored, because the method is aborted at the Release and never
    // reaches its Return.
    RunOnThread("\\RELM", &status, &took);
    EXPECT_EQ(status, AE_AML_NOT_OWNER) << capture_.Text();
    EXPECT_EQ(Count("cannot release Mutex [MTX0] acquired by thread"), 1u) << capture_.Text();
    EXPECT_EQ(Count("Aborting method \\RELM due to previous error (AE_AML_NOT_OWNER)"), 1u) << capture_.Text();
    // The holder keeps it.
    EXPECT_EQ(RunOnThread("\\TRY0", &status, &took), kTrue);
    // HOLD must still end with AE_OK, so its own Release has to work after the other thread's
    // attempt.
    FinishHolder();
}

TEST_F(AmlObjects, SyncLevelsAndOwnershipFailTheMethod)
{
    // The sync levels are 5, 3 and 5. A mutex may be acquired when its level is not below the
    // current one, so SAME (5, then 5) works and DOWN (5, then 3) fails. A release must match the
    // current level: ORDR holds 3 and 5 and may not give up 3 first.
    ASSERT_EQ(LoadDsdt({
                  Mutex("MTXH", 5),
                  Mutex("MTXL", 3),
                  Mutex("MTXM", 5),
                  Method("DOWN", 0, false, 0, {Acquire("MTXH", 0xFFFF), Acquire("MTXL", 0xFFFF), Return(One())}),
                  Method("SAME", 0, false, 0,
                         {Acquire("MTXH", 0xFFFF), Acquire("MTXM", 0xFFFF), Release("MTXM"), Release("MTXH"),
                          Return(One())}),
                  Method("ORDR", 0, false, 0,
                         {Acquire("MTXL", 0xFFFF), Acquire("MTXH", 0xFFFF), Release("MTXL"), Return(One())}),
                  Method("FREE", 0, false, 0, {Release("MTXL"), Return(One())}),
                  Method("KEEP", 0, false, 0, {Acquire("MTXL", 0xFFFF), Acquire("MTXH", 0xFFFF), Return(One())}),
              }),
              AE_OK)
        << load_output_;

    struct Case {
        const char* path;
        AcpiStatus status;
        const char* message;
    };
    // A null message marks a case that succeeds. KEEP returns normally while it still holds MTXL
    // and MTXH, so normal ends are covered along with aborted ones.
    const Case cases[] = {
        {"\\DOWN", AE_AML_MUTEX_ORDER, "Cannot acquire Mutex [MTXL], current SyncLevel is too large (5)"},
        {"\\SAME", AE_OK, nullptr},
        {"\\ORDR", AE_AML_MUTEX_ORDER, "Cannot release Mutex [MTXL], SyncLevel mismatch: mutex 3 current 5"},
        {"\\FREE", AE_AML_MUTEX_NOT_ACQUIRED, "Cannot release Mutex [MTXL], not acquired"},
        {"\\KEEP", AE_OK, nullptr},  // ends holding two mutexes
    };
    for (const Case& c : cases) {
        // The counts below must be exactly one, so text from earlier cases is thrown away first.
        capture_.Take();
        Evaluated result(c.path);
        EXPECT_EQ(result.status(), c.status) << c.path << "\n" << capture_.Text();
        if (c.message) {
            EXPECT_EQ(Count(c.message), 1u) << c.path << "\n" << capture_.Text();
            const std::string aborting =
                std::string("Aborting method ") + c.path + " due to previous error (" + StatusName(c.status) + ")";
            EXPECT_EQ(Count(aborting), 1u) << c.path << "\n" << capture_.Text();
        }
        // Whatever the method held is given back when it ends.
        for (const char* path : {"\\MTXH", "\\MTXL", "\\MTXM"}) {
            // All three are checked after each case, because the cases share one table: a mutex
            // left held by DOWN would spoil the result of SAME.
            AcpiOperandObject* mutex = ObjectAt(path);
            EXPECT_EQ(mutex->mutex.acquisition_depth, 0u) << c.path << " left " << path << " held";
            EXPECT_EQ(mutex->mutex.owner_thread, nullptr) << c.path << " left " << path << " owned";
        }
    }
}

// Sleep must give up the interpreter lock: WAIT loops on Sleep(10) until
// FLAG changes, and only another thread's method can change it.  The test
// first waits until WAIT is in its loop (its INLP flag, read through the
// interpreter as well), so SETF cannot run before the loop starts.  Were the
// lock kept, neither read nor SETF could run until WAIT had used up its
// 500 rounds and returned 500.
TEST_F(AmlObjects, SleepLetsAnotherThreadRunAml)
{
    constexpr uint64_t kRounds = 500;
    ASSERT_EQ(LoadDsdt({
                  Name("FLAG", Zero()),
                  Name("INLP", Zero()),
                  Method("WAIT", 0, false, 0,
                         {Assign(Zero(), Local(0)), Assign(One(), NameString("INLP")),
                          While(LAnd(LEqual(NameString("FLAG"), Zero()), LLess(Local(0), Integer(kRounds))),
                                {Sleep(10), Add(Local(0), One(), Local(0))}),
                          Return(Local(0))}),
                  Method("SETF", 0, false, 0, {Assign(One(), NameString("FLAG"))}),
              }),
              AE_OK)
        << load_output_;

    // Both statuses start as errors, so a thread that stored nothing fails the checks at the end.
    std::atomic<AcpiStatus> wait_status{AE_ERROR};
    std::atomic<uint64_t> rounds{0};
    std::thread waiter([&] {
        Evaluated result("\\WAIT");
        wait_status = result.status();
        rounds = result.integer();
    });
    // WAIT's 500 rounds of 10 ms take about 5 s, so even if the lock were never given up, the read
    // below would get through before 20 s and the test would end with a failure instead of
    // hanging.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Running into the deadline is not reported here; the checks after the joins then show what
    // went wrong.
    while (Evaluated("\\INLP").integer() != 1 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<AcpiStatus> set_status{AE_ERROR};
    std::thread setter([&] { set_status = Evaluated("\\SETF").status(); });
    setter.join();
    // WAIT ends in either case: because it saw FLAG, or because its rounds ran out.
    waiter.join();

    EXPECT_EQ(set_status.load(), AE_OK) << capture_.Text();
    EXPECT_EQ(wait_status.load(), AE_OK) << capture_.Text();
    // The test could read INLP only after WAIT gave up the interpreter in its first Sleep(10), so
    // at least that round was counted.
    EXPECT_GE(rounds.load(), 1u);
    EXPECT_LT(rounds.load(), kRounds) << "WAIT never saw FLAG change";
}

// ---------------------------------------------------------------------------
// Method tracing

// Puts back every trace and debug setting a test changes.
class TraceSettings {
public:
    // Takes the values as they are when the object is made, so it has to exist before the first
    // change.
    TraceSettings()
        : name_(AcpiGbl_TraceMethodName),
          flags_(AcpiGbl_TraceFlags),
          level_(AcpiGbl_TraceDbgLevel),
          layer_(AcpiGbl_TraceDbgLayer),
          debug_level_(AcpiDbgLevel),
          debug_layer_(AcpiDbgLayer)
    {
    }
    // Works in a destructor so that the settings also come back when an assertion ends the test
    // early.
    ~TraceSettings()
    {
        AcpiGbl_TraceMethodName = name_;
        AcpiGbl_TraceFlags = flags_;
        AcpiGbl_TraceDbgLevel = level_;
        AcpiGbl_TraceDbgLayer = layer_;
        AcpiDbgLevel = debug_level_;
        AcpiDbgLayer = debug_layer_;
    }
    TraceSettings(const TraceSettings&) = delete;
    TraceSettings& operator=(const TraceSettings&) = delete;

private:
    // Keeps the pointer and not a copy of the text, just as the global does.
    const char* name_;
    uint32_t flags_;
    uint32_t level_;
    uint32_t layer_;
    uint32_t debug_level_;
    uint32_t debug_layer_;
};

// Flag bits for AcpiDebugTrace, combined with OR: enabled and one-shot together are 0x06.
constexpr uint32_t kTraceEnabled = 0x04;
constexpr uint32_t kTraceOneShot = 0x02;

class MethodTracing : public AmlObjects {
protected:
    void SetUp() override
    {
        AmlObjects::SetUp();
        // TRCD contains an Add so that tracing with full masks has operands to report, and OUTR
        // reaches TRCD through a call. OTHR stands for a method that must stay untraced.
        ASSERT_EQ(LoadDsdt({
                      Method("TRCD", 0, false, 0, {Return(Add(One(), One()))}),
                      Method("OTHR", 0, false, 0, {Return(One())}),
                      Method("OUTR", 0, false, 0, {Return(MethodCall("TRCD"))}),
                  }),
                  AE_OK)
            << load_output_;
        // Trace points print at level 0x10, which the ordinary masks leave out.
        AcpiDbgLevel = 0x0008000B;
        // This mask already contains layer 0x80. What keeps trace points silent is the level,
        // since 0x0008000B lacks the bit 0x10; a line that appears therefore proves that tracing
        // switched the masks.
        AcpiDbgLayer = 0x0001FFFF;
    }

    // The line a trace point prints for a method of this table.
    std::string TracePoint(const char* phase, const char* path)
    {
        const AcpiOperandObject* method = ObjectAt(path);
        char line[128];
        // The line holds the start address of the method's AML as well as its path, so it matches
        // a run of this one method.
        std::snprintf(line, sizeof line, "Method %s [0x%p:%s] execution.\n", phase,
                      static_cast<const void*>(method->method.aml_start), path);
        return line;
    }

    // As a member it is made before SetUp changes the masks and destroyed after TearDown, so the
    // whole test lies in between.
    TraceSettings settings_;
};

TEST_F(MethodTracing, DefaultsLeaveTracingOff)
{
    // These four globals are not touched by SetUp, so the test sees the values a program starts
    // with, as long as other tests put theirs back.
    EXPECT_EQ(AcpiGbl_TraceDbgLevel, 0x10u);
    EXPECT_EQ(AcpiGbl_TraceDbgLayer, 0x80u);
    EXPECT_EQ(AcpiGbl_TraceFlags, 0u);
    EXPECT_EQ(AcpiGbl_TraceMethodName, nullptr);
    Evaluated result("\\TRCD");
    ASSERT_EQ(result.status(), AE_OK);
    EXPECT_EQ(Count("execution."), 0u) << capture_.Text();
}

TEST_F(MethodTracing, OnlyTheNamedMethodIsTracedAndTheMasksComeBack)
{
    ASSERT_EQ(AcpiDebugTrace("\\TRCD", 0x10, 0x80, kTraceEnabled), AE_OK);

    struct Case {
        const char* path;
        size_t traced;  // runs of TRCD the evaluation makes
    };
    // OUTR counts 1 because it calls TRCD, although it is not the traced method itself. TRCD comes
    // a second time at the end to show that tracing stays on without one-shot.
    const Case cases[] = {{"\\TRCD", 1}, {"\\OTHR", 0}, {"\\OUTR", 1}, {"\\TRCD", 1}};
    for (const Case& c : cases) {
        capture_.Take();
        Evaluated result(c.path);
        ASSERT_EQ(result.status(), AE_OK) << c.path << "\n" << capture_.Text();
        EXPECT_EQ(Count(TracePoint("Begin", "\\TRCD")), c.traced) << c.path << "\n" << capture_.Text();
        EXPECT_EQ(Count(TracePoint("End", "\\TRCD")), c.traced) << c.path << "\n" << capture_.Text();
        // Searches without a path, so a Begin line of another method would raise the count; for
        // OUTR it would be 2 instead of 1.
        EXPECT_EQ(Count("Method Begin"), c.traced) << c.path << ": only TRCD is traced\n" << capture_.Text();
        // The trace masks hold only during the traced method; afterwards the values from SetUp
        // must be back.
        EXPECT_EQ(AcpiDbgLevel, 0x0008000Bu) << c.path;
        EXPECT_EQ(AcpiDbgLayer, 0x0001FFFFu) << c.path;
    }
    EXPECT_STREQ(AcpiGbl_TraceMethodName, "\\TRCD") << "without one-shot the name stays";
}

TEST_F(MethodTracing, ZeroLevelAndLayerMeanEverythingWhileTheMethodRuns)
{
    // Operand resolution prints at the executor's level, outside 0x10/0x80.
    struct Case {
        uint32_t level;
        uint32_t layer;
        bool everything;
    };
    // With 0x10 and 0x80 the trace points are the only extra output. With 0 and 0 the operand
    // messages of the Add in TRCD have to appear as well.
    for (const Case& c : {Case{0x10, 0x80, false}, Case{0, 0, true}}) {
        ASSERT_EQ(AcpiDebugTrace("\\TRCD", c.level, c.layer, kTraceEnabled), AE_OK);
        capture_.Take();
        Evaluated result("\\TRCD");
        ASSERT_EQ(result.status(), AE_OK);
        EXPECT_EQ(Count(TracePoint("Begin", "\\TRCD")), 1u) << capture_.Text();
        // Only presence counts, since the number of such lines depends on how many operators and
        // operands are resolved.
        EXPECT_EQ(Count("RequiredOperandTypes") > 0, c.everything) << capture_.Text();
        EXPECT_EQ(AcpiDbgLevel, 0x0008000Bu);
        EXPECT_EQ(AcpiDbgLayer, 0x0001FFFFu);
    }
}

TEST_F(MethodTracing, OneShotForgetsTheNameAfterTheFirstRun)
{
    // Both bits are needed: one-shot alone would not switch tracing on.
    ASSERT_EQ(AcpiDebugTrace("\\TRCD", 0x10, 0x80, kTraceEnabled | kTraceOneShot), AE_OK);
    Evaluated other("\\OTHR");
    // OTHR runs first, so the shot has to be tied to the named method and not to the next method
    // that happens to run.
    EXPECT_STREQ(AcpiGbl_TraceMethodName, "\\TRCD") << "a method not named does not use up the shot";
    EXPECT_EQ(Count("Method Begin"), 0u) << capture_.Text();

    Evaluated result("\\TRCD");
    ASSERT_EQ(result.status(), AE_OK);
    EXPECT_EQ(Count(TracePoint("Begin", "\\TRCD")), 1u) << capture_.Text();
    EXPECT_EQ(Count(TracePoint("End", "\\TRCD")), 1u) << capture_.Text();
    // The name is cleared after the run, and the End line above shows that this did not cut the
    // trace short.
    EXPECT_EQ(AcpiGbl_TraceMethodName, nullptr);
    EXPECT_EQ(AcpiDbgLevel, 0x0008000Bu);
    EXPECT_EQ(AcpiDbgLayer, 0x0001FFFFu);
}

}  // namespace

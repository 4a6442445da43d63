// Tables as firmware writes them, loaded for real: External declarations,
// declarations and statements that fail at module level, and methods that
// fail while a table loads.  A failure costs the op it stands in, nothing more.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "acpi/evaluate/evaluate.h"
#include "tests/acpi/namespace/load_fixture.h"

namespace {

using namespace zgtest::aml;

// Builds small definition blocks in AML, loads them for real, and then checks the resulting nodes,
// the captured messages and the results of methods. The parameterized suites place the op under
// test between ordinary declarations, and the later ones act as markers: if the parser loses its
// place or its scope, a marker is missing or turns up under the wrong parent. Within a test the
// order is fixed: install a table, load it by its index, then look names up by absolute path or
// evaluate a method. The fixture's namespace and captured output are shared by the tables a test
// loads, so report counts cover the whole test up to that point.
constexpr uint8_t kSystemMemory = 0x00;
// A value no case declares, returned where there is no Integer to read.
constexpr uint64_t kNoInteger = 0xBAD0BAD0;

// A free function rather than a fixture member, because the checks in the case tables are plain
// function pointers with no fixture to call on. The lookup asks for no upsearch, so a hit means
// the name stands at exactly this path and was not found in a parent scope. A failed lookup gives
// null.
AcpiNsNode* NodeAt(const char* path)
{
    AcpiNsNode* node = nullptr;
    if (AcpiFailure(AcpiNsGetNode(nullptr, path, ACPI_NS_NO_UPSEARCH, &node))) {
        return nullptr;
    }
    return node;
}

// Null has two meanings here: the node is missing, or it exists with nothing attached. A test that
// has to tell these apart must ask NodeAt as well.
AcpiOperandObject* ObjectOf(const char* path)
{
    AcpiNsNode* node = NodeAt(path);
    return node ? static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node)) : nullptr;
}

// Gives kNoInteger when the node is missing, has another type or has no object, so one comparison
// with the expected value checks existence, type and content together. The type is tested before
// the integer member of the object union is read.
uint64_t IntegerAt(const char* path)
{
    AcpiNsNode* node = NodeAt(path);
    AcpiOperandObject* object = ObjectOf(path);
    if (!node || node->type != ACPI_TYPE_INTEGER || !object) {
        return kNoInteger;
    }
    return object->integer.value;
}

// One evaluation with Integer arguments; the allocate-for-caller result goes with it.
class Evaluation {
public:
    // Copies the arguments into ACPI objects that live only for the duration of the call, and
    // passes a null list when there are none. The path is resolved with a null handle, so callers
    // give it from the root. The status is kept, not checked: callers assert it before they trust
    // the result.
    explicit Evaluation(const char* path, const std::vector<uint64_t>& arguments = {})
    {
        std::vector<AcpiObject> objects(arguments.size());
        for (size_t index = 0; index < arguments.size(); index++) {
            objects[index].integer.type = ACPI_TYPE_INTEGER;
            objects[index].integer.value = arguments[index];
        }
        AcpiObjectList list{static_cast<uint32_t>(objects.size()), objects.data()};
        // Set before the call because the destructor frees whatever pointer it finds here. A call
        // that ends without producing a result leaves it null, and then nothing is freed.
        result_ = {ACPI_ALLOCATE_BUFFER, nullptr};
        status_ = AcpiEvaluateObject(nullptr, path, objects.empty() ? nullptr : &list, &result_);
    }
    // What object() refers to for a real result lies in this memory, so such references and the
    // element pointers inside them end with the Evaluation.
    ~Evaluation()
    {
        if (result_.pointer) {
            AcpiOsFree(result_.pointer);
        }
    }
    // A copy would hold the same result pointer, and the two destructors would free it twice.
    Evaluation(const Evaluation&) = delete;
    Evaluation& operator=(const Evaluation&) = delete;

    AcpiStatus status() const { return status_; }
    // The result, or an object of type 0 when there is none.
    const AcpiObject& object() const
    {
        static const AcpiObject kNone{};
        return result_.pointer ? *static_cast<const AcpiObject*>(result_.pointer) : kNone;
    }
    // A missing result and a result of another type both read as kNoInteger, so a comparison with
    // the expected number also proves that the method returned an Integer.
    uint64_t integer() const { return object().type == ACPI_TYPE_INTEGER ? object().integer.value : kNoInteger; }

private:
    AcpiStatus status_;
    AcpiBuffer result_;
};

// An External carries its object type as a single byte, hence the narrowing. The argument count
// matters for methods and stays 0 for the other kinds.
Aml ExternalOf(std::string_view path, AcpiObjectType type, uint8_t arg_count = 0)
{
    return External(path, static_cast<uint8_t>(type), arg_count);
}

// Without a target the sum exists only as the value of the expression, as in Return(Add(Arg(0),
// Arg(1))). With a name as target it is stored there too.
Aml Add(const Aml& left, const Aml& right, const Aml& target = NullName())
{
    return Op(AML_ADD_OP, {left, right, target});
}

// The timeout is a raw word in the byte stream, low byte first and with no constant prefix: 0x1234
// would go out as 0x34, 0x12. Encoding it with Integer() would add an opcode that the parser does
// not expect at this place.
Aml Acquire(std::string_view mutex, uint16_t timeout)
{
    return Seq({Opcode(AML_ACQUIRE_OP), NameString(mutex),
                Aml{static_cast<uint8_t>(timeout), static_cast<uint8_t>(timeout >> 8)}});
}

Aml Release(std::string_view mutex)
{
    return Op(AML_RELEASE_OP, {NameString(mutex)});
}

// The head is taken by value, so the term lists of the shared test parameters stay as they are,
// and calls can be nested to chain three lists.
std::vector<Aml> Joined(std::vector<Aml> head, const std::vector<Aml>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Reports() adds up matches of three words, so a message that contains two of them counts twice.
// The sum is therefore good for a comparison with zero, which is how the tests here use it, and
// not as a number of messages.
class ModuleLevel : public zgtest::LoadedNamespaceTest {
protected:
    // Reports of any kind in the output so far.
    size_t Reports() { return Count("Error") + Count("Warning") + Count("Exception"); }

    // If the lookup fails the test is marked failed but goes on with owner 0, so a comparison with
    // a node's owner may then fail as a consequence.
    uint8_t OwnerOf(uint32_t index)
    {
        uint8_t owner_id = 0;
        EXPECT_EQ(AcpiTbGetOwnerId(index, &owner_id), AE_OK);
        return owner_id;
    }
};

// ---------------------------------------------------------------------------
// External

struct Expected {
    const char* path;
    AcpiObjectType type;
    uint64_t integer;  // checked for Integer nodes
};

// One row of the External suite. The terms load first and the suite's marker declarations follow
// them in the same table. With a null method nothing is called, and the arguments and result of
// the row are ignored.
struct ExternalCase {
    const char* name;
    // The real object (when there is one), the External, then a Scope into it or a use of it.
    std::vector<Aml> terms;
    std::vector<Expected> present;
    // Names that must not exist, for two reasons: an External must not leave a placeholder, and a
    // declaration inside a Scope must not slip out to a parent. "\\INNR", for example, would
    // appear if Scope(\_SB.DEV0) had not been entered.
    std::vector<const char*> absent;
    // A method to call once the table is in, with its arguments and result.
    const char* method;
    std::vector<uint64_t> arguments;
    uint64_t result;
    // The one report the load makes; null when it makes none.
    const char* report;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages.
// Without it a parameter would be printed as raw bytes.
void PrintTo(const ExternalCase& c, std::ostream* out) { *out << c.name; }

class ExternalDeclaration : public ModuleLevel, public ::testing::WithParamInterface<ExternalCase> {};

// An External may neither create, replace nor retype a node, whatever type it claims. The row
// ExistingNameOfAnotherType calls an Integer a Device, and the name must still add up as an
// Integer afterwards: 0x21 + 1 = 0x22.
TEST_P(ExternalDeclaration, TouchesNoNodeAndTheTableLoadsOn)
{
    const ExternalCase& c = GetParam();
    // Markers placed after the row's terms, one at the root and one inside a Scope, so that both
    // plain parsing and the opening of a scope are tried once the External is past.
    const std::vector<Aml> later = {
        Name("AFTR", Integer(0xAF)),
        Scope("\\_SB", {Device("LAST", {Name("_UID", Integer(0x1A))})}),
    };
    const uint32_t index = InstallDsdt(Joined(c.terms, later));
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_TRUE(AcpiTbIsTableLoaded(index));

    for (const Expected& e : c.present) {
        AcpiNsNode* node = NodeAt(e.path);
        // Must stop the test here, since the node is dereferenced right below.
        ASSERT_NE(node, nullptr) << e.path << "\n" << capture_.Text();
        EXPECT_EQ(node->type, e.type) << e.path;
        // Devices and thermal zones are left out because their nodes need not carry an attached
        // object. For the other types a missing object would mean that the External had wiped the
        // name's value.
        if (e.type != ACPI_TYPE_DEVICE && e.type != ACPI_TYPE_THERMAL) {
            EXPECT_NE(ObjectOf(e.path), nullptr) << e.path << " has lost its object";
        }
        if (e.type == ACPI_TYPE_INTEGER) {
            EXPECT_EQ(IntegerAt(e.path), e.integer) << e.path;
        }
    }
    // In the row MissingName the Scope has no target, so its body must be skipped as a whole. LOST
    // is looked for below the missing device, at the root and in \_SB, the places where a body run
    // in the wrong scope could leave it.
    for (const char* path : c.absent) {
        EXPECT_EQ(NodeAt(path), nullptr) << path;
    }
    // The declarations after the External: the bytes it carries were not read as ops.
    EXPECT_EQ(IntegerAt("\\AFTR"), 0xAFu) << capture_.Text();
    EXPECT_EQ(IntegerAt("\\_SB.LAST._UID"), 0x1Au) << capture_.Text();

    // Running a method shows that its body survived and that its arguments are counted correctly:
    // \MTH2 with 0x30 and 0x12 must give 0x42. The same method was already called during the load,
    // where 3 + 4 left 7 in SUM0.
    if (c.method) {
        Evaluation call(c.method, c.arguments);
        ASSERT_EQ(call.status(), AE_OK) << c.method << "\n" << capture_.Text();
        EXPECT_EQ(call.integer(), c.result) << c.method;
    }

    // Tested whether or not the row expects a report: an External that tried to enter a name that
    // is already there would show up as a failed creation.
    EXPECT_EQ(Count("Failure creating named object"), 0u) << capture_.Text();
    if (c.report) {
        EXPECT_EQ(Count(c.report), 1u) << capture_.Text();
    } else {
        EXPECT_EQ(Reports(), 0u) << capture_.Text();
    }
}

// The type and count bytes are opcodes too (8 is Name, 6 Alias, 0x0D a
// string prefix), so any case that does not consume them derails the table.
const ExternalCase kExternalCases[] = {
    {"ExistingDevice",
     {Scope("\\_SB", {Device("DEV0", {Name("_UID", Integer(7))})}),
      ExternalOf("\\_SB.DEV0", ACPI_TYPE_DEVICE),
      Scope("\\_SB.DEV0", {Name("INNR", Integer(0x11)), Method("MINR", 0, false, 0, {Return(Integer(0x22))})})},
     {{"\\_SB.DEV0", ACPI_TYPE_DEVICE, 0},
      {"\\_SB.DEV0._UID", ACPI_TYPE_INTEGER, 7},
      {"\\_SB.DEV0.INNR", ACPI_TYPE_INTEGER, 0x11}},
     {"\\INNR"},
     "\\_SB.DEV0.MINR",
     {},
     0x22,
     nullptr},
    {"ExistingMethodWithArguments",
     {Method("MTH2", 2, false, 0, {Return(Add(Arg(0), Arg(1)))}),
      ExternalOf("MTH2", ACPI_TYPE_METHOD, 2),
      Name("SUM0", Zero()),
      Add(MethodCall("MTH2", {Integer(3), Integer(4)}), Zero(), NameString("SUM0"))},
     {{"\\MTH2", ACPI_TYPE_METHOD, 0}, {"\\SUM0", ACPI_TYPE_INTEGER, 7}},
     {},
     "\\MTH2",
     {0x30, 0x12},
     0x42,
     nullptr},
    {"ExistingThermalZone",
     {ThermalZone("\\_TZ.TZ00", {Name("_CRT", Integer(3732))}),
      ExternalOf("\\_TZ.TZ00", ACPI_TYPE_THERMAL),
      Scope("\\_TZ.TZ00", {Method("_TMP", 0, false, 0, {Return(Integer(3000))})})},
     {{"\\_TZ.TZ00", ACPI_TYPE_THERMAL, 0}, {"\\_TZ.TZ00._CRT", ACPI_TYPE_INTEGER, 3732}},
     {"\\_TMP"},
     "\\_TZ.TZ00._TMP",
     {},
     3000,
     nullptr},
    {"ExistingInteger",
     {Name("INT0", Integer(0x1234)),
      ExternalOf("INT0", ACPI_TYPE_INTEGER),
      Name("RES0", Zero()),
      Add(NameString("INT0"), One(), NameString("RES0")),
      Method("RDI0", 1, false, 0, {Return(Add(NameString("INT0"), Arg(0)))})},
     {{"\\INT0", ACPI_TYPE_INTEGER, 0x1234}, {"\\RES0", ACPI_TYPE_INTEGER, 0x1235}},
     {},
     "\\RDI0",
     {0x10},
     0x1244,
     nullptr},
    {"ExistingNameOfAnotherType",
     {Name("INT1", Integer(0x21)),
      ExternalOf("INT1", ACPI_TYPE_DEVICE),
      Name("RES1", Zero()),
      Add(NameString("INT1"), One(), NameString("RES1"))},
     {{"\\INT1", ACPI_TYPE_INTEGER, 0x21}, {"\\RES1", ACPI_TYPE_INTEGER, 0x22}},
     {},
     nullptr,
     {},
     0,
     nullptr},
    {"ExistingMutex",
     {Mutex("MTX0", 3),
      ExternalOf("MTX0", ACPI_TYPE_MUTEX),
      Method("USEM", 0, false, 0, {Acquire("MTX0", 0xFFFF), Release("MTX0"), Return(Integer(0x99))})},
     {{"\\MTX0", ACPI_TYPE_MUTEX, 0}},
     {},
     "\\USEM",
     {},
     0x99,
     nullptr},
    {"MissingName",
     {ExternalOf("\\_SB.MISS", ACPI_TYPE_DEVICE),
      Scope("\\_SB.MISS", {Name("LOST", One())}),
      Name("NXT0", Integer(5))},
     {{"\\NXT0", ACPI_TYPE_INTEGER, 5}},
     {"\\_SB.MISS", "\\_SB.MISS.LOST", "\\LOST", "\\_SB.LOST"},
     nullptr,
     {},
     0,
     "Could not resolve symbol [\\_SB.MISS]"},
};

// The row names become part of the test names, so they must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ExternalDeclaration, ::testing::ValuesIn(kExternalCases),
                         [](const ::testing::TestParamInfo<ExternalCase>& info) { return info.param.name; });

// If an External entered its name, the real declaration further down would be refused as a
// duplicate. The absence of reports together with the right types and values shows that the names
// were still free when the declarations came.
TEST_F(ModuleLevel, ExternalBeforeTheDeclarationInTheSameTable)
{
    const uint32_t index = InstallDsdt({
        ExternalOf("LDEV", ACPI_TYPE_DEVICE),
        ExternalOf("LMTH", ACPI_TYPE_METHOD, 1),
        ExternalOf("LINT", ACPI_TYPE_INTEGER),
        ExternalOf("\\_SB.LPKG", ACPI_TYPE_PACKAGE),
        Device("LDEV", {Name("_UID", Integer(3))}),
        Method("LMTH", 1, false, 0, {Return(Add(Arg(0), One()))}),
        Name("LINT", Integer(0x55)),
        Scope("\\_SB", {Name("LPKG", Package({Integer(0x0A), Integer(0x0B)}))}),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_EQ(Reports(), 0u) << capture_.Text();

    ASSERT_NE(NodeAt("\\LDEV"), nullptr);
    EXPECT_EQ(NodeAt("\\LDEV")->type, ACPI_TYPE_DEVICE);
    EXPECT_EQ(IntegerAt("\\LDEV._UID"), 3u) << "the Device body was loaded";
    ASSERT_NE(NodeAt("\\LMTH"), nullptr);
    EXPECT_EQ(NodeAt("\\LMTH")->type, ACPI_TYPE_METHOD);
    EXPECT_EQ(IntegerAt("\\LINT"), 0x55u);
    AcpiOperandObject* package = ObjectOf("\\_SB.LPKG");
    ASSERT_NE(package, nullptr);
    // The type has to be certain before the package member of the object union is read on the next
    // line.
    ASSERT_EQ(NodeAt("\\_SB.LPKG")->type, ACPI_TYPE_PACKAGE);
    EXPECT_EQ(package->package.count, 2u);

    // The method adds One to its argument, so 41 must come back as 42. This also shows that the
    // External's argument count of 1 did no harm to the real Method.
    Evaluation call("\\LMTH", {41});
    ASSERT_EQ(call.status(), AE_OK) << capture_.Text();
    EXPECT_EQ(call.integer(), 42u);
}

TEST_F(ModuleLevel, ExternalInAnEarlierTableLeavesTheNameToTheTableThatDeclaresIt)
{
    // The usual split: one table refers to what another, loaded later, declares.
    const uint32_t first = Install(Ssdt({
        ExternalOf("\\_SB.EDEV", ACPI_TYPE_DEVICE),
        ExternalOf("\\EMTH", ACPI_TYPE_METHOD, 1),
        ExternalOf("\\EINT", ACPI_TYPE_INTEGER),
        Method("CALR", 0, false, 0, {Return(MethodCall("\\EMTH", {Integer(5)}))}),
    }));
    // The first table has to be loaded and looked at before the second is installed, because only
    // in between can a placeholder be told from the real declaration.
    ASSERT_EQ(Load(first), AE_OK) << capture_.Text();
    EXPECT_EQ(NodeAt("\\_SB.EDEV"), nullptr) << "no placeholder for a name only mentioned";
    EXPECT_EQ(NodeAt("\\EMTH"), nullptr);
    EXPECT_EQ(NodeAt("\\EINT"), nullptr);

    const uint32_t second = Install(Ssdt({
        Scope("\\_SB", {Device("EDEV", {Name("_UID", Integer(9))})}),
        Method("EMTH", 1, false, 0, {Return(Add(Arg(0), Integer(0x10)))}),
        Name("EINT", Integer(0x66)),
    }));
    ASSERT_EQ(Load(second), AE_OK) << capture_.Text();
    EXPECT_EQ(Reports(), 0u) << capture_.Text();

    // Ownership decides which nodes go away with a table. Had the first table entered these names,
    // they would carry its owner ID instead of this one.
    const uint8_t owner_id = OwnerOf(second);
    const Expected declared[] = {
        {"\\_SB.EDEV", ACPI_TYPE_DEVICE, 0},
        {"\\_SB.EDEV._UID", ACPI_TYPE_INTEGER, 9},
        {"\\EMTH", ACPI_TYPE_METHOD, 0},
        {"\\EINT", ACPI_TYPE_INTEGER, 0x66},
    };
    for (const Expected& e : declared) {
        AcpiNsNode* node = NodeAt(e.path);
        ASSERT_NE(node, nullptr) << e.path;
        EXPECT_EQ(node->type, e.type) << e.path;
        EXPECT_EQ(node->owner_id, owner_id) << e.path << " belongs to the table that declares it";
        if (e.type == ACPI_TYPE_INTEGER) {
            EXPECT_EQ(IntegerAt(e.path), e.integer) << e.path;
        }
    }

    // CALR was loaded when \EMTH did not exist, so this call has to find the name at run time in
    // the second table: 5 + 0x10 = 0x15. The direct call below gives 1 + 0x10 = 0x11.
    Evaluation through_first("\\CALR");
    ASSERT_EQ(through_first.status(), AE_OK) << capture_.Text();
    EXPECT_EQ(through_first.integer(), 0x15u);
    Evaluation direct("\\EMTH", {1});
    ASSERT_EQ(direct.status(), AE_OK) << capture_.Text();
    EXPECT_EQ(direct.integer(), 0x11u);
}

TEST_F(ModuleLevel, ExternalInsideAMethodBodyDoesNothing)
{
    // The body covers an External for a device that exists, one for a missing name at the root and
    // one for a missing name below an existing device. The method has to run past them to its
    // Return.
    const uint32_t index = InstallDsdt({
        Scope("\\_SB", {Device("DEV0", {Name("_UID", Integer(2))})}),
        Method("MEXT", 0, false, 0,
               {ExternalOf("\\_SB.DEV0", ACPI_TYPE_DEVICE), ExternalOf("\\NONE", ACPI_TYPE_METHOD, 2),
                ExternalOf("\\_SB.DEV0.NOPE", ACPI_TYPE_INTEGER), Return(Integer(0x55))}),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();

    // Twice: a name left behind by the first run would make the second fail.
    for (int run = 0; run < 2; run++) {
        Evaluation call("\\MEXT");
        ASSERT_EQ(call.status(), AE_OK) << "run " << run << "\n" << capture_.Text();
        EXPECT_EQ(call.integer(), 0x55u) << "run " << run;
    }
    EXPECT_EQ(Reports(), 0u) << capture_.Text();
    EXPECT_EQ(NodeAt("\\NONE"), nullptr);
    EXPECT_EQ(NodeAt("\\_SB.DEV0.NOPE"), nullptr);
    ASSERT_NE(NodeAt("\\_SB.DEV0"), nullptr);
    EXPECT_EQ(NodeAt("\\_SB.DEV0")->type, ACPI_TYPE_DEVICE);
    EXPECT_EQ(IntegerAt("\\_SB.DEV0._UID"), 2u);
}

TEST_F(ModuleLevel, ATableExtendsADeviceThatAnEarlierTableDeclared)
{
    // A thermal SSDT adds its data vault to the DSDT's IETM device.
    const std::vector<uint8_t> vault = {0xE5, 0x1F, 0x94, 0x00, 0x01, 0x00, 0x00, 0x00, 0x7A};
    const uint32_t dsdt = InstallDsdt({Scope("\\_SB", {Device("IETM", {Name("_HID", String("INTC1040"))})})});
    ASSERT_EQ(Load(dsdt), AE_OK) << capture_.Text();
    const uint32_t ssdt = Install(Ssdt({
        ExternalOf("\\_SB.IETM", ACPI_TYPE_DEVICE),
        Scope("\\_SB.IETM",
              {Name("BDV1", Package({Buffer(vault)})), Method("GDDV", 0, false, 0, {Return(NameString("BDV1"))})}),
    }));
    ASSERT_EQ(Load(ssdt), AE_OK) << capture_.Text();
    // Runs after both loads, so that the second table's package is included in the initialization
    // before GDDV returns it.
    ASSERT_EQ(AcpiNsInitializeObjects(), AE_OK) << capture_.Text();
    EXPECT_EQ(Reports(), 0u) << capture_.Text();

    ASSERT_NE(NodeAt("\\_SB.IETM"), nullptr);
    EXPECT_EQ(NodeAt("\\_SB.IETM")->type, ACPI_TYPE_DEVICE);
    // Opening a Scope on a device must not change its owner: the device stays with the first
    // table, although the second has added names below it.
    EXPECT_EQ(NodeAt("\\_SB.IETM")->owner_id, OwnerOf(dsdt));
    ASSERT_NE(NodeAt("\\_SB.IETM._HID"), nullptr) << "the device keeps what it had";

    Evaluation gddv("\\_SB.IETM.GDDV");
    ASSERT_EQ(gddv.status(), AE_OK) << capture_.Text();
    // Each of these checks guards the next access: the type before the package member, the count
    // before element 0, and the element's type before its buffer.
    ASSERT_EQ(gddv.object().type, ACPI_TYPE_PACKAGE);
    ASSERT_EQ(gddv.object().package.count, 1u);
    const AcpiObject& element = gddv.object().package.elements[0];
    ASSERT_EQ(element.type, ACPI_TYPE_BUFFER);
    // Compares length and content in one step. The data has zero bytes in the middle, so a result
    // treated as a string and cut at the first zero would not match.
    EXPECT_EQ(std::vector<uint8_t>(element.buffer.pointer, element.buffer.pointer + element.buffer.length), vault);
}

// ---------------------------------------------------------------------------
// Failed declarations and statements at module level

struct FailureCase {
    const char* name;
    // Declarations before the failing op, in the same Device.
    std::vector<Aml> first;
    // A single piece of AML that goes between the first declarations and the markers. A case that
    // needs more than one op, such as If with Else, or bytes that form no proper op, joins them
    // with Seq.
    Aml failing;
    // Reports the failure makes, each once.
    std::vector<const char*> reports;
    // What the first declarations must still be; null when there are none.
    void (*check_first)();
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ModuleLevelFailure : public ModuleLevel, public ::testing::WithParamInterface<FailureCase> {};

// The failing op sits in the middle of DEV0's package, with markers both behind it in the package
// and behind the Device. Giving up too much would end the Device early and move AFTR to the root,
// while giving up too little would leave DEV0 open and pull NEXT into it.
TEST_P(ModuleLevelFailure, CostsOnlyThatOp)
{
    const FailureCase& c = GetParam();
    const std::vector<Aml> failing_and_later = {
        c.failing,
        Name("AFTR", Integer(0xA1)),
        Method("AFTM", 0, false, 0, {Return(Integer(0xA2))}),
    };
    const uint32_t index = InstallDsdt({
        Device("DEV0", Joined(c.first, failing_and_later)),
        Name("NEXT", Integer(0xB1)),
        Scope("\\_SB", {Device("DEV1", {Name("_UID", Integer(0xB2))})}),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_TRUE(AcpiTbIsTableLoaded(index));

    ASSERT_NE(NodeAt("\\DEV0"), nullptr);
    EXPECT_EQ(NodeAt("\\DEV0")->type, ACPI_TYPE_DEVICE);
    // The rest of the Device's package stays in the Device ...
    EXPECT_EQ(IntegerAt("\\DEV0.AFTR"), 0xA1u) << capture_.Text();
    EXPECT_EQ(NodeAt("\\AFTR"), nullptr) << "a name of the Device's package moved to the root";
    ASSERT_NE(NodeAt("\\DEV0.AFTM"), nullptr);
    EXPECT_EQ(NodeAt("\\DEV0.AFTM")->type, ACPI_TYPE_METHOD);
    EXPECT_EQ(NodeAt("\\AFTM"), nullptr);
    // ... and what follows the Device loads where it belongs.
    EXPECT_EQ(IntegerAt("\\NEXT"), 0xB1u) << capture_.Text();
    EXPECT_EQ(NodeAt("\\DEV0.NEXT"), nullptr);
    EXPECT_EQ(IntegerAt("\\_SB.DEV1._UID"), 0xB2u) << capture_.Text();

    // Exactly one match is required, so an op that is tried and refused twice fails the case as
    // well. Rows with an empty list leave open what is printed.
    for (const char* report : c.reports) {
        EXPECT_EQ(Count(report), 1u) << report << "\n" << capture_.Text();
    }
    // A failed ASSERT inside the check returns from that function only, so the evaluation below
    // still runs.
    if (c.check_first) {
        c.check_first();
    }

    Evaluation call("\\DEV0.AFTM");
    ASSERT_EQ(call.status(), AE_OK) << capture_.Text();
    EXPECT_EQ(call.integer(), 0xA2u);
}

const FailureCase kFailureCases[] = {
    {"DuplicateNameOfAPackage",
     {Name("DUPN", Package({Integer(1), Integer(2)}))},
     Name("DUPN", Package({Integer(3), Integer(4), Integer(5)})),
     {"Failure creating named object [\\DEV0.DUPN]"},
     [] {
         AcpiOperandObject* package = ObjectOf("\\DEV0.DUPN");
         ASSERT_NE(package, nullptr);
         ASSERT_EQ(NodeAt("\\DEV0.DUPN")->type, ACPI_TYPE_PACKAGE);
         // The two packages differ in length and content. A duplicate that replaced the first
         // would show 3 elements starting with 3 instead of 2 starting with 1.
         ASSERT_EQ(package->package.count, 2u);
         ASSERT_NE(package->package.elements[0], nullptr);
         EXPECT_EQ(package->package.elements[0]->integer.value, 1u);
     }},
    {"DuplicateNameOfABuffer",
     {Name("DUPB", Buffer({1, 2}))},
     Name("DUPB", Buffer({9, 9, 9})),
     {"Failure creating named object [\\DEV0.DUPB]"},
     [] {
         AcpiOperandObject* buffer = ObjectOf("\\DEV0.DUPB");
         ASSERT_NE(buffer, nullptr);
         ASSERT_EQ(NodeAt("\\DEV0.DUPB")->type, ACPI_TYPE_BUFFER);
         ASSERT_EQ(buffer->buffer.length, 2u);
         EXPECT_EQ(buffer->buffer.pointer[0], 1);
     }},
    {"DuplicateNameOfAnInteger",
     {Name("DUPI", Integer(0x1111))},
     Name("DUPI", Integer(0x2222)),
     {"Failure creating named object [\\DEV0.DUPI]"},
     [] { EXPECT_EQ(IntegerAt("\\DEV0.DUPI"), 0x1111u); }},
    {"DuplicateMethod",
     {Method("DUPM", 1, false, 0, {Return(Arg(0))})},
     Method("DUPM", 0, false, 0, {Name("INMT", One()), Return(Integer(2))}),
     {"Failure creating named object [\\DEV0.DUPM]", "Skipping parse of AML opcode"},
     [] {
         AcpiOperandObject* method = ObjectOf("\\DEV0.DUPM");
         ASSERT_NE(method, nullptr);
         // Both values belong to the first declaration: one parameter, and a body as long as the
         // encoded Return(Arg(0)). The second Method takes no parameter and has a longer body, so
         // a mix of the two on one node is noticed.
         EXPECT_EQ(method->method.param_count, 1);
         EXPECT_EQ(method->method.aml_length, Return(Arg(0)).size());
         // INMT is declared in the second body. It would appear in DEV0 if the skipped body were
         // run as module-level code, or below DUPM if it were loaded into the method's scope.
         EXPECT_EQ(NodeAt("\\DEV0.INMT"), nullptr);
         EXPECT_EQ(NodeAt("\\DEV0.DUPM.INMT"), nullptr);
     }},
    {"DuplicateDevice",
     {Device("DUPD", {Name("_UID", One())})},
     Device("DUPD", {Name("_UID", Integer(2)), Name("KID2", One())}),
     {"Failure creating named object [\\DEV0.DUPD]", "Skipping parse of AML opcode"},
     [] {
         EXPECT_EQ(IntegerAt("\\DEV0.DUPD._UID"), 1u);
         EXPECT_EQ(NodeAt("\\DEV0.DUPD.KID2"), nullptr) << "the second body was skipped";
         // Had the second body been read without its own scope, its names would have ended up
         // directly in DEV0.
         EXPECT_EQ(NodeAt("\\DEV0.KID2"), nullptr);
         EXPECT_EQ(NodeAt("\\DEV0._UID"), nullptr);
     }},
    {"DuplicateOperationRegion",
     {OperationRegion("DUPR", kSystemMemory, Integer(0x1000), Integer(0x10))},
     OperationRegion("DUPR", kSystemMemory, Integer(0x2000), Integer(0x20)),
     {"Failure creating named object [\\DEV0.DUPR]"},
     [] {
         AcpiOperandObject* region = ObjectOf("\\DEV0.DUPR");
         ASSERT_NE(region, nullptr);
         ASSERT_EQ(NodeAt("\\DEV0.DUPR")->type, ACPI_TYPE_REGION);
         EXPECT_EQ(region->region.address, 0x1000u);
         EXPECT_EQ(region->region.length, 0x10u);
     }},
    // Sync level 14 is also the QWord prefix: read as an op it swallows what follows.
    {"DuplicateMutex",
     {Mutex("DUPX", 3)},
     Mutex("DUPX", 14),
     {"Failure creating named object [\\DEV0.DUPX]"},
     [] {
         AcpiOperandObject* mutex = ObjectOf("\\DEV0.DUPX");
         ASSERT_NE(mutex, nullptr);
         EXPECT_EQ(mutex->mutex.sync_level, 3);
     }},
    {"DuplicateEvent",
     {Event("DUPE")},
     Event("DUPE"),
     {"Failure creating named object [\\DEV0.DUPE]"},
     [] {
         ASSERT_NE(NodeAt("\\DEV0.DUPE"), nullptr);
         EXPECT_EQ(NodeAt("\\DEV0.DUPE")->type, ACPI_TYPE_EVENT);
         EXPECT_NE(ObjectOf("\\DEV0.DUPE"), nullptr);
     }},
    {"DuplicateAlias",
     {Name("TGTA", One()), Name("TGTB", Integer(2)), Alias("TGTA", "ALI0")},
     Alias("TGTB", "ALI0"),
     {"Failure creating named object [\\DEV0.ALI0]"},
     [] {
         AcpiNsNode* alias = NodeAt("\\DEV0.ALI0");
         ASSERT_NE(alias, nullptr);
         EXPECT_EQ(alias->type, ACPI_TYPE_LOCAL_ALIAS);
         // An alias node keeps its target node, not an operand object, in the object pointer,
         // hence the cast. It must still lead to TGTA, since the refused second Alias named TGTB.
         EXPECT_EQ(reinterpret_cast<AcpiNsNode*>(alias->object), NodeAt("\\DEV0.TGTA"));
     }},
    {"DuplicateBufferField",
     {Name("BUF0", Buffer({1, 2, 3, 4, 5, 6, 7, 8})), CreateDWordField(NameString("BUF0"), Zero(), "FLD0")},
     CreateDWordField(NameString("BUF0"), Integer(4), "FLD0"),
     {"Failure creating named object [\\DEV0.FLD0]"},
     [] {
         ASSERT_NE(NodeAt("\\DEV0.FLD0"), nullptr);
         EXPECT_EQ(NodeAt("\\DEV0.FLD0")->type, ACPI_TYPE_BUFFER_FIELD);
         AcpiOperandObject* field = ObjectOf("\\DEV0.FLD0");
         ASSERT_NE(field, nullptr);
         // The offset and length are filled in when the field's operands are evaluated, so this
         // flag has to be checked before they are compared. The refused field would have started
         // at byte 4.
         ASSERT_TRUE(field->common.flags & AOPOBJ_DATA_VALID);
         EXPECT_EQ(field->buffer_field.base_byte_offset, 0u) << "the first field, not the second";
         EXPECT_EQ(field->buffer_field.bit_length, 32u);
     }},
    {"FieldOfAMissingRegion",
     {},
     Field("NORG", FieldFlags(1, false, 0), {NamedField("FLDA", 8), NamedField("FLDB", 8)}),
     {"Could not resolve symbol [\\DEV0.NORG]"},
     [] {
         // The element names were entered before the region was looked up;
         // they stay where they belong and get no object.
         EXPECT_EQ(ObjectOf("\\DEV0.FLDA"), nullptr);
         EXPECT_EQ(ObjectOf("\\DEV0.FLDB"), nullptr);
         EXPECT_EQ(NodeAt("\\FLDA"), nullptr);
     }},
    // The Field inside the Region's operands takes the Region's own name
    // over and fails; the Region, failing too, must find its node still there.
    {"RegionWhoseAddressDeclaresAFieldOverItsName",
     {},
     OperationRegion("IPM0", 1, Field("IPM0", FieldFlags(5, false, 0), {NamedField("IPM0", 5)}), One()),
     {},
     [] { EXPECT_EQ(NodeAt("\\DEV0.IPM0"), nullptr); }},
    // The package ends inside the name: there is no body to keep.
    {"MethodCutShortByItsPackage",
     {Name("BFOR", Integer(0xBF))},
     Seq({Opcode(AML_METHOD_OP), Aml{0x02}, NameSeg("CUTM"), Aml{0x00}}),
     {},
     [] {
         // The package length byte is 2 and counts itself, so only one more byte belongs to the
         // package: the first letter of CUTM. The declaration before it must keep its value, and
         // CUTM must not get a method object.
         EXPECT_EQ(IntegerAt("\\DEV0.BFOR"), 0xBFu);
         EXPECT_EQ(ObjectOf("\\DEV0.CUTM"), nullptr);
     }},
    {"IfWithAMissingPredicate",
     {},
     Seq({If(MethodCall("\\UNDF"), {Name("INIF", One())}), Else({Name("INEL", One())})}),
     {"Skipping While/If block"},
     [] {
         // A predicate that fails is not the same as one that is false: the Else block has to be
         // skipped together with the If block. The names are looked for in DEV0 and at the root,
         // in case a block ran in the wrong scope.
         for (const char* path : {"\\DEV0.INIF", "\\DEV0.INEL", "\\INIF", "\\INEL"}) {
             EXPECT_EQ(NodeAt(path), nullptr) << path;
         }
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ModuleLevelFailure, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(ModuleLevel, TheArgumentsOfASkippedDeclarationAreNotRun)
{
    // BUMP counts its calls.  The first declarations call it; their
    // duplicates would too if their arguments were executed.
    const uint32_t index = InstallDsdt({
        Name("CNT0", Zero()),
        Method("BUMP", 0, false, 0, {Add(NameString("CNT0"), One(), NameString("CNT0")), Return(Integer(0x1000))}),
        Name("ABCD", MethodCall("BUMP")),
        Name("ABCD", MethodCall("BUMP")),
        OperationRegion("REG0", kSystemMemory, MethodCall("BUMP"), Integer(0x10)),
        OperationRegion("REG0", kSystemMemory, MethodCall("BUMP"), Integer(0x10)),
        Name("LAST", Integer(3)),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_EQ(Count("Failure creating named object [\\ABCD]"), 1u) << capture_.Text();
    EXPECT_EQ(Count("Failure creating named object [\\REG0]"), 1u) << capture_.Text();
    // One call comes from the first ABCD and one from the first REG0. If the arguments of the two
    // duplicates ran as well, the count would be 4.
    EXPECT_EQ(IntegerAt("\\CNT0"), 2u) << "the arguments of a duplicate were run";
    EXPECT_NE(NodeAt("\\ABCD"), nullptr);
    EXPECT_EQ(IntegerAt("\\LAST"), 3u);
}

// ---------------------------------------------------------------------------
// Methods that fail while called from module level

struct MethodFailure {
    const char* name;
    std::vector<Aml> body;
};

// The module-level terms that reach \BOOM, together with what must be missing afterwards. Each
// site calls \BOOM once, directly or through OUTR, and the test relies on that when it expects a
// single abort message.
struct CallSite {
    const char* name;
    std::vector<Aml> terms;
    // Names the skipped statement would have made or given a value.
    std::vector<const char*> absent;
    // The check also passes when there is no node at all, so it states only that the name holds no
    // value.
    std::vector<const char*> without_value;
    // Methods that report their abort besides \BOOM.
    std::vector<const char*> also_aborted;
};

void PrintTo(const MethodFailure& failure, std::ostream* out) { *out << failure.name; }
void PrintTo(const CallSite& site, std::ostream* out) { *out << site.name; }

// \PRES presses Control-C while BOOM runs, as the signal handler does.
const MethodFailure kMethodFailures[] = {
    {"CallsAMissingName", {Return(MethodCall("\\NONE"))}},
    {"ReadsAnUninitializedLocal", {Return(Local(0))}},
    {"IsAbortedByControlC", {MethodCall("\\PRES"), Return(One())}},
};

// Returns AE_OK although it requests the abort, so the calling method can be stopped only by the
// global flag and not by a failed status from here.
AcpiStatus PressControlC(AcpiWalkState*)
{
    AcpiGbl_AbortMethod = true;
    return AE_OK;
}

const CallSite kCallSites[] = {
    {"Statement", {MethodCall("BOOM")}, {}, {}, {}},
    {"NameValue", {Name("CALL", MethodCall("BOOM"))}, {}, {"\\CALL"}, {}},
    {"StoreSource", {Store(MethodCall("BOOM"), NameString("RES0"))}, {}, {}, {}},
    {"OperandWithATarget", {Add(MethodCall("BOOM"), One(), NameString("RES0"))}, {}, {}, {}},
    {"IfPredicate",
     {If(MethodCall("BOOM"), {Name("INIF", One())}), Else({Name("INEL", One())})},
     {"\\INIF", "\\INEL"},
     {},
     {}},
    {"NestedCall", {MethodCall("OUTR")}, {}, {}, {"Aborting method \\OUTR"}},
};

// Each way of failing is combined with each call site, 3 x 6 = 18 tests, because a failure has to
// be cleaned up differently depending on the statement that is waiting for the value.
class FailingMethodAtModuleLevel
    : public ModuleLevel,
      public ::testing::WithParamInterface<std::tuple<MethodFailure, CallSite>> {
protected:
    // The base set-up has to come first, since it creates the root node under which \PRES is
    // entered. \PRES must be there before the test loads its table, whose BOOM may call it.
    void SetUp() override
    {
        ModuleLevel::SetUp();
        // \PRES is a built-in method, made the way the host makes _OSI.
        AcpiOperandObject* method = AcpiUtCreateInternalObjectDbg("module_level_test", 0, ACPI_NAMESPACE,
                                                                  ACPI_TYPE_METHOD);
        // The method has no AML. This flag makes the interpreter call the dispatch function
        // instead of parsing a body.
        method->method.info_flags = ACPI_METHOD_INTERNAL_ONLY;
        method->method.dispatch = PressControlC;
        char* internal = nullptr;
        ASSERT_EQ(AcpiNsInternalizeName("\\PRES", &internal), AE_OK);
        AcpiNsNode* node = nullptr;
        // Looking the name up in load pass 1 mode is what creates it. The result is only expected,
        // not asserted, so that the internal name below is freed even if the lookup fails; the
        // node is asserted after that.
        EXPECT_EQ(AcpiNsLookupFromNode(nullptr, internal, ACPI_TYPE_METHOD, ACPI_IMODE_LOAD_PASS1,
                                       ACPI_NS_DONT_OPEN_SCOPE, nullptr, &node),
                  AE_OK);
        AcpiUtFreeAndTrack(internal, ACPI_NAMESPACE, "module_level_test", 0);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(AcpiNsAttachObject(node, method, ACPI_TYPE_METHOD), AE_OK);
        // Attaching gave the node a reference of its own. The one from creation is dropped here,
        // so that tearing down the namespace frees the object.
        AcpiUtRemoveReference(method);
    }
    // The flag is global and would abort methods in later tests, so it is cleared even after the
    // expectation has failed, and before the base class takes the namespace down.
    void TearDown() override
    {
        EXPECT_FALSE(AcpiGbl_AbortMethod) << "an abort request outlived the load";
        AcpiGbl_AbortMethod = false;
        ModuleLevel::TearDown();
    }
};

// BOOM fails in one of several ways while a statement waits for its value. That statement must be
// dropped without storing anything or running a branch, while the load itself succeeds and
// continues with the next term.
TEST_P(FailingMethodAtModuleLevel, IsReportedAndForgiven)
{
    const MethodFailure& failure = std::get<0>(GetParam());
    const CallSite& site = std::get<1>(GetParam());
    const std::vector<Aml> before = {
        Name("BFOR", Integer(0xBF)),
        Name("RES0", Integer(0x33)),
        Method("BOOM", 0, false, 0, failure.body),
        Method("OUTR", 0, false, 0, {Return(MethodCall("BOOM"))}),
    };
    const std::vector<Aml> later = {
        Name("AFTR", Integer(0xA1)),
        Device("DEVA", {Name("_UID", Integer(4))}),
        Method("LATE", 0, false, 0, {Return(Integer(0x77))}),
    };
    const uint32_t index = InstallDsdt(Joined(Joined(before, site.terms), later));
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_TRUE(AcpiTbIsTableLoaded(index));

    // One message per failure: a statement that was retried after the abort would call BOOM again
    // and report it twice.
    EXPECT_EQ(Count("Aborting method \\BOOM"), 1u) << capture_.Text();
    for (const char* report : site.also_aborted) {
        EXPECT_EQ(Count(report), 1u) << capture_.Text();
    }
    for (const char* path : site.absent) {
        EXPECT_EQ(NodeAt(path), nullptr) << path;
    }
    for (const char* path : site.without_value) {
        EXPECT_EQ(ObjectOf(path), nullptr) << path;
    }

    EXPECT_EQ(IntegerAt("\\BFOR"), 0xBFu);
    // RES0 is the target in the StoreSource and OperandWithATarget sites. It must keep its
    // starting value even though the store or the addition had already begun when BOOM failed.
    EXPECT_EQ(IntegerAt("\\RES0"), 0x33u) << "the failed statement stored nothing";
    ASSERT_NE(NodeAt("\\BOOM"), nullptr);
    EXPECT_EQ(IntegerAt("\\AFTR"), 0xA1u) << capture_.Text();
    EXPECT_EQ(IntegerAt("\\DEVA._UID"), 4u);
    Evaluation late("\\LATE");
    ASSERT_EQ(late.status(), AE_OK) << capture_.Text();
    EXPECT_EQ(late.integer(), 0x77u);

    // Nothing of the failure lingers for the next table.
    const uint32_t next = Install(Ssdt({Scope("\\DEVA", {Name("SSDN", Integer(0x5D))})}));
    ASSERT_EQ(Load(next), AE_OK) << capture_.Text();
    EXPECT_TRUE(AcpiTbIsTableLoaded(next));
    EXPECT_EQ(IntegerAt("\\DEVA.SSDN"), 0x5Du);
}

INSTANTIATE_TEST_SUITE_P(Sites, FailingMethodAtModuleLevel,
                         ::testing::Combine(::testing::ValuesIn(kMethodFailures), ::testing::ValuesIn(kCallSites)),
                         [](const ::testing::TestParamInfo<std::tuple<MethodFailure, CallSite>>& info) {
                             // Produces names such as CallsAMissingNameFromNestedCall, which stay
                             // unique as long as the names within each list are.
                             return std::string(std::get<0>(info.param).name) + "From" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace

namespace {

TEST_F(ModuleLevel, AnOperandThatFailsGivesUpItsStatementBeforeTheOperatorRuns)
{
    // FLD0 is a name without an object (its field could not be made): the
    // inner Add fails, and the outer one must not run on a missing operand.
    const uint32_t index = InstallDsdt({
        Name("VALU", Integer(7)),
        Field("NORG", FieldFlags(1, false, 0), {NamedField("FLD0", 8)}),
        Op(AML_ADD_OP, {Op(AML_ADD_OP, {NameString("FLD0"), One(), Zero()}), One(), NameString("VALU")}),
        // A statement that fails alone is done with; the next one runs.
        Op(AML_ADD_OP, {NameString("FLD0"), One(), NameString("VALU")}),
        Op(AML_ADD_OP, {NameString("VALU"), One(), NameString("VALU")}),
        Name("AFTR", One()),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    // Only the last Add may store: 7 + 1 = 8. The two statements that read FLD0 also have VALU as
    // their target, so a wrong result here would point to one of them having run.
    EXPECT_EQ(IntegerAt("\\VALU"), 8u) << capture_.Text();
    EXPECT_EQ(IntegerAt("\\AFTR"), 1u);
    // These two messages would show that an operator had been started with fewer operands than it
    // needs, even if VALU happened to come out right.
    EXPECT_EQ(Count("Result stack is empty"), 0u) << capture_.Text();
    EXPECT_EQ(Count("Missing or null operand"), 0u) << capture_.Text();
}

}  // namespace

namespace {

// A table load holds the namespace mutex while its top-level code runs:
// operators that look a name up must not ask for it again.
TEST_F(ModuleLevel, OperatorsThatLookNamesUpRunWhileTheTableLoads)
{
    // DerefOf with a string looks the name up at run time, once directly at module level and once
    // inside LOOK, so both paths run during the load. BYNM is stored before the last statement
    // changes VALU.
    const uint32_t index = InstallDsdt({
        Name("VALU", Integer(7)),
        Name("BYNM", Zero()),
        Name("HAVE", Zero()),
        Name("MISS", Zero()),
        Method("LOOK", 0, false, 0, {Return(Op(AML_DEREF_OF_OP, {String("VALU")}))}),
        Store(Op(AML_DEREF_OF_OP, {String("VALU")}), NameString("BYNM")),
        Store(Op(AML_COND_REF_OF_OP, {NameString("VALU"), NullName()}), NameString("HAVE")),
        Store(Op(AML_COND_REF_OF_OP, {NameString("NONE"), NullName()}), NameString("MISS")),
        Op(AML_ADD_OP, {MethodCall("LOOK"), One(), NameString("VALU")}),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_EQ(IntegerAt("\\BYNM"), 7u) << capture_.Text();
    // CondRefOf yields an Integer with its bits all set when the name exists, 64 of them here, and
    // zero when it does not. Its target is null, so only this truth value is stored.
    EXPECT_EQ(IntegerAt("\\HAVE"), ~uint64_t{0}) << capture_.Text();
    EXPECT_EQ(IntegerAt("\\MISS"), 0u) << capture_.Text();
    // LOOK returns 7 and the Add stores 7 + 1 = 8. A failed lookup in the method would have
    // dropped the statement and left 7.
    EXPECT_EQ(IntegerAt("\\VALU"), 8u) << capture_.Text();
    EXPECT_EQ(Count("already acquired"), 0u) << capture_.Text();
}

}  // namespace

namespace {

// A package that names itself, or two that name each other: resolving the
// names must end, and no package may end up holding itself.
TEST_F(ModuleLevel, PackagesThatNameThemselvesResolveOnce)
{
    // SELF names itself twice, which tries the resolution again after the first time. PKGA names
    // PKGB before PKGB is declared, and PKGB names PKGA in return, so the loop closes only with
    // the later declaration.
    const uint32_t index = InstallDsdt({
        Name("SELF", Package({NameString("SELF"), One(), NameString("SELF")})),
        Name("PKGA", Package({NameString("PKGB")})),
        Name("PKGB", Package({NameString("PKGA"), Integer(2)})),
        Name("SIZE", Zero()),
        Name("SIZB", Zero()),
        Store(Op(AML_SIZE_OF_OP, {NameString("SELF")}), NameString("SIZE")),
        Store(Op(AML_SIZE_OF_OP, {Op(AML_DEREF_OF_OP, {Op(AML_INDEX_OP, {NameString("PKGA"), Zero(), NullName()})})}),
              NameString("SIZB")),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_EQ(IntegerAt("\\SIZE"), 3u) << capture_.Text();
    // Index refers to element 0 of PKGA and DerefOf follows it to PKGB, whose size is 2. This
    // shows that the forward name was resolved to the package itself.
    EXPECT_EQ(IntegerAt("\\SIZB"), 2u) << capture_.Text();
    ASSERT_EQ(AcpiNsInitializeObjects(), AE_OK) << capture_.Text();
    // Teardown frees every package: the leak check holds it to that.
}

}  // namespace

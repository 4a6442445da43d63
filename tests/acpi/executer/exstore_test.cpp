// The store engine seen from AML: a DSDT loaded the way start-up loads it,
// one method run, then the named objects it stored into (or failed to store
// into) and the table image examined.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/acpi/executer/operator_fixture.h"
#include "tests/acpi/namespace/load_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// Arg0 of every \STOR run: a value that only fits in 64 bits.
constexpr uint64_t kWideValue = 0x123456789ABCDEF0;

// Values written the way Describe prints them, so that a mismatch shows both sides.
std::string Int(uint64_t value) { return Describe(IntegerValue(value)); }
// A backslash-free text in, the printed String value out. The argument goes through the same
// StringValue and Describe pair for expected values, so text and length are both part of the
// comparison.
std::string Str(const std::string& text) { return Describe(StringValue(text)); }
std::string Buf(const std::vector<uint8_t>& bytes) { return Describe(BufferValue(bytes)); }
// For objects of which only the type is compared, such as MTX0 and EVT0, and for the start of the
// text that ValueAt gives for a node holding nothing, such as DEV0.
std::string Kind(AcpiObjectType type) { return Describe(type, 0, {}); }
// The elements arrive already printed, by Int, Str, Buf or Pkg itself, so nested Packages work.
// Show ends in this same function, which keeps the expected and the actual text in one format.
std::string Pkg(const std::vector<std::string>& elements)
{
    std::string text = "Package {";
    for (size_t i = 0; i < elements.size(); i++) {
        // The parentheses matter: without them the + would bind to the "" branch alone, and each
        // element after the first would print as a bare separator. Elements a and b give "Package
        // {a, b}".
        text += (i ? ", " : "") + elements[i];
    }
    return text + "}";
}
// Stands for a null pointer, as in a Package slot that was never given an element, or a method
// that returned nothing.
const std::string kEmpty = "empty";

// The whole value of an object, Package elements included.
std::string Show(const AcpiOperandObject* object)
{
    // Null has to be handled before the checks below, which look into the object. It is a legal
    // value here, since a Package may have slots without an element.
    if (!object) {
        return kEmpty;
    }
    // common.type belongs to operand objects, so the descriptor type is tested before that field
    // is read. Anything else becomes a text that no expected value matches, and the test fails
    // with a readable message instead of misreading memory.
    if (AcpiGetDescriptorType(object) != ACPI_DESC_TYPE_OPERAND) {
        return "[not an operand object]";
    }
    if (object->common.type != ACPI_TYPE_PACKAGE) {
        return Describe(object);
    }
    std::vector<std::string> elements;
    for (uint32_t i = 0; i < object->package.count; i++) {
        // The recursion ends at null, at a non-operand or at an object that is not a Package, so
        // Packages given to it must not contain themselves. An empty Package gives "Package {}".
        elements.push_back(Show(object->package.elements[i]));
    }
    return Pkg(elements);
}

// Every String in the value ends with its terminator.
void ExpectTerminated(const AcpiOperandObject* object)
{
    // Null and foreign descriptors pass silently here, because Show already reports them in the
    // text that is compared.
    if (!object || AcpiGetDescriptorType(object) != ACPI_DESC_TYPE_OPERAND) {
        return;
    }
    // The length does not count the terminator: "ABCD" has length 4 and its terminator at index 4.
    // A String without a text pointer has nothing to check.
    if (object->common.type == ACPI_TYPE_STRING && object->string.pointer) {
        EXPECT_EQ(object->string.pointer[object->string.length], '\0') << "the text is not terminated";
    }
    if (object->common.type == ACPI_TYPE_PACKAGE) {
        for (uint32_t i = 0; i < object->package.count; i++) {
            ExpectTerminated(object->package.elements[i]);
        }
    }
}

// A RefOf term for a named object. Its meaning depends on where it is used: stored into a Local or
// passed as an argument it is a value, while as Store's target it leads back to the name.
Aml Ref(const char* name) { return Op(AML_REF_OF_OP, {NameString(name)}); }
// Index gets a null target of its own, so the reference it makes is only the operator's result.
// The cases use that result directly as the target of a Store.
Aml Index(const Aml& source, const Aml& index) { return Op(AML_INDEX_OP, {source, index, NullName()}); }
// Declared size zero and no initial bytes, which makes a Buffer of length 0. As a target it takes
// its length from the value stored; as a source it is the case that Integer conversion refuses.
Aml EmptyBuffer() { return Buffer(Zero(), std::vector<uint8_t>{}); }

// A namespace loaded from one DSDT at a time, methods run under the
// interpreter lock, and the image kept so that it can be compared with the
// bytes it was built from.
class StoreTest : public ::testing::Test {
protected:
    // The order counts. Unload first gives up the held values and the namespace, which would
    // otherwise still be in use at the last check. The integer width is a global that a 32-bit
    // case may have changed, so it goes back to the 64-bit setting for whichever test runs next.
    void TearDown() override
    {
        Unload();
        AcpiUtSetIntegerWidth(2);
        environment_.ExpectNothingInUse();
    }

    // Installs and loads the DSDT and completes its objects, as start-up does.
    void Load(const std::vector<Aml>& terms, Width width = Width::k64)
    {
        // One test may load many tables in turn. The previous namespace has to go before image_ is
        // replaced further down, because loaded Strings can point straight into that image.
        Unload();
        AcpiTbTerminate();
        // Installing a table has to be able to grow the root table list, which starts from nothing
        // after the terminate call. Without this flag the list refuses to be resized.
        AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
        // A failed ASSERT leaves only this function, not the test that called it. Callers
        // therefore have to look at HasFatalFailure before they use the namespace.
        ASSERT_EQ(AcpiNsRootInitialize(), AE_OK);
        // Set as soon as the root exists and not at the end, so that Unload also cleans up after a
        // load that fails in one of the later steps.
        loaded_ = true;

        TableOptions options;
        // The width doubles as the table revision, and the same number goes to
        // AcpiUtSetIntegerWidth below. The table header and the interpreter's global width
        // therefore agree.
        options.revision = static_cast<uint8_t>(width);
        // Two copies are kept: original_ is never handed to the table code and serves as the
        // reference, while image_ is the memory that gets installed and could be written into.
        original_ = AsString(Dsdt(terms, options));
        registration_.reset();  // the copy below may move the image
        image_ = original_;
        registration_.emplace(image_.data(), image_.size());
        // The buffer's own address plays the part of the physical address. From here until the
        // table is dropped, image_ must not be assigned or resized, or the installed table would
        // refer to memory that is gone.
        const auto address = static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(image_.data()));
        ASSERT_EQ(AcpiTbInstallStandardTable(address, ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, false, true,
                                             &table_index_),
                  AE_OK);
        AcpiGbl_DsdtIndex = table_index_;
        // The width has to be right before the load and before any method runs, since it decides
        // how many bytes or digits an Integer has: 4 bytes or 8 digits in 32-bit mode, 8 bytes or
        // 16 digits in 64-bit mode.
        AcpiUtSetIntegerWidth(static_cast<uint8_t>(width));
        ASSERT_EQ(AcpiNsLoadTable(table_index_, AcpiGbl_RootNode), AE_OK) << capture_.Take();
        ASSERT_EQ(AcpiNsInitializeObjects(), AE_OK) << capture_.Take();
        // Drops what loading printed, so that the output a test takes after running a method comes
        // from that method alone. Check searches it for an error message.
        capture_.Take();
    }

    void Unload()
    {
        // Both Load and TearDown call this, so a second call, or one before any load, must do
        // nothing. It also means that held_ is emptied only after a successful start of Load;
        // NewInteger and Run belong after it.
        if (!loaded_) {
            return;
        }
        // Each entry stands for exactly one reference. An object returned by two runs is in the
        // list twice and is released twice. This comes before the namespace is torn down, while
        // everything the objects refer to still exists.
        for (AcpiOperandObject* object : held_) {
            AcpiUtRemoveReference(object);
        }
        held_.clear();
        UnloadEverything();
        loaded_ = false;
    }

    // Runs a method; its return value, if any, is kept until the next load.
    AcpiStatus Run(const char* path, std::vector<AcpiOperandObject*> parameters = {},
                   AcpiOperandObject** return_object = nullptr)
    {
        // Starts as null, so a method without a return value leaves null for the caller. A method
        // that does return one is recognised by the status AE_CTRL_RETURN_VALUE, not AE_OK.
        AcpiOperandObject* value = nullptr;
        const AcpiStatus status = ExecuteMethod(path, std::move(parameters), &value);
        // The reference passes to held_, whatever the status was. Callers get a borrowed pointer
        // that stays good until the next Load or TearDown and must not release it themselves.
        if (value) {
            held_.push_back(value);
        }
        if (return_object) {
            *return_object = value;
        }
        return status;
    }

    // The paths are absolute and no parent scopes are searched, so a misspelt name is not answered
    // by an object of that name elsewhere. A miss records a failure and gives null, which the
    // callers below have to handle.
    static AcpiNsNode* Node(const char* path)
    {
        AcpiNsNode* node = nullptr;
        EXPECT_EQ(AcpiNsGetNode(nullptr, path, ACPI_NS_NO_UPSEARCH, &node), AE_OK) << path;
        return node;
    }

    // Borrowed, with no reference added: a store that replaces the object can free it. Null means
    // either that there is no node or that the node holds no object, as with DEV0.
    static AcpiOperandObject* ObjectAt(const char* path)
    {
        AcpiNsNode* node = Node(path);
        return node ? static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node)) : nullptr;
    }

    // The named object's value; the node must carry the type of its object.
    static std::string ValueAt(const char* path)
    {
        // Each of the three outcomes is a different text: no node, a node without an object (its
        // type is then taken from the node), or the object's whole value. The comparison in the
        // caller so tells them apart.
        AcpiNsNode* node = Node(path);
        if (!node) {
            return "no node";
        }
        auto* object = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
        if (!object) {
            return Kind(node->type) + " without an object";
        }
        // A store that replaces an object has to change the node's type as well. After ToHexString
        // into NINT, for example, both must say String; a node still marked Integer would make
        // later code treat the String as a number.
        EXPECT_EQ(AcpiUtGetTypeName(node->type), AcpiUtGetTypeName(object->common.type))
            << path << ": the node's type is not its object's";
        ExpectTerminated(object);
        return Show(object);
    }

    // The table as installed, which the stores must never have written into.
    void ExpectTableUnchanged()
    {
        // table_index_ starts as ACPI_UINT32_MAX, so this also catches a call made before any
        // table was installed.
        ASSERT_LT(table_index_, AcpiGbl_RootTableList.count);
        const AcpiTableHeader* table = AcpiGbl_RootTableList.descriptors[table_index_].pointer;
        ASSERT_NE(table, nullptr);
        // The comparison covers the header and the whole body, as many bytes as were built. Both
        // sides are printed in hexadecimal, so a failure shows which byte changed.
        const std::string installed(reinterpret_cast<const char*>(table), original_.size());
        EXPECT_EQ(HexBytes(reinterpret_cast<const uint8_t*>(installed.data()), installed.size()),
                  HexBytes(reinterpret_cast<const uint8_t*>(original_.data()), original_.size()))
            << "the table image was written into";
    }

    // Whether a String's text lies inside the installed table image.
    bool TextInTable(const AcpiOperandObject* string) const
    {
        // A half-open range: the address just past the last byte of the image does not count as
        // inside.
        const auto* begin = reinterpret_cast<const char*>(AcpiGbl_RootTableList.descriptors[table_index_].pointer);
        const char* text = string->string.pointer;
        return text >= begin && text < begin + original_.size();
    }

    // The creation reference goes to held_, so the object lives through the method call it is
    // passed to and is released by Unload. The caller owns nothing.
    AcpiOperandObject* NewInteger(uint64_t value)
    {
        AcpiOperandObject* object = AcpiUtCreateIntegerObject(value);
        held_.push_back(object);
        return object;
    }

    // Members are destroyed in reverse order of declaration. leak_check_ therefore goes after the
    // private members below, which by then have freed their memory, and before capture_ and
    // environment_, which still exist while it checks. Keep this order when adding a member.
    WalkEnvironment environment_;
    CapturedOutput capture_;
    LeakCheck leak_check_;  // checked when it is destroyed, after TearDown

private:
    bool loaded_ = false;
    // The bytes as built, used only for comparison and for the image's size.
    std::string original_;
    std::string image_;
    std::optional<RegisteredTableMemory> registration_;  // of image_, dropped before it
    uint32_t table_index_ = ACPI_UINT32_MAX;
    // One reference per entry, owned by the fixture: return values from Run and arguments from
    // NewInteger.
    std::vector<AcpiOperandObject*> held_;
};

// The named objects every case starts from.
std::vector<Aml> CommonObjects()
{
    // Built anew for every case, so no case sees what an earlier one stored. The sizes are chosen
    // for the edges: NBF0 has length 0, NBUF has 4 bytes for cutting and filling, and NPKG has two
    // elements, which makes index 2 the first one past its end.
    return {
        Name("NINT", Integer(0x55)),
        Name("NSTR", String("ABCD")),
        Name("NS10", String("ABCDEFGHIJ")),
        Name("NBUF", Buffer({0xA1, 0xA2, 0xA3, 0xA4})),
        Name("NBF0", EmptyBuffer()),
        Name("NPKG", Package({One(), String("P")})),
        Device("DEV0", {}),
        Mutex("MTX0", 0),
        Event("EVT0"),
    };
}

// These repeat the initial values in CommonObjects and have to change together with them. The
// failure cases use them to show that the target kept its value.
const std::string kNint = Int(0x55);
const std::string kNstr = Str("ABCD");
const std::string kNbuf = Buf({0xA1, 0xA2, 0xA3, 0xA4});
const std::string kNpkg = Pkg({Int(1), Str("P")});
// Built in the same form as ValueAt's text for a node without an object; the two must stay alike.
const std::string kDev0 = Kind(ACPI_TYPE_DEVICE) + " without an object";

// One store: \STOR(kWideValue) runs `body`; `helper` (if any) is the body
// of \HLP_ with one argument, for stores through an Arg.
struct StoreCase {
    // The cases are written as positional initializers, so the order of these fields is part of
    // every table below. A new field belongs at the end, with a default.
    const char* what;
    std::vector<Aml> body;
    // Written without the leading backslash, which Check adds. In cases about Locals or constants
    // it is only a bystander that must not change.
    const char* target;      // the named object examined afterwards
    std::string after;       // its value afterwards: after a failure, the one it had
    // The default also accepts AE_CTRL_RETURN_VALUE, since a body with a Return ends in that
    // status.
    AcpiStatus status = AE_OK;
    // Looked at only when a failure is expected. Left empty it matches any output, as in the case
    // of the empty Buffer stored into an Integer.
    std::string message = {};  // part of what a failure prints
    Width width = Width::k64;
    // False means not checked; it does not claim that the object was replaced.
    bool kept = false;  // the node still holds the object it had (written in place)
    std::vector<Aml> helper = {};
    std::string returned = {};  // what \STOR returns, when checked
};

class StoreCases : public StoreTest {
protected:
    // Loads the common objects plus the case's methods, runs \STOR once, then checks in turn the
    // status, the target's value, its identity, the returned value and the table image. A failed
    // value check does not stop the later ones, so one run reports everything that went wrong.
    void Check(const StoreCase& c)
    {
        SCOPED_TRACE(c.what);
        std::vector<Aml> terms = CommonObjects();
        if (!c.helper.empty()) {
            terms.push_back(Method("HLP_", 1, false, 0, c.helper));
        }
        terms.push_back(Method("STOR", 1, false, 0, c.body));
        Load(terms, c.width);
        // This asks about the whole test, not just this case: after one fatal failure every later
        // case in the same table also stops here.
        if (HasFatalFailure()) {
            return;
        }
        const std::string target = std::string("\\") + c.target;
        // Taken before the run and used afterwards only as an address. It must not be read then,
        // because a store that replaces the object may have freed it. For DEV0 both addresses are
        // null.
        const AcpiOperandObject* before = ObjectAt(target.c_str());

        AcpiOperandObject* value = nullptr;
        // Every body gets the wide value as Arg0, including those that never use it, so one method
        // signature serves all cases.
        const AcpiStatus status = Run("\\STOR", {NewInteger(kWideValue)}, &value);
        // Taken right after the run, before the checks, so that every failure message below can
        // show what the interpreter printed.
        const std::string output = capture_.Take();
        if (c.status == AE_OK) {
            EXPECT_TRUE(status == AE_OK || status == AE_CTRL_RETURN_VALUE)
                << AcpiFormatException(status) << "\n" << output;
        } else {
            // The names of the statuses are compared instead of their numbers, so a mismatch can
            // be read without looking codes up.
            EXPECT_STREQ(AcpiFormatException(status), AcpiFormatException(c.status)) << output;
            EXPECT_NE(output.find(c.message), std::string::npos) << "no \"" << c.message << "\" in:\n" << output;
        }
        EXPECT_EQ(ValueAt(target.c_str()), c.after) << c.target;
        if (c.kept) {
            EXPECT_EQ(ObjectAt(target.c_str()), before) << c.target << " no longer holds the object it had";
        }
        // An empty text cannot be a real expectation, since a missing value prints as "empty"; it
        // is free to mean that the return value is not checked.
        if (!c.returned.empty()) {
            EXPECT_EQ(Show(value), c.returned) << "the value \\STOR returned";
            ExpectTerminated(value);
        }
        ExpectTableUnchanged();
    }

    void CheckAll(const std::vector<StoreCase>& cases)
    {
        for (const StoreCase& c : cases) {
            Check(c);
        }
    }
};

// The named object keeps its type and its identity: every case here sets kept, so the converted
// value has to land in the object that the node already had. The conversion that fails leaves the
// old value, 0x55, in place.
TEST_F(StoreCases, StoreConvertsToTheTypeOfANamedIntegerStringOrBuffer)
{
    // The two widths give different results for the same source. The text "123456789" stores
    // 0x123456789 with 64 bits, but only its first eight digits, 0x12345678, with 32 bits.
    const Width k32 = Width::k32;
    const Width k64 = Width::k64;
    // Buffers and Integers convert lowest byte first: {1, 2, 3} becomes 0x030201, and
    // 0x11223344556677 fills four bytes with 77 66 55 44. Text is read as hexadecimal even without
    // a prefix, so Mid of "ABCDEFG" from 1 for 3 gives "BCD" and stores 0xBCD.
    CheckAll({
        // Named Integer.
        {"Integer into Integer", {Store(Integer(0x1234), NameString("NINT"))}, "NINT", Int(0x1234), AE_OK, {}, k64,
         true},
        {"wide Integer into Integer", {Store(Arg(0), NameString("NINT"))}, "NINT", Int(kWideValue), AE_OK, {}, k64,
         true},
        {"wide Integer into Integer, 32-bit: cut to 32 bits", {Store(Arg(0), NameString("NINT"))}, "NINT",
         Int(0x9ABCDEF0), AE_OK, {}, k32, true},
        {"String into Integer: hexadecimal text", {Store(String("1A2B"), NameString("NINT"))}, "NINT", Int(0x1A2B),
         AE_OK, {}, k64, true},
        {"String with a 0x prefix into Integer", {Store(String("0x1F"), NameString("NINT"))}, "NINT", Int(0x1F),
         AE_OK, {}, k64, true},
        {"nine digits into Integer, 32-bit", {Store(String("123456789"), NameString("NINT"))}, "NINT",
         Int(0x12345678), AE_OK, {}, k32, true},
        {"nine digits into Integer, 64-bit", {Store(String("123456789"), NameString("NINT"))}, "NINT",
         Int(0x123456789), AE_OK, {}, k64, true},
        {"Buffer into Integer", {Store(Buffer({1, 2, 3}), NameString("NINT"))}, "NINT", Int(0x030201), AE_OK, {},
         k64, true},
        {"5-byte Buffer into Integer, 32-bit", {Store(Buffer({1, 2, 3, 4, 5}), NameString("NINT"))}, "NINT",
         Int(0x04030201), AE_OK, {}, k32, true},
        {"5-byte Buffer into Integer, 64-bit", {Store(Buffer({1, 2, 3, 4, 5}), NameString("NINT"))}, "NINT",
         Int(0x0504030201), AE_OK, {}, k64, true},
        {"empty Buffer into Integer cannot be converted", {Store(EmptyBuffer(), NameString("NINT"))}, "NINT", kNint,
         AE_AML_BUFFER_LIMIT, {}, k64, true},

        // Named String (its text is the table's).
        {"Integer into String, 64-bit: 16 digits", {Store(Integer(0x1234), NameString("NSTR"))}, "NSTR",
         Str("0000000000001234"), AE_OK, {}, k64, true},
        {"Integer into String, 32-bit: 8 digits", {Store(Integer(0x1234), NameString("NSTR"))}, "NSTR",
         Str("00001234"), AE_OK, {}, k32, true},
        {"short String into 10-character String", {Store(String("AB"), NameString("NS10"))}, "NS10", Str("AB"),
         AE_OK, {}, k64, true},
        {"long String into short String", {Store(String("LONGER TEXT"), NameString("NSTR"))}, "NSTR",
         Str("LONGER TEXT"), AE_OK, {}, k64, true},
        {"empty String into String", {Store(String(""), NameString("NSTR"))}, "NSTR", Str(""), AE_OK, {}, k64, true},
        {"Buffer into String", {Store(Buffer({1, 2}), NameString("NSTR"))}, "NSTR", Str("0x01 0x02"), AE_OK, {},
         k64, true},
        {"empty Buffer into String", {Store(EmptyBuffer(), NameString("NSTR"))}, "NSTR", Str(""), AE_OK, {}, k64,
         true},

        // Named Buffer: its length stays.
        {"short Buffer into 4-byte Buffer: zero filled", {Store(Buffer({1, 2}), NameString("NBUF"))}, "NBUF",
         Buf({1, 2, 0, 0}), AE_OK, {}, k64, true},
        {"6-byte Buffer into 4-byte Buffer: cut", {Store(Buffer({1, 2, 3, 4, 5, 6}), NameString("NBUF"))}, "NBUF",
         Buf({1, 2, 3, 4}), AE_OK, {}, k64, true},
        {"empty Buffer into 4-byte Buffer", {Store(EmptyBuffer(), NameString("NBUF"))}, "NBUF", Buf({0, 0, 0, 0}),
         AE_OK, {}, k64, true},
        {"Integer into 4-byte Buffer", {Store(Integer(0x11223344556677), NameString("NBUF"))}, "NBUF",
         Buf({0x77, 0x66, 0x55, 0x44}), AE_OK, {}, k64, true},
        {"short String into 4-byte Buffer: its terminator, then zeros", {Store(String("AB"), NameString("NBUF"))},
         "NBUF", Buf({'A', 'B', 0, 0}), AE_OK, {}, k64, true},
        {"long String into 4-byte Buffer", {Store(String("ABCDEF"), NameString("NBUF"))}, "NBUF",
         Buf({'A', 'B', 'C', 'D'}), AE_OK, {}, k64, true},
        {"Buffer into an empty Buffer takes the source's length", {Store(Buffer({1, 2, 3}), NameString("NBF0"))},
         "NBF0", Buf({1, 2, 3}), AE_OK, {}, k64, true},
        {"Integer into an empty Buffer, 32-bit: 4 bytes", {Store(Integer(0x1234), NameString("NBF0"))}, "NBF0",
         Buf({0x34, 0x12, 0, 0}), AE_OK, {}, k32, true},
        {"Integer into an empty Buffer, 64-bit: 8 bytes", {Store(Integer(0x1234), NameString("NBF0"))}, "NBF0",
         Buf({0x34, 0x12, 0, 0, 0, 0, 0, 0}), AE_OK, {}, k64, true},

        // Operators whose target converts like Store's.
        {"Add into a String", {Op(AML_ADD_OP, {Integer(0x30), One(), NameString("NSTR")})}, "NSTR",
         Str("0000000000000031"), AE_OK, {}, k64, true},
        {"Add into a 4-byte Buffer", {Op(AML_ADD_OP, {One(), Integer(2), NameString("NBUF")})}, "NBUF",
         Buf({3, 0, 0, 0}), AE_OK, {}, k64, true},
        {"Mid into an Integer", {Op(AML_MID_OP, {String("ABCDEFG"), One(), Integer(3), NameString("NINT")})},
         "NINT", Int(0xBCD), AE_OK, {}, k64, true},
        {"Concatenate into an Integer", {Op(AML_CONCATENATE_OP, {String("12"), String("34"), NameString("NINT")})},
         "NINT", Int(0x1234), AE_OK, {}, k64, true},
    });
}

// The conversion operators do not convert to the target's type as Store does. Whether the object
// is reused depends on its type matching the result: if it differs, ToInteger into NSTR leaves an
// Integer there; if it matches, the value goes into the existing object, and a Buffer with a
// length keeps that length.
TEST_F(StoreCases, FixedTargetsReplaceAnObjectOfAnotherTypeAndFillOneOfTheirOwn)
{
    const Width k32 = Width::k32;
    const Width k64 = Width::k64;
    // Builds an operator with one operand and a named target. ToString also takes a length
    // operand, so its case is written out with Op.
    const auto to = [](uint16_t opcode, const Aml& operand, const char* target) {
        return Op(opcode, {operand, NameString(target)});
    };
    // ToBuffer of "AB" yields three bytes, terminator included: all three go into the empty NBF0,
    // while the 4-byte NBUF gets one more zero. ToInteger reads "42" as decimal 42, unlike a plain
    // Store, which reads text as hexadecimal. ToHexString puts commas between bytes where Store
    // puts spaces.
    CheckAll({
        // Another type: the node takes the operator's value and type.
        {"ToHexString into an Integer", {to(AML_TO_HEX_STRING_OP, Integer(0x1234), "NINT")}, "NINT",
         Str("0000000000001234")},
        {"ToInteger into a String", {to(AML_TO_INTEGER_OP, String("0x1F"), "NSTR")}, "NSTR", Int(0x1F)},
        {"ToInteger of decimal text into a Buffer", {to(AML_TO_INTEGER_OP, String("42"), "NBUF")}, "NBUF",
         Int(42)},
        {"ToBuffer into a String, 64-bit", {to(AML_TO_BUFFER_OP, Integer(0x1234), "NSTR")}, "NSTR",
         Buf({0x34, 0x12, 0, 0, 0, 0, 0, 0})},
        {"ToBuffer into a String, 32-bit", {to(AML_TO_BUFFER_OP, Integer(0x1234), "NSTR")}, "NSTR",
         Buf({0x34, 0x12, 0, 0}), AE_OK, {}, k32},
        {"ToDecimalString into a Buffer", {to(AML_TO_DECIMAL_STRING_OP, Integer(1234), "NBUF")}, "NBUF",
         Str("1234")},
        {"ToString into an Integer", {Op(AML_TO_STRING_OP, {Buffer({'A', 'B', 'C'}), Ones(), NameString("NINT")})},
         "NINT", Str("ABC")},
        {"FromBCD into a String", {to(AML_FROM_BCD_OP, Integer(0x1234), "NSTR")}, "NSTR", Int(1234)},
        {"ToBCD into a Buffer", {to(AML_TO_BCD_OP, Integer(1234), "NBUF")}, "NBUF", Int(0x1234)},

        // The same type: written into the object the node has.
        {"ToBuffer into a 4-byte Buffer keeps its length", {to(AML_TO_BUFFER_OP, String("AB"), "NBUF")}, "NBUF",
         Buf({'A', 'B', 0, 0}), AE_OK, {}, k64, true},
        {"ToBuffer into an empty Buffer takes the whole value", {to(AML_TO_BUFFER_OP, String("AB"), "NBF0")},
         "NBF0", Buf({'A', 'B', 0}), AE_OK, {}, k64, true},
        {"ToBuffer of 6 bytes into a 4-byte Buffer", {to(AML_TO_BUFFER_OP, Buffer({1, 2, 3, 4, 5, 6}), "NBUF")},
         "NBUF", Buf({1, 2, 3, 4}), AE_OK, {}, k64, true},
        {"ToHexString into a String", {to(AML_TO_HEX_STRING_OP, Buffer({1, 2}), "NSTR")}, "NSTR",
         Str("0x01,0x02"), AE_OK, {}, k64, true},
        {"ToDecimalString into a longer String", {to(AML_TO_DECIMAL_STRING_OP, Integer(255), "NS10")}, "NS10",
         Str("255"), AE_OK, {}, k64, true},
        {"ToInteger into an Integer", {to(AML_TO_INTEGER_OP, Buffer({1, 2}), "NINT")}, "NINT", Int(0x0201), AE_OK,
         {}, k64, true},
        {"ToBCD into an Integer", {to(AML_TO_BCD_OP, Integer(99), "NINT")}, "NINT", Int(0x99), AE_OK, {}, k64,
         true},

        // A named Package takes nothing from them.
        {"ToHexString into a Package", {to(AML_TO_HEX_STRING_OP, Integer(5), "NPKG")}, "NPKG", kNpkg,
         AE_AML_TARGET_TYPE, "Target must be [Buffer/Integer/String/Reference], found [Package] (NPKG)", k64, true},
    });
}

// CopyObject takes over both type and size, so a 2-byte Buffer copied into the 4-byte NBUF leaves
// 2 bytes, not 4. Store into a Package is the stricter counterpart: a Package source is copied in,
// anything else is refused and the old elements stay.
TEST_F(StoreCases, CopyObjectReplacesAndPackagesTakeOnlyPackages)
{
    const Width k64 = Width::k64;
    // The first step of the copy test. Local0 holds {7, 8}, is stored into NPKG, and then has its
    // element 0 set to 9. NPKG must still show {7, 8}; a shared Package would show {9, 8}.
    const Aml copy_into_local = Store(Package({Integer(7), Integer(8)}), Local(0));
    // Two statuses tell which side is wrong. AE_AML_OPERAND_TYPE is for a source that cannot
    // become an Integer, String or Buffer, such as a Package or a RefOf. AE_AML_TARGET_TYPE is for
    // a target that cannot take the value, such as a Package given an Integer, or a Device, Mutex
    // or Event.
    CheckAll({
        {"CopyObject of a Package into an Integer", {Op(AML_COPY_OBJECT_OP, {Package({One(), String("X")}),
                                                                             NameString("NINT")})},
         "NINT", Pkg({Int(1), Str("X")})},
        {"CopyObject of a String into a Buffer", {Op(AML_COPY_OBJECT_OP, {String("XY"), NameString("NBUF")})},
         "NBUF", Str("XY")},
        {"CopyObject of a short Buffer into a Buffer: no zero fill",
         {Op(AML_COPY_OBJECT_OP, {Buffer({1, 2}), NameString("NBUF")})}, "NBUF", Buf({1, 2})},
        {"CopyObject of an Integer into a Package", {Op(AML_COPY_OBJECT_OP, {Integer(7), NameString("NPKG")})},
         "NPKG", Int(7)},
        {"CopyObject of a String into a String", {Op(AML_COPY_OBJECT_OP, {String("XY"), NameString("NS10")})},
         "NS10", Str("XY")},

        {"Store of a Package into a Package", {Store(Package({Integer(7), Integer(8), Integer(9)}),
                                                     NameString("NPKG"))},
         "NPKG", Pkg({Int(7), Int(8), Int(9)})},
        {"the Package stored is a copy",
         {copy_into_local, Store(Local(0), NameString("NPKG")), Store(Integer(9), Index(Local(0), Zero()))},
         "NPKG", Pkg({Int(7), Int(8)})},

        {"Store of a Package into an Integer", {Store(Package({One()}), NameString("NINT"))}, "NINT", kNint,
         AE_AML_OPERAND_TYPE, "Cannot assign type [Package] to [Integer] (must be type Int/Str/Buf)", k64, true},
        {"Store of a Package into a Buffer", {Store(Package({One()}), NameString("NBUF"))}, "NBUF", kNbuf,
         AE_AML_OPERAND_TYPE, "Cannot assign type [Package] to [Buffer] (must be type Int/Str/Buf)", k64, true},
        {"Store of a RefOf into a String", {Store(Ref("NINT"), NameString("NSTR"))}, "NSTR", kNstr,
         AE_AML_OPERAND_TYPE, "Cannot assign type [Reference] to [String] (must be type Int/Str/Buf)", k64, true},
        {"Store of an Integer into a Package", {Store(Integer(5), NameString("NPKG"))}, "NPKG", kNpkg,
         AE_AML_TARGET_TYPE, "Cannot assign type [Integer] to [Package] (source must be type Pkg)", k64, true},
        {"Store of a String into a Package", {Store(String("P"), NameString("NPKG"))}, "NPKG", kNpkg,
         AE_AML_TARGET_TYPE, "Cannot assign type [String] to [Package] (source must be type Pkg)", k64, true},
        {"Add into a Package", {Op(AML_ADD_OP, {One(), One(), NameString("NPKG")})}, "NPKG", kNpkg,
         AE_AML_TARGET_TYPE, "Target must be [Buffer/Integer/String/Reference], found [Package] (NPKG)", k64, true},

        {"Store into a Device", {Store(One(), NameString("DEV0"))}, "DEV0", kDev0,
         AE_AML_TARGET_TYPE, "Target must be [Buffer/Integer/String/Reference], found [Device] (DEV0)", k64, true},
        {"Store into a Mutex", {Store(One(), NameString("MTX0"))}, "MTX0", Kind(ACPI_TYPE_MUTEX), AE_AML_TARGET_TYPE,
         "Target must be [Buffer/Integer/String/Reference], found [Mutex] (MTX0)", k64, true},
        {"Store into an Event", {Store(One(), NameString("EVT0"))}, "EVT0", Kind(ACPI_TYPE_EVENT), AE_AML_TARGET_TYPE,
         "Target must be [Buffer/Integer/String/Reference], found [Event] (EVT0)", k64, true},
    });
}

// A Local has no fixed type and is simply overwritten, even when it holds a reference. An Arg
// holding a reference is followed instead: the store reaches the named object and gives it the
// source's type, without conversion.
TEST_F(StoreCases, LocalsAndArgsTakeTheValueArgReferencesStoreThroughWithoutConversion)
{
    const Width k64 = Width::k64;
    // The helper receives the reference as its Arg0 and stores through it. With "12AB" NINT
    // becomes the String "12AB", not the number 0x12AB, whereas a Store whose target is
    // RefOf(NINT) itself turns "12" into 0x12 in the existing Integer.
    const Aml call_with_nint = MethodCall("HLP_", {Ref("NINT")});
    CheckAll({
        {"a String into a Local holding an Integer",
         {Store(Integer(5), Local(0)), Store(String("AB"), Local(0)), Return(Local(0))}, "NINT", kNint, AE_OK, {},
         k64, true, {}, Str("AB")},
        {"a Local holding RefOf is simply replaced",
         {Store(Ref("NINT"), Local(0)), Store(String("AB"), Local(0)), Return(Local(0))}, "NINT", kNint, AE_OK, {},
         k64, true, {}, Str("AB")},
        {"a named Buffer stored into a Local is a copy",
         {Store(NameString("NBUF"), Local(0)), Store(Integer(0xFF), Index(Local(0), Zero())), Return(Local(0))},
         "NBUF", kNbuf, AE_OK, {}, k64, true, {}, Buf({0xFF, 0xA2, 0xA3, 0xA4})},
        {"an Arg holding an Integer takes a String", {Return(MethodCall("HLP_", {Integer(5)}))}, "NINT", kNint,
         AE_OK, {}, k64, true, {Store(String("AB"), Arg(0)), Return(Arg(0))}, Str("AB")},

        {"a String through an Arg holding RefOf(NINT) replaces it", {call_with_nint}, "NINT", Str("12AB"), AE_OK, {},
         k64, false, {Store(String("12AB"), Arg(0))}},
        {"an Integer through an Arg holding RefOf(NSTR)", {MethodCall("HLP_", {Ref("NSTR")})}, "NSTR", Int(0x1234),
         AE_OK, {}, k64, false, {Store(Integer(0x1234), Arg(0))}},
        {"a long Buffer through an Arg holding RefOf(NBUF) is not cut", {MethodCall("HLP_", {Ref("NBUF")})}, "NBUF",
         Buf({1, 2, 3, 4, 5, 6}), AE_OK, {}, k64, false, {Store(Buffer({1, 2, 3, 4, 5, 6}), Arg(0))}},
        {"an Integer through an Arg holding RefOf(NINT)", {call_with_nint}, "NINT", Int(0x77), AE_OK, {}, k64, false,
         {Store(Integer(0x77), Arg(0))}},
        {"a Package through an Arg holding RefOf(NPKG)", {MethodCall("HLP_", {Ref("NPKG")})}, "NPKG", Pkg({Int(3)}),
         AE_OK, {}, k64, false, {Store(Package({Integer(3)}), Arg(0))}},
        {"the Arg still refers to NINT afterwards", {call_with_nint}, "NINT", Str("XY"), AE_OK, {}, k64, false,
         {Store(String("AB"), Arg(0)), Store(String("XY"), Arg(0))}},
        {"through an Arg holding RefOf(DEV0)", {MethodCall("HLP_", {Ref("DEV0")})}, "DEV0", kDev0,
         AE_AML_TARGET_TYPE, "Target must be [Buffer/Integer/String/Reference], found [Device] (DEV0)", k64, true,
         {Store(One(), Arg(0))}},

        {"RefOf as the target converts like the name itself", {Store(String("12"), Ref("NINT"))}, "NINT",
         Int(0x12), AE_OK, {}, k64, true},
    });
}

// The container always stays the same object; only one element or byte of it changes. A Package
// element takes a copy of the source with its own type. A Buffer or String takes a single byte, so
// a Package is refused as the source.
TEST_F(StoreCases, IndexTargetsReplaceAnElementOrWriteOneByte)
{
    const Width k64 = Width::k64;
    // The byte is the lowest of an Integer (0x1234 writes 0x34) or the first of a Buffer or
    // String, and zero if the Buffer is empty. Index 4 of "ABCD" would be its terminator and is
    // refused like any index past the end. Each kind of container has its own limit status.
    CheckAll({
        {"an Integer into a Package element", {Store(Integer(5), Index(NameString("NPKG"), Zero()))}, "NPKG",
         Pkg({Int(5), Str("P")}), AE_OK, {}, k64, true},
        {"a Buffer into a Package element is not converted", {Store(Buffer({1}), Index(NameString("NPKG"), One()))},
         "NPKG", Pkg({Int(1), Buf({1})}), AE_OK, {}, k64, true},
        {"the element is a copy",
         {Store(NameString("NBUF"), Index(NameString("NPKG"), One())),
          Store(Integer(0xFF), Index(NameString("NBUF"), Zero()))},
         "NPKG", Pkg({Int(1), kNbuf}), AE_OK, {}, k64, true},
        {"past the end of a Package", {Store(Integer(5), Index(NameString("NPKG"), Integer(2)))}, "NPKG", kNpkg,
         AE_AML_PACKAGE_LIMIT, "is beyond end of object (length 0x2)", k64, true},

        {"an Integer's low byte into a Buffer", {Store(Integer(0x1234), Index(NameString("NBUF"), One()))}, "NBUF",
         Buf({0xA1, 0x34, 0xA3, 0xA4}), AE_OK, {}, k64, true},
        {"a Buffer's first byte into a Buffer", {Store(Buffer({0xBB, 0xCC}), Index(NameString("NBUF"), Integer(3)))},
         "NBUF", Buf({0xA1, 0xA2, 0xA3, 0xBB}), AE_OK, {}, k64, true},
        {"a String's first byte into a Buffer", {Store(String("XY"), Index(NameString("NBUF"), Zero()))}, "NBUF",
         Buf({'X', 0xA2, 0xA3, 0xA4}), AE_OK, {}, k64, true},
        {"an empty Buffer writes a zero byte", {Store(EmptyBuffer(), Index(NameString("NBUF"), Integer(2)))}, "NBUF",
         Buf({0xA1, 0xA2, 0, 0xA4}), AE_OK, {}, k64, true},
        {"an Integer's low byte into a String", {Store(Integer(0x5A), Index(NameString("NSTR"), One()))}, "NSTR",
         Str("AZCD"), AE_OK, {}, k64, true},
        {"a Buffer's first byte into a String", {Store(Buffer({'Q', 'R'}), Index(NameString("NSTR"), Integer(3)))},
         "NSTR", Str("ABCQ"), AE_OK, {}, k64, true},

        {"a Package into a Buffer byte", {Store(Package({One()}), Index(NameString("NBUF"), Zero()))}, "NBUF", kNbuf,
         AE_AML_OPERAND_TYPE, "Source must be type [Integer/Buffer/String], found [Package]", k64, true},
        {"a Package into a String byte", {Store(Package({One()}), Index(NameString("NSTR"), Zero()))}, "NSTR", kNstr,
         AE_AML_OPERAND_TYPE, "Source must be type [Integer/Buffer/String], found [Package]", k64, true},
        {"past the end of a Buffer", {Store(Integer(5), Index(NameString("NBUF"), Integer(4)))}, "NBUF", kNbuf,
         AE_AML_BUFFER_LIMIT, "is beyond end of object (length 0x4)", k64, true},
        {"past the end of a String", {Store(Integer(5), Index(NameString("NSTR"), Integer(4)))}, "NSTR", kNstr,
         AE_AML_STRING_LIMIT, "is beyond end of object (length 0x4)", k64, true},
    });
}

// The constants have no object behind them that a store could change, and Debug only receives the
// value. In each case the operator still yields its result, which the body can return.
TEST_F(StoreCases, ConstantsAndTheDebugObjectTakeAValueWithoutChangingAnything)
{
    const Width k64 = Width::k64;
    // The sum in the first case shows whether a constant was altered: One plus Ones is 1 +
    // 0xFFFFFFFFFFFFFFFF, which wraps to 0. Had the stores taken effect, it would be 6 + 7.
    CheckAll({
        {"Store into Zero, One and Ones",
         {Store(Integer(5), Zero()), Store(Integer(6), One()), Store(Integer(7), Ones()),
          Return(Op(AML_ADD_OP, {One(), Ones(), NullName()}))},
         "NINT", kNint, AE_OK, {}, k64, true, {}, Int(0)},
        {"Store's value is its source, also when the target is a constant", {Return(Store(Integer(5), Zero()))},
         "NINT", kNint, AE_OK, {}, k64, true, {}, Int(5)},
        {"Store of a named String into Debug", {Store(NameString("NSTR"), Debug())}, "NSTR", kNstr, AE_OK, {}, k64,
         true},
        {"Add into Debug", {Return(Op(AML_ADD_OP, {NameString("NINT"), One(), Debug()}))}, "NINT", kNint, AE_OK, {},
         k64, true, {}, Int(0x56)},
    });
}

// A store that overwrites a Package element while something else holds the
// Package too: the element holds as many references as the Package, and the
// Package's releases later bring both down together.
TEST_F(StoreTest, AStoredElementHoldsAsManyReferencesAsItsPackage)
{
    // The Index reference in Local1 is made before the store and lives until the method ends, so
    // PKG_ has a further holder at the moment when element 0 is replaced. Swapping the two Stores
    // would lose the situation being tested.
    Load({
        Name("PKG_", Package({Integer(1), Integer(2), Integer(3)})),
        Method("REFS", 0, false, 0,
               {
                   Store(Index(NameString("PKG_"), Integer(2)), Local(1)),  // a second holder of PKG_
                   Store(Integer(5), Index(NameString("PKG_"), Zero())),
                   Return(NameString("PKG_")),
               }),
    });
    ASSERT_FALSE(HasFatalFailure());
    AcpiOperandObject* value = nullptr;
    ASSERT_EQ(Run("\\REFS", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
    AcpiOperandObject* package = ObjectAt("\\PKG_");
    // The counts below only make sense if both pointers are the same object; a returned copy would
    // have counts of its own.
    ASSERT_EQ(value, package) << "the method returned a copy, not PKG_ itself";
    EXPECT_EQ(Show(package), Pkg({Int(5), Int(2), Int(3)}));
    // Local1 ended with the method, so two holders are left: the name and the reference kept in
    // held_.
    ASSERT_EQ(package->common.reference_count, 2) << "PKG_ is held by its name and by the returned value";
    // Elements 1 and 2 were there from the load, element 0 was made during the method, and all
    // must have the same count. One reference too few would free element 0 while the Package still
    // points to it; one too many would leave it behind after the Package is gone.
    for (uint32_t i = 0; i < package->package.count; i++) {
        ASSERT_NE(package->package.elements[i], nullptr);
        EXPECT_EQ(package->package.elements[i]->common.reference_count, package->common.reference_count)
            << "element " << i;
    }
    ExpectTableUnchanged();
}

// A named String whose text is a literal of the table: every store gives it
// text of its own, even a shorter one, and the table stays as it was.
TEST_F(StoreTest, AStringLiteralOfTheTableGetsTextOfItsOwn)
{
    // text is what NSTR holds after the store, starting each time from "ABCDEFGH".
    struct Case {
        const char* what;
        Aml store;
        const char* text;
    };
    // The values are shorter than, as long as and longer than the eight characters of the literal.
    // The shorter and equal ones would fit into the table's bytes, and that is exactly what must
    // not happen. The Index cases change one byte at either end, so the other seven have to be
    // carried over into the new text.
    const Case cases[] = {
        {"a shorter String", Store(String("XY"), NameString("NSTR")), "XY"},
        {"a String of the same length", Store(String("12345678"), NameString("NSTR")), "12345678"},
        {"a longer String", Store(String("ABCDEFGHIJKLMNOPQRST"), NameString("NSTR")), "ABCDEFGHIJKLMNOPQRST"},
        {"an Integer", Store(Integer(0x1234), NameString("NSTR")), "0000000000001234"},
        {"one byte through Index", Store(String("Z"), Index(NameString("NSTR"), Zero())), "ZBCDEFGH"},
        {"one byte through Index, last byte", Store(Integer(0x7A), Index(NameString("NSTR"), Integer(7))),
         "ABCDEFGz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs a fresh load: after its first store the String owns its text, and a
        // second store would no longer meet a literal in the table.
        Load({Name("NSTR", String("ABCDEFGH")), Method("STOR", 0, false, 0, {c.store})});
        ASSERT_FALSE(HasFatalFailure());
        const AcpiOperandObject* before = ObjectAt("\\NSTR");
        ASSERT_NE(before, nullptr);
        // This and the next line check the starting point. If loading ever copied literals, the
        // checks after the store would pass without proving anything.
        ASSERT_TRUE(TextInTable(before)) << "the loaded String does not point into the table";
        ASSERT_NE(before->common.flags & AOPOBJ_STATIC_POINTER, 0);

        ASSERT_EQ(Run("\\STOR"), AE_OK) << capture_.Take();
        EXPECT_EQ(ValueAt("\\NSTR"), Str(c.text));
        const AcpiOperandObject* after = ObjectAt("\\NSTR");
        EXPECT_FALSE(TextInTable(after)) << "the String still points into the table";
        // The static flag says that the text does not belong to the object. Left set on allocated
        // text, it would keep that text from being freed with the String.
        EXPECT_EQ(after->common.flags & AOPOBJ_STATIC_POINTER, 0) << "the String's own text is marked static";
        ExpectTableUnchanged();
    }
}

// Once a String owns its text, a shorter value goes into that text and
// nothing of the old text stays behind the new end.
TEST_F(StoreTest, AShorterStringLeavesNoOldTextBehindIt)
{
    // All three methods belong to one load, because the text allocated by LONG has to be there
    // still when SHRT runs.
    Load({
        Name("NSTR", String("ABCD")),
        Method("LONG", 0, false, 0, {Store(String("ABCDEFGHIJ"), NameString("NSTR"))}),
        Method("SHRT", 0, false, 0, {Store(String("AB"), NameString("NSTR"))}),
        Method("GLUE", 0, false, 0, {Return(Op(AML_CONCATENATE_OP, {NameString("NSTR"), String("Z"), NullName()}))}),
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Run("\\LONG"), AE_OK) << capture_.Take();
    ASSERT_EQ(ValueAt("\\NSTR"), Str("ABCDEFGHIJ"));
    const AcpiOperandObject* string = ObjectAt("\\NSTR");
    // Remembered to find out below whether the shorter store reused this memory. LONG has already
    // replaced the table's literal, so this text belongs to the String.
    const char* text = string->string.pointer;

    ASSERT_EQ(Run("\\SHRT"), AE_OK) << capture_.Take();
    EXPECT_EQ(ValueAt("\\NSTR"), Str("AB"));
    EXPECT_EQ(ObjectAt("\\NSTR"), string) << "the node no longer holds its String";
    // Reusing the memory is allowed but not required. The old address is read only if the String
    // still points to it, since otherwise it may have been freed. The 11 bytes are the ten
    // characters of "ABCDEFGHIJ" and their terminator, of which "AB" and nine zeros must remain.
    if (string->string.pointer == text) {
        // Written in place: the old text and its terminator are all cleared.
        EXPECT_EQ(HexBytes(reinterpret_cast<const uint8_t*>(text), 11),
                  HexBytes(reinterpret_cast<const uint8_t*>("AB\0\0\0\0\0\0\0\0\0"), 11));
    }
    // Checks the stored length from within AML: had the String kept its old length of 10, the Z
    // would follow the tenth character instead of the B.
    AcpiOperandObject* value = nullptr;
    ASSERT_EQ(Run("\\GLUE", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
    EXPECT_EQ(Show(value), Str("ABZ"));
    ExpectTableUnchanged();
}

// What firmware does with the store engine: fills a table-level Package
// element by element in a loop, packs a computed Buffer into a named 4-byte
// Buffer and names a zone with a text longer than the table's.
TEST_F(StoreTest, AFirmwareMethodFillsAPackageAndRewritesNamedObjects)
{
    // A two-operand operator with a null target, so its result is only passed on to the enclosing
    // term.
    const auto math = [](uint16_t opcode, const Aml& left, const Aml& right) {
        return Op(opcode, {left, right, NullName()});
    };
    // The loop stores Local0 * 10 + 2732 into four slots that start out empty: 2732, 2742, 2752
    // and 2762. The last two are then replaced by CBUF and SNAM. CBUF is given the five bytes 11
    // 22 33 44 55 and keeps four. Local0 is 4 when the loop ends, hence "Thermal zone 4".
    const std::vector<Aml> terms = {
        Name("TBL_", SparsePackage(4, {})),
        Name("CBUF", Buffer({0xFF, 0xFF, 0xFF, 0xFF})),
        Name("SNAM", String("TZ0")),
        Method("FILL", 0, false, 0,
               {
                   Store(Zero(), Local(0)),
                   While(Op(AML_LOGICAL_LESS_OP, {Local(0), Integer(4)}),
                         {
                             Store(math(AML_ADD_OP, math(AML_MULTIPLY_OP, Local(0), Integer(10)), Integer(2732)),
                                   Index(NameString("TBL_"), Local(0))),
                             Op(AML_INCREMENT_OP, {Local(0)}),
                         }),
                   Store(math(AML_CONCATENATE_OP, Buffer({0x11, 0x22}), Buffer({0x33, 0x44, 0x55})),
                         NameString("CBUF")),
                   Store(math(AML_CONCATENATE_OP, String("Thermal zone "),
                              Op(AML_TO_DECIMAL_STRING_OP, {Local(0), NullName()})),
                         NameString("SNAM")),
                   Store(NameString("CBUF"), Index(NameString("TBL_"), Integer(2))),
                   Store(NameString("SNAM"), Index(NameString("TBL_"), Integer(3))),
                   Return(NameString("TBL_")),
               }),
    };
    const std::string zone = Str("Thermal zone 4");
    const std::string cbuf = Buf({0x11, 0x22, 0x33, 0x44});
    const std::string table = Pkg({Int(2732), Int(2742), cbuf, zone});
    // Both widths share one expected table because every number fits in 32 bits and the zone
    // number is converted in decimal, which has no padding that depends on the width.
    for (const Width width : {Width::k64, Width::k32}) {
        SCOPED_TRACE(width == Width::k64 ? "64-bit" : "32-bit");
        Load(terms, width);
        ASSERT_FALSE(HasFatalFailure());
        // The second run starts from filled objects: elements are replaced instead of set for the
        // first time, and SNAM already owns its longer text. The value returned by the first run
        // is still in held_ during it. The result must be the same.
        for (int run = 1; run <= 2; run++) {
            SCOPED_TRACE("run " + std::to_string(run));
            AcpiOperandObject* value = nullptr;
            ASSERT_EQ(Run("\\FILL", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
            EXPECT_EQ(Show(value), table);
            ExpectTerminated(value);
            EXPECT_EQ(ValueAt("\\TBL_"), table);
            EXPECT_EQ(ValueAt("\\CBUF"), cbuf);
            EXPECT_EQ(ValueAt("\\SNAM"), zone);
            ExpectTableUnchanged();
        }
    }
}

}  // namespace
}  // namespace zgtest

// Loading definition blocks: declarations, module-level code and its
// tolerated errors, and what a load that fails leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/acpi/namespace/load_fixture.h"

namespace {

using namespace zgtest::aml;
using zgtest::LoadedNamespaceTest;

class TableLoad : public LoadedNamespaceTest {};

TEST_F(TableLoad, DeclarationsEnterTheNamespaceWithTheTablesOwner)
{
    const uint32_t index = InstallDsdt({
        Name("INT0", Integer(0x1234)),
        Scope("\\_SB", {Device("DEV0", {Name("_UID", Integer(7)), Mutex("MTX0", 3), Event("EVT0")})}),
        Method("MTH0", 2, false, 0, {Return(Arg(1))}),
        Alias("INT0", "ALI0"),
    });
    ASSERT_EQ(Load(index), AE_OK);
    EXPECT_TRUE(AcpiTbIsTableLoaded(index));

    uint8_t owner_id = 0;
    ASSERT_EQ(AcpiTbGetOwnerId(index, &owner_id), AE_OK);
    EXPECT_NE(owner_id, 0);

    struct Expected {
        const char* path;
        AcpiObjectType type;
    };
    const Expected expected[] = {
        {"\\INT0", ACPI_TYPE_INTEGER},      {"\\_SB.DEV0", ACPI_TYPE_DEVICE}, {"\\_SB.DEV0._UID", ACPI_TYPE_INTEGER},
        {"\\_SB.DEV0.MTX0", ACPI_TYPE_MUTEX}, {"\\_SB.DEV0.EVT0", ACPI_TYPE_EVENT}, {"\\MTH0", ACPI_TYPE_METHOD},
        {"\\ALI0", ACPI_TYPE_LOCAL_ALIAS},
    };
    for (const Expected& e : expected) {
        AcpiNsNode* node = Node(e.path);
        ASSERT_NE(node, nullptr) << e.path;
        EXPECT_EQ(node->type, e.type) << e.path;
        EXPECT_EQ(node->owner_id, owner_id) << e.path;
        EXPECT_FALSE(node->flags & ANOBJ_TEMPORARY) << e.path;
    }
    // Predefined scopes keep owner 0.
    EXPECT_EQ(Node("\\_SB")->owner_id, 0);

    AcpiOperandObject* value = ObjectAt("\\INT0");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->integer.value, 0x1234u);
    EXPECT_EQ(ObjectAt("\\_SB.DEV0.MTX0")->mutex.sync_level, 3);

    // A method gets its object at load, pointing into the table; its body is not run.
    AcpiOperandObject* method = ObjectAt("\\MTH0");
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->method.param_count, 2);
    const auto* table = reinterpret_cast<const uint8_t*>(images_.back().data());
    EXPECT_GT(method->method.aml_start, table);
    EXPECT_LT(method->method.aml_start, table + images_.back().size());
    EXPECT_EQ(method->method.aml_length, Return(Arg(1)).size());

    EXPECT_EQ(Load(index), AE_ALREADY_EXISTS) << "a table loads once";
}

TEST_F(TableLoad, ModuleLevelErrorsAreReportedAndTheRestLoads)
{
    const uint32_t index = InstallDsdt({
        Name("ABCD", Integer(1)),
        Name("ABCD", Integer(2)),
        Scope("XYZ", {Name("LOST", One())}),
        If(MethodCall("\\UNDF"), {Name("INIF", One())}),
        Name("DEB", Integer(5)),
        Scope("DEB", {Name("KID", Integer(9))}),
        Name("LAST", Integer(3)),
    });
    ASSERT_EQ(Load(index), AE_OK);

    EXPECT_EQ(Count("Failure creating named object [\\ABCD]"), 1u) << capture_.Text();
    ASSERT_NE(ObjectAt("\\ABCD"), nullptr);
    EXPECT_EQ(ObjectAt("\\ABCD")->integer.value, 1u) << "the first declaration wins";

    EXPECT_EQ(Count("Could not resolve symbol [\\XYZ]"), 1u) << capture_.Text();
    EXPECT_EQ(Node("\\LOST"), nullptr);
    EXPECT_EQ(Node("\\XYZ.LOST"), nullptr);

    EXPECT_EQ(Count("Skipping While/If block"), 1u) << capture_.Text();
    EXPECT_EQ(Node("\\INIF"), nullptr);

    EXPECT_EQ(Count("Type override - [DEB_] had invalid type (Integer) for Scope operator, changed to type ANY"), 1u)
        << capture_.Text();
    ASSERT_NE(Node("\\DEB"), nullptr);
    EXPECT_EQ(Node("\\DEB")->type, ACPI_TYPE_ANY);
    ASSERT_NE(ObjectAt("\\DEB.KID"), nullptr);
    EXPECT_EQ(ObjectAt("\\DEB.KID")->integer.value, 9u);

    ASSERT_NE(ObjectAt("\\LAST"), nullptr);
    EXPECT_EQ(ObjectAt("\\LAST")->integer.value, 3u);
}

TEST_F(TableLoad, ScopeOnAnObjectThatCannotHoldNamesFails)
{
    const uint32_t index = InstallDsdt({
        Mutex("MUX0", 0),
        Scope("MUX0", {Name("KID", One())}),
        Name("NEXT", One()),
    });
    ASSERT_EQ(Load(index), AE_OK);
    EXPECT_EQ(Count("Invalid type (Mutex) for target of Scope operator [MUX0] (Cannot override)"), 1u)
        << capture_.Text();
    EXPECT_EQ(Node("\\MUX0.KID"), nullptr);
    EXPECT_NE(Node("\\NEXT"), nullptr);
}

TEST_F(TableLoad, AliasOfTheNullNameIsRefused)
{
    // The null name as a target stands for Zero, an object and no node: the
    // alias must not keep pointing at it once it is released.
    const uint32_t index = InstallDsdt({
        Seq({Opcode(AML_ALIAS_OP), NullName(), NameSeg("ALI1")}),
        Name("NEXT", One()),
    });
    ASSERT_EQ(Load(index), AE_OK);
    EXPECT_EQ(Count("Alias target is not a named object"), 1u) << capture_.Text();
    AcpiNsNode* alias = Node("\\ALI1");
    ASSERT_NE(alias, nullptr) << "the name was entered before its target was seen";
    EXPECT_EQ(alias->object, nullptr);
    EXPECT_NE(Node("\\NEXT"), nullptr);
}

TEST_F(TableLoad, PackageElementNamingARefusedAliasIsDropped)
{
    // The alias points nowhere, so the element naming it cannot be resolved.
    const uint32_t index = InstallDsdt({
        Seq({Opcode(AML_ALIAS_OP), NullName(), NameSeg("ALI1")}),
        Name("PKG0", Package({NameString("ALI1"), One()})),
    });
    ASSERT_EQ(Load(index), AE_OK);
    EXPECT_EQ(AcpiNsInitializeObjects(), AE_OK);
    EXPECT_GE(Count("Could not resolve named package element [ALI1]"), 1u) << capture_.Text();
}

// Every package of a nest belongs to the named object around the outermost
// one, however the nest branches or how deep it runs.
TEST_F(TableLoad, NestedPackagesBelongToTheNameAroundTheNest)
{
    Aml deep = Package({One()});
    for (int level = 0; level < 40; level++) {
        deep = Package({deep});
    }
    InstallDsdt({Device("DEV0", {Name("PKG0", Package({Package({Package({One()}), Package({Zero()})}),
                                                      VarPackage(zgtest::aml::Integer(2), {Package({One()}), deep})}))})});
    ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK);
    EXPECT_EQ(AcpiNsInitializeObjects(), AE_OK);

    AcpiNsNode* const name = Node("\\DEV0.PKG0");
    ASSERT_NE(name, nullptr);
    std::vector<const AcpiOperandObject*> pending{ObjectAt("\\DEV0.PKG0")};
    size_t packages = 0;
    while (!pending.empty()) {
        const AcpiOperandObject* package = pending.back();
        pending.pop_back();
        ASSERT_NE(package, nullptr);
        ASSERT_EQ(package->common.type, ACPI_TYPE_PACKAGE);
        EXPECT_EQ(package->package.node, name) << "package " << packages;
        packages++;
        for (uint32_t i = 0; i < package->package.count; i++) {
            const AcpiOperandObject* element = package->package.elements[i];
            if (element && element->common.type == ACPI_TYPE_PACKAGE) {
                pending.push_back(element);
            }
        }
    }
    EXPECT_EQ(packages, 6u + 41u);
}

TEST_F(TableLoad, FieldNamesThatLookLikePathPrefixesAreRepaired)
{
    // "^^^^" would be read as four parent prefixes and the lookup would run
    // past the segment; a field element name is always one segment.
    const uint32_t index = InstallDsdt({
        OperationRegion("REG0", 0, Integer(0x1000), Integer(0x10)),
        Field("REG0", FieldFlags(1, false, 0), {NamedField("^^^^", 8), NamedField("\\ABC", 8)}),
        Name("NEXT", One()),
    });
    Load(index);
    EXPECT_GE(Count("repaired: [****]"), 1u) << capture_.Text();
    EXPECT_GE(Count("repaired: [*ABC]"), 1u) << capture_.Text();
    EXPECT_NE(Node("\\NEXT"), nullptr) << "loading goes on after the field";
}

TEST_F(TableLoad, DeclarationsWithoutANameTakeOverNothing)
{
    // A null name, alone or after prefixes, would name the enclosing scope
    // or the root; a failed region declaration would then delete that node.
    struct Case {
        const char* what;
        Aml declaration;
    };
    const Case cases[] = {
        {"a Name with the null name", Seq({Opcode(AML_NAME_OP), NullName(), One()})},
        {"a Name of the root", Seq({Opcode(AML_NAME_OP), Aml{AML_ROOT_PREFIX, 0x00}, One()})},
        {"a Mutex of the parent", Seq({Opcode(AML_MUTEX_OP), Aml{AML_PARENT_PREFIX, 0x00}, Aml{0x00}})},
        {"a buffer field with the null name",
         Seq({Opcode(AML_CREATE_BYTE_FIELD_OP), NameString("_UID"), Zero(), NullName()})},
        {"a region whose arguments fail",
         Seq({Opcode(AML_REGION_OP), NullName(), Aml{0x00}, NameString("NONE"), One()})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t index = InstallDsdt({
            Device("DEV0", {Name("_UID", Integer(7)), c.declaration, Name("NEXT", One())}),
        });
        EXPECT_EQ(Load(index), AE_OK);
        EXPECT_GE(Count("without a name"), 1u) << capture_.Text();
        AcpiNsNode* device = Node("\\DEV0");
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->type, ACPI_TYPE_DEVICE);
        EXPECT_NE(Node("\\DEV0._UID"), nullptr);
        EXPECT_NE(Node("\\DEV0.NEXT"), nullptr) << "loading goes on";
        EXPECT_EQ(AcpiGbl_RootNode->type, ACPI_TYPE_DEVICE);
        EXPECT_EQ(AcpiNsGetAttachedObject(AcpiGbl_RootNode), nullptr);
        capture_.Take();
        TearDown();
        SetUp();
    }
}

TEST_F(TableLoad, AMethodWhoseNameRunsPastItsPackageKeepsNoBody)
{
    // The package length covers less than the name and flags: the body would
    // start behind its own end, its length would wrap, and the serialization
    // scan after the load would read far past the table.  The failure costs
    // the Method alone: the name after it is declared.
    const uint32_t index = InstallDsdt({
        Seq({Opcode(AML_METHOD_OP), Aml{0x02}, NameSeg("MTH0"), Aml{0x00}}),
        Name("NEXT", Integer(0x4E)),
    });
    EXPECT_EQ(Load(index), AE_OK);
    EXPECT_TRUE(AcpiTbIsTableLoaded(index));
    const AcpiOperandObject* method = ObjectAt("\\MTH0");
    EXPECT_EQ(method, nullptr) << "a method of " << (method ? method->method.aml_length : 0) << " bytes";
    ASSERT_NE(ObjectAt("\\NEXT"), nullptr) << capture_.Text();
    EXPECT_EQ(ObjectAt("\\NEXT")->integer.value, 0x4Eu);
}

TEST_F(TableLoad, ADeclarationCutOffByTheTableEndIsSkipped)
{
    // The table ends right after the name, so the DataTableRegion never gets
    // its operands: it must not run with empty operand slots, and it costs
    // nothing but itself.
    const uint32_t index =
        InstallDsdt({Name("FRST", One()), Seq({Opcode(AML_DATA_REGION_OP), NameSeg("DTR0")})});
    EXPECT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_TRUE(AcpiTbIsTableLoaded(index));
    EXPECT_NE(ObjectAt("\\FRST"), nullptr);
    EXPECT_EQ(Node("\\DTR0"), nullptr);
    EXPECT_EQ(Count("Null stack entry"), 0u) << capture_.Text();
    EXPECT_EQ(Count("Ignoring error and continuing table load"), 1u) << capture_.Text();
}

TEST_F(TableLoad, AFieldElementNeverRemovesTheScopeItStandsIn)
{
    // Found by fuzzing: a refused Alias leaves an untyped name without an
    // object, Scope enters it, and an IndexField element finds that very
    // node.  Refusing the field must not remove the node the walk stands on.
    const uint32_t index = InstallDsdt({Aml{0x06, 0x00, 0x15, 0x5C, 0x2F, 0x92, 0x10, 0x04, 0x0C, 0xEC, 0x00, 0x5B, 0x86, 0x60, 0x01, 0x89, 0x06, 0x06, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x79, 0x00, 0x01, 0x64, 0x00, 0x5C, 0x00}});
    Load(index);
    EXPECT_GE(Count("Null Index Object during field prep"), 1u) << capture_.Text();
    EXPECT_EQ(Count("is not a namespace node"), 0u) << capture_.Text();
}

TEST_F(TableLoad, ADeclarationWaitingOnAFailedCallIsFreed)
{
    // A region's address comes from a method whose field read finds no
    // handler: that failure is not forgiven, and the Region op left waiting
    // inside its Scope must still be freed (the fixture's leak check).
    const uint32_t index = InstallDsdt({Scope("\\", {
        OperationRegion("MEM0", ACPI_ADR_SPACE_SYSTEM_MEMORY, Integer(0x1000), Integer(0x10)),
        Field("MEM0", FieldFlags(1, false, 0), {NamedField("MFLD", 8)}),
        Method("ADDR", 0, false, 0, {Return(NameString("MFLD"))}),
        OperationRegion("REG0", ACPI_ADR_SPACE_SYSTEM_IO, MethodCall("ADDR"), Integer(0x10)),
    })});
    Load(index);
    EXPECT_GE(Count("No handler for Region [MEM0]"), 1u) << capture_.Text();
}

TEST_F(TableLoad, AMethodCallKeepsNamesDeclaredThroughItsPath)
{
    // Module-level code may declare a name below a method node; calling the
    // method from inside that name's scope must not delete it at the
    // method's end, as if the method had made it.
    const uint32_t index = InstallDsdt({
        Method("MTH0", 0, false, 0, {Return(One())}),
        Device("\\MTH0.DEVX", {Name("CALL", MethodCall("\\MTH0")), Name("AFTR", One())}),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_NE(Node("\\MTH0.DEVX"), nullptr);
    EXPECT_NE(Node("\\MTH0.DEVX.AFTR"), nullptr) << capture_.Text();
}

TEST_F(TableLoad, AFailureTheLoadDoesNotForgiveRemovesEverythingTheTableCreated)
{
    // Module-level code forgives a failed method when the failure is one of
    // the table's own (a missing name, bad AML); _OSI refusing an Integer is
    // not, and the whole pass fails with it.
    ASSERT_EQ(AcpiUtInitializeInterfaces(), AE_OK);
    const uint32_t index = InstallDsdt({
        Name("BFOR", One()),
        Scope("\\_SB", {Device("DEV1", {})}),
        Method("BOOM", 0, false, 0, {Return(MethodCall("\\NONE"))}),
        Name("CALL", MethodCall("BOOM")),
        If(MethodCall("\\_OSI", {Integer(5)}), {Name("INIF", One())}),
        Name("AFTR", One()),
    });
    EXPECT_EQ(Load(index), AE_TYPE) << capture_.Text();
    EXPECT_EQ(Count("Aborting method \\BOOM"), 1u) << "the forgiven failure came first\n" << capture_.Text();
    EXPECT_FALSE(AcpiTbIsTableLoaded(index));
    for (const char* path : {"\\BFOR", "\\_SB.DEV1", "\\BOOM", "\\CALL", "\\INIF", "\\AFTR"}) {
        EXPECT_EQ(Node(path), nullptr) << path;
    }
    EXPECT_NE(Node("\\_SB"), nullptr) << "predefined objects stay";
    uint8_t owner_id = 0xAA;
    ASSERT_EQ(AcpiTbGetOwnerId(index, &owner_id), AE_OK);
    EXPECT_EQ(owner_id, 0) << "the owner ID is given back";
    EXPECT_EQ(AcpiUtInterfaceTerminate(), AE_OK);
}

TEST_F(TableLoad, ObjectInitializationCountsAndSerializesMethods)
{
    InstallDsdt({
        Device("DEV0", {}),
        Device("DEV1", {}),
        Method("SER0", 0, true, 0, {Return(One())}),
        Method("DECL", 0, false, 0, {Name("TEMP", One()), Return(One())}),
        Method("PLAI", 0, false, 0, {Return(One())}),
    }, TableOptions{2, "ZGTEST", "COUNTME", 1, 0, false});
    capture_.Take();
    ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK);

    const std::string text = capture_.Text();
    EXPECT_NE(text.find("\nACPI table initialization:\n"), std::string::npos) << text;
    // Objects: two devices and three methods.
    EXPECT_NE(text.find("Table [DSDT: COUNTME ] (id "), std::string::npos) << text;
    EXPECT_NE(text.find("-    5 Objects with   2 Devices,   0 Regions,    3 Methods (2/1/1 Serial/Non/Cvt)"),
              std::string::npos)
        << text;
    AcpiOperandObject* declaring = ObjectAt("\\DECL");
    ASSERT_NE(declaring, nullptr);
    EXPECT_TRUE(declaring->method.info_flags & ACPI_METHOD_SERIALIZED);
    EXPECT_FALSE(ObjectAt("\\PLAI")->method.info_flags & ACPI_METHOD_SERIALIZED);
}

TEST_F(TableLoad, TablesLoadBelowAnotherStartNode)
{
    const uint32_t index = Install(Ssdt({Name("HERE", Integer(4))}));
    AcpiNsNode* system_bus = Node("\\_SB");
    ASSERT_EQ(AcpiNsLoadTable(index, system_bus), AE_OK);
    ASSERT_NE(ObjectAt("\\_SB.HERE"), nullptr);
    EXPECT_EQ(ObjectAt("\\_SB.HERE")->integer.value, 4u);
    EXPECT_EQ(Node("\\HERE"), nullptr);
}

TEST_F(TableLoad, TableTooShortOrWithoutNamespaceIsRefused)
{
    // Installed tables are at least a header long; a length forged later is caught by the pass.
    const uint32_t index = Install(Ssdt({Name("SHRT", One())}));
    AcpiTableHeader* table = nullptr;
    ASSERT_EQ(AcpiGetTableByIndex(index, &table), AE_OK);
    const uint32_t length = table->length;
    table->length = 20;
    EXPECT_EQ(Load(index), AE_BAD_HEADER);
    table->length = length;
    EXPECT_EQ(AcpiNsLoadTable(index, nullptr), AE_NO_NAMESPACE);
    EXPECT_EQ(Load(index), AE_OK);
    EXPECT_NE(Node("\\SHRT"), nullptr);
}

}  // namespace

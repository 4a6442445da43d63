// Load, LoadTable and Unload on top of table loading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/evaluate/evaluate.h"
#include "acpi/executer/executer.h"
#include "host/host.h"
#include "tests/acpi/dispatcher/method_fixture.h"
#include "tests/acpi/namespace/load_fixture.h"

namespace {

using namespace zgtest::aml;

// Calls the operators directly with a walk state made by hand, without running AML. The walk
// supplies the operands and Local0, and held_ keeps the references a test owns until TearDown
// drops them.
class DynamicTables : public zgtest::LoadedNamespaceTest {
protected:
    void SetUp() override
    {
        LoadedNamespaceTest::SetUp();
        // PARM is the named object into which LoadTable stores its parameter.
        InstallDsdt({Name("PARM", Zero())});
        ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK);
        walk_ = AcpiDsCreateWalkState(0, nullptr, nullptr, nullptr);
        ASSERT_NE(walk_, nullptr);
        // Drops the messages of the DSDT load, so later text checks only see the operators.
        capture_.Take();
    }

    void TearDown() override
    {
        // Operands and locals are arrays inside the walk state, so their references must be
        // dropped before the walk state is deleted. Each pointer is cleared so that nothing
        // releases it a second time.
        for (AcpiOperandObject*& operand : walk_->operands) {
            if (operand) {
                AcpiUtRemoveReference(operand);
                operand = nullptr;
            }
        }
        // Locals are namespace nodes, not plain pointers: detaching drops what a Load stored
        // there, such as a table handle.
        for (AcpiNsNode& slot : walk_->local_variables) {
            AcpiNsDetachObject(&slot);
        }
        AcpiDsDeleteWalkState(walk_);
        for (AcpiOperandObject* object : held_) {
            AcpiUtRemoveReference(object);
        }
        LoadedNamespaceTest::TearDown();
    }

    // Takes over one reference and returns the same pointer, so it can be wrapped around the call
    // that creates an object.
    AcpiOperandObject* Hold(AcpiOperandObject* object)
    {
        held_.push_back(object);
        return object;
    }

    AcpiOperandObject* BufferOf(const std::string& bytes)
    {
        AcpiOperandObject* buffer = Hold(AcpiUtCreateBufferObject(bytes.size()));
        memcpy(buffer->buffer.pointer, bytes.data(), bytes.size());
        return buffer;
    }

    // Unlike BufferOf, the result is not held: the operand slot it is put into owns it.
    static AcpiOperandObject* StringOf(const std::string& text)
    {
        AcpiOperandObject* string = AcpiUtCreateStringObject(text.size());
        memcpy(string->string.pointer, text.data(), text.size());
        return string;
    }

    // Local0 of the test's walk, as a store target.
    AcpiOperandObject* Local0()
    {
        // The reference needs the class, the index and the node of the slot, all naming the same
        // Local; a store through it ends up in walk_->local_variables[0], where the test reads the
        // handle back.
        AcpiOperandObject* reference = Hold(AcpiUtCreateInternalObjectDbg("test", 0, ACPI_EXECUTER,
                                                                          ACPI_TYPE_LOCAL_REFERENCE));
        reference->reference.reference_class = ACPI_REFCLASS_LOCAL;
        reference->reference.value = 0;
        reference->reference.object = &walk_->local_variables[0];
        return reference;
    }

    // Fills the six operands in the order LoadTable takes them: signature, OEM ID, OEM table ID,
    // root path, parameter path, parameter. Slots are overwritten without a release, so a test
    // that calls this twice must empty them in between.
    void SetLoadTableOperands(const std::string& signature, const std::string& oem_table_id, const std::string& root,
                              const std::string& parameter_path, uint64_t parameter)
    {
        const std::string texts[] = {signature, "", oem_table_id, root, parameter_path};
        for (int i = 0; i < 5; i++) {
            walk_->operands[i] = StringOf(texts[i]);
        }
        walk_->operands[5] = AcpiUtCreateIntegerObject(parameter);
        walk_->num_operands = 6;
    }

    // The operators run inside the interpreter lock, as AML does.
    AcpiStatus LoadOp(AcpiOperandObject* source, AcpiOperandObject* target)
    {
        InterpreterLock locked;
        return AcpiExLoadOp(source, target, walk_);
    }
    AcpiStatus LoadTableOp(AcpiOperandObject** result)
    {
        InterpreterLock locked;
        return AcpiExLoadTableOp(walk_, result);
    }
    // Needs no walk state, because the handle alone names the table.
    static AcpiStatus Unload(AcpiOperandObject* handle)
    {
        InterpreterLock locked;
        return AcpiExUnloadTable(handle);
    }

    AcpiWalkState* walk_ = nullptr;
    // Each entry stands for exactly one reference, dropped once in TearDown; an object with two
    // owned references has to be entered twice.
    std::vector<AcpiOperandObject*> held_;
};

// Each bad source must be refused before anything is installed, which the root table count shows
// at the end.
TEST_F(DynamicTables, LoadRefusesSourcesThatHoldNoTable)
{
    const std::string table = AsString(Ssdt({Name("DYN0", One())}));
    std::string claims_100 = table.substr(0, 80);
    const uint32_t hundred = 100;
    // Bytes 4 to 7 of an ACPI table header hold the table's length. The buffer here has at most 80
    // bytes, so a claim of 100 runs past its end.
    memcpy(claims_100.data() + 4, &hundred, 4);
    std::string claims_20 = table;
    const uint32_t twenty = 20;
    // The opposite lie: the buffer holds the whole table, but 20 is less than the 36 bytes of the
    // header itself.
    memcpy(claims_20.data() + 4, &twenty, 4);

    struct Case {
        const char* what;
        AcpiOperandObject* source;
        AcpiStatus status;
    };
    // Only the space id is filled in, so the refusal has to come from the space and not from an
    // address or a length.
    AcpiOperandObject* io_region = Hold(AcpiUtCreateInternalObjectDbg("test", 0, ACPI_EXECUTER, ACPI_TYPE_REGION));
    io_region->region.space_id = ACPI_ADR_SPACE_SYSTEM_IO;
    const Case cases[] = {
        {"20-byte buffer", BufferOf(table.substr(0, 20)), AE_INVALID_TABLE_LENGTH},
        {"header claims 100 of 80", BufferOf(claims_100), AE_AML_BUFFER_LIMIT},
        {"header shorter than itself", BufferOf(claims_20), AE_INVALID_TABLE_LENGTH},
        {"an Integer", Hold(AcpiUtCreateIntegerObject(1)), AE_AML_OPERAND_TYPE},
        {"a SystemIO region", io_region, AE_AML_OPERAND_TYPE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadOp(c.source, Local0()), c.status) << c.what;
    }
    EXPECT_EQ(Node("\\DYN0"), nullptr);
    // The one table is the DSDT from SetUp.
    EXPECT_EQ(AcpiGbl_RootTableList.count, 1u) << "nothing was installed";
}

// Follows a table from the buffer through the handle in Local0 to its removal, then shows that the
// handle is spent.
TEST_F(DynamicTables, LoadFromABufferThenUnloadThroughTheHandle)
{
    ASSERT_EQ(LoadOp(BufferOf(AsString(Ssdt({Name("DYN0", Integer(7))}))), Local0()), AE_OK);
    EXPECT_NE(capture_.Text().find("ACPI: Dynamic OEM Table Load:"), std::string::npos) << capture_.Text();
    ASSERT_NE(ObjectAt("\\DYN0"), nullptr);
    EXPECT_EQ(ObjectAt("\\DYN0")->integer.value, 7u);

    AcpiOperandObject* handle = nullptr;
    ASSERT_EQ(AcpiDsMethodDataGetValue(ACPI_REFCLASS_LOCAL, 0, walk_, &handle), AE_OK);
    // Reading the Local hands the test a reference of its own, beside the one the Local keeps.
    Hold(handle);
    ASSERT_EQ(handle->common.type, ACPI_TYPE_LOCAL_REFERENCE);
    EXPECT_EQ(handle->reference.reference_class, ACPI_REFCLASS_TABLE);
    // The DSDT has index 0, so the first table loaded dynamically gets index 1.
    EXPECT_EQ(handle->reference.value, 1u) << "the new table's index";
    EXPECT_TRUE(AcpiTbIsTableLoaded(1));

    // Empties the capture so that the texts checked next come from the unload.
    capture_.Take();
    EXPECT_EQ(Unload(handle), AE_OK);
    const std::string text = capture_.Take();
    EXPECT_NE(text.find("ACPI Warning: Received request to unload an ACPI table"), std::string::npos) << text;
    // The error text is printed although the call returns AE_OK and the table really goes, so
    // neither the status nor the text tells the whole story alone.
    EXPECT_NE(text.find("ACPI Error: AE_NOT_IMPLEMENTED, AML Unload operator is not supported"), std::string::npos)
        << text;
    EXPECT_EQ(Node("\\DYN0"), nullptr);
    EXPECT_FALSE(AcpiTbIsTableLoaded(1));
    EXPECT_NE(Node("\\PARM"), nullptr) << "other tables keep their objects";

    EXPECT_EQ(Unload(handle), AE_AML_OPERAND_TYPE) << "a handle unloads once";
    // The Integer 1 equals the table's index, but only a reference of the table class counts as a
    // handle.
    EXPECT_EQ(Unload(Hold(AcpiUtCreateIntegerObject(1))), AE_AML_OPERAND_TYPE);
}

// The table is installed but not loaded, so DYN1 must not exist until LoadTable finds the table by
// its header.
TEST_F(DynamicTables, LoadTableFindsAnInstalledTableByItsHeader)
{
    Install(Ssdt({Name("DYN1", Integer(9))}, TableOptions{2, "ZGTEST", "DYNTABLE", 1, 0, false}));

    AcpiOperandObject* result = nullptr;
    SetLoadTableOperands("SSDT", "NOSUCHTB", "", "", 0);
    ASSERT_EQ(LoadTableOp(&result), AE_OK);
    Hold(result);
    ASSERT_EQ(result->common.type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(result->integer.value, 0u) << "no match loads nothing";
    EXPECT_EQ(Node("\\DYN1"), nullptr);
    // The second call to SetLoadTableOperands overwrites these slots, so their references have to
    // go first.
    for (AcpiOperandObject*& operand : walk_->operands) {
        if (operand) {
            AcpiUtRemoveReference(operand);
            operand = nullptr;
        }
    }

    // The root path moves the table's names: DYN1 is declared relative to it and so becomes
    // \_SB.DYN1 rather than \DYN1. The parameter goes to \PARM, which SetUp created as 0.
    SetLoadTableOperands("SSDT", "DYNTABLE", "\\_SB", "\\PARM", 0x42);
    ASSERT_EQ(LoadTableOp(&result), AE_OK);
    Hold(result);
    ASSERT_EQ(result->common.type, ACPI_TYPE_LOCAL_REFERENCE);
    EXPECT_EQ(result->reference.reference_class, ACPI_REFCLASS_TABLE);
    ASSERT_NE(ObjectAt("\\_SB.DYN1"), nullptr) << "loaded below the root path";
    EXPECT_EQ(ObjectAt("\\_SB.DYN1")->integer.value, 9u);
    EXPECT_EQ(ObjectAt("\\PARM")->integer.value, 0x42u) << "the parameter was stored";
}

// The parameter is stored after the table is loaded, so a refused store has to take the load back.
// \_SB is a Device and can't take an Integer, which provokes that failure.
TEST_F(DynamicTables, LoadTableUnloadsTheTableAgainWhenTheParameterIsRefused)
{
    Install(Ssdt({Name("DYN1", Integer(9))}, TableOptions{2, "ZGTEST", "DYNTABLE", 1, 0, false}));

    AcpiOperandObject* result = nullptr;
    SetLoadTableOperands("SSDT", "DYNTABLE", "", "\\_SB", 0x42);
    EXPECT_EQ(LoadTableOp(&result), AE_AML_TARGET_TYPE);
    // No handle is given out for a table that was taken away again.
    EXPECT_EQ(result, nullptr);
    EXPECT_NE(capture_.Take().find("Target must be [Buffer/Integer/String/Reference], found [Device] (_SB_)"),
              std::string::npos);
    EXPECT_EQ(Node("\\DYN1"), nullptr) << "what the table declared went with it";
}

// The same operators reached from AML: a method loads a table from a named
// Buffer, may unload it again through the handle in a Local, and finds
// another with LoadTable.
class DynamicTablesFromAml : public zgtest::LoadedNamespaceTest {
protected:
    void SetUp() override
    {
        LoadedNamespaceTest::SetUp();
        const Aml image = Ssdt({Name("DYN0", Integer(7))});
        // Installed only, so DYN1 appears when LDTB asks for it and not with the DSDT.
        Install(Ssdt({Name("DYN1", Integer(9))}, TableOptions{2, "ZGTEST", "DYNTABLE", 1, 0, false}));
        // LDUN with 1 loads and unloads in one run, and with 0 leaves the table loaded. LDTB
        // passes its argument as the OEM table ID, so one method serves both the match and the
        // miss.
        InstallDsdt({
            Name("BUF0", Buffer(image)),
            Method("LDUN", 1, false, 0,
                   {Op(AML_LOAD_OP, {NameString("BUF0"), Local(0)}),
                    If(Arg(0), {Op(AML_UNLOAD_OP, {Local(0)})}), Return(One())}),
            Method("LDTB", 1, false, 0,
                   {Return(Op(AML_LOAD_TABLE_OP, {String("SSDT"), String("ZGTEST"), Arg(0), String(""), String(""),
                                                  Zero()}))}),
        });
        ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK) << capture_.Text();
        capture_.Take();
    }

    static AcpiOperandObject* StringOf(const char* text)
    {
        AcpiOperandObject* string = AcpiUtCreateStringObject(strlen(text));
        memcpy(string->string.pointer, text, strlen(text));
        return string;
    }

    // Runs a method with one argument; its result as an integer (all ones
    // for any other type), and the status.
    AcpiStatus Run(const char* path, AcpiOperandObject* argument, uint64_t* value)
    {
        // The parameter list ends with a null pointer instead of carrying a count.
        AcpiOperandObject* parameters[] = {argument, nullptr};
        AcpiEvaluateInfo info{};
        info.prefix_node = AcpiGbl_RootNode;
        info.relative_pathname = path;
        info.parameters = parameters;
        const AcpiStatus status = AcpiNsEvaluate(&info);
        // Run consumes the caller's reference whatever the status is, so callers can create the
        // argument in the call.
        AcpiUtRemoveReference(argument);
        // Without a return object *value keeps what it had.
        if (info.return_object) {
            *value = info.return_object->common.type == ACPI_TYPE_INTEGER ? info.return_object->integer.value
                                                                         : ~uint64_t{0};
            AcpiUtRemoveReference(info.return_object);
        }
        return status;
    }
};

TEST_F(DynamicTablesFromAml, LoadUnloadAndLoadTableRunAsOperators)
{
    uint64_t value = 0;
    ASSERT_EQ(Run("\\LDUN", AcpiUtCreateIntegerObject(1), &value), AE_OK) << capture_.Text();
    EXPECT_NE(Count("Dynamic OEM Table Load:"), 0u) << capture_.Text();
    EXPECT_NE(Count("AML Unload operator is not supported"), 0u) << capture_.Text();
    EXPECT_EQ(Node("\\DYN0"), nullptr) << "unloaded again in the same method";

    // Loads the same BUF0 a second time, which works only if the unload before it left nothing
    // behind that counts as a duplicate.
    ASSERT_EQ(Run("\\LDUN", AcpiUtCreateIntegerObject(0), &value), AE_OK) << capture_.Text();
    ASSERT_NE(ObjectAt("\\DYN0"), nullptr);
    EXPECT_EQ(ObjectAt("\\DYN0")->integer.value, 7u);

    ASSERT_EQ(Run("\\LDTB", StringOf("NOSUCHTB"), &value), AE_OK);
    EXPECT_EQ(value, 0u) << "no such table: the Integer 0";
    EXPECT_EQ(Node("\\DYN1"), nullptr);

    ASSERT_EQ(Run("\\LDTB", StringOf("DYNTABLE"), &value), AE_OK) << capture_.Text();
    // Run turns any result that isn't an Integer into all ones, so this only tells a handle from
    // the Integer 0 of a miss.
    EXPECT_EQ(value, ~uint64_t{0}) << "the result is the table's handle";
    ASSERT_NE(ObjectAt("\\DYN1"), nullptr);
    EXPECT_EQ(ObjectAt("\\DYN1")->integer.value, 9u);
}

// Adds nothing to the base: these tests put the operators at the top level of the DSDT, where they
// run during Load itself.
class DynamicTablesAtModuleLevel : public zgtest::LoadedNamespaceTest {};

TEST_F(DynamicTablesAtModuleLevel, UnloadIsRefusedWhileTheAmlRunsInsideTheTable)
{
    // Module-level code loads a table, enters one of its Devices and asks to
    // unload it there: the walk would go on standing on freed nodes.  The
    // handle left in Local0 of the table walk is released when that walk ends
    // (the leak check would see it otherwise).
    const Aml image = Ssdt({Device("DEVX", {})});
    const uint32_t index = InstallDsdt({
        Name("BUF0", Buffer(image)),
        Op(AML_LOAD_OP, {NameString("BUF0"), Local(0)}),
        Scope("\\DEVX", {Op(AML_UNLOAD_OP, {Local(0)}), Name("INSD", One())}),
    });
    // The refused unload does not abort the load of the DSDT around it.
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_GE(Count("Table 1 is still in use and stays loaded"), 1u) << capture_.Text();
    EXPECT_NE(Node("\\DEVX"), nullptr) << "the table stays loaded";
}

// ALSI belongs to the DSDT but leads to INTX in the loaded table. Freeing that table's nodes would
// leave the alias pointing at freed memory, so the unload must be refused even though no code runs
// inside the table.
TEST_F(DynamicTablesAtModuleLevel, UnloadIsRefusedWhileAnAliasPointsIntoTheTable)
{
    const Aml image = Ssdt({Name("INTX", Integer(5))});
    const uint32_t index = InstallDsdt({
        Name("BUF0", Buffer(image)),
        Op(AML_LOAD_OP, {NameString("BUF0"), Local(0)}),
        Alias("\\INTX", "ALSI"),
        Op(AML_UNLOAD_OP, {Local(0)}),
        Method("READ", 0, false, 0, {Return(NameString("ALSI"))}),
    });
    ASSERT_EQ(Load(index), AE_OK) << capture_.Text();
    EXPECT_GE(Count("Table 1 is still in use and stays loaded"), 1u) << capture_.Text();
    ASSERT_NE(ObjectAt("\\INTX"), nullptr) << "the alias still leads somewhere";
    EXPECT_EQ(ObjectAt("\\INTX")->integer.value, 5u);
}

// Load reads its table through the region: here the host's simulated
// memory, which the test fills the way AML writes would.
class LoadFromRegion : public zgtest::LoadedNamespaceTest {
protected:
    // Both regions and WriteRegion use this base, so bytes written once are seen through TBLR,
    // SMAL and TBLF.
    static constexpr uint64_t kBase = 0x200000;

    void SetUp() override
    {
        LoadedNamespaceTest::SetUp();
        // The simulated memory belongs to the host layer and outlives a test; it is cleared here
        // and again after teardown so that no table leaks into another test.
        HsResetSimulatedRegions();
        // Comes before the DSDT load, so the host's handler is in place when the regions are
        // declared.
        HsOverrideRegionHandlers();
        // TBLR has 0x100 bytes and SMAL only 0x30 of the same memory, so one table can fit the
        // first and not the second. TBLF covers TBLR completely: 0x800 bits are 0x100 bytes.
        InstallDsdt({
            OperationRegion("TBLR", ACPI_ADR_SPACE_SYSTEM_MEMORY, Integer(kBase), Integer(0x100)),
            OperationRegion("SMAL", ACPI_ADR_SPACE_SYSTEM_MEMORY, Integer(kBase), Integer(0x30)),
            Method("LDTB", 0, false, 0, {Op(AML_LOAD_OP, {NameString("TBLR"), Local(0)})}),
            Method("LDSM", 0, false, 0, {Op(AML_LOAD_OP, {NameString("SMAL"), Local(0)})}),
            Field("TBLR", FieldFlags(1, false, 0), {NamedField("TBLF", 0x800)}),
            Method("LDFL", 0, false, 0, {Op(AML_LOAD_OP, {NameString("TBLF"), Local(0)})}),
        });
        ASSERT_EQ(Load(AcpiGbl_DsdtIndex), AE_OK) << capture_.Text();
    }
    void TearDown() override
    {
        // The namespace with its regions goes before the memory behind them is reset.
        LoadedNamespaceTest::TearDown();
        HsResetSimulatedRegions();
    }

    void WriteRegion(const std::string& bytes)
    {
        AcpiOperandObject* region = ObjectAt("\\TBLR");
        for (size_t i = 0; i < bytes.size(); i++) {
            // The cast keeps a byte such as 0x84 from being sign-extended into a large 64-bit
            // value where char is signed.
            uint64_t value = static_cast<uint8_t>(bytes[i]);
            ASSERT_EQ(HsRegionHandler(ACPI_WRITE, kBase + i, 8, &value, &HsMyContext, region), AE_OK);
        }
    }

    // Drops the result if there is one, since these tests only look at the status and the
    // namespace.
    static AcpiStatus Run(const char* path)
    {
        AcpiOperandObject* result = nullptr;
        const AcpiStatus status = zgtest::ExecuteMethod(path, {}, &result);
        if (result) {
            AcpiUtRemoveReference(result);
        }
        return status;
    }
};

TEST_F(LoadFromRegion, TheTableInTheRegionsBytesIsLoaded)
{
    WriteRegion(AsString(Ssdt({Name("DYN0", Integer(0x77))})));
    ASSERT_EQ(Run("\\LDTB"), AE_OK) << capture_.Text();
    ASSERT_NE(ObjectAt("\\DYN0"), nullptr);
    EXPECT_EQ(ObjectAt("\\DYN0")->integer.value, 0x77u);
}

// The source is a field and not the region, so the table's bytes have to be read through the field
// first.
TEST_F(LoadFromRegion, AFieldOverTheRegionLoadsTheTableInIt)
{
    WriteRegion(AsString(Ssdt({Name("DYN1", Integer(0x78))})));
    ASSERT_EQ(Run("\\LDFL"), AE_OK) << capture_.Text();
    ASSERT_NE(ObjectAt("\\DYN1"), nullptr);
    EXPECT_EQ(ObjectAt("\\DYN1")->integer.value, 0x78u);
}

TEST_F(LoadFromRegion, ATableTheRegionCannotHoldOrNoTableIsRefused)
{
    // Runs before anything is written: in the freshly reset memory the header's length field is 0.
    EXPECT_EQ(Run("\\LDTB"), AE_INVALID_TABLE_LENGTH) << "zeros hold no table";
    // The 36-byte header and the 32 data bytes already make 68, more than the 48 bytes (0x30) of
    // SMAL, while TBLR could hold them.
    WriteRegion(AsString(Ssdt({Name("DYN0", Buffer(std::vector<uint8_t>(0x20, 0x5A)))})));
    EXPECT_EQ(Run("\\LDSM"), AE_AML_REGION_LIMIT) << "longer than the region it is read from";
    EXPECT_EQ(Node("\\DYN0"), nullptr);
    EXPECT_EQ(AcpiGbl_RootTableList.count, 1u) << "nothing was installed";
}

}  // namespace

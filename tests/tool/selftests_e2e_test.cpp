// The built binary runs its start-up self tests before the conversion: a
// GDDV that picks its vault by _OSI sees the interface list they leave.
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "acpi/include/types.h"
#include "tests/support/aml_builder.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "tests/tool/two_vaults_fixture.h"

namespace {

using namespace zgtest::aml;
using zgtest::VaultPackage;

// \_SB.IETM.GDDV returning `body`'s vault.
std::string VaultDsdt(const std::vector<Aml>& body)
{
    return AsString(Dsdt({Scope("\\_SB", {Device("IETM", {Method("GDDV", 0, false, 0, body)})})}));
}

class OsiChosenVault : public zgtest::TwoVaultsTest {
protected:
    // The configuration files a run on this DSDT writes into its output directory.
    std::map<std::string, std::string> Convert(const std::string& dsdt)
    {
        zgtest::TempDir run_dir;
        const std::string table = run_dir.File("DSDT");
        EXPECT_TRUE(zgtest::WriteFile(table, dsdt));
        const zgtest::ProcessResult result =
            zgtest::RunWithSysfs(view_, {zgtest::ZonegenBinary(), "-o", "OUT", table}, run_dir.path());
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return zgtest::DirectoryFiles(run_dir.File("OUT"));
    }
};

TEST_F(OsiChosenVault, GddvSeesTheInterfaceListTheSelfTestsLeave)
{
    const auto osi = [](const char* name) { return MethodCall("\\_OSI", {String(name)}); };
    const std::string chooser = VaultDsdt({
        If(Op(AML_LOGICAL_AND_OP, {Op(AML_LOGICAL_NOT_OP, {osi("Windows 2006")}), osi("AnotherTestString")}),
           {Return(VaultPackage(expected_vault_))}),
        Return(VaultPackage(other_vault_)),
    });
    const std::map<std::string, std::string> chosen = Convert(chooser);
    const std::map<std::string, std::string> left = Convert(VaultDsdt({Return(VaultPackage(expected_vault_))}));
    const std::map<std::string, std::string> other = Convert(VaultDsdt({Return(VaultPackage(other_vault_))}));

    ASSERT_TRUE(left.count("thermal-conf.xml.auto"));
    ASSERT_NE(left, other) << "the two vaults must be told apart by their files";
    EXPECT_TRUE(chosen == left) << "GDDV took the branch of an unchanged interface list";
}

TEST_F(OsiChosenVault, GddvSeesTheFlagAnEmbeddedControllersRegSet)
{
    // The late handler pass puts the host's handler on the EC device, which
    // runs its _REG(3, 1); the conversion's GDDV then reads the flag.
    const auto dsdt = [&](bool with_reg) {
        std::vector<Aml> ec = {Name("_HID", String("PNP0C09")),
                               OperationRegion("ECOR", ACPI_ADR_SPACE_EC, Zero(), Integer(0x100))};
        if (with_reg) {
            ec.push_back(Method("_REG", 2, false, 0,
                                {If(Op(AML_LOGICAL_EQUAL_OP, {Arg(0), Integer(3)}),
                                    {Store(Arg(1), NameString("\\ECON"))})}));
        }
        return AsString(Dsdt({Name("ECON", Zero()),
                              Scope("\\_SB", {Device("EC0_", ec),
                                               Device("IETM", {Method("GDDV", 0, false, 0,
                                                                      {If(NameString("\\ECON"),
                                                                          {Return(VaultPackage(expected_vault_))}),
                                                                       Return(VaultPackage(other_vault_))})})})}));
    };
    const std::map<std::string, std::string> with_reg = Convert(dsdt(true));
    const std::map<std::string, std::string> left = Convert(VaultDsdt({Return(VaultPackage(expected_vault_))}));
    ASSERT_TRUE(left.count("thermal-conf.xml.auto"));
    EXPECT_TRUE(with_reg == left) << "GDDV did not see the flag _REG set";
    EXPECT_FALSE(Convert(dsdt(false)) == left) << "without _REG the flag stays clear";
}

TEST_F(OsiChosenVault, ANotifyFromModuleLevelCodeRunsNotAndTheRunEndsCleanly)
{
    // _NOT runs on the notify thread while GDDV sleeps (giving up the
    // interpreter) for at most two seconds; the vault GDDV returns says
    // whether it ran.  The run must neither hang nor lose its files.
    const std::string dsdt = AsString(Dsdt({
        Name("NOTC", Zero()),
        Name("WAIT", Integer(200)),
        Scope("\\_SB", {Method("_NOT", 0, false, 0, {Op(AML_INCREMENT_OP, {NameString("\\NOTC")})}),
                         Device("IETM", {Method("GDDV", 0, false, 0,
                                                {While(Op(AML_LOGICAL_AND_OP,
                                                          {Op(AML_LOGICAL_EQUAL_OP, {NameString("\\NOTC"), Zero()}),
                                                           NameString("\\WAIT")}),
                                                       {Op(AML_SLEEP_OP, {Integer(10)}),
                                                        Op(AML_DECREMENT_OP, {NameString("\\WAIT")})}),
                                                 If(NameString("\\NOTC"), {Return(VaultPackage(expected_vault_))}),
                                                 Return(VaultPackage(other_vault_))})})}),
        Op(AML_NOTIFY_OP, {NameString("\\_SB"), Integer(2)}),
    }));
    const std::map<std::string, std::string> files = Convert(dsdt);
    EXPECT_TRUE(files == Convert(VaultDsdt({Return(VaultPackage(expected_vault_))})));
}

}  // namespace

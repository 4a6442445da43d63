// The whole conversion of a real machine's tables by the built binary: the
// interpreter loads them, evaluates GDDV, and the files written must be the
// ones the converter makes of that machine's vault.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "acpi/include/external.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "tests/support/workdir.h"
#include "tests/tool/tooltest.h"
#include "vault/vault.h"

namespace {

const std::string kBanner =
    "Qorval Tables Extraction Utility \n"
    "Converts the firmware's ACPI thermal tables into a calorid configuration\n\n";
const std::string kOutputLine = "Output file file is ";

// A real machine: its table files, the product name shown to the tool and,
// for one with thermal objects, the vault its GDDV returns and what the vault
// reader finds in that vault.
struct Machine {
    const char* label;   // the test's name
    const char* tables;  // folder of table files, from the top of the source tree
    const char* product;
    const char* vault = nullptr;  // under tests/data/vaults
    size_t passive_tables = 0;
    bool power_limits = false;  // whether the vault has the processor's power limits
};

// The definition blocks among a machine's tables (DSDT and SSDTs): with the
// whole interpreter each one loads, however much of its code fails later.
struct LoadReport {
    const char* label;
    const char* tables;
    const char* product;
    uint32_t aml_tables;
};

const LoadReport kLoadReports[] = {
    {"X380Yoga", "examples/x380-yoga", "ThinkPad X380 Yoga\n", 12},
    {"MatebookX", "tests/data/matebook-x", "HUAWEI MateBook X\n", 9},
    {"StrixG18", "tests/data/strix-g18", "ROG Strix G18 G814JI\n", 19},
    {"Probook430G3", "tests/data/probook-430-g3", "HP ProBook 430 G3\n", 11},
    {"Microvm", "tests/data/microvm", "KVM microvm\n", 1},
};

// Names the machine in test listings instead of dumping its bytes.
void PrintTo(const Machine& machine, std::ostream* out)
{
    *out << machine.label;
}

const Machine kX380Yoga = {"X380Yoga", "examples/x380-yoga", "ThinkPad X380 Yoga\n", "x380-yoga-gddv.bin", 5, true};

// Two version 2 vaults with compressed payloads, the second behind the largest
// namespace of these machines, and a version 1 vault without power limits.
const Machine kThermalMachines[] = {
    kX380Yoga,
    {"MatebookX", "tests/data/matebook-x", "HUAWEI MateBook X\n", "matebook-x-gddv.bin", 16, false},
    {"StrixG18", "tests/data/strix-g18", "ROG Strix G18 G814JI\n", "strix-g18-gddv.bin", 9, true},
};

// No \_SB.IETM: the namespace loads and nothing is converted.
const Machine kMachinesWithoutThermalObjects[] = {
    {"Microvm", "tests/data/microvm", "KVM microvm\n"},
    {"Probook430G3", "tests/data/probook-430-g3", "HP ProBook 430 G3\n"},
};

std::string SourcePath(const std::string& relative)
{
    return std::string(ZONEGEN_SOURCE_DIR) + "/" + relative;
}

// The files of a directory whose names start with "thermal-conf.xml", with their contents.
std::map<std::string, std::string> ConfigFiles(const std::string& directory)
{
    std::map<std::string, std::string> files;
    DIR* dir = opendir(directory.c_str());
    if (!dir) {
        return files;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("thermal-conf.xml", 0) == 0) {
            files[name] = zgtest::ReadFile(directory + "/" + name);
        }
    }
    closedir(dir);
    return files;
}

// The "Output file file is" lines, with the output directory cut off.
std::vector<std::string> OutputLines(const std::string& text, const std::string& out_dir)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind(kOutputLine, 0) != 0) {
            continue;
        }
        std::string path = line.substr(kOutputLine.size());
        if (path.rfind(out_dir + "/", 0) == 0) {
            path = path.substr(out_dir.size() + 1);
        } else {
            path = "<elsewhere> " + path;
        }
        lines.push_back(path);
    }
    return lines;
}

// The machine's table files by name.
std::map<std::string, std::string> MachineTables(const std::string& relative_dir)
{
    std::map<std::string, std::string> tables;
    for (const std::string& name : zgtest::DirectoryEntries(SourcePath(relative_dir))) {
        tables[name] = zgtest::ReadFile(SourcePath(relative_dir + "/" + name));
    }
    return tables;
}

// Every file and directory below a directory by relative path; a directory's
// name ends in '/' and has no content.
std::map<std::string, std::string> Tree(const std::string& directory)
{
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, error)) {
        const std::string name = std::filesystem::relative(entry.path(), directory).string();
        if (entry.is_directory()) {
            tree[name + "/"] = "";
        } else {
            tree[name] = zgtest::ReadFile(entry.path().string());
        }
    }
    return tree;
}

std::string VaultBytes(const std::string& file)
{
    std::ifstream in(zgtest::TestData("vaults/" + file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the vault reader finds in a vault: the passive tables and the six power limits.
struct VaultContents {
    size_t passive_tables = 0;
    std::vector<int64_t> limits;
};

VaultContents ReadVault(const std::string& vault)
{
    VaultContents contents;
    gddvapi_handle* reader = gddvapi_create(vault.data(), vault.size(), nullptr, nullptr);
    gddvapi_item item;
    while (gddvapi_next(reader, &item) == GDDVAPI_ITEM) {
        const std::string key = item.key;
        if (key == "/participants/IETM.D0/psvt" || key.rfind("/shared/tables/psvt/", 0) == 0) {
            contents.passive_tables++;
        }
        // Version element, then six 12-byte integer elements (a 4-byte type, an 8-byte value).
        if (key == "/participants/TCPU.D0/ppcc" && item.value_length >= 12 + 12 * 6) {
            for (int i = 0; i < 6; ++i) {
                int64_t value;
                std::memcpy(&value, item.value + 12 + 12 * i + 4, 8);
                contents.limits.push_back(value);
            }
        }
    }
    gddvapi_destroy(reader);
    return contents;
}

// Runs the binary as root in a private mount namespace that supplies the
// product name (and, when asked, the firmware tables).
class Conversion : public zgtest::ConverterTest {
protected:
    void SetUp() override
    {
        std::string reason;
        if (!zgtest::PrivateMountsAvailable(&reason)) {
            GTEST_SKIP() << "no private mount namespace for the sysfs files: " << reason;
        }
        ConverterTest::SetUp();
        SetProduct(kX380Yoga.product);
    }

    // The product name both the binary and the in-process converter see.
    void SetProduct(const std::string& product)
    {
        view_.product_name = product;
        zgtest::WriteFile(product_path_, product);
    }

    zgtest::ProcessResult Run(std::vector<std::string> args) { return RunIn(run_dir_.path(), std::move(args)); }

    zgtest::ProcessResult RunIn(const std::string& working_dir, std::vector<std::string> args)
    {
        args.insert(args.begin(), zgtest::ZonegenBinary());
        return zgtest::RunWithSysfs(view_, args, working_dir);
    }

    // The converter's own files for the vault, made in this process: the
    // configuration files in the working directory and the copies.
    void ConvertInProcess(const std::string& vault)
    {
        AcpiObject element{};
        element.buffer.type = ACPI_TYPE_BUFFER;
        element.buffer.length = static_cast<uint32_t>(vault.size());
        element.buffer.pointer = reinterpret_cast<uint8_t*>(const_cast<char*>(vault.data()));
        AcpiObject top{};
        top.package.type = ACPI_TYPE_PACKAGE;
        top.package.count = 1;
        top.package.elements = &element;
        zgtest::CapturedStdout out;
        ASSERT_EQ(process_gddv_result(&top), 1);
        expected_lines_ = OutputLines(out.Text(), output_dir_);
    }

    // The binary's files must be the converter's, byte for byte, in both
    // places; the vault reader must find in the vault what the machine says.
    void ExpectSameFiles(const zgtest::ProcessResult& result, const std::string& vault, const Machine& machine)
    {
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out.substr(0, kBanner.size()), kBanner);
        EXPECT_EQ(result.out.find("No valid tables found"), std::string::npos) << result.out;

        const std::map<std::string, std::string> expected_work = ConfigFiles(work_.path());
        const std::map<std::string, std::string> expected_out = ConfigFiles(output_dir_);
        const std::map<std::string, std::string> work = ConfigFiles(run_dir_.path());
        const std::map<std::string, std::string> out = ConfigFiles(run_out_);

        // The vault reader's view of the same vault: one numbered file per
        // passive table, and the power limits in the combined file.
        const VaultContents contents = ReadVault(vault);
        ASSERT_EQ(contents.passive_tables, machine.passive_tables);
        ASSERT_EQ(contents.limits.size(), machine.power_limits ? 6u : 0u);
        EXPECT_EQ(expected_work.size(), contents.passive_tables + 1);
        ASSERT_TRUE(work.count("thermal-conf.xml.default")) << result.out;
        for (size_t i = 0; i < contents.passive_tables; i++) {
            EXPECT_TRUE(work.count("thermal-conf.xml." + std::to_string(i))) << i;
            EXPECT_TRUE(out.count("thermal-conf.xml." + std::to_string(i))) << i;
        }
        const std::string& combined = work.at("thermal-conf.xml.default");
        if (machine.power_limits) {
            EXPECT_NE(combined.find("<PowerLimitIndex>" + std::to_string(contents.limits[0]) + "</PowerLimitIndex>"),
                      std::string::npos);
            EXPECT_NE(combined.find("<StepSize>" + std::to_string(contents.limits[5]) + "</StepSize>"),
                      std::string::npos);
        } else {
            EXPECT_EQ(combined.find("<PPCC>"), std::string::npos) << "power limits the vault does not have";
        }
        EXPECT_TRUE(out.count("thermal-conf.xml.auto"));

        ExpectSameContents(work, expected_work, "working directory");
        // The in-process run stops before the final copy of the combined file.
        std::map<std::string, std::string> numbered_copies = out;
        numbered_copies.erase("thermal-conf.xml.auto");
        ExpectSameContents(numbered_copies, expected_out, "output directory");
        if (out.count("thermal-conf.xml.auto")) {
            EXPECT_TRUE(out.at("thermal-conf.xml.auto") == work.at("thermal-conf.xml.default"))
                << "the copy of the combined file differs";
        }

        // One line per copy, in the converter's order, naming the -o
        // directory; the combined file's copy comes last.
        std::vector<std::string> expected_lines = expected_lines_;
        expected_lines.push_back("thermal-conf.xml.auto");
        EXPECT_EQ(OutputLines(result.out, run_out_), expected_lines) << result.out;
    }

    // Same names, and byte for byte the same files (named, not dumped, when they differ).
    static void ExpectSameContents(const std::map<std::string, std::string>& actual,
                                   const std::map<std::string, std::string>& expected, const char* where)
    {
        std::vector<std::string> actual_names;
        std::vector<std::string> expected_names;
        for (const auto& [name, content] : actual) {
            actual_names.push_back(name);
        }
        for (const auto& [name, content] : expected) {
            expected_names.push_back(name);
        }
        EXPECT_EQ(actual_names, expected_names) << where;
        for (const auto& [name, content] : expected) {
            const auto found = actual.find(name);
            if (found != actual.end()) {
                EXPECT_TRUE(found->second == content) << where << ": " << name << " differs";
            }
        }
    }

    zgtest::SysfsView view_;
    zgtest::TempDir run_dir_;
    std::string run_out_ = run_dir_.File("OUT");
    std::vector<std::string> expected_lines_;
};

// The options followed by the machine's table files in name order.
std::vector<std::string> WithTables(std::vector<std::string> args, const Machine& machine)
{
    for (const auto& [name, content] : MachineTables(machine.tables)) {
        args.push_back(SourcePath(std::string(machine.tables) + "/" + name));
    }
    return args;
}

std::string MachineLabel(const testing::TestParamInfo<Machine>& info)
{
    return info.param.label;
}

class ThermalMachine : public Conversion, public testing::WithParamInterface<Machine> {};

TEST_P(ThermalMachine, TableFilesGiveItsVaultsConfiguration)
{
    const Machine& machine = GetParam();
    SetProduct(machine.product);
    const std::string vault = VaultBytes(machine.vault);
    ASSERT_FALSE(vault.empty()) << machine.vault;
    ConvertInProcess(vault);

    ExpectSameFiles(Run(WithTables({"-o", run_out_}, machine)), vault, machine);
}

INSTANTIATE_TEST_SUITE_P(RealMachines, ThermalMachine, testing::ValuesIn(kThermalMachines), MachineLabel);

TEST_F(Conversion, FirmwareDirectoryOfTheX380YogaGivesTheSameFiles)
{
    const std::string vault = VaultBytes(kX380Yoga.vault);
    ASSERT_FALSE(vault.empty());
    ConvertInProcess(vault);

    view_.firmware_tables = MachineTables(kX380Yoga.tables);
    ExpectSameFiles(Run({"-o", run_out_}), vault, kX380Yoga);
}

// The example machine's combined file as worked out by hand from its vault's
// records (tests/data/README.md says how): the binary must write exactly it.
TEST_F(Conversion, X380YogaWritesItsGoldenConfiguration)
{
    const std::string golden = zgtest::ReadFile(zgtest::TestData("x380-yoga-thermal-conf.xml"));
    ASSERT_FALSE(golden.empty());
    const zgtest::ProcessResult result = Run(WithTables({"-o", run_out_}, kX380Yoga));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(zgtest::ReadFile(run_dir_.File("thermal-conf.xml.default")), golden);
    EXPECT_EQ(zgtest::ReadFile(run_out_ + "/thermal-conf.xml.auto"), golden);
}

class MachineWithoutThermalObjects : public Conversion, public testing::WithParamInterface<Machine> {};

TEST_P(MachineWithoutThermalObjects, WritesNothing)
{
    const Machine& machine = GetParam();
    SetProduct(machine.product);
    const zgtest::ProcessResult result = Run(WithTables({"-o", run_out_}, machine));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, kBanner + "\nNo valid tables found \n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(zgtest::DirectoryEntries(run_dir_.path()), std::vector<std::string>{}) << "nothing in the working directory";
}

INSTANTIATE_TEST_SUITE_P(RealMachines, MachineWithoutThermalObjects, testing::ValuesIn(kMachinesWithoutThermalObjects),
                         MachineLabel);

class MachineLoad : public Conversion, public testing::WithParamInterface<LoadReport> {};

// Top-level code that fails gives up its statement, not its table: every
// definition block of the machine loads.
TEST_P(MachineLoad, EveryDefinitionBlockLoads)
{
    const LoadReport& report = GetParam();
    SetProduct(report.product);
    const Machine machine{report.label, report.tables, report.product};
    const zgtest::ProcessResult result = Run(WithTables({"--debug", "-o", run_out_}, machine));
    EXPECT_EQ(result.exit_status, 0);
    const std::string expected =
        "ACPI: " + std::to_string(report.aml_tables) + " ACPI AML tables successfully acquired and loaded\n";
    EXPECT_NE(result.err.find(expected), std::string::npos) << "no \"" << expected << "\" among "
                                                             << result.err.size() << " bytes of log";
    EXPECT_EQ(result.err.find("table load failures"), std::string::npos);
    EXPECT_EQ(result.err.find("is not implemented"), std::string::npos) << "an operator the firmware uses is missing";
}

INSTANTIATE_TEST_SUITE_P(RealMachines, MachineLoad, testing::ValuesIn(kLoadReports),
                         [](const testing::TestParamInfo<LoadReport>& info) { return std::string(info.param.label); });

// The log goes to standard error only: what the user sees on standard output
// and every file written stay exactly those of a run without it.
TEST_F(Conversion, DebugLogLeavesOutputAndFilesAsTheyAre)
{
    zgtest::TempDir plain_dir;
    const zgtest::ProcessResult plain = RunIn(plain_dir.path(), WithTables({"-o", "OUT"}, kX380Yoga));
    zgtest::TempDir debug_dir;
    const zgtest::ProcessResult debug = RunIn(debug_dir.path(), WithTables({"--debug", "-o", "OUT"}, kX380Yoga));

    EXPECT_EQ(plain.exit_status, 0);
    EXPECT_EQ(debug.exit_status, 0);
    EXPECT_EQ(plain.err, "") << "the log is off without --debug";
    // The load report: every one of the machine's twelve AML tables loads.
    EXPECT_NE(debug.err.find("ACPI: 12 ACPI AML tables successfully acquired and loaded\n"), std::string::npos)
        << "no full load report among " << debug.err.size() << " bytes of log";
    EXPECT_EQ(debug.err.find("table load failures"), std::string::npos);
    EXPECT_TRUE(debug.out == plain.out) << "standard output differs: " << debug.out.size() << " bytes with --debug, "
                                        << plain.out.size() << " without";

    const std::map<std::string, std::string> plain_files = Tree(plain_dir.path());
    const std::map<std::string, std::string> debug_files = Tree(debug_dir.path());
    ASSERT_TRUE(plain_files.count("thermal-conf.xml.default")) << plain.out;
    ASSERT_TRUE(plain_files.count("OUT/thermal-conf.xml.auto")) << plain.out;
    ExpectSameContents(debug_files, plain_files, "with --debug");
}

}  // namespace

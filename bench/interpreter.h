// The library, its caches and a namespace for one benchmark program, and a
// way to run a method the way the evaluation interface does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "acpi/executer/executer.h"
#include "acpi/include/evalinfo.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/aml_builder.h"

namespace zgbench {

class Interpreter {
public:
    Interpreter()
    {
        AcpiGbl_DisablePrints = 1;
        AcpiGbl_MaxLoopIterations = 400;
        ready_ = AcpiSuccess(AcpiUtMutexInitialize()) && AcpiSuccess(AcpiUtCreateCaches()) &&
                 AcpiSuccess(AcpiPsInitializeCaches()) && AcpiSuccess(AcpiNsRootInitialize());
        AcpiUtSetIntegerWidth(2);
    }
    // The mutexes and caches were made here, not by initialization, so
    // termination leaves them to this class.
    ~Interpreter()
    {
        (void)AcpiTerminate();       // a benchmark has nobody to report a failed teardown to
        (void)AcpiUtDeleteCaches();  // always AE_OK
        AcpiUtMutexTerminate();
    }
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    bool Ready() const { return ready_; }

    static bool Install(std::string_view path, const std::vector<zgtest::aml::Aml>& body, uint8_t arg_count = 0)
    {
        const zgtest::aml::Aml table = zgtest::aml::Dsdt({zgtest::aml::Method(path, arg_count, false, 0, body)});
        return AcpiSuccess(AcpiInstallMethod(table.data()));
    }

    // Runs a method with the given arguments; the Integer it returns goes to
    // *value when asked for, any other return value is dropped.
    static AcpiStatus Run(const char* path, std::vector<AcpiOperandObject*> arguments = {},
                          uint64_t* value = nullptr)
    {
        AcpiNsNode* node = nullptr;
        AcpiStatus status = AcpiNsGetNode(nullptr, path, ACPI_NS_NO_UPSEARCH, &node);
        if (AcpiFailure(status)) {
            return status;
        }
        const bool have_arguments = !arguments.empty();
        arguments.push_back(nullptr);
        AcpiEvaluateInfo info{};
        info.node = node;
        info.obj_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
        info.parameters = have_arguments ? arguments.data() : nullptr;
        AcpiExEnterInterpreter();
        status = AcpiPsExecuteMethod(&info);
        AcpiExExitInterpreter();
        if (info.return_object) {
            if (value && info.return_object->common.type == ACPI_TYPE_INTEGER) {
                *value = info.return_object->integer.value;
            }
            AcpiUtRemoveReference(info.return_object);
        }
        return status == AE_CTRL_RETURN_VALUE ? AE_OK : status;
    }

    // Registers a table image (kept alive by the caller) and installs it;
    // the table's index goes to *index.
    static bool InstallTable(const std::string& image, uint32_t* index)
    {
        if (AcpiFailure(AcpiOsRegisterTableMemory(image.data(), image.size()))) {
            return false;
        }
        const auto address = static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(image.data()));
        return AcpiSuccess(
            AcpiTbInstallStandardTable(address, ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, false, true, index));
    }

    // Takes a loaded table's objects out of the namespace and forgets its image.
    static void UnloadTable(uint32_t index, const std::string& image)
    {
        AcpiNsDeleteNamespaceByOwner(AcpiGbl_RootTableList.descriptors[index].owner_id);
        AcpiUtReleaseOwnerId(&AcpiGbl_RootTableList.descriptors[index].owner_id);
        AcpiOsUnregisterTableMemory(image.data());
    }

    // Parse ops handed out so far: each executed AML op takes one.
    static uint64_t OpsSoFar() { return uint64_t{AcpiGbl_PsNodeCache->requests} + AcpiGbl_PsNodeExtCache->requests; }

private:
    bool ready_ = false;
};

}  // namespace zgbench

// Start-up shared by the fuzz targets that run the converter: a private
// working directory for the files it writes, with a product name to read.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "acpi/include/osl.h"
#include "tool/tool.h"

// Silences the library, enters a fresh directory under /tmp and points the
// product name at a file in it; returns the directory.
inline std::string FuzzEnterWorkDir(const char* prefix)
{
    static std::string product_file;
    AcpiGbl_DisablePrints = 1;
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    const char* directory = mkdtemp(pattern.data());
    if (!directory || chdir(directory) != 0) {
        abort();
    }
    product_file = std::string(directory) + "/product_name";
    FILE* file = fopen(product_file.c_str(), "w");
    if (!file) {
        abort();
    }
    fputs("Fuzz Machine\n", file);
    fclose(file);
    product_name_path = product_file.c_str();
    return directory;
}

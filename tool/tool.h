// The conversion tool: the converter entry called by main.
#pragma once

// Evaluates the firmware's thermal objects and writes the configuration;
// output_dir is where the result is installed, or null for the default.
void table_converter_main(const char* output_dir);

// zonegen's exit statuses, as the manual and the README list them.
constexpr int ZONEGEN_EXIT_SUCCESS = 0;
constexpr int ZONEGEN_EXIT_NO_MEMORY = 1;          // the conversion ran out of memory
constexpr int ZONEGEN_EXIT_NOT_WRITTEN = 2;        // a configuration file could not be written or installed
constexpr int ZONEGEN_EXIT_BAD_TABLE_FILE = 255;   // a table file named on the command line could not be read

// Set once a configuration file of this run could not be written or
// installed; each such failure has had its line on standard error.
extern bool config_write_failed;

// ---- Converter internals, shared by the writer, the two conversion paths and tests.
#include <cstdint>
#include <cstdio>

union AcpiObject;

// One passive-table entry.  source and target are namespace node handles on
// the PSVT package path and texts on the vault path (gddv_found tells which).
union psvt_limit {
    int64_t value;
    const char* text;
};
static_assert(sizeof(psvt_limit) == 8);

struct psvt_record {
    void* source;
    void* target;
    uint64_t priority;
    uint64_t sample_period;  // tenths of a second
    uint64_t temp;           // tenths of a Kelvin
    uint64_t source_domain;
    uint64_t control_knob;
    psvt_limit limit;
    uint64_t step_size;
    uint64_t limit_coeff;
    uint64_t unlimit_coeff;
    uint64_t processed;  // non-zero once written into a zone of the current file
    char limit_text[128];  // the vault path's own copy of a text limit
};

constexpr uint32_t PSVT_LIMIT_UNSET = 0;
constexpr uint32_t PSVT_LIMIT_INTEGER = 1;
constexpr uint32_t PSVT_LIMIT_TEXT = 2;

struct psvt_entry {
    uint32_t limit_kind;
    psvt_record* record;  // null for an empty slot
};

constexpr int PSVT_TABLE_SIZE = 100;

// The six power-limit values, in the order they are written.
struct ppcc_record {
    int64_t power_limit_index;
    int64_t power_limit_minimum;
    int64_t power_limit_maximum;
    int64_t time_window_minimum;
    int64_t time_window_maximum;
    int64_t step_size;
};

// Writer (thermconf).
extern FILE* thermal_conf_fp;
extern char results_copy_folder[256];
// Where the product name is read from; tests point it elsewhere.
extern const char* product_name_path;
int open_thermal_config_file(int table_number, const char* selector);
int close_thermal_config_file();
void start_thermal_zone();
void end_thermal_zone();
void start_new_thermal_zone(const char* zone_type);
void end_new_thermal_zone();
void add_ppcc_element(const ppcc_record* record);
void copy_output(const char* source_name, const char* target_name);
void copy_thermal_config_file(int table_number);
// Gives up the file being written and ends the process with ZONEGEN_EXIT_NOT_WRITTEN.
[[noreturn]] void fatal_error();
// fprintf into the configuration stream; a failed write is fatal.
void write_config(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The firmware objects the converter evaluates.
constexpr const char* QORVAL_GDDV_PATH = "\\_SB.IETM.GDDV";
constexpr const char* QORVAL_PSVT_PATH = "\\_SB.IETM.PSVT";

// PSVT conversion (tabconv).
extern psvt_entry* max_psvt;
extern const char* max_source;
extern const char* max_target;
// Evaluates an absolute path; the result block or null.
using QorvalEvaluator = AcpiObject* (*)(const char* path);
AcpiObject* exec_qorval_method(const char* path);
// The whole conversion with the firmware objects coming from evaluate.
void table_converter_run(const char* output_dir, QorvalEvaluator evaluate);
// The PSVT package path, given the evaluated result (null: evaluation failed).
void convert_psvt_result(const AcpiObject* psvt);
void add_thermal_zones(int count, psvt_entry* table);
void add_trip(psvt_entry* entry, const char* source, const char* target, int extra);
void dump_psvt(int index, const psvt_entry* entry);
// Cuts text at its first character that is not an ASCII letter or digit.
void cleanup_string(char* text);
// Bounded name comparison: 0 when the first bound + 1 characters agree.
int strcmp_s(const char* left, size_t bound, const char* right);
// Whole degrees Celsius from tenths of a Kelvin.
int64_t psvt_celsius(uint64_t tenths_kelvin);

// GDDV processing (gddvproc).
extern uint32_t gddv_found;
extern psvt_entry* best_psvts;
extern int best_psvt_count;
extern ppcc_record ppcc;
extern ppcc_record* ppcc_ptr;
int process_gddv();
// The vault path, given the evaluated GDDV result (null: evaluation failed).
int process_gddv_result(const AcpiObject* gddv);
psvt_entry* parse_psvt(const uint8_t* value, uint64_t value_length, int table_number, int* out_count);
// Reads a PPCC value into ppcc; false when its version is refused or missing.
bool parse_ppcc(const uint8_t* value, uint64_t value_length);
void identify_least_aggressive_psvt(psvt_entry* table, int count);
char* get_node_name_from_path(const char* path);
// Releases the vault path's records and best table (end of a run).
void release_gddv_tables();

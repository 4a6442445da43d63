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
#include <cstdlib>
#include <memory>
#include <variant>

union AcpiObject;
struct AcpiNsNode;

// Frees a text that came from malloc (get_node_name_from_path).
struct FreeText {
    void operator()(char* text) const { std::free(text); }
};

// What a passive-table entry names as its source or target: the namespace
// node a PSVT package refers to, the name text read from the vault (the
// record's own copy), or nobody when the entry supplied none.
class PsvtParticipant {
public:
    PsvtParticipant() = default;
    // Null gives nobody.
    static PsvtParticipant FromNode(const AcpiNsNode* node);
    // Takes over a malloc'd text; null gives nobody.
    static PsvtParticipant FromText(char* text);

    bool present() const { return !std::holds_alternative<std::monostate>(value_); }
    // The node, or null for a text or nobody.
    const AcpiNsNode* node() const;
    // The text, or null for a node or nobody.  It may be cut in place.
    char* text() const;

private:
    std::variant<std::monostate, const AcpiNsNode*, std::unique_ptr<char, FreeText>> value_;
};

// The limit of an entry; the entry's limit kind tells which member is meant.
union psvt_limit {
    int64_t value;
    const char* text;
};
static_assert(sizeof(psvt_limit) == 8);

// One passive-table entry's fields.
struct psvt_record {
    PsvtParticipant source;
    PsvtParticipant target;
    uint64_t priority = 0;
    uint64_t sample_period = 0;  // tenths of a second
    uint64_t temp = 0;           // tenths of a Kelvin
    uint64_t source_domain = 0;
    uint64_t control_knob = 0;
    psvt_limit limit{};
    uint64_t step_size = 0;
    uint64_t limit_coeff = 0;
    uint64_t unlimit_coeff = 0;
    uint64_t processed = 0;  // non-zero once written into a zone of the current file
    char limit_text[128] = {};  // the vault path's own copy of a text limit
};

// Records are made one at a time and owned by the path that read them;
// tables only point at them, so several tables may share one record.
using PsvtRecordOwner = std::unique_ptr<psvt_record>;
// An empty record, or null when memory ran out.
PsvtRecordOwner make_psvt_record();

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
// The extra trip a zone ends with when its last trip had the limit MAX.
struct PendingTrip {
    const psvt_entry* entry = nullptr;
    const char* device = nullptr;  // cooling device type
    const char* sensor = nullptr;
    explicit operator bool() const { return entry && device && sensor; }
};
// Evaluates an absolute path; the result block or null.
using QorvalEvaluator = AcpiObject* (*)(const char* path);
AcpiObject* exec_qorval_method(const char* path);
// The whole conversion with the firmware objects coming from evaluate.
void table_converter_run(const char* output_dir, QorvalEvaluator evaluate);
// The PSVT package path, given the evaluated result (null: evaluation failed).
void convert_psvt_result(const AcpiObject* psvt);
void add_thermal_zones(int count, psvt_entry* table);
// Writes one trip element; the result is the extra trip it asks for, which
// is empty unless the limit is MAX and extra is 0.
PendingTrip add_trip(const psvt_entry* entry, const char* source, const char* target, int extra);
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

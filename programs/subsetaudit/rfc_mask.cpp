/*
 * Finds a region's mask cells, the grid positions whose mask byte is positive. They come either
 * from a text cache beside the mask file or from the netCDF mask itself, and a subset of them is
 * chosen by Support::subset with the given fraction. Each region's cells are held in mask_indices,
 * so a region is read at most once per object. A cache is used only if it is newer than its mask,
 * ends in a line feed and lies within the mask's grid. Cells read from a mask add an entry to
 * cache_files, which write_mask_cache and the destructor write out; damaged caches are noted for
 * the caller to collect.
 */
#include "programs/subsetaudit/rfc_mask.h"

#include "foundation/execute_on_destruction.h"
#include "foundation/run_directory.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "programs/subsetaudit/land_base.h"
#include "programs/subsetaudit/subset.h"
#include "netcdf_access/call_netcdf.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

bool is_blank(char c)
{
    // The same six characters that isspace accepts in the C locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One integer as "%d" reads it: blank space skipped, an optional sign,
// decimal digits; the cursor moves past it. Values beyond int wrap, where
// "%d" leaves them undefined.
bool read_integer(const char*& cursor, int& value)
{
    const char* p = cursor;
    while (is_blank(*p))
        ++p;
    bool negative = false;
    // After a sign with no digit, false is returned and the cursor stays where it was.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    std::uint64_t magnitude = 0;
    while (*p >= '0' && *p <= '9')
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p++ - '0');
    // Only the low 32 bits are kept: "4294967297" reads as 1, and "-1" reads as -1.
    value = static_cast<int>(static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude));
    cursor = p;
    return true;
}

}  // namespace

// Writes one "row col time" line per cell, the layout that load_mask_cache reads back. The reserve
// assumes about 16 characters per line.
template <>
void Application_file_writer<std::vector<mask_idx>>::write(std::string path, std::vector<mask_idx> cells)
{
    std::string text;
    text.reserve(cells.size() * 16);
    for (const auto& cell : cells)
        text += std::to_string(cell.row) + ' ' + std::to_string(cell.col) + ' ' + std::to_string(cell.time) + '\n';
    replace_file_contents(path, text);
}

// The file name stays "undefined" until mask_grid or load_mask_data sets it to a mask path.
RFC_mask::RFC_mask(std::shared_ptr<Log_manager> log, Environment_interface program_environment)
    : Netcdf_base("undefined", std::move(log), std::move(program_environment))
{
}

// Every exception is caught here because an exception leaving a destructor would end the program.
// A failed cache is reported, and the remaining caches are still written.
RFC_mask::~RFC_mask()
{
    for (const auto& cache : cache_files) {
        try {
            write_cache_file(cache);
        } catch (...) {
            Common::report_clean_up_failure("RFC_mask::~RFC_mask",
                                            logmanager ? logmanager->program_name() : "Unspecified");
        }
    }
}

// A region that holds no cells writes nothing.
void RFC_mask::write_cache_file(const Cachefile_attributes& cache)
{
    const auto cells = mask_indices.find(cache.region);
    if (cells == mask_indices.end()) return;
    Application_file_writer<std::vector<mask_idx>>().write(cache.path, cells->second);
}

// The destructor writes the same caches again, so cells added after this call still reach their
// files.
void RFC_mask::write_mask_cache()
{
    for (const auto& cache : cache_files)
        write_cache_file(cache);
}

// The upper-case code and "RFC" must both appear in the base name, letter case included: for AB,
// "ABRFC.nc" qualifies and "abrfc.nc" does not.
std::vector<std::string> RFC_mask::region_files(RfcAbbrev::ENUM region, const std::string& directory,
                                                const std::string& suffix)
{
    // The texts are looked for in the file's own name: a directory whose
    // name holds a region code would otherwise match every file in it.
    const std::string code = rfc_string_val(region, StringOptions::UPPER);
    std::vector<std::string> found;
    for (const auto& path : files.getfilelist(directory, false, {}, {}, suffix)) {
        const auto slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.find(code) != std::string::npos && name.find("RFC") != std::string::npos) found.push_back(path);
    }
    return found;
}

// "UNKNOWN" means no cache was found. Two or more caches throw Duplicate_mask_cache, which the
// caller can catch to set aside this one region.
std::string RFC_mask::find_mask_cache(RfcAbbrev::ENUM region, std::string directory)
{
    const auto found = region_files(region, directory, ".cache");
    if (found.empty()) return "UNKNOWN";
    if (found.size() > 1)
        throw Duplicate_mask_cache("More than one mask file was found in " + Common::readable_path(directory) +
                                   " for " + rfc_string_val(region, StringOptions::UPPER) + "RFC.");
    return found.front();
}

// Unlike the caches, several mask files raise no error; the first one listed is taken.
std::string RFC_mask::find_mask_nc(RfcAbbrev::ENUM region, std::string directory)
{
    const auto found = region_files(region, directory, ".nc");
    return found.empty() ? "UNKNOWN" : found.front();
}

std::vector<mask_idx> RFC_mask::get_random_subset_mask_indices(RfcAbbrev::ENUM region, std::string directory,
                                                               double fraction)
{
    return Support::subset<mask_idx>(fraction, get_valid_mask_indices(region, std::move(directory), true));
}

// After a load, the second call, made with load false, returns the stored cells, or nothing when
// neither the cache nor the mask stored any. The held cells are returned by value.
std::vector<mask_idx> RFC_mask::get_valid_mask_indices(RfcAbbrev::ENUM region, std::string directory, bool load)
{
    const auto held = mask_indices.find(region);
    if (held != mask_indices.end()) return held->second;
    if (!load) return {};
    // The mask is read only when the cache is missing, stale or damaged.
    if (!load_mask_cache(region, directory)) load_mask_data(region, directory);
    return get_valid_mask_indices(region, directory, false);
}

bool RFC_mask::load_mask_cache(RfcAbbrev::ENUM region, std::string directory)
{
    const std::string cache_path = find_mask_cache(region, directory);
    if (cache_path == "UNKNOWN") return false;
    const std::string mask_path = find_mask_nc(region, directory);
    // Any answer but 1, including when no mask file was found, sets the cache aside and falls back
    // to reading the mask.
    if (files.compare_files_modified_time(cache_path, mask_path) != 1) return false;
    std::ifstream file(cache_path, std::ios::binary);
    // A cache that exists but cannot be opened throws instead of falling back.
    if (!file) throw Error_message("Couldn't open file " + Common::readable_path(cache_path));
    std::ostringstream contents;
    contents << file.rdbuf();
    std::string text = std::move(contents).str();
    // Every line ends with a line feed; a cache that does not was cut short
    // (written by an older run that was killed, or copied in part) and is
    // made anew from the mask.
    if (!text.empty() && text.back() != '\n') {
        note_damaged_cache(region, cache_path, mask_path, "its last line is cut short");
        return false;
    }
    // Cells are checked against the mask's grid, read from its header only:
    // a cell outside it would fail every comparison of the region, run after
    // run, for as long as the cache stays newer than its mask.
    const auto grid = mask_grid(mask_path);
    // Without a usable grid, the cache is set aside, and load_mask_data reads the mask and reports
    // the problem with it.
    if (!grid) return false;
    std::vector<mask_idx> cells;
    cells.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    std::size_t line_start = 0;
    // An empty cache runs no lines and is stored as a region with no cells. Lines are counted from
    // 1 for the messages.
    for (std::size_t line = 1; line_start < text.size(); ++line) {
        const std::size_t line_end = text.find('\n', line_start);
        // The end-of-line check above means each find succeeds. Ending the line in place stops
        // read_integer from running into the numbers of the next line.
        text[line_end] = '\0';
        const char* cursor = text.c_str() + line_start;
        int values[3] = {0, 0, 0};
        int converted = 0;
        // Up to three numbers are read; missing ones stay 0, so "4 7" gives row 4, column 7, time
        // 0, and any text after the third is ignored.
        while (converted < 3 && read_integer(cursor, values[converted]))
            ++converted;
        line_start = line_end + 1;
        // A line without a number, a blank one included, is skipped.
        if (converted == 0) continue;
        const mask_idx cell{values[0], values[1], values[2]};
        if (cell.row < 0 || cell.row >= grid->rows || cell.col < 0 || cell.col >= grid->columns || cell.time < 0 ||
            cell.time >= grid->times) {
            note_damaged_cache(region, cache_path, mask_path,
                                 "line " + std::to_string(line) + " holds the cell row " + std::to_string(cell.row) +
                                     " col " + std::to_string(cell.col) + " time " + std::to_string(cell.time) +
                                     ", outside the grid of its mask (rows 0 to " + std::to_string(grid->rows - 1) +
                                     ", columns 0 to " + std::to_string(grid->columns - 1) + ", time steps 0 to " +
                                     std::to_string(grid->times - 1) + ")");
            return false;
        }
        cells.push_back(cell);
    }
    // Cells are stored only after every line has passed; a rejected cache leaves nothing stored,
    // so the mask is read instead.
    mask_indices[region] = std::move(cells);
    // A run that trusts the cache writes none, so the directory that a run
    // killed just after renaming a cache into place left beside it would
    // otherwise stay; it goes once its run is provably gone.
    Common::remove_orphaned_run_directories(directory, Common::Orphan_removal::in_process);
    return true;
}

std::optional<Land_grid::Extents> RFC_mask::mask_grid(const std::string& mask_path)
{
    // The file name is left set to the mask path after this call.
    filename = mask_path;
    openfile(true);
    // Looked up in the index directly: a mask without a usable "mask"
    // variable is reported once, when it is read in place of the cache.
    std::vector<Diminfo> dimensions;
    for (const auto& [key, dimension] : diminfo)
        if (dimension.varname == "mask") dimensions.push_back(dimension);
    std::optional<Land_grid::Extents> grid;
    // The same one-to-three-dimension bound that load_mask_data enforces with an error; here a
    // mask outside it just yields no grid.
    if (variable_exists("mask") && !dimensions.empty() && dimensions.size() <= 3)
        grid = Land_grid::walk_extents(dimensions, false);
    closefile();
    return grid;
}

void RFC_mask::note_damaged_cache(RfcAbbrev::ENUM region, const std::string& cache_path, const std::string& mask_path,
                                  const std::string& reason)
{
    damaged_caches.push_back("Mask cache file " + Common::readable_path(cache_path) + " of " +
                             rfc_string_val(region, StringOptions::UPPER) + "RFC is damaged: " + reason +
                             "\nIt is made anew from the mask file " + Common::readable_path(mask_path));
}

// The messages are handed over and the list is emptied, so each one is logged once.
std::vector<std::string> RFC_mask::take_damaged_caches() { return std::exchange(damaged_caches, {}); }

void RFC_mask::load_mask_data(RfcAbbrev::ENUM region, std::string directory)
{
    const std::string mask_path = find_mask_nc(region, directory);
    // With no mask file, nothing is stored, and the region's cells come back empty.
    if (mask_path == "UNKNOWN") return;
    filename = mask_path;
    openfile(true);
    const int varid = getvarid("mask");
    const auto dimensions = getdiminfo("mask");
    if (dimensions.empty() || dimensions.size() > 3)
        throw Error_message("Invalid number of dimensions for variable mask\nin file" +
                            Common::readable_path(mask_path) +
                            "\nexpected number of dimensions to be \n between 1 and 3 inclusive ");
    const auto extents = Land_grid::walk_extents(dimensions, false);
    const auto count = static_cast<std::size_t>(
        Land_grid::checked_value_count(ncid, varid, "mask", mask_path, extents, sizeof(signed char)));
    std::vector<signed char> bytes(count, 0);
    // A mask with no values skips the read.
    if (count > 0) call_netcdf(nc_get_var, ncid, varid, static_cast<void*>(bytes.data()));
    const Array3D<signed char> mask(extents.rows, extents.columns, extents.times, std::move(bytes));

    std::vector<mask_idx> cells;
    // Time varies fastest in the flat array: with 2 rows, 3 columns and 1 time step, row 1, column
    // 2 sits at (1*3+2)*1+0 = 5. The loops store cells ordered by time, then row, then column.
    for (std::int64_t t = 0; t < mask.extent3; ++t)
        for (std::int64_t r = 0; r < mask.extent1; ++r)
            for (std::int64_t c = 0; c < mask.extent2; ++c)
                if (mask.values.at(static_cast<std::size_t>((r * mask.extent2 + c) * mask.extent3 + t)) > 0)
                    cells.push_back(mask_idx{static_cast<std::int32_t>(r), static_cast<std::int32_t>(c),
                                             static_cast<std::int32_t>(t)});
    mask_indices[region] = std::move(cells);
    // The cache path swaps the mask path's last two characters for "cache": "dir/ABRFC.nc" becomes
    // "dir/ABRFC.cache". Its name keeps the code and "RFC", so find_mask_cache finds it on a later
    // run.
    cache_files.push_back({region, mask_path.substr(0, mask_path.size() - 2) + "cache"});
    closefile();
}

// The grid cells of each region, from the region's mask file, and the
// ".cache" index beside it that spares a later run reading the mask again.
//
// A mask file lies directly in the masks directory; its own name holds the
// region's code in capitals and "RFC" and ends in ".nc" (ABRFC_mask.nc). Its
// variable "mask" holds one signed byte a cell; cells above zero belong to
// the region. The cache file has the mask's name with "cache" in place of
// "nc" and one line a cell: row, col and time step, separated by one blank.
// A cache is trusted only when it is newer than its mask, by whole seconds,
// ends with a whole line and holds only cells inside the mask's grid;
// otherwise the mask is read and the cache written anew when the object is
// destroyed. A damaged cache (cut short, or a cell outside the grid) is
// noted by name for the caller to report.
#pragma once

#include "programs/subsetaudit/land_base.h"
#include "programs/subsetaudit/mask_idx.h"
#include "programs/subsetaudit/rfc_handler.h"
#include "streamflow/filesystem_helper.h"
#include "streamflow/netcdf_base.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Two cache files for one region: which one holds its cells cannot be told.
class Duplicate_mask_cache : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename T>
class Application_file_writer {
public:
    // Writes the file whole under a temporary name and renames it into
    // place, so a killed run never leaves a partial file to be trusted.
    void write(std::string path, T data);
};

class RFC_mask : public Netcdf_base, public RFC_handler {
public:
    struct Cachefile_attributes {
        RfcAbbrev::ENUM region;
        std::string path;
    };

    RFC_mask(std::shared_ptr<Log_manager> log, Environment_interface environment);
    // Writes the registered cache files; a cache that cannot be written is
    // reported and the others are still written.
    ~RFC_mask() override;

    // The fraction of the region's cells, drawn at random.
    std::vector<mask_idx> get_random_subset_mask_indices(RfcAbbrev::ENUM region, std::string directory,
                                                         double fraction);
    // All cells of the region, in time, row, column order; loaded on first
    // use when load is true. Empty for a region without a mask file.
    std::vector<mask_idx> get_valid_mask_indices(RfcAbbrev::ENUM region, std::string directory, bool load);
    // Whether the region's cells were taken from a trusted cache file.
    bool load_mask_cache(RfcAbbrev::ENUM region, std::string directory);
    void load_mask_data(RfcAbbrev::ENUM region, std::string directory);
    // The region's cache or mask file, or "UNKNOWN"; two cache files throw
    // Duplicate_mask_cache, of two mask files the first listed is taken.
    std::string find_mask_cache(RfcAbbrev::ENUM region, std::string directory);
    std::string find_mask_nc(RfcAbbrev::ENUM region, std::string directory);
    void write_mask_cache();
    // What was wrong with each damaged cache met since the last call, one
    // text a cache, naming it and its region, for the caller to report with
    // the file it audits; the caches themselves are rebuilt.
    std::vector<std::string> take_damaged_caches();

private:
    // The rows, columns and time steps of the "mask" variable of the mask
    // file, read from its header; nothing when it has no such variable of
    // one to three dimensions.
    std::optional<Land_grid::Extents> mask_grid(const std::string& mask_path);
    // A cache that cannot be trusted for reason, named with its region; the
    // caller reads the mask in its place and so writes the cache anew.
    void note_damaged_cache(RfcAbbrev::ENUM region, const std::string& cache_path, const std::string& mask_path,
                            const std::string& reason);
    std::vector<std::string> region_files(RfcAbbrev::ENUM region, const std::string& directory,
                                          const std::string& suffix);
    void write_cache_file(const Cachefile_attributes& cache);

    std::map<RfcAbbrev::ENUM, std::vector<mask_idx>> mask_indices;
    std::vector<Cachefile_attributes> cache_files;
    Filesystem_helper files;
    std::vector<std::string> damaged_caches;
};

// regioncut: cuts the first time step of gridded model output by region
// masks into one regional file per region and variable (or one per region
// holding all variables), guarded by a busy file.
#pragma once

#include <string>
#include <vector>

struct Regioncut_settings {
    std::string input_file;
    std::vector<std::string> mask_labels;
    std::vector<std::string> mask_files;
    std::string mask_variable;
    std::vector<std::string> input_variables;
    std::vector<std::string> output_variables;
    std::vector<std::string> output_directories;
    std::string busy_file;
    int stale_hours = 0;
    bool force_write = false;
    bool combine_variables = false;
    unsigned chunk_rows = 0;
};

std::string usage_message();

// Reads the settings from the configuration file; input_file is the "-m"
// path, or empty to read it from the file. Checks them before any file is
// touched.
Regioncut_settings read_regioncut_settings(const std::string& config_path, const std::string& manual_input_file,
                                           bool manual_input_given);

void regioncut(const Regioncut_settings& settings);

// The whole program behind main: returns the exit status.
int regioncut_main(int argc, char** argv);

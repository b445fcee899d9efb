// The upstream sums of one feedsum run: for every gauge station of a
// regional channel file (the to file) named in the region's upstream station
// lists, the flow series of its upstream reaches, taken from a second channel
// file (the from file), are added up and stored as one new variable of the
// to file, shaped and attributed like the to file's flow variable.
//
// Packed flows (an "add_offset" on the from file's flow variable) are
// unpacked with the from file's own packing; the sums are formed in single
// precision and stored as the to file's flow variable is, whose attributes
// the new variable carries: packed into 32-bit integers with its
// "scale_factor", "add_offset" and "_FillValue", or as 32-bit floats. A fill
// value in a series is never added: a position that holds it in the running
// sum keeps it, and a fill value met later leaves the sum as it was. A value
// that the from file's flow variable marks as missing ("_FillValue",
// "missing_value") counts as the to file's fill value.
#pragma once

#include "foundation/in_place_lock.h"
#include "streamflow/channel_interface.h"
#include "streamflow/configuration_properties.h"
#include "streamflow/environment.h"
#include "streamflow/log_manager.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class Flow_calculator {
public:
    Flow_calculator(std::string to_path, std::string from_path, std::shared_ptr<Log_manager> log_manager,
                    std::shared_ptr<Configuration_properties> properties, Environment_interface environment);
    virtual ~Flow_calculator() = default;

    // By the texts the path holds: "conus" or "hawaii" (national) before
    // "rfc" (regional), each an assimilation kind with "analysis_assim".
    Filetypes::ENUM get_channel_type(const std::string& path) const;
    // The first two characters of the path's next-to-last part: "ab" for a
    // name ending in ".abrfc.nc".
    std::string get_rfc_abbrevation(const std::string& path) const;

    // Adds the new variable unless the to file has it already.
    void add_upstream_flow();

private:
    // The new variable as the files give it: the flow variable's attributes
    // and dimensions, and the sums in that variable's form, packed or float.
    struct New_variable;
    // The from file, its flows and station list loaded, and how its flows
    // are unpacked.
    struct Flow_source;

    // Nothing when the to file has the variable already, or when its flow
    // variable has a shape the sums cannot take (reported). The to file is
    // read at the path the run's lock gives for it.
    std::optional<New_variable> upstream_flow(const std::string& locked_path, const std::string& flow_name,
                                              const std::string& new_name, Filetypes::ENUM to_kind) const;
    // Loads the to file's station list and the from file; a variable the
    // sums read that cannot be read stops the run.
    Flow_source load_inputs(Channel_base& to, const std::string& flow_name) const;
    // The region's upstream station lists, in listing order.
    std::vector<std::string> upstream_lists() const;
    // Replaces the file the lock holds by a copy with the new variable.
    void write_new_variable(const std::string& new_name, Filetypes::ENUM to_kind, const New_variable& variable,
                            const Common::In_place_lock& lock) const;

    std::string to_path;
    std::string from_path;
    std::shared_ptr<Log_manager> log_manager;
    std::shared_ptr<Configuration_properties> properties;
    Environment_interface environment;
};

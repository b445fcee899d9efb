// What the channel and the land comparison share: the log manager with its
// processed-files list, the standard directories, the properties, and the
// regional files found identical in this run.
#pragma once

#include "programs/subsetaudit/resource_matcher.h"
#include "streamflow/configuration_properties.h"
#include "streamflow/environment.h"
#include "streamflow/log_manager.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Base_manager {
public:
    Base_manager(std::shared_ptr<Log_manager> log_manager, Environment_interface environment,
                 std::shared_ptr<Configuration_properties> properties);
    virtual ~Base_manager() = default;

    // Compares the regional files, taken from the back of the list, with the
    // national files they were cut from; fraction of the values (or cells)
    // of each file is tested, at most max_tests of them where the comparison
    // applies a maximum.
    virtual void process(std::vector<std::string> rfc_files, std::vector<std::string> conus_files, double fraction,
                         unsigned long max_tests) = 0;

    const std::vector<std::string>& validated() const { return validated_files; }
    // The regional files of this run that stopped with an error (a variable
    // or a cache that could not be read, or a name the pairing could not
    // read, say) rather than with a difference: they were not audited, so
    // the run did not do its work.
    std::size_t unaudited() const { return unaudited_files; }

protected:
    // A regional file loaded and sampled: what the comparison of its sample
    // needs, held until the file has been recorded.
    class Sampled_file {
    public:
        virtual ~Sampled_file() = default;
        // Why the file cannot be compared at its sample, or empty when it
        // can; a file whose sample is empty is not checked.
        virtual std::string problem() = 0;
        virtual std::size_t sample_size() const = 0;
        // Whether the regional and the national file agree at the k-th
        // feature or cell of the sample; a difference has been reported when
        // they do not.
        virtual bool agrees(std::size_t k) = 0;
    };

    // One kind of comparison through one process call: the pairings and
    // the national file, kept from one regional file to the next while the
    // national path stays the same.
    class Comparison {
    public:
        virtual ~Comparison() = default;
        // The pairings of the files, or nothing when nothing can be audited.
        virtual const Base_resource_matcher* pair(const std::vector<std::string>& rfc_files,
                                                  const std::vector<std::string>& conus_files) = 0;
        // The regional files whose names the pairing could not read.
        virtual std::size_t unreadable_names() const = 0;
        // Loads the paired regional file, and the national one when its path
        // differs from the last, and draws the sample.
        virtual std::unique_ptr<Sampled_file> load_and_sample(const RFC_attributes& pairing, double fraction,
                                                              unsigned long max_tests) = 0;
    };

    // What every comparison does with the regional files, from the back of
    // the list: pairs them, passes over the unpaired and the recorded ones,
    // loads and samples each, compares it up to its first failure and
    // records it when identical. Reports are made under function_name.
    void audit(Comparison& comparison, std::vector<std::string> rfc_files, const std::vector<std::string>& conus_files,
               double fraction, unsigned long max_tests, const char* function_name);

    std::shared_ptr<Log_manager> log_manager;
    Environment_interface environment;
    std::vector<std::string> validated_files;
    std::shared_ptr<Configuration_properties> properties;

private:
    // The sample compared until the first failure; an error that stops the
    // comparison is added to error_text.
    static bool compare(Sampled_file& file, std::string& error_text);
    // The end of one regional file's comparison: a file that failed is not
    // recorded, and its error text, when there is one, is reported under
    // function_name and the file counted as unaudited; a file that passed is
    // noted as identical and recorded, so later runs pass it over.
    void report_or_record(const std::string& rfc_path, bool failed, const std::string& error_text,
                          const char* function_name);

    std::size_t unaudited_files = 0;
};

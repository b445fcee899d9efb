// What an operator may count on from every one of the eight programs, as one
// table over them all: "-h" prints the usage (status 0), an option error
// prints its block and the usage (status 1) and writes nothing, a failed run
// keeps the older output as it was and leaves nothing of its own, and a run
// killed half-way leaves no partial file: the older outputs as they were or
// complete anew, and nothing else that the next run does not clear away.
// The runs work on the samples the tools generate, as an operator's inputs,
// and on a few of the programs' own test fixtures.
#include "test_support/program_test_support.h"
#include "test_support/tmpfs_mount.h"
#include "tests/usage_texts.h"
#include "tools/sample_common.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::quote;

namespace {

// A program as its errors and help show it.
struct Program {
    std::string name;
    std::string executable;
    std::string usage;
    std::string module;    // the module of the block of an option error
    std::string function;  // the function the block names first
    std::string trace;     // the lines under it, each ending in a line feed

    // What "-h" prints, and what an option error prints after its own text.
    std::string help() const { return "Usage: " + executable + " [options]\n\n" + usage + "\n"; }
    std::string block(const std::string& trace_lines, const std::string& body) const
    {
        return "Module:   " + module + "\nFunction: " + function + "\n" + trace_lines + body + "\n\n";
    }
};

const std::string parser_trace = "          Command_line_parser::parse_command_line\n";
const std::string shared_parser_trace = "          Command_line_parser::Command_line_parser\n" + parser_trace;

const Program tilepaint{"tilepaint", TILEPAINT_EXE, usage_texts::tilepaint, "tilepaint", "main", shared_parser_trace};
const Program rasterwarp{"rasterwarp", RASTERWARP_EXE, usage_texts::rasterwarp, "rasterwarp", "main",
                         shared_parser_trace};
const Program regioncut{"regioncut", REGIONCUT_EXE, usage_texts::regioncut, "regioncut", "main", shared_parser_trace};
// The streamflow programs' older parser reports under the sink it has not
// yet replaced.
const Program subsetaudit{"subsetaudit", SUBSETAUDIT_EXE, usage_texts::subsetaudit, "Unspecified", "SUBSETAUDIT::main",
                          ""};
const Program feedsum{"feedsum", FEEDSUM_EXE, usage_texts::feedsum, "feedsum", "Main_feedsum::main", ""};
const Program flowranks{"flowranks", FLOWRANKS_EXE, usage_texts::flowranks, "flowranks", "main", parser_trace};
const Program varsqueeze{"varsqueeze", VARSQUEEZE_EXE, usage_texts::varsqueeze, "varsqueeze", "main",
                         "          Packer_line_parser::parse_command_line\n"};
const Program gaugepick{"gaugepick", GAUGEPICK_EXE, usage_texts::gaugepick, "gaugepick", "main", parser_trace};

const Program* const programs[] = {&tilepaint, &rasterwarp, &regioncut, &subsetaudit,
                                   &feedsum,   &flowranks,  &varsqueeze, &gaugepick};

// Writes the sample of a generator under directory.
void sample(const std::string& generator, const std::string& directory)
{
    const auto made = test_support::run_command(quote(std::string(TOOLS_DIR) + "/" + generator) + " " + quote(directory));
    if (made.status != 0) throw std::runtime_error(generator + " failed: " + made.output);
}

// Every entry below a directory: a file with its content, a directory as
// such.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const std::vector<std::string>& directories)
{
    Snapshot taken;
    for (const std::string& directory : directories)
        for (const std::string& entry : test_support::listing(directory)) {
            const std::string path = directory + "/" + entry;
            taken[path] = fs::is_directory(path) ? "<directory>" : test_support::read_file(path);
        }
    return taken;
}

// The paths whose entries differ between two snapshots, or that only one
// of them holds.
std::vector<std::string> differences(const Snapshot& before, const Snapshot& after)
{
    std::vector<std::string> paths;
    for (const auto& [path, content] : before) {
        const auto found = after.find(path);
        if (found == after.end() || found->second != content) paths.push_back(path);
    }
    for (const auto& [path, content] : after)
        if (!before.count(path)) paths.push_back(path);
    return paths;
}

// The entries of a snapshot whose name, or whose directory's name, begins
// with prefix.
std::vector<std::string> entries_beginning(const Snapshot& taken, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const auto& [path, content] : taken)
        for (const auto& part : fs::path(path))
            if (part.string().starts_with(prefix)) {
                found.push_back(path);
                break;
            }
    return found;
}

// The directories under root that the streamflow programs take from their
// PP_ variables, with the properties files they read.
test_support::Run_settings streamflow_environment(const std::string& root)
{
    for (const char* directory : {"config", "logs", "support"}) fs::create_directories(root + "/" + directory);
    test_support::write_file(root + "/config/subaudit.config",
                             "Setting/STATION_VAR_NAME feature_id\nSetting/STATION_FILE_NAME stations.nc\n");
    test_support::write_file(root + "/config/feedsum.config", "Setting/STATION_VAR_NAME feature_id\n");
    test_support::Run_settings settings;
    settings.environment = {{"PP_CONFIG", root + "/config"}, {"PP_LOGS", root + "/logs"},
                            {"PP_SUPPORT", root + "/support"}};
    settings.directory = root;
    return settings;
}

// The run's environment holds none of the PP_ variables.
test_support::Run_settings bare_environment(const std::string& root)
{
    test_support::Run_settings settings;
    settings.unset = {"PP_CONFIG", "PP_LOGS", "PP_SUPPORT", "PP_SCRATCH"};
    settings.directory = root;
    return settings;
}

class Operator_contract : public testing::Test {
protected:
    test_support::Scratch_directory root;
};

}  // namespace

// "-h" prints the usage on standard output and ends the run with status 0,
// whatever else the command line holds. subsetaudit reads its properties
// and flowranks makes its processed-files list before they look at the
// options, so their help needs the directories of their environment.
TEST_F(Operator_contract, HelpPrintsTheUsage)
{
    struct Case {
        const Program& program;
        std::string arguments;
        std::function<test_support::Run_settings(const std::string&)> environment;
        std::string made;  // a file the run makes before it prints the help
    };
    const Case cases[] = {
        {tilepaint, "-h -v -c nowhere.conf", bare_environment, ""},
        {rasterwarp, "-h", bare_environment, ""},
        {regioncut, "-h", bare_environment, ""},
        {subsetaudit, "-h", streamflow_environment, ""},
        {feedsum, "-h", streamflow_environment, ""},
        {feedsum, "-h", bare_environment, ""},
        {flowranks, "-h forecast.nc", streamflow_environment, "logs/flowrank.log"},
        {varsqueeze, "-h", bare_environment, ""},
        {gaugepick, "-h", bare_environment, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.name + " " + c.arguments);
        const auto result = test_support::run_program(c.program.executable, c.arguments, c.environment(root.path()));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, c.program.help());
        if (!c.made.empty()) {
            EXPECT_TRUE(fs::exists(root / c.made));
        }
    }

    // Without its properties file subsetaudit stops before the options.
    const test_support::Run_settings settings = streamflow_environment(root.path());
    fs::remove(root / "config/subaudit.config");
    const auto refused = test_support::run_program(subsetaudit.executable, "-h", settings);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "Module:   SUBSETAUDIT\nFunction: SUBSETAUDIT::main\nCouldn't open file " +
                                  (root / "config") + "/subaudit.config\n\n");
}

// An unknown option, an option of the letters without a meaning, a missing
// configuration path: one block with the error and the usage, status 1,
// and nothing written.
TEST_F(Operator_contract, OptionErrorsPrintTheirBlockAndTheUsage)
{
    struct Case {
        const Program& program;
        std::string arguments;
        std::string trace;  // the lines under the function, each ending in a line feed
        std::string body;   // before the usage
    };
    std::vector<Case> cases;
    for (const Program* program : programs)
        cases.push_back({*program, "-z", program->trace, "Error: Unknown option '-z'\n\n"});
    cases.push_back({feedsum, "-q 0.5 to.nc from.nc", feedsum.trace, "Error: Unknown item specified. 'q'\n\n"});
    for (const Program* program : {&tilepaint, &rasterwarp})
        cases.push_back({*program, "-o", "          Command_line_parser::get_config_path\n",
                         "No configuration file path provided\n\n"});

    const test_support::Run_settings settings = streamflow_environment(root.path());
    // The processed-files lists that subsetaudit and flowranks make before
    // they read the options are there already.
    for (const char* list : {"logs/subauditing.log", "logs/flowrank.log"}) test_support::write_file(root / list, "");
    const Snapshot before = snapshot({root.path()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.name + " " + c.arguments);
        const auto result = test_support::run_program(c.program.executable, c.arguments, settings);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, c.program.block(c.trace, c.body + c.program.help()));
        EXPECT_EQ(differences(before, snapshot({root.path()})), std::vector<std::string>{});
    }
}

namespace {

// A run of a program on inputs laid out under a test's directory.
struct Program_run {
    std::string arguments;
    test_support::Run_settings settings;
    // Where the outputs, the older ones included, and the run's own
    // temporary files go.
    std::vector<std::string> directories;
};

// Lays out a run's inputs under the directory given and says how to start
// it; an older output, where there is one, is in place.
using Preparation = std::function<Program_run(const std::string&)>;

Program_run run_in(const std::string& root, const std::string& arguments, std::vector<std::string> directories,
                   test_support::Run_settings settings = {})
{
    settings.directory = root;
    for (std::string& directory : directories) directory = root + "/" + directory;
    return {arguments, settings, directories};
}

// Completes the run once, so that its output is the older output of the
// next.
Program_run completed(const std::string& executable, Program_run run)
{
    const auto result = test_support::run_program(executable, run.arguments, run.settings);
    if (result.status != 0) throw std::runtime_error("the first run failed: " + result.output);
    return run;
}

// tilepaint's raster map of its sample, painted once.
Program_run painted_raster_map(const std::string& root, const std::string& changes)
{
    sample("make_tilepaint_sample", root);
    test_support::write_file(root + "/run.conf", test_support::read_file(root + "/tilepaint_raster.conf") + changes);
    return completed(TILEPAINT_EXE, run_in(root, "-c run.conf", {"tilepaint/maps"}));
}

// rasterwarp's latitude-longitude grid of its sample with its templates,
// reprojected once.
Program_run reprojected_sample(const std::string& root)
{
    sample("make_sample_data", root);
    fs::create_directories(root + "/scratch");
    test_support::Run_settings settings;
    settings.environment = {{"TOLVA_SCRATCH_PATH", root + "/scratch"}};
    return completed(RASTERWARP_EXE,
                     run_in(root, "-c rasterwarp_latlon.conf", {"reprojected", "templates", "scratch"}, settings));
}

// regioncut's twelve regions of its sample, rows read one at a time; cut
// once when asked.
Program_run cut_sample(const std::string& root, bool once)
{
    sample("make_sample_data", root);
    std::string config = test_support::read_file(root + "/regioncut.conf");
    const std::string chunked = "chunk_rows = 64";
    config.replace(config.find(chunked), chunked.size(), "chunk_rows = 0");
    test_support::write_file(root + "/regioncut.conf", config);
    fs::create_directories(root + "/scratch");
    test_support::Run_settings settings;
    settings.environment = {{"TOLVA_SCRATCH_PATH", root + "/scratch"}};
    const Program_run run = run_in(root, "-c regioncut.conf", {"regions", "scratch"}, settings);
    return once ? completed(REGIONCUT_EXE, run) : run;
}

// subsetaudit's sample with its PP_ directories.
test_support::Run_settings audit_sample(const std::string& root)
{
    sample("make_subsetaudit_sample", root);
    test_support::Run_settings settings;
    settings.environment = {{"PP_CONFIG", root + "/config"}, {"PP_LOGS", root + "/logs"},
                            {"PP_SUPPORT", root + "/support"}};
    return settings;
}

std::string audit_operands(const std::string& root, const std::string& type, const std::string& variable)
{
    return "-q 0.001 " + quote(root + "/input") + " " + quote(root + "/output") + " short_range " + type + " " +
           variable;
}

// feedsum's sample with its PP_ directories.
Program_run feedsum_sample(const std::string& root)
{
    sample("make_feedsum_sample", root);
    test_support::Run_settings settings;
    settings.environment = {{"PP_CONFIG", root + "/feedsum/config"}, {"PP_LOGS", root + "/feedsum/logs"},
                            {"PP_SUPPORT", root + "/feedsum/support"}};
    return run_in(root,
                  "feedsum/input/model.t06z.channel_rt.f003.abrfc.nc feedsum/input/model.t06z.channel_rt.f003.conus.nc",
                  {"feedsum/input"}, settings);
}

// flowranks' sample, its first forecast ranked once.
Program_run ranked_sample(const std::string& root, const std::string& lookup = "flowranks/lookup")
{
    sample("make_flowranks_sample", root);
    fs::create_directories(root + "/out");
    test_support::Run_settings settings;
    settings.environment = {{"PP_LOGS", root + "/flowranks/logs"}, {"PP_SUPPORT", root + "/flowranks/support"}};
    completed(FLOWRANKS_EXE,
              run_in(root, "flowranks/forecasts/model.t06z.short_range.channel_rt.f001.conus.nc flowranks/lookup "
                           "out/anomalies.nc",
                     {"out"}, settings));
    return run_in(root,
                  "flowranks/forecasts/model.t06z.short_range.channel_rt.f001.conus.nc " + lookup + " out/anomalies.nc",
                  {"out"}, settings);
}

// varsqueeze's sample, to be packed in place with PP_SCRATCH set.
Program_run squeeze_sample(const std::string& root, const std::string& variables)
{
    sample("make_varsqueeze_sample", root);
    fs::create_directories(root + "/scratch");
    test_support::Run_settings settings;
    settings.environment = {{"PP_SCRATCH", root + "/scratch"}};
    return run_in(root, "-c varsqueeze/pack.conf " + variables + " varsqueeze/channel.nc", {"varsqueeze", "scratch"},
                  settings);
}

}  // namespace

// A run that fails ends with status 1 and says why; the older output stays
// as it was, force_write or not, and the run leaves nothing of its own
// beside it or in the scratch directory.
TEST_F(Operator_contract, AFailedRunKeepsTheOlderOutput)
{
    struct Case {
        const Program& program;
        const char* what;
        Preparation prepare;
        std::function<std::string(const std::string&)> report;  // a text the output must hold
    };
    const Case cases[] = {
        {tilepaint, "force_write not exactly true",
         [](const std::string& base) {
             Program_run run = painted_raster_map(base, "");
             test_support::write_file(base + "/run.conf", test_support::read_file(base + "/run.conf") +
                                                              "force_write = yes\n");
             return run;
         },
         [](const std::string&) { return "Error: Output file tilepaint/maps/soil.i1_soil.png already exists."; }},
        {tilepaint, "fails while drawing",
         [](const std::string& base) {
             Program_run run = painted_raster_map(base, "");
             fs::remove(base + "/tilepaint/shapes/states.dbf");
             return run;
         },
         [](const std::string&) { return "Unable to open file \"tilepaint/shapes/states.dbf\"\nNo such file or directory\n"; }},
        {rasterwarp, "a grid beyond the antimeridian",
         [](const std::string& base) {
             Program_run run = reprojected_sample(base);
             test_support::write_file(base + "/rasterwarp_latlon.conf",
                                      test_support::read_file(base + "/rasterwarp_latlon.conf") +
                                          "limits = -157 180.5 19 22\n");
             return run;
         },
         [](const std::string&) {
             return "Function: main\n          rasterwarp\n          create_template_rows\n"
                    "          Geometry::Longitude::Longitude\nLongitudes must be between -180.0 and 180.0 degrees";
         }},
        {regioncut, "a mask of another grid",
         [](const std::string& base) {
             Program_run run = cut_sample(base, true);
             test_support::ncgen(std::string(TOLVA_SOURCE_DIR) + "/programs/regioncut/tests/testdata/mask_ab.cdl",
                                 base + "/masks/mask_wg.nc");
             return run;
         },
         [](const std::string&) {
             return "Input file input/model.20261214/land/model.t06z.land.f003.conus.nc and masks/mask_wg.nc do not "
                    "share the same dimensions";
         }},
        // The processed-files list, rewritten at the start, grows beyond
        // a file-size limit of 40 kB (dash counts 512-byte blocks).
        {subsetaudit, "a list that cannot be rewritten",
         [](const std::string& base) {
             test_support::Run_settings settings = audit_sample(base);
             std::string list;
             for (int entry = 0; entry < 2000; ++entry)
                 list += "/old/hbq.t" + Sample::today_in_file_names() + "06z.entry" + std::to_string(entry) + ".nc\n";
             test_support::write_file(base + "/logs/subauditing.log", list);
             settings.limits = "trap '' XFSZ && ulimit -f 80";
             return run_in(base, audit_operands(base, "channel_rt", "streamflow"), {"logs"}, settings);
         },
         [](const std::string& base) {
             return "Module:   SUBSETAUDIT\nFunction: SUBSETAUDIT::main\nUnable to write to file \"" + base +
                    "/logs/Tmp+subsetaudit+";
         }},
        // The file-size limit leaves room for the copy of the regional
        // file, not for its new variable.
        {feedsum, "no room for the sums",
         [](const std::string& base) {
             Program_run run = feedsum_sample(base);
             run.settings.limits = "trap '' XFSZ && ulimit -f 80";
             return run;
         },
         [](const std::string&) { return "\nFile too large\n\n"; }},
        {flowranks, "lookup files missing",
         [](const std::string& base) { return ranked_sample(base, "nowhere"); },
         [](const std::string&) {
             return "Module:   flowranks\nFunction: main\nNo such file or directory\nFile \"nowhere/p05.nc\"\n\n";
         }},
        {varsqueeze, "a variable listed twice",
         [](const std::string& base) { return squeeze_sample(base, "streamflow,streamflow"); },
         [](const std::string&) { return "NetCDF: String match to name in use"; }},
        // A read that fails inside the threaded region, once the skeleton
        // of the extract exists.
        {gaugepick, "a value no float holds",
         [](const std::string& base) {
             test_support::ncgen(std::string(TOLVA_SOURCE_DIR) + "/programs/gaugepick/tests/testdata/input.cdl",
                                 base + "/input.nc");
             test_support::write_file(base + "/list.csv", "11\n12\n");
             test_support::write_file(base + "/out/extract.nc", "an older extract");
             return run_in(base, "overflow input.nc list.csv out/extract.nc", {"out"});
         },
         [](const std::string&) { return "NetCDF: Numeric conversion not representable"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.name + ": " + c.what);
        const test_support::Scratch_directory directory;
        const Program_run run = c.prepare(directory.path());
        const Snapshot before = snapshot(run.directories);
        ASSERT_FALSE(before.empty());
        const auto result = test_support::run_program(c.program.executable, run.arguments, run.settings);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.output.find(c.report(directory.path())), std::string::npos) << result.output;
        EXPECT_EQ(differences(before, snapshot(run.directories)), std::vector<std::string>{});
    }
}

namespace {

// What a run of program leaves when nothing stops it, prepared as for the
// kill in a directory of its own; its paths are given as if under root.
Snapshot unkilled_run(const Program& program, const Preparation& prepare, const std::string& root)
{
    const test_support::Scratch_directory directory;
    const Program_run run = prepare(directory.path());
    const auto result = test_support::run_program(program.executable, run.arguments, run.settings);
    EXPECT_EQ(result.status, 0) << result.output;
    Snapshot left;
    for (const auto& [path, content] : snapshot(run.directories))
        left[root + path.substr(directory.path().size())] = content;
    return left;
}

}  // namespace

// A run killed as soon as its own temporary entry appears leaves the older
// output as it was, or replaced by a complete one; the next run completes
// and clears away what the killed one left.
TEST_F(Operator_contract, WhatAKilledRunLeftIsClearedByTheNextRun)
{
    struct Case {
        const Program& program;
        const char* what;
        Preparation prepare;
        std::string watched;  // the directory, of those of the run, where the run's temporary entry appears
        // Kills the run only once a file exists below the watched directory,
        // so that it is killed while it writes.
        bool while_writing = false;
        // What the operator removes after the kill: regioncut's busy file,
        // which holds off other runs until it is stale.
        std::string removed = "";
        // The appearance of a temporary entry of the run at which it is
        // killed.
        int appearance = 1;
    };
    const Case cases[] = {
        // Large enough that the image is still being written when it is
        // killed.
        {tilepaint, "a large image",
         [](const std::string& base) { return painted_raster_map(base, "height = 3000\nwidth = 4500\n"); },
         "tilepaint/maps"},
        {rasterwarp, "the sample's grid", reprojected_sample, "scratch"},
        {regioncut, "no older outputs", [](const std::string& base) { return cut_sample(base, false); }, "scratch",
         true, "regioncut.busy"},
        {regioncut, "older outputs", [](const std::string& base) { return cut_sample(base, true); }, "scratch", true,
         "regioncut.busy"},
        // The run is killed when it writes the first mask's cache.
        {subsetaudit, "the masks' caches",
         [](const std::string& base) {
             return run_in(base, audit_operands(base, "land", "SOILSAT_TOP"), {"config/masks"}, audit_sample(base));
         },
         "config/masks"},
        // The caches are written one after the other: when the run directory
        // of the second appears, the first cache is complete.
        {subsetaudit, "a mask cache complete before the kill",
         [](const std::string& base) {
             return run_in(base, audit_operands(base, "land", "SOILSAT_TOP"), {"config/masks"}, audit_sample(base));
         },
         "config/masks", false, "", 2},
        {feedsum, "the sample's region", feedsum_sample, "feedsum/input"},
        {flowranks, "the sample's first forecast", [](const std::string& base) { return ranked_sample(base); }, "out"},
        {varsqueeze, "both variables",
         [](const std::string& base) { return squeeze_sample(base, "streamflow,velocity"); }, "scratch"},
        {gaugepick, "the sample's stations",
         [](const std::string& base) {
             sample("make_gaugepick_sample", base);
             test_support::write_file(base + "/out/extract.nc", "an older extract");
             return run_in(base, "streamflow gaugepick/channel.nc gaugepick/stations.csv out/extract.nc", {"out"});
         },
         "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.name + ": " + c.what);
        const test_support::Scratch_directory directory;
        const Program_run run = c.prepare(directory.path());
        const std::string watched = directory / c.watched;
        const std::string temporary = "Tmp+" + c.program.name + "+";
        const Snapshot before = snapshot(run.directories);

        bool killed = false;
        for (int attempt = 0; attempt < 20 && !killed; ++attempt) {
            if (c.while_writing) {
                const auto writing = [&] {
                    for (const auto& entry : fs::recursive_directory_iterator(watched))
                        if (entry.is_regular_file()) return true;
                    return false;
                };
                killed = test_support::run_killed_when(c.program.executable, run.arguments, run.settings, writing);
            } else {
                killed = test_support::run_killed_when_entry_appears(c.program.executable, run.arguments,
                                                                     run.settings, watched, temporary, c.appearance);
            }
        }
        if (!killed) {
            ADD_FAILURE() << "every run ended before it could be killed";
            continue;
        }
        if (!c.removed.empty()) fs::remove(directory / c.removed);
        const Snapshot left = snapshot(run.directories);
        EXPECT_FALSE(entries_beginning(left, temporary).empty());
        for (const auto& [path, content] : before) EXPECT_TRUE(left.count(path)) << path;
        // A kill lands some time after the temporary entry appears, and may
        // find outputs already complete (under load, subsetaudit's first
        // mask cache). What the killed run added or changed is its own
        // temporary entries, or outputs complete and equal to those an
        // unkilled run leaves at the same place: never a partial file.
        std::optional<Snapshot> unkilled;
        for (const auto& [path, content] : left) {
            const auto older = before.find(path);
            if (older != before.end() && older->second == content) continue;
            if (!entries_beginning({{path, ""}}, temporary).empty()) continue;
            if (!unkilled) unkilled = unkilled_run(c.program, c.prepare, directory.path());
            const auto complete = unkilled->find(path);
            EXPECT_TRUE(complete != unkilled->end() && complete->second == content) << path;
        }

        const auto next = test_support::run_program(c.program.executable, run.arguments, run.settings);
        EXPECT_EQ(next.status, 0) << next.output;
        const Snapshot after = snapshot(run.directories);
        EXPECT_EQ(entries_beginning(after, temporary), std::vector<std::string>{});
        for (const auto& [path, content] : before) EXPECT_TRUE(after.count(path)) << path;
    }
}

namespace {

// Whether output is the block made of pieces, in order, with text between
// them that changes from run to run (a run directory's name, the shell's own
// words): the first piece begins it and the last ends it, so that the
// "Module:" and "Function:" lines and the trace are held whole.
bool is_block(const std::string& output, const std::vector<std::string>& pieces)
{
    if (pieces.empty() || !output.starts_with(pieces.front()) || !output.ends_with(pieces.back())) return false;
    std::string::size_type at = pieces.front().size();
    for (std::size_t piece = 1; piece + 1 < pieces.size(); ++piece) {
        at = output.find(pieces[piece], at);
        if (at == std::string::npos) return false;
        at += pieces[piece].size();
    }
    return pieces.size() == 1 ? output.size() == at : at <= output.size() - pieces.back().size();
}

const std::string temporary_file_trace = "          Common::Temporary_file::Temporary_file\n"
                                         "          Common::Temporary_file::create_file\n";
const std::string move_trace = "          Common::move_file_directory\n";
// The end of the failure to make a run's directory in a read-only one.
const std::string read_only_run_directory = "XXXXXX\"\nRead-only file system\n\n";

// The block of a run of program whose run directory cannot be made in the
// read-only directory: the trace under "Function: main", then the name it
// tried there.
std::vector<std::string> refused_run_directory(const std::string& program, const std::string& trace,
                                               const std::string& directory)
{
    return {"Module:   " + program + "\nFunction: main\n" + trace + "Unable to create file \"" + directory + "/Tmp+" +
                program + "+",
            read_only_run_directory};
}

// The traces of a NetCDF output made as a temporary file in the scratch
// directory, and of its move into place, under the operation writing it.
std::string temporary_output_trace(const std::string& operation)
{
    return "          " + operation + "\n          Netcdf_file::work_on_temporary_output_file\n"
           "          Common::make_unique\n" + temporary_file_trace;
}
std::string permanent_output_trace(const std::string& operation)
{
    return "          " + operation + "\n          Netcdf_file::make_temporary_output_file_permanent\n" + move_trace;
}

// A sample laid out under root, not yet run, with the scratch directory
// TOLVA_SCRATCH_PATH names.
Program_run gridded_sample(const std::string& root, const std::string& arguments)
{
    sample("make_sample_data", root);
    fs::create_directories(root + "/scratch");
    test_support::Run_settings settings;
    settings.environment = {{"TOLVA_SCRATCH_PATH", root + "/scratch"}};
    return run_in(root, arguments, {}, settings);
}

}  // namespace

// A failure in making an output's temporary file, in moving it into place or
// in starting a tool shows the names of those steps under the program's
// own, in the programs whose outputs have always been made that way; the
// others name their own operations alone. Each block is compared whole.
TEST_F(Operator_contract, FailuresOfTemporaryFilesMovesAndToolsShowTheirNames)
{
    struct Case {
        const Program& program;
        const char* what;
        Preparation prepare;
        std::string read_only;  // a directory under the run's made read-only for it
        std::function<std::vector<std::string>(const std::string&)> block;
    };
    const auto squeezed = [](const std::string& base, std::vector<std::pair<std::string, std::string>> environment,
                             const std::string& output) {
        sample("make_varsqueeze_sample", base);
        fs::create_directories(base + "/scratch");
        test_support::Run_settings settings;
        settings.environment = std::move(environment);
        settings.unset = {"PP_SCRATCH"};
        return run_in(base, "-c varsqueeze/pack.conf streamflow varsqueeze/channel.nc " + output, {}, settings);
    };
    const auto varsqueeze_head = [](const std::string& trace) {
        return "Module:   varsqueeze\nFunction: main\n" + trace;
    };
    const Case cases[] = {
        {varsqueeze, "an empty PP_SCRATCH",
         [&](const std::string& base) { return squeezed(base, {{"PP_SCRATCH", ""}}, ""); }, "",
         [&](const std::string&) {
             return std::vector<std::string>{varsqueeze_head(temporary_file_trace) + "Path must be nonempty\n\n"};
         }},
        {varsqueeze, "a PP_SCRATCH naming nothing",
         [&](const std::string& base) { return squeezed(base, {{"PP_SCRATCH", base + "/nowhere"}}, ""); }, "",
         [&](const std::string& base) {
             return std::vector<std::string>{varsqueeze_head(temporary_file_trace) + "Scratch directory \"" + base +
                                             "/nowhere\" named by PP_SCRATCH does not exist\n\n"};
         }},
        {varsqueeze, "a read-only scratch directory",
         [&](const std::string& base) { return squeezed(base, {{"PP_SCRATCH", base + "/scratch"}}, ""); }, "scratch",
         [&](const std::string& base) {
             return refused_run_directory("varsqueeze", temporary_file_trace, base + "/scratch");
         }},
        {varsqueeze, "an unset PP_SCRATCH", [&](const std::string& base) { return squeezed(base, {}, ""); }, "",
         [&](const std::string&) {
             return std::vector<std::string>{varsqueeze_head("          Common::get_environment_variable\n") +
                                             "Environment variable \"PP_SCRATCH\" not found\n\n"};
         }},
        {varsqueeze, "a read-only output directory",
         [&](const std::string& base) {
             return squeezed(base, {{"PP_SCRATCH", base + "/scratch"}}, "packed/channel.nc");
         },
         "packed",
         // Raised while the output is put in place, so followed by the
         // output and the input the run was making it from.
         [&](const std::string&) {
             std::vector<std::string> block = refused_run_directory("varsqueeze", move_trace, "packed");
             block.back().insert(block.back().size() - 1,
                                 "While making \"packed/channel.nc\" from \"varsqueeze/channel.nc\"\n");
             return block;
         }},
        {rasterwarp, "a read-only scratch directory",
         [](const std::string& base) { return gridded_sample(base, "-c rasterwarp_latlon.conf"); }, "scratch",
         [](const std::string& base) {
             return refused_run_directory("rasterwarp", temporary_output_trace("rasterwarp"), base + "/scratch");
         }},
        {rasterwarp, "a read-only output directory",
         [](const std::string& base) { return gridded_sample(base, "-c rasterwarp_latlon.conf"); }, "reprojected",
         [](const std::string&) {
             return refused_run_directory("rasterwarp", permanent_output_trace("rasterwarp"), "reprojected");
         }},
        {regioncut, "a read-only scratch directory",
         [](const std::string& base) { return gridded_sample(base, "-c regioncut.conf"); }, "scratch",
         [](const std::string& base) {
             return refused_run_directory("regioncut", temporary_output_trace("regioncut"), base + "/scratch");
         }},
        {regioncut, "a read-only region directory",
         [](const std::string& base) { return gridded_sample(base, "-c regioncut.conf"); }, "regions/ab",
         [](const std::string&) {
             return refused_run_directory("regioncut", permanent_output_trace("regioncut"), "regions/ab");
         }},
        {tilepaint, "a read-only scratch directory for the pixel cache",
         [](const std::string& base) {
             sample("make_tilepaint_sample", base);
             fs::create_directories(base + "/scratch");
             test_support::Run_settings settings;
             settings.environment = {{"TOLVA_SCRATCH_PATH", base + "/scratch"}};
             return run_in(base, "-c tilepaint_channel.conf", {}, settings);
         },
         "scratch",
         [](const std::string& base) {
             return refused_run_directory("tilepaint", temporary_output_trace("Map::write"), base + "/scratch");
         }},
        {tilepaint, "a read-only map directory",
         [](const std::string& base) {
             sample("make_tilepaint_sample", base);
             return run_in(base, "-c tilepaint_raster.conf", {});
         },
         "tilepaint/maps",
         [](const std::string&) {
             return std::vector<std::string>{
                 "Module:   tilepaint\nFunction: main\n          Map::write\n          PNG_image::create\n"
                 "Unable to open tilepaint/maps/soil.i1_soil.png\nRead-only file system\n\n"};
         }},
        // The shell runs, the tool it is to run in its place is not found.
        {gaugepick, "no ncks on the search path",
         [](const std::string& base) {
             sample("make_gaugepick_sample", base);
             fs::create_directories(base + "/out");
             fs::create_directories(base + "/bin");
             test_support::Run_settings settings;
             settings.environment = {{"PATH", base + "/bin"}};
             return run_in(base, "streamflow gaugepick/channel.nc gaugepick/stations.csv out/extract.nc", {},
                           settings);
         },
         "",
         [](const std::string&) {
             return std::vector<std::string>{
                 "Module:   gaugepick\nFunction: main\n          main:create_output_file\n"
                 "          Common::Process::Process\n"
                 "Command \"'ncks' '-h' '-O' '-v' 'time,reference_time,crs' '--' 'gaugepick/channel.nc' "
                 "'out/Tmp+gaugepick+",
                 "\" failed with exit status 127:\n", "ncks: not found\n\n"};
         }},
        {gaugepick, "a read-only output directory",
         [](const std::string& base) {
             sample("make_gaugepick_sample", base);
             return run_in(base, "streamflow gaugepick/channel.nc gaugepick/stations.csv out/extract.nc", {});
         },
         "out",
         [](const std::string&) { return refused_run_directory("gaugepick", "", "out"); }},
        {flowranks, "a read-only output directory",
         [](const std::string& base) {
             sample("make_flowranks_sample", base);
             test_support::Run_settings settings;
             settings.environment = {{"PP_LOGS", base + "/flowranks/logs"},
                                     {"PP_SUPPORT", base + "/flowranks/support"}};
             return run_in(base,
                           "flowranks/forecasts/model.t06z.short_range.channel_rt.f001.conus.nc flowranks/lookup "
                           "out/anomalies.nc",
                           {}, settings);
         },
         "out",
         [](const std::string&) { return refused_run_directory("flowranks", "", "out"); }},
        // The file-size limit leaves room for the copy of the regional file,
        // not for its new variable.
        {feedsum, "no room for the sums",
         [](const std::string& base) {
             Program_run run = feedsum_sample(base);
             run.settings.limits = "trap '' XFSZ && ulimit -f 80";
             return run;
         },
         "",
         [](const std::string& base) {
             return std::vector<std::string>{
                 "Module:   feedsum\nFunction: Main_feedsum::main\nCouldn't reserve ",
                 " bytes for the new variable in file " + base + "/feedsum/input/Tmp+feedsum+", "\nFile too large\n\n"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.name + ": " + c.what);
        const test_support::Scratch_directory directory;
        const Program_run run = c.prepare(directory.path());
        std::optional<test_support::Tmpfs_mount> read_only;
        if (!c.read_only.empty()) {
            read_only.emplace(directory / c.read_only, "size=64k", true);
            if (!read_only->mounted()) GTEST_SKIP() << "no tmpfs: " << read_only->refusal();
        }
        const auto result = test_support::run_program(c.program.executable, run.arguments, run.settings);
        EXPECT_EQ(result.status, 1);
        const std::vector<std::string> block = c.block(directory.path());
        EXPECT_TRUE(is_block(result.output, block)) << result.output << "\nexpected:\n" << block.front();
    }
}

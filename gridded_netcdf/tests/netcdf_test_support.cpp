#include "netcdf_test_support.h"

#include "foundation/string_utilities.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Test_support {

Scratch_directory::Scratch_directory()
{
    std::string pattern = std::string(TOLVA_BINARY_DIR) + "/netcdf_test_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

Scratch_directory::~Scratch_directory()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> Scratch_directory::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

}  // namespace

std::string build_fixture(const std::string& name, const Scratch_directory& directory, const std::string& kind)
{
    const std::string source = std::string(TOLVA_SOURCE_DIR) + "/gridded_netcdf/tests/testdata/" + name + ".cdl";
    const std::string output = directory.file(name + ".nc");
    run("ncgen -k " + kind + " -o " + Common::shell_quote(output) + " " + Common::shell_quote(source));
    return output;
}

std::string build_cdl(const std::string& cdl, const std::string& name, const Scratch_directory& directory,
                      const std::string& kind)
{
    const std::string source = directory.file(name + ".cdl");
    std::ofstream(source) << cdl;
    const std::string output = directory.file(name + ".nc");
    run("ncgen -k " + kind + " -o " + Common::shell_quote(output) + " " + Common::shell_quote(source));
    return output;
}

std::string ncdump(const std::string& options, const std::string& path)
{
    const std::string command = "ncdump " + options + " " + Common::shell_quote(path);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    std::string text;
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), count);
    ::pclose(pipe);
    return text;
}

bool file_exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::vector<std::string> trace_of(const User_message& message)
{
    return std::vector<std::string>(message.trace_begin(), message.trace_end());
}

Recording_output::Recording_output() : messages(std::make_shared<std::vector<Recorded_message>>())
{
    Default_user_message_output::set_destination(*this);
}

void Recording_output::output_to_destination(const User_message& message)
{
    messages->push_back({message.get_message_body(), trace_of(message), message.is_error()});
}

}  // namespace Test_support

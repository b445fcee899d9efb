/*
 * Implements the shared test helpers: a message sink that records each reported body and trace, a
 * temporary directory removed with its contents, CDL fixtures compiled with ncgen, and small file
 * and failure helpers. Message_capture and its sink hold one vector through a shared_ptr, so what
 * the installed sink records is what messages() returns.
 */
#include "test_support.h"

#include "foundation/string_utilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Testing {

namespace {

class Capturing_sink : public Shared_user_message_output<Capturing_sink> {
public:
    explicit Capturing_sink(std::shared_ptr<std::vector<Reported>> messages) : m_messages(std::move(messages)) {}
    // Copies the body and each trace entry, outermost first, so the record stays valid after the
    // message is gone.
    void output_to_destination(const User_message& message) override
    {
        Reported reported{message.get_message_body(), {}};
        for (auto entry = message.trace_begin(); entry != message.trace_end(); ++entry)
            reported.trace.push_back(*entry);
        m_messages->push_back(reported);
    }

private:
    std::shared_ptr<std::vector<Reported>> m_messages;
};

}  // namespace

Message_capture::Message_capture() : m_messages(std::make_shared<std::vector<Reported>>())
{
    Capturing_sink sink(m_messages);
    Default_user_message_output::set_destination(sink);
}

Temporary_directory::Temporary_directory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "streamflow_test_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why the writable buffer of pattern
    // is passed.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

Temporary_directory::~Temporary_directory()
{
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string build_netcdf(const std::string& name, const std::string& directory)
{
    const std::string source = std::string(TOLVA_SOURCE_DIR) + "/streamflow/tests/testdata/" + name + ".cdl";
    const std::string target = directory + "/" + name + ".nc";
    const std::string command =
        "ncgen -k nc4 -o " + Common::shell_quote(target) + " -- " + Common::shell_quote(source);
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ncgen failed for " + source);
    return target;
}

std::string failure_text(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error_message& error) {
        EXPECT_TRUE(error.empty_trace());
        return error.get_message_body();
    }
    ADD_FAILURE() << "nothing thrown";
    return "";
}

void write_text_file(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string read_text_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace Testing

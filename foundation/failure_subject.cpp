/*
 * Builds one-line subject texts naming a file or an item inside it. with_subject merges such a
 * subject into a failure by making a new Error_message from the old body plus a subject line.
 * names_file lets name_failure_subject skip failures that already quote the path.
 */
#include "foundation/failure_subject.h"

#include "foundation/string_utilities.h"

namespace Common {

std::string file_subject(const std::string& path) { return "File " + quoted_path(path); }

std::string variable_subject(const std::string& variable, const std::string& path)
{
    return "Variable " + double_quote(variable) + " of file " + quoted_path(path);
}

std::string dimension_subject(const std::string& dimension, const std::string& path)
{
    return "Dimension " + double_quote(dimension) + " of file " + quoted_path(path);
}

std::string attribute_subject(const std::string& attribute, const std::string& variable, const std::string& path)
{
    // An empty variable name stands for a global attribute, so the variable clause is left out.
    if (variable.empty()) return "Attribute " + double_quote(attribute) + " of file " + quoted_path(path);
    return "Attribute " + double_quote(attribute) + " of variable " + double_quote(variable) + " of file " +
           quoted_path(path);
}

std::string key_subject(const std::string& key, const std::string& path)
{
    return "Key " + double_quote(key) + " of file " + quoted_path(path);
}

Error_message with_subject(const User_message& failure, const std::string& subject)
{
    // Only the body and the trace of failure carry over into the new message.
    Error_message named(failure.get_message_body() + "\n" + subject);
    // The trace is shown outermost first and stored innermost first.
    const User_message::Trace trace = failure.trace();
    for (auto name = trace.rbegin(); name != trace.rend(); ++name) named.add_function_to_trace(*name);
    return named;
}

bool names_file(const User_message& failure, const std::string& path)
{
    // A substring search for the path in the same quoted form the subjects use, so a subject added
    // earlier for this path counts and is not added twice.
    return failure.get_message_body().find(quoted_path(path)) != std::string::npos;
}

}  // namespace Common

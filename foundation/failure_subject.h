// The file, and the variable in it, that a failure concerns, named on a line
// of their own after the failure's text.
//
// Some libraries describe a failure without saying what it concerned ("No
// such file or directory", "NetCDF: Variable not found"). A program that
// reads several files reports such a text with what it was working on:
//
//     NetCDF: Variable not found
//     Variable "streamflow" of file "input.nc"
//
// The library's text stays first and as it was, so scripts that look for it
// still find it.
//
//     Common::name_failure_subject(path, Common::variable_subject(name, path), [&] { ... });
#pragma once

#include "foundation/user_message.h"

#include <string>

namespace Common {

// "File "PATH"".
std::string file_subject(const std::string& path);
// "Variable "NAME" of file "PATH"".
std::string variable_subject(const std::string& variable, const std::string& path);
// "Dimension "NAME" of file "PATH"".
std::string dimension_subject(const std::string& dimension, const std::string& path);
// "Attribute "NAME" of variable "VARIABLE" of file "PATH"", or, for a global
// attribute (no variable), "Attribute "NAME" of file "PATH"".
std::string attribute_subject(const std::string& attribute, const std::string& variable, const std::string& path);
// "Key "NAME" of file "PATH"", a setting of a configuration file.
std::string key_subject(const std::string& key, const std::string& path);

// The failure's text and, on a line of its own, the subject; the trace kept.
Error_message with_subject(const User_message& failure, const std::string& subject);

// Whether the failure's text names the file, in double quotes.
bool names_file(const User_message& failure, const std::string& path);

// Runs body; an Error_message leaving it gets the subject added, unless its
// text names the file at path already (as a refusal of a damaged file
// does). Every other exception passes unchanged.
template <typename Body>
decltype(auto) name_failure_subject(const std::string& path, const std::string& subject, Body&& body)
{
    try {
        return body();
    } catch (const Error_message& failure) {
        if (names_file(failure, path)) throw;
        throw with_subject(failure, subject);
    }
}

}  // namespace Common

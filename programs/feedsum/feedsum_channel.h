// The writing side of a regional channel file: a new variable defined with
// the attributes of an existing one, its values written in one call, and a
// text attribute set. Feedsum_interface is the handle feedsum opens its
// regional file through; it admits regional kinds only.
#pragma once

#include "streamflow/channel_interface.h"
#include "streamflow/rfc_flow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Feedsum_channel : public RFC_flow {
public:
    using RFC_flow::RFC_flow;
    ~Feedsum_channel() override = default;

    // The id of the variable name, defined with type and the given dimension
    // ids when the file does not have it yet, every listed attribute copied
    // onto it from the variable the entry names; the index knows it after.
    std::int32_t create_variable(const std::string& name, const std::vector<Variable_attributes>& attributes,
                                 const std::vector<int>& dimension_ids, int type);

    // Defines (NC_INT for int, NC_FLOAT for float) and writes all values in
    // one call, the file's fill mode off for the write.
    template <typename T>
    void write_variable(const std::string& name, const std::vector<Variable_attributes>& attributes,
                        const std::vector<int>& dimension_ids, const std::vector<T>& values);

    // Puts text as a character attribute, replacing one of that name.
    void update_text_attribute(const std::string& variable, const std::string& attribute, const std::string& text);

private:
    void copy_attribute(int varid, const std::string& name, const Variable_attributes& entry);
};

class Feedsum_interface : public Channel_interface {
public:
    // RFC and RFC_ASSIM open a Feedsum_channel; the national kinds and any
    // other kind are refused before anything opens.
    Feedsum_interface(const std::string& path, std::shared_ptr<Log_manager> log, Environment_interface environment,
                      std::shared_ptr<Configuration_properties> properties, bool read_only,
                      const Filetypes::ENUM& kind);

    template <typename T>
    void write_variable(const std::string& name, const std::vector<Variable_attributes>& attributes,
                        const std::vector<int>& dimension_ids, const std::vector<T>& values)
    {
        feedsum_channel->write_variable(name, attributes, dimension_ids, values);
    }

    std::shared_ptr<Feedsum_channel> feedsum_channel;
};

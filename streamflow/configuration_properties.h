// The properties file of the streamflow programs: one property a line,
// section "/" key, white space, value (Setting/STATION_VAR_NAME feature_id),
// read whole when the object is built and looked up by section and key.
//
// Parts are cut by the tokeniser with the split characters "/" and blank, so
// each is a name: a letter, then letters, digits, "_" and ".". There are no
// comments and no quoting; a line of more than three parts is an error, one
// of fewer gives empty parts. A value that starts with a digit is kept as
// written.
#pragma once

#include <string>
#include <vector>

class Configuration_property {
public:
    Configuration_property(std::string section, std::string key, std::string value);
    virtual ~Configuration_property() = default;

    // Equal when sections and keys are equal; values are not compared.
    bool operator==(const Configuration_property& other) const
    {
        return section == other.section && key == other.key;
    }

    std::string section;
    std::string key;
    std::string value;
};

template <typename T>
class File_reader {
public:
    // Appends what the file at path holds.
    void read(std::string path);
    const T& get_data() const { return data; }

private:
    T data;
};

class Configuration_properties {
public:
    explicit Configuration_properties(std::string path);
    virtual ~Configuration_properties() = default;

    // The value of the first property with exactly this section and key;
    // empty when there is none.
    std::string get_string_value(std::string section, std::string key) const;

private:
    std::vector<Configuration_property> properties;
};

// Pairing of regional files with the national files they were cut from, by
// their names alone.
//
// A regional base name is cut into tokens at "/", "." and blanks; the token
// holding the file kind ("channel_rt" or "land") marks a file to pair, the
// next-to-last token gives the region code and becomes "conus", and the
// tokens joined again with "." give the national base name to look for. For
// land files and channel assimilation files the second token also carries
// the date, which the national path must hold as "hbq." and eight digits.
#pragma once

#include "streamflow/channel_interface.h"
#include "streamflow/log_manager.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One pairing; three empty fields stand for none.
struct RFC_attributes {
    std::string rfc_path;
    std::string rfc_code;
    std::string conus_path;
};

class Base_resource_matcher {
public:
    explicit Base_resource_matcher(std::shared_ptr<Log_manager> log_manager);
    virtual ~Base_resource_matcher() = default;

    // Pairs the regional files, handled from the last to the first, with the
    // first suitable national file; each regional file left without a
    // partner is reported and passed over.
    virtual void map_rfc_conus(std::vector<std::string> rfc_files, std::vector<std::string> conus_files) = 0;

    bool has_valid_mappings() const { return !mappings.empty(); }
    // The regional files whose names could not be read: reported, never
    // paired, and so never audited.
    std::size_t unreadable() const { return unreadable_names; }
    // The pairing of exactly this regional path, or three empty fields.
    RFC_attributes get_rfc_map(std::string rfc_path) const;

    Filetypes::ENUM get_channel_type(std::string name) const;
    // Whether the whole text matches the pattern, "?" matching one character
    // and "*" any run of them.
    static bool match(const char* pattern, const char* text);

protected:
    // The pairing shared by both matchers: required names the token of the
    // file kind; date_rule tells whether a base name's date must be checked.
    void map_files(std::vector<std::string> rfc_files, const std::vector<std::string>& conus_files,
                   const std::string& required, bool (*date_rule)(const Base_resource_matcher&, const std::string&),
                   const std::string& function_name);

    std::vector<RFC_attributes> mappings;
    std::shared_ptr<Log_manager> log_manager;
    std::size_t unreadable_names = 0;
};

class Channel_matcher : public Base_resource_matcher {
public:
    using Base_resource_matcher::Base_resource_matcher;
    void map_rfc_conus(std::vector<std::string> rfc_files, std::vector<std::string> conus_files) override;
};

class Land_matcher : public Base_resource_matcher {
public:
    using Base_resource_matcher::Base_resource_matcher;
    void map_rfc_conus(std::vector<std::string> rfc_files, std::vector<std::string> conus_files) override;
};

// The texts of a base name's tokens as the pairing sees them.
std::vector<std::string> file_name_tokens(const std::string& base_name);

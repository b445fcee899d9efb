// The datum of a shapefile's projection file (".prj", well-known text): the
// name after the first "DATUM[" of the first line holding one. Only the
// WGS 1984 and North American 1983 datums are accepted; a missing file
// stands for WGS 1984.
#pragma once

#include "foundation/stat.h"

#include <fstream>
#include <string>

class Prj_reader {
public:
    explicit Prj_reader(const std::string& prj_pathname);
    Prj_reader(const Prj_reader&) = delete;
    Prj_reader& operator=(const Prj_reader&) = delete;

    // "WGS84" or "NAD83".
    std::string get_datum() const { return m_datum; }
    bool file_exists() const { return m_stat.exists; }

private:
    void process_datum();

    std::string m_pathname;
    std::ifstream m_stream;
    std::string m_datum;
    Common::Stat m_stat;
};

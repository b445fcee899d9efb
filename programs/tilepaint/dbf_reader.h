// The attribute table of a shapefile (a dBASE ".dbf" file): its header and
// its raw records, one per shape in the order of the main file's records.
// Records are served from one large read-ahead window, so a table of
// millions of rows costs a few hundred system calls.
#pragma once

#include "programs/tilepaint/buffered_file.h"

#include <cstdint>
#include <string>
#include <vector>

class Dbf_reader {
public:
    explicit Dbf_reader(const std::string& dbf_pathname);
    Dbf_reader(const Dbf_reader&) = delete;
    Dbf_reader& operator=(const Dbf_reader&) = delete;

    // The next record, deletion flag included; empty at the end of the table
    // (an incomplete last record or an end-of-file marker is no record).
    std::vector<char> get_next_shape_attributes();
    // The same without a copy: the record's bytes, valid until the next
    // call, or null at the end.
    const char* get_next_record();

    // Position in the table, from 0 and counting deleted records, of the
    // record last handed out; -1 before the first. Record n of the table
    // belongs to record n of the shapefile's main file.
    long get_record_number() const { return m_record_number; }

    std::vector<char> get_dbf_header() const { return m_header; }
    unsigned long get_record_length() const { return m_record_length; }

private:
    void process_header();

    std::string m_pathname;
    Buffered_file m_stream;
    std::vector<char> m_header;
    unsigned long m_record_length = 0;
    std::int64_t m_position = 0;
    long m_record_number = -1;
};

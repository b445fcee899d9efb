// The pieces in which a whole variable is read and written: runs of whole
// rows along its first dimension, about a million values each.
//
// A variable of 2.7 million reaches read in one piece costs its size in
// fresh memory, whose first touch is slow; a piece that size is read into
// memory already in use. The rows of a piece are a whole number of the
// variable's chunks along the first dimension, so that no chunk is inflated
// or deflated twice; a piece is at least one chunk deep, however large.
#pragma once

#include <cstddef>
#include <vector>

struct Slab {
    std::vector<size_t> start;
    std::vector<size_t> count;
    size_t elements = 0;
};

class Slabs {
public:
    // lengths: of the variable's dimensions, in its order (none for a
    // scalar, which is one piece of one value). storage and chunk_sizes: as
    // the library reports them; only a chunked variable's count.
    Slabs(std::vector<size_t> lengths, int storage, const std::vector<size_t>& chunk_sizes);

    // The values of the largest piece; 0 when the variable has none.
    size_t largest() const { return m_rows * m_row_elements; }

    // The pieces in order; none when the variable has no values.
    std::vector<Slab> pieces() const;

private:
    std::vector<size_t> m_lengths;
    size_t m_row_elements = 1;
    size_t m_rows = 0;
};

// The pieces of a variable of an open file.
Slabs variable_slabs(int ncid, int varid);

// Sizes a chunked variable's chunk cache to one chunk: read or written in
// these pieces, no chunk is wanted twice, and a larger cache only holds
// memory that must be mapped afresh. Nothing for other variables.
void cache_one_chunk(int ncid, int varid);

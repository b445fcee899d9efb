// The copy without the listed variables: compared, as ncdump -s shows it,
// with a file that ncgen makes from the CDL the copy must come to.
#include "programs/varsqueeze/netcdf_copy.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>
#include <netcdf.h>

namespace {

// ncdump's text without its first line, which names the file.
std::string dump_without_name(const std::string& path)
{
    const std::string dump = test_support::ncdump("-s", path);
    // Without a newline, npos + 1 wraps to 0 and the whole dump is kept.
    return dump.substr(dump.find('\n') + 1);
}

std::string copy_of(const test_support::Scratch_directory& root, const std::string& input,
                    const std::vector<std::string>& left_out)
{
    int ncid = -1;
    if (nc_open(input.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) throw std::runtime_error("cannot open " + input);
    const std::string copy = root / "copy.nc";
    // copy_without_variables returns the id of the copy still open; it and the input are closed
    // here, before ncdump reads the copy.
    const int copy_id = copy_without_variables(ncid, input, copy, left_out);
    nc_close(copy_id);
    nc_close(ncid);
    return copy;
}

}  // namespace

TEST(NetcdfCopy, KeepsEverythingButTheListedVariablesInNcksOrder)
{
    // Variables come sorted by name, byte for byte ("W" and "_u" before the
    // lower-case names); dimensions in the order those variables first use
    // them, then "gone" (used only by a variable left out) and "unused" in
    // the input's order. Each variable keeps its storage, compression, byte
    // order and fill setting; "rec" stays unlimited with its two records.
    const std::string input =
        "netcdf input {\n"
        "dimensions:\n"
        "\tunused = 4 ;\n\tx = 3 ;\n\tgone = 2 ;\n\trec = UNLIMITED ;\n\tm = 2 ;\n"
        "variables:\n"
        "\tfloat x(x) ;\n"
        "\tfloat v(rec, x) ;\n"
        "\t\tv:units = \"m\" ;\n\t\tv:_FillValue = -1.f ;\n\t\tv:long_name = \"level\" ;\n"
        "\t\tv:_ChunkSizes = 1, 3 ;\n\t\tv:_DeflateLevel = 4 ;\n\t\tv:_Shuffle = \"true\" ;\n"
        "\tfloat out(gone) ;\n"
        "\tdouble W(m) ;\n\t\tW:_Endianness = \"big\" ;\n"
        "\tint compact(m) ;\n\t\tcompact:_Storage = \"compact\" ;\n"
        "\tfloat nofill(x) ;\n\t\tnofill:_NoFill = \"true\" ;\n"
        "\tint chunked(m, x) ;\n\t\tchunked:_Storage = \"chunked\" ;\n\t\tchunked:_ChunkSizes = 1, 2 ;\n"
        "\tstring s(m) ;\n"
        "\tint64 scalar ;\n\t\tstring scalar:note = \"one\", \"two\" ;\n"
        "\tubyte _u(m) ;\n"
        "\tchar c(x) ;\n"
        "\tfloat also_out(x) ;\n"
        "\n// global attributes:\n"
        "\t\t:title = \"t\" ;\n\t\t:history = \"made\" ;\n\t\t:count = 3, 4 ;\n"
        "data:\n"
        " x = 1, 2, 3 ;\n v = 1, 2, 3, 4, _, 6 ;\n out = 7, 8 ;\n W = 0.5, 1e300 ;\n compact = 1, 2 ;\n"
        " nofill = 4, 5, 6 ;\n chunked = 1, 2, 3, 4, 5, 6 ;\n s = \"a\", \"\" ;\n scalar = 12345678901234 ;\n"
        " _u = 0, 255 ;\n c = \"ab\" ;\n also_out = 9, 9, 9 ;\n"
        "}\n";
    const std::string expected =
        "netcdf expected {\n"
        "dimensions:\n"
        "\tm = 2 ;\n\tx = 3 ;\n\trec = UNLIMITED ;\n\tunused = 4 ;\n\tgone = 2 ;\n"
        "variables:\n"
        "\tdouble W(m) ;\n\t\tW:_Endianness = \"big\" ;\n"
        "\tubyte _u(m) ;\n"
        "\tchar c(x) ;\n"
        "\tint chunked(m, x) ;\n\t\tchunked:_Storage = \"chunked\" ;\n\t\tchunked:_ChunkSizes = 1, 2 ;\n"
        "\tint compact(m) ;\n\t\tcompact:_Storage = \"compact\" ;\n"
        "\tfloat nofill(x) ;\n\t\tnofill:_NoFill = \"true\" ;\n"
        "\tstring s(m) ;\n"
        "\tint64 scalar ;\n\t\tstring scalar:note = \"one\", \"two\" ;\n"
        "\tfloat v(rec, x) ;\n"
        "\t\tv:units = \"m\" ;\n\t\tv:_FillValue = -1.f ;\n\t\tv:long_name = \"level\" ;\n"
        "\t\tv:_ChunkSizes = 1, 3 ;\n\t\tv:_DeflateLevel = 4 ;\n\t\tv:_Shuffle = \"true\" ;\n"
        "\tfloat x(x) ;\n"
        "\n// global attributes:\n"
        "\t\t:title = \"t\" ;\n\t\t:history = \"made\" ;\n\t\t:count = 3, 4 ;\n"
        "data:\n"
        " W = 0.5, 1e300 ;\n _u = 0, 255 ;\n c = \"ab\" ;\n chunked = 1, 2, 3, 4, 5, 6 ;\n compact = 1, 2 ;\n"
        " nofill = 4, 5, 6 ;\n s = \"a\", \"\" ;\n scalar = 12345678901234 ;\n v = 1, 2, 3, 4, _, 6 ;\n"
        " x = 1, 2, 3 ;\n"
        "}\n";
    // Both files are made by ncgen so that the comparison shows what the copy changed, not how
    // ncgen writes CDL.
    test_support::Scratch_directory root;
    test_support::write_file(root / "input.cdl", input);
    test_support::write_file(root / "expected.cdl", expected);
    // nc4 because strings, int64, ubyte, chunking, compact storage and byte order need the
    // netCDF-4 format.
    test_support::ncgen(root / "input.cdl", root / "input.nc", "nc4");
    test_support::ncgen(root / "expected.cdl", root / "expected.nc", "nc4");

    // "absent" is not in the input: a listed name the file lacks must be passed over, not refused.
    const std::string copy = copy_of(root, root / "input.nc", {"out", "also_out", "absent"});
    EXPECT_EQ(dump_without_name(copy), dump_without_name(root / "expected.nc"));
}

TEST(NetcdfCopy, KeepsTheInputsFormat)
{
    const std::string input =
        "netcdf input {\n"
        "dimensions:\n\tx = 3 ;\n\trec = UNLIMITED ;\n"
        "variables:\n"
        "\tshort level(rec, x) ;\n\t\tlevel:_FillValue = -1s ;\n\t\tlevel:scale_factor = 0.25f ;\n"
        "\tfloat b(x) ;\n"
        "\tint a(rec) ;\n"
        "\n// global attributes:\n\t\t:title = \"t\" ;\n"
        "data:\n level = 1, 2, 3, 4, _, 6 ;\n b = 1, 2, 3 ;\n a = 7, 8 ;\n"
        "}\n";
    const std::string expected =
        "netcdf expected {\n"
        "dimensions:\n\trec = UNLIMITED ;\n\tx = 3 ;\n"
        "variables:\n"
        "\tint a(rec) ;\n"
        "\tshort level(rec, x) ;\n\t\tlevel:_FillValue = -1s ;\n\t\tlevel:scale_factor = 0.25f ;\n"
        "\n// global attributes:\n\t\t:title = \"t\" ;\n"
        "data:\n a = 7, 8 ;\n level = 1, 2, 3, 4, _, 6 ;\n"
        "}\n";
    // Each format without netCDF-4 extras: the copy must come out in the input's format, with
    // "rec" still unlimited.
    for (const char* kind : {"classic", "64-bit-offset", "64-bit-data", "netCDF-4-classic"}) {
        SCOPED_TRACE(kind);
        test_support::Scratch_directory root;
        test_support::write_file(root / "input.cdl", input);
        test_support::write_file(root / "expected.cdl", expected);
        test_support::ncgen(root / "input.cdl", root / "input.nc", kind);
        test_support::ncgen(root / "expected.cdl", root / "expected.nc", kind);

        const std::string copy = copy_of(root, root / "input.nc", {"b"});
        // ncdump -k prints only the kind of file, so this compares the formats.
        EXPECT_EQ(test_support::ncdump("-k", copy), test_support::ncdump("-k", root / "expected.nc"));
        // Without -s: ncdump cannot show the storage of a file in the 64-bit
        // data format.
        const std::string dump = test_support::ncdump("", copy);
        const std::string wanted = test_support::ncdump("", root / "expected.nc");
        // Cutting at the newline itself keeps it and drops only the first line, which names the
        // file.
        EXPECT_EQ(dump.substr(dump.find('\n')), wanted.substr(wanted.find('\n')));
    }
}

TEST(NetcdfCopy, CopiesPiecesOfWholeChunksAndTheWholeVariable)
{
    // More values than one piece holds, in chunks that do not divide the
    // length: every value must arrive, once, in its place.
    test_support::Scratch_directory root;
    const std::string input = root / "input.nc";
    // 700001 by 3 ints, chunked 70000 by 2: neither chunk size divides its length, so the last
    // chunk along each dimension is partial.
    const size_t rows = 700001, columns = 3;
    {
        int ncid = -1, dimensions[2] = {-1, -1}, varid = -1;
        ASSERT_EQ(nc_create(input.c_str(), NC_NETCDF4, &ncid), NC_NOERR);
        nc_def_dim(ncid, "row", rows, &dimensions[0]);
        nc_def_dim(ncid, "column", columns, &dimensions[1]);
        nc_def_var(ncid, "values", NC_INT, 2, dimensions, &varid);
        const size_t chunks[2] = {70000, 2};
        nc_def_var_chunking(ncid, varid, NC_CHUNKED, chunks);
        // Shuffle and deflate at level 1 make every chunk compressed, so each piece must cover
        // whole chunks.
        nc_def_var_deflate(ncid, varid, 1, 1, 1);
        std::vector<int> values(rows * columns);
        // Each value equals its flat index, so a lost, repeated or shifted value shows as a
        // mismatch.
        for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<int>(k);
        nc_put_var_int(ncid, varid, values.data());
        ASSERT_EQ(nc_close(ncid), NC_NOERR);
    }
    const std::string copy = copy_of(root, input, {});
    const std::vector<int> values = test_support::read_netcdf_variable(copy, "values").as<int>();
    ASSERT_EQ(values.size(), rows * columns);
    size_t wrong = 0;
    // Mismatches are counted rather than asserted one by one, so a failure gives one line instead
    // of up to 2.1 million.
    for (size_t k = 0; k < values.size(); ++k) wrong += values[k] != static_cast<int>(k);
    EXPECT_EQ(wrong, 0u);
}

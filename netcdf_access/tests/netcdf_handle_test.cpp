/*
 * These tests cover `Netcdf_handle`, an owner of a library file id. It is made by `open`, `create`
 * or `adopt`, and a failure throws in the chosen text form: the call's arguments, the library's
 * text alone, or a caller's own `Failure_text`. The tests check that `close` runs at most once and
 * that the classic header check comes before opening. They also check that destruction closes or
 * abandons the file as asked, and that `release`, moves and assignment hand the id on. The library
 * is asked directly, through `held`, whether an id is still open.
 */
#include "netcdf_access/netcdf_handle.h"
#include "netcdf_access/classic_header_check.h"

#include "classic_file.h"
#include "netcdf_access_fixtures.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cerrno>
#include <string>

using namespace test_support;

namespace {

// Whether the library still holds a file under this id.
bool held(int id)
{
    // `nc_inq_format` needs nothing but the id, so any status other than `NC_NOERR` counts as not
    // held.
    int format = 0;
    return nc_inq_format(id, &format) == NC_NOERR;
}

}  // namespace

TEST(NetcdfHandle, OpensAndClosesAndLetsGoOfTheFileFirst)
{
    Scratch_directory directory;
    const std::string path = build_small_file(directory);
    Netcdf_handle file = Netcdf_handle::open(path, NC_NOWRITE);
    ASSERT_TRUE(file.is_open());
    // The id is kept so the library can be asked about it after the handle has closed.
    const int id = file.id();
    int varid = -1;
    EXPECT_EQ(nc_inq_varid(id, "values", &varid), NC_NOERR);
    file.close();
    EXPECT_FALSE(file.is_open());
    EXPECT_FALSE(held(id));
    // Closing again does nothing.
    EXPECT_NO_THROW(file.close());
}

TEST(NetcdfHandle, AFailedCloseIsReportedInTheHandlesFormAndNotTriedAgain)
{
    // 99 << 16 is 6488064, an id no file in this test was opened under, so closing it fails.
    const int no_such_file = 99 << 16;
    Netcdf_handle listing = Netcdf_handle::adopt(no_such_file);
    expect_failure([&] { listing.close(); }, "," + std::to_string(no_such_file) + " : NetCDF: Not a valid ID");
    // After a failed close the handle counts as closed, so the next `close` neither retries nor
    // throws.
    EXPECT_FALSE(listing.is_open());
    EXPECT_NO_THROW(listing.close());

    Netcdf_handle older = Netcdf_handle::adopt(no_such_file, Netcdf_error_text::library_text);
    expect_failure([&] { older.close(); }, "NetCDF: Not a valid ID");
}

TEST(NetcdfHandle, FailedOpensAndCreatesThrowInTheFormAsked)
{
    Scratch_directory directory;
    const std::string missing = directory / "missing/flow.nc";
    // The arguments form lists the path and the mode, 0 for `NC_NOWRITE`.
    expect_failure([&] { Netcdf_handle::open(missing, NC_NOWRITE); }, "," + missing + ",0 : No such file or directory");
    expect_failure([&] { Netcdf_handle::open(missing, NC_NOWRITE, Netcdf_error_text::library_text); },
                   "No such file or directory");
    // The library's verdict on a file it cannot create varies; the form
    // does not.
    const Thrown not_created =
        expect_failure([&] { Netcdf_handle::create(missing, NC_NETCDF4, Netcdf_error_text::library_text); });
    EXPECT_FALSE(not_created.body.empty());
    EXPECT_NE(not_created.body.front(), ',') << not_created.body;

    // An owner's own text, built while errno is still the call's.
    const Netcdf_handle::Failure_text own = [&](int status) {
        return Error_message(std::string(nc_strerror(status)) + " / " + std::to_string(errno));
    };
    expect_failure([&] { Netcdf_handle::open(missing, NC_NOWRITE, own); },
                   "No such file or directory / " + std::to_string(ENOENT));
    const Thrown own_not_created = expect_failure([&] { Netcdf_handle::create(missing, NC_NETCDF4, own); });
    EXPECT_TRUE(own_not_created.body.ends_with(" / " + std::to_string(ENOENT))) << own_not_created.body;
}

TEST(NetcdfHandle, OpeningChecksTheClassicHeaderFirst)
{
    Scratch_directory directory;
    Layout cut;
    cut.cut_at = sound_size(1) - 1;
    const std::string path = write(directory, "cut.nc", classic_file(cut));
    const Thrown checked = expect_failure([&] { check_classic_netcdf_header(path); });
    // Asserting that the check did refuse keeps the comparisons below from passing vacuously.
    ASSERT_TRUE(checked.thrown);
    const Netcdf_handle::Failure_text own = [](int) { return Error_message("opened"); };
    // Every form, the caller's own text included, must throw the check's message, so the check
    // runs before any opening and its text is not reworded.
    for (const Netcdf_error_text form : {Netcdf_error_text::arguments, Netcdf_error_text::library_text})
        expect_failure([&] { Netcdf_handle::open(path, NC_NOWRITE, form); }, checked.body);
    expect_failure([&] { Netcdf_handle::open(path, NC_NOWRITE, own); }, checked.body);
}

TEST(NetcdfHandle, AFileLeftOpenIsClosedOrAbandonedAsAsked)
{
    Scratch_directory directory;
    int closed_id = -1;
    {
        Netcdf_handle output = Netcdf_handle::create(directory / "closed.nc", NC_NETCDF4);
        closed_id = output.id();
        ASSERT_TRUE(held(closed_id));
    }
    // Leaving the scope without `close` must have closed the default handle's file.
    EXPECT_FALSE(held(closed_id));

    int abandoned_id = -1;
    {
        Netcdf_handle output = Netcdf_handle::create(directory / "abandoned.nc", NC_NETCDF4,
                                                     Netcdf_error_text::arguments, Netcdf_handle::Left_open::abandon);
        abandoned_id = output.id();
    }
    // With `Left_open::abandon` the file stays open in the library, so it is closed by hand here.
    EXPECT_TRUE(held(abandoned_id));
    nc_close(abandoned_id);

    // An abandoned output is still closed by an explicit close.
    Netcdf_handle output = Netcdf_handle::create(directory / "closed_explicitly.nc", NC_NETCDF4,
                                                 Netcdf_error_text::arguments, Netcdf_handle::Left_open::abandon);
    const int id = output.id();
    output.close();
    EXPECT_FALSE(held(id));
}

TEST(NetcdfHandle, ReleaseAndMovesHandTheFileOn)
{
    Scratch_directory directory;
    const std::string path = build_small_file(directory);

    Netcdf_handle released = Netcdf_handle::open(path, NC_NOWRITE);
    // `release` hands the id out and empties the handle. Assigning an empty handle afterwards must
    // not close the released file.
    const int kept = released.release();
    EXPECT_FALSE(released.is_open());
    released = Netcdf_handle();
    EXPECT_TRUE(held(kept));
    nc_close(kept);

    Netcdf_handle first = Netcdf_handle::open(path, NC_NOWRITE);
    const int id = first.id();
    Netcdf_handle second(std::move(first));
    EXPECT_FALSE(first.is_open());
    EXPECT_EQ(second.id(), id);
    // Assigning over an open handle closes its file quietly.
    Netcdf_handle third = Netcdf_handle::open(path, NC_NOWRITE);
    const int replaced = third.id();
    third = std::move(second);
    // Move-assigning over an open handle closes its own file without throwing and takes over the
    // moved one's id.
    EXPECT_FALSE(held(replaced));
    EXPECT_EQ(third.id(), id);
    EXPECT_TRUE(held(id));
}

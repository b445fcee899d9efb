// A failure's subject named after its text, its trace kept; a failure that
// names the file already, and other exceptions, pass unchanged.
#include "foundation/failure_subject.h"

#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <new>

// The subject line naming the variable and the file is appended on a line below the failure's
// text, and the trace keeps its outermost-first order: "outer", added last, comes first.
TEST(FailureSubject, NamedAfterTheTextWithTheTraceKept)
{
    const auto thrown = test_support::expect_failure([] {
        Common::name_failure_subject("/data/a.nc", Common::variable_subject("flow", "/data/a.nc"), [] {
            Error_message failure("NetCDF: Variable not found");
            failure.add_function_to_trace("inner");
            failure.add_function_to_trace("outer");
            throw failure;
        });
    });
    EXPECT_EQ(thrown.body, "NetCDF: Variable not found\nVariable \"flow\" of file \"/data/a.nc\"");
    EXPECT_EQ(thrown.trace, (User_message::Trace{"outer", "inner"}));
}

TEST(FailureSubject, AFailureNamingTheFileAndOtherExceptionsPass)
{
    const auto named = test_support::expect_failure([] {
        Common::name_failure_subject("a.nc", Common::file_subject("a.nc"),
                                     [] { throw Error_message("NetCDF file \"a.nc\" is damaged: cut off"); });
    });
    // The body already names the file, so no subject line is added.
    EXPECT_EQ(named.body, "NetCDF file \"a.nc\" is damaged: cut off");
    // Exceptions other than Error_message propagate unchanged, and a call that returns has its
    // value passed back by name_failure_subject.
    EXPECT_THROW(Common::name_failure_subject("a.nc", Common::file_subject("a.nc"), [] { throw std::bad_alloc(); }),
                 std::bad_alloc);
    EXPECT_EQ(Common::name_failure_subject("a.nc", Common::file_subject("a.nc"), [] { return 3; }), 3);
}

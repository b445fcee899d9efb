/*
 * Loads variables of one netCDF file through Land_base and checks what querydata answers for a
 * cell and what each failure reports. The fixture's variables differ in dimension names, order,
 * count and type; soil is a 2 by 3 float grid holding 0, 1, 2, 10, 11, 12. A cell's row and column
 * index the first time step in row order. Each loaddata replaces what the reader held, and before
 * any load querydata answers zero.
 */
#include "programs/subsetaudit/land_base.h"

#include "audit_fixture.h"
#include "test_support/messages.h"

#include <gtest/gtest.h>

namespace {

class Land_reader : public testing::Test {
protected:
    Land_reader() : log(std::make_shared<Log_manager>("SUBSETAUDIT", "subauditing.log", tree.environment))
    {
        path = tree.netcdf(
            "land.nc",
            "netcdf land {\ndimensions:\n time = 1 ;\n y = 2 ;\n x = 3 ;\n south_north = 2 ;\n west_east = 3 ;\n"
            " steps = 2 ;\n a = 1 ;\n b = 1 ;\n c = 1 ;\n d = 1 ;\n"
            "variables:\n float soil(time, y, x) ;\n float snow(south_north, west_east) ;\n"
            " int64 big(y, x) ;\n double scalar ;\n float stepped(y, x, steps) ;\n float four(a, b, c, d) ;\n"
            " float Times(steps, y, x) ;\n string names(y) ;\n float twice(y, south_north) ;\n"
            "data:\n soil = 0, 1, 2, 10, 11, 12 ;\n snow = 5, 6, 7, 8, 9, 10 ;\n"
            " big = -9000000000, 1, 2, 3, 4, 5 ;\n scalar = 2.5 ;\n stepped = 0, 100, 1, 101, 2, 102, 10, 110, 11, "
            "111, 12, 112 ;\n four = 1 ;\n Times = 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 ;\n"
            " names = \"first\", \"second\" ;\n}\n");
        // Cleared so that the tests count only the reports from loading and querying.
        capture.clear();
    }

    std::vector<std::string> bodies() const
    {
        std::vector<std::string> texts;
        for (const auto& message : capture.messages())
            texts.push_back(message.body);
        return texts;
    }

    test_support::Message_capture capture;
    Audit_testing::Audit_tree tree;
    std::shared_ptr<Log_manager> log;
    std::string path;
};

}  // namespace

TEST_F(Land_reader, AnswersTheFirstTimeStepAtRowAndColumn)
{
    Land_base land(path, log, tree.environment);
    EXPECT_EQ(land.querydata<float>({1, 2, 0}), 0.0f);  // before loaddata: zero, no report
    land.loaddata("soil");
    // Row 1, column 2 is flat index 1*3+2 = 5, which holds 12.
    EXPECT_EQ(land.querydata<float>({1, 2, 7}), 12.0f);  // the cell's time takes no part
    // Index 0*3+3 = 3 holds 10; no column bound is checked, only the ends of the data, as the next
    // two throws show.
    EXPECT_EQ(land.querydata<float>({0, 3, 0}), 10.0f);  // a column beyond the row lands on the next
    EXPECT_THROW(land.querydata<float>({2, 0, 0}), std::out_of_range);
    EXPECT_THROW(land.querydata<float>({-1, 0, 0}), std::out_of_range);
    land.loaddata("snow");
    EXPECT_EQ(land.querydata<float>({1, 0, 0}), 8.0f);
    land.loaddata("stepped");
    // stepped keeps its steps innermost, so row 1, column 1, step 0 is (1*3+1)*2 = 8, which holds
    // 11.
    EXPECT_EQ(land.querydata<float>({1, 1, 0}), 11.0f);
    land.loaddata("big");
    EXPECT_EQ(land.querydata<long>({0, 0, 0}), -9000000000L);
    land.loaddata("names");
    EXPECT_EQ(land.querydata<std::string>({1, 0, 0}), "second");
    EXPECT_TRUE(bodies().empty());
}

TEST_F(Land_reader, OtherNamesAreTakenByPosition)
{
    // "Times" is not "time": rows, columns and time steps in the file's order.
    Land_base land(path, log, tree.environment);
    land.loaddata("Times");
    // Rows come from steps, columns from y and steps from x, so row 1, column 0 is (1*2+0)*3 = 6.
    EXPECT_EQ(land.querydata<float>({1, 0, 0}), 3.0f * 2);
}

TEST_F(Land_reader, AScalarIsReportedAndReadAsOneValue)
{
    Land_base land(path, log, tree.environment);
    land.loaddata("scalar");
    // The scalar is reported twice, yet its one value is still answered.
    EXPECT_EQ(land.querydata<double>({0, 0, 0}), 2.5);
    EXPECT_EQ(bodies(), (std::vector<std::string>{"No dimension data loaded for scalar in file " + path,
                                                  "Invalid number of dimensions for variable scalar\nin file" + path +
                                                      "\nexpected number of dimensions to be \n between 1 and 3 "
                                                      "inclusive "}));
}

TEST_F(Land_reader, AnotherTypeIsReportedAndAnsweredWithZero)
{
    Land_base land(path, log, tree.environment);
    land.loaddata("soil");
    // holds tells whether the loaded data is of the asked type.
    EXPECT_TRUE(land.holds<float>());
    EXPECT_FALSE(land.holds<int>());
    // Each query in a type other than the loaded float reports once, traced to querydata, and
    // answers the type's default.
    EXPECT_EQ(land.querydata<int>({0, 1, 0}), 0);
    EXPECT_EQ(land.querydata<std::string>({0, 1, 0}), "");
    EXPECT_EQ(bodies(), std::vector<std::string>(2, "data cast failed while processing pointer is null" + path));
    EXPECT_EQ(capture.messages()[0].trace, std::vector<std::string>{"Land_base:querydata"});
}

TEST_F(Land_reader, VariablesThatCannotBeReadSafelyLoadNothing)
{
    // Each variable is refused with the listed reports and leaves no float data held; a later
    // query then reports once more and answers zero.
    const struct {
        std::string variable;
        std::vector<std::string> reports;
    } cases[] = {
        {"four",
         {"Invalid number of dimensions for variable four\nin file" + path +
              "\nexpected number of dimensions to be \n between 1 and 3 inclusive ",
          "Variable four in file " + path + " has 4 dimensions; at most 3 can be read"}},
        // Two dimensions that both give the rows leave the columns uncovered.
        {"twice",
         {"Variable twice in file " + path +
          " holds 4 values, but its rows, columns and time steps (2 x 1 x 1) do not cover them"}},
        {"missing",
         {"Unknown variable name missing in file " + path, "No dimension data loaded for missing in file " + path,
          "Invalid number of dimensions for variable missing\nin file" + path +
              "\nexpected number of dimensions to be \n between 1 and 3 inclusive ",
          "Unknown variable name missing in file " + path, "Unknown variable name missing in file " + path,
          "Un-handled variable netcdf data type -1\nin file" + path}},
    };
    for (const auto& c : cases) {
        Land_base land(path, log, tree.environment);
        capture.clear();
        land.loaddata(c.variable);
        EXPECT_EQ(bodies(), c.reports) << c.variable;
        EXPECT_FALSE(land.holds<float>());
        capture.clear();
        EXPECT_EQ(land.querydata<float>({0, 0, 0}), 0.0f);
        EXPECT_EQ(bodies().size(), 1u);
    }
}

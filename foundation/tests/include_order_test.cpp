// The header/source pairs of foundation build on one another in one order:
// no pair needs, through its header or its source, a pair that needs it
// back. A loop makes both halves one concept in two files, which neither
// can be understood nor tested without the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Graph = std::map<std::string, std::set<std::string>>;

// Each pair by its name, with the other foundation pairs it includes.
Graph foundation_includes()
{
    const std::filesystem::path folder = std::filesystem::path(TOLVA_SOURCE_DIR) / "foundation";
    const std::string mark = "#include \"foundation/";
    Graph graph;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") continue;
        const std::string pair = entry.path().stem().string();
        auto& needs = graph[pair];
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            if (line.rfind(mark, 0) != 0) continue;
            const std::string header = line.substr(mark.size(), line.find('"', mark.size()) - mark.size());
            const std::string needed = header.substr(0, header.rfind('.'));
            if (needed != pair) needs.insert(needed);
        }
    }
    return graph;
}

// Every pair reachable from pair through what the pairs include.
std::set<std::string> reachable(const Graph& graph, const std::string& pair)
{
    std::set<std::string> seen;
    std::vector<std::string> next{pair};
    while (!next.empty()) {
        const std::string at = next.back();
        next.pop_back();
        if (const auto found = graph.find(at); found != graph.end())
            for (const std::string& needed : found->second)
                if (seen.insert(needed).second) next.push_back(needed);
    }
    return seen;
}

}  // namespace

TEST(FoundationIncludes, NoPairNeedsAPairThatNeedsItBack)
{
    const Graph graph = foundation_includes();
    ASSERT_GT(graph.size(), 20u);
    std::map<std::string, std::set<std::string>> reach;
    for (const auto& [pair, needs] : graph) reach[pair] = reachable(graph, pair);
    // Each loop once, as the pairs in it.
    std::set<std::string> loops;
    for (const auto& [pair, reached] : reach) {
        if (!reached.count(pair)) continue;
        std::string loop;
        for (const std::string& other : reached)
            if (reach[other].count(pair)) loop += (loop.empty() ? "" : ", ") + other;
        loops.insert(loop);
    }
    EXPECT_EQ(loops, std::set<std::string>{});
}

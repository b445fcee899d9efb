// Percentage notices for a long loop ("Rows 50/1000 (10% complete)").
//
// One notice is written through the process-wide message output each time the
// percentage, rounded to a multiple of the base change, differs from the last
// one written. Notices show only on verbose outputs.
#pragma once

#include <cstdint>
#include <string>

namespace Common {

class Progress_message {
public:
    // total must be above 0 and base_change within 1 to 99.
    Progress_message(const std::string& label, std::int64_t total, std::int16_t base_change);
    void update(std::int64_t count);

private:
    std::int16_t base_change;
    std::string label;
    std::int64_t total;
    std::int16_t last_percentage = -1;
};

}  // namespace Common

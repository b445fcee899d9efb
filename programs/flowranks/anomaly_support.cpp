/*
 * Splits a forecast's features into contiguous chunks and fills one category per feature from
 * deferred tasks that share a single lookup map. feature_chunks gives the ranges, and
 * get_anomaly_categories builds the map, makes one task per range and copies each result in at its
 * chunk's start.
 */
#include "programs/flowranks/anomaly_support.h"

#include "programs/flowranks/anomaly_map.h"
#include "programs/flowranks/asyn_task.h"
#include "foundation/user_message.h"

#include <future>
#include <new>
#include <system_error>

std::vector<Feature_chunk> feature_chunks(unsigned long n)
{
    // For 12 features c is 2 and the first chunk takes 12 - 8 = 4, giving chunks 0-3, 4-5, 6-7,
    // 8-9 and 10-11. For 3 features c is 0, so one chunk 0-2 covers all and the loop stops there.
    // For 0 features there is no chunk.
    const unsigned long c = n / 5;
    std::vector<Feature_chunk> chunks;
    unsigned long start = 0;
    unsigned long length = n - 4 * c;
    for (int chunk = 0; chunk < 5 && start < n; ++chunk) {
        chunks.push_back({start, start + length - 1});
        start += length;
        length = c;
    }
    return chunks;
}

Anomaly_support::Anomaly_support(std::shared_ptr<Log_manager> shared_log_manager,
                                 Environment_interface shared_environment)
    : log_manager(std::move(shared_log_manager)), environment(std::move(shared_environment))
{
}

std::vector<float> Anomaly_support::get_anomaly_categories(const std::string& lookup_directory,
                                                           const std::string& initialization_text,
                                                           const std::vector<int>& ids,
                                                           const std::vector<float>& flows)
{
    // The chunks copy their features from both lists by position.
    if (ids.size() != flows.size())
        throw Error_message("Number of forecast ids and streamflow values should be the same");
    const auto map = std::make_shared<Anomaly_map>(lookup_directory, initialization_text, log_manager, environment);
    // The tasks capture ids and flows by reference: deferred tasks run only inside the get() calls
    // below, so both lists outlive every run, and tasks left after a failure are dropped without
    // running.
    std::vector<std::future<AsynTask::Result>> tasks;
    for (const Feature_chunk& chunk : feature_chunks(ids.size())) {
        // The chunk's copies are made when its task runs, so that only one
        // chunk's copies exist at a time.
        tasks.push_back(std::async(std::launch::deferred, [map, chunk, &ids, &flows] {
            const auto first = static_cast<std::ptrdiff_t>(chunk.start);
            const auto end = static_cast<std::ptrdiff_t>(chunk.stop) + 1;
            return AsynTask::get_anomaly_values(map, chunk.start, chunk.stop,
                                                std::vector<int>(ids.begin() + first, ids.begin() + end),
                                                std::vector<float>(flows.begin() + first, flows.begin() + end));
        }));
    }
    // Every entry is overwritten, because the chunks cover 0 to n - 1 without gaps and each result
    // holds exactly its chunk's length.
    std::vector<float> categories(ids.size(), -123456.0f);
    for (auto task = tasks.rbegin(); task != tasks.rend(); ++task) {
        try {
            const AsynTask::Result result = task->get();
            std::copy(result.values.begin(), result.values.end(),
                      categories.begin() + static_cast<std::ptrdiff_t>(result.start));
        } catch (const std::bad_alloc&) {
            // Passed on as it is, for the caller to name the data that
            // did not fit.
            throw;
        } catch (const std::system_error& error) {
            // Other failures become a single Error_message that carries the original code's text
            // or the exception's text.
            throw Error_message("System error: " + error.code().message());
        } catch (const std::exception& error) {
            throw Error_message(std::string("Exception: ") + error.what());
        } catch (...) {
            throw Error_message("Unknown Exception");
        }
    }
    return categories;
}

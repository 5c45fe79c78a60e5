/*
 * Builds the shared history store over a directory, with a calendar and a size limit, and passes
 * the clock as a callable that reads the system time anew at each call instead of one fixed
 * moment.
 */
#include "Ferrowind/Shell/ApplicationServices.hpp"

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"

namespace ferrowind {

std::shared_ptr<sablemere::HistoryStore> ApplicationServices::makeHistoryStore(const std::filesystem::path& directory,
                                                                               const sablemere::Calendar& calendar,
                                                                               std::int64_t sizeLimit) {
    return std::make_shared<sablemere::HistoryStore>(directory, calendar, sizeLimit,
                                                     [] { return sablemere::SystemClock().now(); });
}

}  // namespace ferrowind

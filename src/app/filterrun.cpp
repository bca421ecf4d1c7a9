#include "filterrun.h"

#include <algorithm>
#include <utility>

namespace qnlv {

void TFilterRunner::start(find::TQuery query, std::vector<const TMPEGAudio*> entries,
                          std::vector<std::uint8_t> checked)
{
    m_work.start([this, query = std::move(query), entries = std::move(entries),
                  checked = std::move(checked)](std::stop_token stop) -> TBackgroundWork::TAnswer {
        std::vector<int> matches;
        const std::size_t n = entries.size();
        for (std::size_t from = 0; from < n; from += kChunk) {
            if (stop.stop_requested()) return {};
            const std::size_t to = std::min(n, from + kChunk);
            for (std::size_t i = from; i < to; ++i)
                if (query.matches(*entries[i], i < checked.size() && checked[i] != 0))
                    matches.push_back(static_cast<int>(i));
        }
        return [this, matches = std::move(matches)] { emit finished(matches); };
    });
}

} // namespace qnlv

#include "HtmlSplitScan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HtmlRescan.h"
#include "ReadAhead.h"

namespace velmora {
namespace {

// Chosen with bench_scanner's BM_ScanHtmlFile (segments of 256 KiB to 2 MiB, blocks of 16 to
// 64 KiB measured no better): small segments keep what is held ahead to a few megabytes and
// take turns often enough for neither thread to wait long. Below kSplitFrom the second thread
// costs about what it saves.
constexpr std::uint64_t kSegmentSize = 512 * 1024;
constexpr std::size_t kSplitBlockSize = 32 * 1024;
constexpr std::uint64_t kSplitFrom = 2 * kReadPlan.readAheadFrom;

// Segments taken ahead of the chain of checked links, at most: what bounds the links held.
constexpr std::uint64_t kSegmentsAhead = 4;

// Links held back. Most hrefs lie as written in the segment's bytes, which stay in memory
// until the links are handed over: only a reference to them is kept. Decoded hrefs and texts
// are copied, end to end in one buffer that keeps its memory from one segment to the next
// (fresh pages cost more than the scan on some machines).
class HeldLinks
{
public:
    explicit HeldLinks(HtmlAnchorTexts texts)
        : m_keepTexts(texts == HtmlAnchorTexts::Collect)
    { }

    // `bytes` is the segment's: where an href is found as is.
    void add(const HtmlLink& link, std::string_view bytes)
    {
        const char* href = link.href.data();
        if (href >= bytes.data() && href + link.href.size() <= bytes.data() + bytes.size()) {
            m_entries.push_back({link.offset,
                                 static_cast<std::size_t>(href - bytes.data()),
                                 link.href.size() | kInBytes});
        } else {
            m_entries.push_back({link.offset, m_copied.size(), link.href.size()});
            m_copied.append(link.href);
        }
        if (m_keepTexts) {
            m_texts.push_back({m_copied.size(), link.text.size()});
            m_copied.append(link.text);
        }
    }

    std::size_t size() const { return m_entries.size(); }

    HtmlLink at(std::size_t index, std::string_view bytes) const
    {
        const Entry& entry = m_entries[index];
        const std::string_view copied = m_copied;
        const std::size_t hrefSize = entry.hrefSize & ~kInBytes;
        const std::string_view href =
            ((entry.hrefSize & kInBytes) != 0 ? bytes : copied).substr(entry.hrefBegin, hrefSize);
        std::string_view text;
        if (m_keepTexts) {
            text = copied.substr(m_texts[index].begin, m_texts[index].size);
        }
        return {href, entry.offset, text};
    }

    void clear()
    {
        m_copied.clear();
        m_entries.clear();
        m_texts.clear();
    }

private:
    // Marks an href found in the segment's bytes.
    static constexpr std::size_t kInBytes = ~(SIZE_MAX >> 1);

    struct Entry
    {
        std::uint64_t offset;
        std::size_t hrefBegin; // in the segment's bytes or in m_copied
        std::size_t hrefSize;  // with kInBytes
    };

    std::string m_copied;
    std::vector<Entry> m_entries;
    struct Text
    {
        std::size_t begin; // in m_copied
        std::size_t size;
    };

    const bool m_keepTexts;
    std::vector<Text> m_texts; // by link, with texts kept
};

// A block boundary where a segment's scanner was at rest.
struct RestPoint
{
    std::uint64_t offset;
    std::size_t links;               // the links it had reported before it
    std::optional<std::string> base; // the first <base href> it met since the rest point before
};

// A segment's bytes, read by a scanner that started at its beginning in a fresh state. Once
// its links are known to be right from some point on, the same scanner goes on past the
// segment, its links then passed straight to the sink.
struct Segment
{
    Segment(std::size_t bytesSize, HtmlAnchorTexts textsKept)
        : size(bytesSize)
        , texts(textsKept)
        , bytes(std::make_unique_for_overwrite<char[]>(size))
        , held(textsKept)
        , scanner(
              [this](const HtmlLink& link) {
                  if (sink != nullptr) {
                      (*sink)(link);
                      ++*linksPassed;
                  } else {
                      held.add(link, {bytes.get(), length});
                  }
              },
              textsKept)
    { }

    // Ready for a scan from `offset` on.
    void restart(std::uint64_t offset)
    {
        sink = nullptr;
        linksPassed = nullptr;
        scanner.finish();
        // The scanner keeps the base of its last input until its next input begins, and a
        // segment begun at the very end of the input never begins one: it would hand that
        // base on as this input's.
        scanner.takeBaseHref();
        held.clear();
        restPoints.clear();
        restPoints.push_back({offset, 0, std::nullopt});
        scanner.startAt(offset);
        begin = offset;
        length = 0;
        endOfInput = false;
        scanned = false;
        abandoned = false;
    }

    std::uint64_t end() const { return begin + length; }

    // Where the block that starts `at` bytes into the segment ends. The scanners meet near the
    // segment's start, so its first block is fed in small steps: the calling thread then reads
    // little of the segment twice.
    std::size_t stepEnd(std::size_t at, std::size_t blockSize) const
    {
        const std::size_t fine = std::max<std::size_t>(1, blockSize / 16);
        const std::size_t stepEnd = at < blockSize ? std::min(blockSize, (at / fine + 1) * fine)
                                                   : (at / blockSize + 1) * blockSize;
        return std::min(stepEnd, length);
    }
    std::string_view view() const { return {bytes.get(), length}; }

    const std::size_t size;
    const HtmlAnchorTexts texts;
    std::unique_ptr<char[]> bytes;
    HeldLinks held;
    HtmlLinkScanner scanner;
    const HtmlLinkScanner::Sink* sink = nullptr; // set: links go straight there
    std::uint64_t* linksPassed = nullptr;        // and are counted there
    std::vector<RestPoint> restPoints;
    std::uint64_t begin = 0;
    std::size_t length = 0;  // bytes read
    bool endOfInput = false; // the input ended within the segment
    bool scanned = false;
    bool abandoned = false; // the chain read it itself: free once scanned
};

// Segments kept from one scan for the next, so that a window opening file after file (or a
// benchmark) does not pay again for fresh pages: a few megabytes at most.
class SegmentPool
{
public:
    static SegmentPool& instance()
    {
        static SegmentPool pool;
        return pool;
    }

    std::unique_ptr<Segment> take(std::size_t size, HtmlAnchorTexts texts)
    {
        {
            const std::lock_guard lock(m_mutex);
            for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept) {
                if ((*kept)->size >= size && (*kept)->texts == texts) {
                    auto segment = std::move(*kept);
                    m_kept.erase(kept);
                    return segment;
                }
            }
        }
        return std::make_unique<Segment>(size, texts);
    }

    // Keeps the segment, unless it cannot: then it is freed.
    void give(std::unique_ptr<Segment> segment) noexcept
    {
        try {
            segment->restart(0);
            const std::lock_guard lock(m_mutex);
            if (m_kept.size() == kKept) {
                m_kept.erase(m_kept.begin());
            }
            m_kept.push_back(std::move(segment));
        } catch (...) { }
    }

private:
    static constexpr std::size_t kKept = kSegmentsAhead + 2;

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Segment>> m_kept;
};

// The two threads share the segments in order: each takes the next one nobody has, the helper
// always ahead, the calling thread only where the chain of checked links is held up. The
// calling thread alone extends that chain: it continues its scanner straight into a segment
// nobody took, or reads on into a scanned one until the two meet.
class SplitScan
{
public:
    SplitScan(const ReadAt& read, const HtmlSplit& split, HtmlAnchorTexts texts)
        : m_read(read)
        , m_split(split)
    {
        for (auto& segment : m_segments) {
            segment = SegmentPool::instance().take(split.segmentSize, texts);
            m_free.push_back(segment.get());
        }
        m_helper = std::thread([this] { helpAhead(); });
    }

    // Stops the helper after the block it is in, and waits for it.
    ~SplitScan()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_helper.join();
        for (auto& segment : m_segments) {
            SegmentPool::instance().give(std::move(segment));
        }
    }

    SplitScan(const SplitScan&) = delete;
    SplitScan& operator=(const SplitScan&) = delete;

    ScanOutcome run(const HtmlLinkScanner::Sink& sink,
                    ScanControl* control,
                    std::optional<std::string>* baseHref);
    // After run(): whether it stopped where the chain's scanner needed the elements open outside
    // svg and math, and what it had reported by then.
    bool outerElementsNeeded() const { return m_outerNeeded; }
    ReportedSoFar reported() const { return m_reported; }

private:
    // Under the mutex: whether a thread may take the next segment ahead of the chain.
    bool mayTakeAhead() const
    {
        return !m_free.empty() && m_nextSegment < m_chainSegment + kSegmentsAhead
               && m_nextSegment < m_inputEndSegment;
    }
    // Under the mutex: takes the next segment, to be scanned from its start.
    Segment* takeAhead();
    // Scans a segment taken ahead, from a fresh state, recording where its scanner is at rest.
    void scanAhead(Segment& segment);
    void helpAhead() noexcept;
    void release(Segment* segment);

    const ReadAt& m_read;
    const HtmlSplit m_split;
    // Those ahead of the chain, the chain's own scanner and one being met: every segment in
    // use.
    std::array<std::unique_ptr<Segment>, kSegmentsAhead + 2> m_segments;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Segment*> m_free;
    // Segments taken ahead, by number (offset / segment size), until the chain reaches them.
    std::map<std::uint64_t, Segment*> m_ahead;
    std::uint64_t m_nextSegment = 0;              // the first one nobody took
    std::uint64_t m_chainSegment = 0;             // the one the chain goes into next
    std::uint64_t m_inputEndSegment = UINT64_MAX; // none is taken from here on
    std::atomic<bool> m_stopping = false;         // read after each block
    bool m_lastMet = true; // the calling thread's: whether the last segment met the chain
    bool m_outerNeeded = false;
    ReportedSoFar m_reported;

    std::thread m_helper; // started last, once everything it uses is ready
};

Segment* SplitScan::takeAhead()
{
    Segment* segment = m_free.back();
    m_free.pop_back();
    segment->restart(m_nextSegment * m_split.segmentSize);
    m_ahead.emplace(m_nextSegment++, segment);
    return segment;
}

void SplitScan::release(Segment* segment)
{
    {
        const std::lock_guard lock(m_mutex);
        m_free.push_back(segment);
    }
    m_changed.notify_all();
}

void SplitScan::scanAhead(Segment& segment)
{
    try {
        segment.length = m_read(segment.begin, {segment.bytes.get(), m_split.segmentSize});
        segment.endOfInput = segment.length < m_split.segmentSize;
        for (std::size_t at = 0; at < segment.length && !m_stopping;) {
            const std::size_t stepEnd = segment.stepEnd(at, m_split.blockSize);
            segment.scanner.feed({segment.bytes.get() + at, stepEnd - at});
            at = stepEnd;
            if (segment.scanner.atRest()) {
                segment.restPoints.push_back(
                    {segment.begin + at, segment.held.size(), segment.scanner.takeBaseHref()});
            }
        }
    } catch (...) {
        // Nothing of it is used: the chain reads it, and reports a read error, itself.
        segment.length = 0;
        segment.endOfInput = false;
        segment.restPoints.clear();
    }
    {
        const std::lock_guard lock(m_mutex);
        segment.scanned = true;
        if (segment.abandoned) {
            m_free.push_back(&segment);
        }
        if (segment.endOfInput) {
            m_inputEndSegment =
                std::min(m_inputEndSegment, segment.begin / m_split.segmentSize + 1);
        }
    }
    m_changed.notify_all();
}

void SplitScan::helpAhead() noexcept
{
    try {
        for (;;) {
            Segment* segment = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stopping || mayTakeAhead(); });
                if (m_stopping) {
                    return;
                }
                segment = takeAhead();
            }
            scanAhead(*segment);
        }
    } catch (...) {
        // Out of memory for a segment it had not taken yet: the calling thread goes on alone.
    }
}

ScanOutcome SplitScan::run(const HtmlLinkScanner::Sink& sink,
                           ScanControl* control,
                           std::optional<std::string>* baseHref)
{
    Segment* chain = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        chain = m_free.back();
        m_free.pop_back();
    }
    chain->restart(0);
    chain->sink = &sink;
    chain->linksPassed = &m_reported.links;
    std::optional<std::string> base; // the page's first <base href>, once known
    const auto buffer = std::make_unique_for_overwrite<char[]>(m_split.blockSize);
    std::uint64_t offset = 0; // where the chain is
    // Feeds the chain's scanner the next block; false at the end of the input.
    const auto readBlock = [&] {
        const std::size_t count = m_read(offset, {buffer.get(), m_split.blockSize});
        chain->scanner.feed({buffer.get(), count});
        offset += count;
        return count != 0;
    };
    // A helper's scanner that needed the elements outside never met the chain (it is not at
    // rest), so the chain's scanner is the one to watch.
    const auto proceed = [&] {
        if (chain->scanner.outerElementsNeeded()) {
            m_outerNeeded = true;
            m_reported.neededBy = offset;
            return false;
        }
        m_reported.bytes = offset;
        return control == nullptr || control->proceed(offset);
    };
    const auto finish = [&] {
        chain->scanner.finish();
        if (chain->scanner.outerElementsNeeded()) {
            m_outerNeeded = true;
            m_reported.neededBy = offset;
            return ScanOutcome::Stopped;
        }
        if (!base) {
            base = chain->scanner.baseHref();
        }
        if (baseHref != nullptr) {
            *baseHref = std::move(base);
        }
        return ScanOutcome::Complete;
    };

    for (;;) {
        Segment* next = nullptr;
        Segment* ahead = nullptr;
        bool takeNext = false;
        {
            std::unique_lock lock(m_mutex);
            m_chainSegment = offset / m_split.segmentSize;
            const auto found = m_ahead.find(m_chainSegment);
            if (found == m_ahead.end()) {
                // Nobody took it: the chain's scanner reads it.
                takeNext = true;
                m_nextSegment = std::max(m_nextSegment, m_chainSegment + 1);
            } else if (found->second->scanned) {
                next = found->second;
                m_ahead.erase(found);
            } else if (!m_lastMet) {
                // The scanners stopped meeting (in a comment or script that runs on, say):
                // reading the segment beats waiting for a scan whose links would go unused.
                found->second->abandoned = true;
                m_ahead.erase(found);
                takeNext = true;
            } else if (mayTakeAhead()) {
                // The helper is in the way: the calling thread helps further on meanwhile.
                ahead = takeAhead();
            } else {
                m_changed.wait_for(lock, std::chrono::milliseconds(50));
            }
        }
        m_changed.notify_all();
        if (ahead != nullptr) {
            scanAhead(*ahead);
        } else if (takeNext) {
            const std::uint64_t segmentEnd = (m_chainSegment + 1) * m_split.segmentSize;
            while (offset < segmentEnd) {
                if (!readBlock()) {
                    return finish();
                }
                if (!proceed()) {
                    return ScanOutcome::Stopped;
                }
            }
            continue;
        }
        if (!proceed()) {
            return ScanOutcome::Stopped;
        }
        if (next == nullptr) {
            continue;
        }
        // Read on into the scanned segment, from its bytes, until the two scanners meet.
        std::size_t meeting = 0;
        bool met = false;
        for (;;) {
            while (meeting < next->restPoints.size() && next->restPoints[meeting].offset < offset) {
                ++meeting;
            }
            met = meeting < next->restPoints.size() && next->restPoints[meeting].offset == offset
                  && chain->scanner.atRest();
            if (met || offset >= next->end()) {
                break;
            }
            const auto at = static_cast<std::size_t>(offset - next->begin);
            const std::size_t stepEnd = next->stepEnd(at, m_split.blockSize);
            chain->scanner.feed({next->bytes.get() + at, stepEnd - at});
            offset = next->begin + stepEnd;
            if (!proceed()) {
                release(next);
                return ScanOutcome::Stopped;
            }
        }
        m_lastMet = met;
        if (!met) {
            // The chain's scanner read it all.
            const bool ended = next->endOfInput;
            release(next);
            if (ended) {
                return finish();
            }
            continue;
        }
        if (!base) {
            base = chain->scanner.takeBaseHref();
        }
        for (std::size_t i = meeting + 1; i < next->restPoints.size() && !base; ++i) {
            base = std::move(next->restPoints[i].base);
        }
        for (std::size_t i = next->restPoints[meeting].links; i < next->held.size(); ++i) {
            sink(next->held.at(i, next->view()));
            ++m_reported.links;
        }
        next->sink = &sink;
        next->linksPassed = &m_reported.links;
        release(chain);
        chain = next;
        offset = next->end();
        if (next->endOfInput) {
            return finish();
        }
    }
}

} // namespace

std::optional<HtmlSplit> htmlSplitFor(std::uint64_t size)
{
    if (size < kSplitFrom || std::thread::hardware_concurrency() < 2) {
        return std::nullopt;
    }
    return HtmlSplit{kSegmentSize, kSplitBlockSize};
}

ScanOutcome scanHtmlInTwo(const ReadAt& read,
                          const HtmlSplit& split,
                          const HtmlLinkScanner::Sink& sink,
                          HtmlAnchorTexts texts,
                          ScanControl* control,
                          std::optional<std::string>* baseHref)
{
    if (baseHref != nullptr) {
        baseHref->reset();
    }
    ReportedSoFar reported;
    {
        SplitScan scan(read, split, texts);
        const auto outcome = scan.run(sink, control, baseHref);
        if (!scan.outerElementsNeeded()) {
            return outcome;
        }
        reported = scan.reported();
    }
    return rescanWithOuterElements(
        read,
        split.blockSize,
        [&sink](const HtmlLink& link, const auto&) { sink(link); },
        texts,
        control,
        baseHref,
        reported);
}

} // namespace velmora

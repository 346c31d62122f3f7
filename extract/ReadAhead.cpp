#include "ReadAhead.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FileAccess.h"

namespace velmora {
namespace {

// A reader thread that fills a ring of blocks ahead of the thread calling next(). The calling
// thread holds one block at a time, from one next() to the following; the reader never touches
// a block until it has been handed back.
class ReadAheadRing
{
public:
    ReadAheadRing(const ReadBlock& read, std::size_t blockSize, std::size_t blocks)
        : m_read(read)
        , m_blockSize(blockSize)
        , m_counts(blocks)
        , m_bytes(std::make_unique_for_overwrite<char[]>(blockSize * blocks))
        , m_reader([this] { readAll(); })
    { }

    // Stops the reader, which finishes at most the read it is in, and waits for it.
    ~ReadAheadRing()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_reader.join();
    }

    ReadAheadRing(const ReadAheadRing&) = delete;
    ReadAheadRing& operator=(const ReadAheadRing&) = delete;

    // Hands back the block given last, then gives the next one, valid until the following call;
    // empty at the end of the input. Rethrows the reader's error after the blocks before it.
    std::string_view next()
    {
        std::unique_lock lock(m_mutex);
        if (m_holding) {
            m_holding = false;
            --m_filled;
            m_next = (m_next + 1) % m_counts.size();
            m_changed.notify_all();
        }
        m_changed.wait(lock, [this] { return m_filled > 0 || m_ended; });
        if (m_filled == 0) {
            if (m_error) {
                std::rethrow_exception(m_error);
            }
            return {};
        }
        m_holding = true;
        return {block(m_next), m_counts[m_next]};
    }

private:
    char* block(std::size_t index) const { return m_bytes.get() + index * m_blockSize; }

    void readAll() noexcept
    {
        try {
            for (std::size_t index = 0;; index = (index + 1) % m_counts.size()) {
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock,
                                   [this] { return m_stopping || m_filled < m_counts.size(); });
                    if (m_stopping) {
                        return;
                    }
                }
                const std::size_t count = m_read({block(index), m_blockSize});
                {
                    const std::lock_guard lock(m_mutex);
                    m_counts[index] = count;
                    if (count == 0) {
                        m_ended = true;
                    } else {
                        ++m_filled;
                    }
                }
                m_changed.notify_all();
                if (count == 0) {
                    return;
                }
            }
        } catch (...) {
            {
                const std::lock_guard lock(m_mutex);
                m_error = std::current_exception();
                m_ended = true;
            }
            m_changed.notify_all();
        }
    }

    const ReadBlock& m_read;
    const std::size_t m_blockSize;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::size_t> m_counts; // bytes in each block of the ring
    std::size_t m_filled = 0;          // blocks read and not yet handed back
    std::size_t m_next = 0;            // the block the calling thread gets next
    bool m_holding = false;            // whether the calling thread holds block m_next
    bool m_ended = false;              // the reader reached the end of the input or an error
    bool m_stopping = false;
    std::exception_ptr m_error;
    std::unique_ptr<char[]> m_bytes;
    std::thread m_reader; // last: it starts once everything it uses is ready
};

// The blocks of `next` to `consume`, with `control` asked after each.
template <typename NextBlock>
ScanOutcome consumeAll(NextBlock next, const ConsumeBlock& consume, ScanControl* control)
{
    std::uint64_t total = 0;
    for (std::string_view block = next(); !block.empty(); block = next()) {
        consume(block);
        total += block.size();
        if (control != nullptr && !control->proceed(total)) {
            return ScanOutcome::Stopped;
        }
    }
    return ScanOutcome::Complete;
}

} // namespace

ScanOutcome streamBlocks(const ReadBlock& read,
                         std::uint64_t size,
                         const ReadPlan& plan,
                         const ConsumeBlock& consume,
                         ScanControl* control)
{
    if (size >= plan.readAheadFrom) {
        ReadAheadRing ring(read, plan.blockSize, plan.ringBlocks);
        return consumeAll([&ring] { return ring.next(); }, consume, control);
    }
    const auto buffer = std::make_unique_for_overwrite<char[]>(plan.blockSize);
    return consumeAll(
        [&] {
            return std::string_view(buffer.get(), read({buffer.get(), plan.blockSize}));
        },
        consume,
        control);
}

ScanOutcome streamFile(const std::filesystem::path& path,
                       const ReadPlan& plan,
                       const ConsumeBlock& consume,
                       ScanControl* control,
                       InputKinds kinds)
{
    auto file = InputFile::open(path, kinds);
    if (!file) {
        return ScanOutcome::NoFile;
    }
    const std::uint64_t size = file->regularSize();
    if (control != nullptr) {
        control->started(size);
    }
    return streamBlocks([&file](std::span<char> buffer) { return file->read(buffer); },
                        size,
                        plan,
                        consume,
                        control);
}

} // namespace velmora

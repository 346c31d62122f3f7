#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ExtractLinks.h"
#include "FileAccess.h"
#include "ReadAhead.h"
#include "TempDir.h"

using velmora::ReadPlan;
using velmora::ScanOutcome;

namespace {

constexpr std::size_t kBlock = 16;
constexpr std::size_t kRing = 3;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

std::string patternOf(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + i % 23);
    }
    return bytes;
}

// An input that hands out its bytes as a file does, can fail at a given read, and records on
// which threads it was read. Read after read, never at once: the ring reads on one thread.
class FakeInput
{
public:
    explicit FakeInput(std::size_t size, std::size_t failingRead = 0)
        : m_bytes(patternOf(size))
        , m_failingRead(failingRead)
    { }

    std::size_t read(std::span<char> buffer)
    {
        (std::this_thread::get_id() == m_caller ? m_readsOnCaller : m_readsElsewhere) += 1;
        if (reads() == m_failingRead) {
            throw velmora::ReadError("Cannot read file fake.htm: Input/output error");
        }
        const auto piece = std::string_view(m_bytes).substr(m_offset, buffer.size());
        std::copy(piece.begin(), piece.end(), buffer.begin());
        m_offset += piece.size();
        return piece.size();
    }

    std::size_t reads() const { return m_readsOnCaller + m_readsElsewhere; }

    const std::string m_bytes;
    const std::size_t m_failingRead; // 1 for the first; 0 for none
    const std::thread::id m_caller = std::this_thread::get_id();
    std::size_t m_offset = 0;
    std::size_t m_readsOnCaller = 0;
    std::size_t m_readsElsewhere = 0;
};

// What the consumer and the control saw, and whether they ran on the calling thread.
class Recorder final : public velmora::ScanControl
{
public:
    explicit Recorder(std::size_t stopAt = 0, std::size_t throwAt = 0)
        : m_stopAt(stopAt)
        , m_throwAt(throwAt)
    { }

    void consume(std::string_view block)
    {
        m_onCaller = m_onCaller && std::this_thread::get_id() == m_caller;
        m_blocks.push_back(block.size());
        m_bytes += block;
        if (m_blocks.size() == m_throwAt) {
            throw std::runtime_error("the consumer failed");
        }
    }

    bool proceed(std::uint64_t bytesScanned) override
    {
        m_onCaller = m_onCaller && std::this_thread::get_id() == m_caller;
        m_progress.push_back(bytesScanned);
        return m_progress.size() != m_stopAt;
    }

    ScanOutcome stream(FakeInput& input, const ReadPlan& plan)
    {
        return velmora::streamBlocks(
            [&input](std::span<char> buffer) { return input.read(buffer); },
            input.m_bytes.size(),
            plan,
            [this](std::string_view block) { consume(block); },
            this);
    }

    const std::size_t m_stopAt;  // the block after which proceed() says stop; 0 for none
    const std::size_t m_throwAt; // the block at which consume() throws; 0 for none
    const std::thread::id m_caller = std::this_thread::get_id();
    bool m_onCaller = true;
    std::vector<std::size_t> m_blocks;
    std::vector<std::uint64_t> m_progress;
    std::string m_bytes;
};

struct Mode
{
    const char* name;
    ReadPlan plan;
};

const Mode kModes[] = {
    {"Sequential", {kBlock, kRing, kNever}},
    {"ReadAhead", {kBlock, kRing, 0}},
};

// Rows print as their names.
template <typename Row>
auto operator<<(std::ostream& out, const Row& row) -> decltype(out << row.name)
{
    return out << row.name;
}

bool readsAhead(const Mode& mode)
{
    return mode.plan.readAheadFrom == 0;
}

struct Shape
{
    const char* name;
    std::size_t size;
};

const Shape kShapes[] = {
    {"Empty", 0},
    {"ShorterThanABlock", kBlock - 1},
    {"ExactlyABlock", kBlock},
    {"ABlockAndAByte", kBlock + 1},
    {"RingWrapsManyTimes", kBlock* kRing * 5 + 7},
};

class StreamBlocksShape : public testing::TestWithParam<std::tuple<Shape, Mode>>
{ };

// Every byte once, in order, in blocks as read; the consumer and the control on the calling
// thread, the reads on a second one only when reading ahead.
TEST_P(StreamBlocksShape, HandsOverEveryBlockInOrderOnTheCallingThread)
{
    const auto& [shape, mode] = GetParam();
    FakeInput input(shape.size);
    Recorder recorder;
    EXPECT_EQ(recorder.stream(input, mode.plan), ScanOutcome::Complete);
    EXPECT_EQ(recorder.m_bytes, input.m_bytes);
    std::vector<std::size_t> blocks(shape.size / kBlock, kBlock);
    std::vector<std::uint64_t> progress;
    if (shape.size % kBlock != 0) {
        blocks.push_back(shape.size % kBlock);
    }
    for (std::uint64_t total = 0; const auto block : blocks) {
        progress.push_back(total += block);
    }
    EXPECT_EQ(recorder.m_blocks, blocks);
    EXPECT_EQ(recorder.m_progress, progress);
    EXPECT_TRUE(recorder.m_onCaller);
    EXPECT_EQ(input.m_readsElsewhere != 0, readsAhead(mode));
    EXPECT_EQ(input.m_readsOnCaller != 0, !readsAhead(mode));
}

template <typename Row>
std::string rowName(const testing::TestParamInfo<std::tuple<Row, Mode>>& row)
{
    return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         StreamBlocksShape,
                         testing::Combine(testing::ValuesIn(kShapes), testing::ValuesIn(kModes)),
                         rowName<Shape>);

// Each way a scan ends before its input does, on an input much longer than the ring.
struct EarlyEnd
{
    const char* name;
    std::size_t failingRead;
    std::size_t stopAt;
    std::size_t throwAt;
    std::size_t blocksConsumed;
};

const EarlyEnd kEarlyEnds[] = {
    {"ReadErrorAtTheFirstRead", 1, 0, 0, 0},
    {"ReadErrorMidway", 3, 0, 0, 2},
    {"StopMidway", 0, 2, 0, 2},
    {"ConsumerThrowsMidway", 0, 0, 2, 2},
};

class StreamBlocksEarlyEnd : public testing::TestWithParam<std::tuple<EarlyEnd, Mode>>
{ };

// A read error reaches the caller as it was thrown, after the blocks read before it; a stop or
// a consumer's exception ends the reading too, at most a ring ahead of the consumer.
TEST_P(StreamBlocksEarlyEnd, EndsTheReadingAndReportsAsWithoutReadingAhead)
{
    const auto& [end, mode] = GetParam();
    FakeInput input(kBlock * 1000, end.failingRead);
    Recorder recorder(end.stopAt, end.throwAt);
    std::string error;
    try {
        EXPECT_EQ(recorder.stream(input, mode.plan),
                  end.stopAt != 0 ? ScanOutcome::Stopped : ScanOutcome::Complete);
    } catch (const velmora::ReadError& thrown) {
        error = thrown.what();
    } catch (const std::runtime_error& thrown) {
        error = thrown.what();
    }
    EXPECT_EQ(error,
              end.failingRead != 0 ? "Cannot read file fake.htm: Input/output error"
              : end.throwAt != 0   ? "the consumer failed"
                                   : "");
    EXPECT_EQ(recorder.m_blocks.size(), end.blocksConsumed);
    EXPECT_EQ(recorder.m_bytes, input.m_bytes.substr(0, kBlock * end.blocksConsumed));
    EXPECT_TRUE(recorder.m_onCaller);
    EXPECT_LE(input.reads(), std::max(end.blocksConsumed, end.failingRead) + kRing);
}

INSTANTIATE_TEST_SUITE_P(EarlyEnds,
                         StreamBlocksEarlyEnd,
                         testing::Combine(testing::ValuesIn(kEarlyEnds), testing::ValuesIn(kModes)),
                         rowName<EarlyEnd>);

// StreamFile's own plan: a second thread from the threshold on, not below it.
TEST(ReadPlan, ReadsAheadFromTheThresholdOn)
{
    const auto threshold = static_cast<std::size_t>(velmora::kReadPlan.readAheadFrom);
    for (const std::size_t size : {threshold - 1, threshold}) {
        FakeInput input(size);
        Recorder recorder;
        EXPECT_EQ(recorder.stream(input, velmora::kReadPlan), ScanOutcome::Complete);
        EXPECT_EQ(recorder.m_bytes, input.m_bytes) << size;
        EXPECT_EQ(input.m_readsElsewhere != 0, size >= threshold) << size;
    }
}

// Real files around the sizes where StreamFile's reading changes: each arrives whole.
class StreamFileSize : public testing::TestWithParam<std::tuple<const char*, std::size_t>>
{ };

TEST_P(StreamFileSize, ReadsTheWholeFile)
{
    const auto& [name, size] = GetParam();
    TempDir dir;
    const std::string bytes = patternOf(size);
    Recorder recorder;
    EXPECT_EQ(velmora::StreamFile(
                  dir.write("page.htm", bytes),
                  [&recorder](std::string_view block) { recorder.consume(block); },
                  &recorder),
              ScanOutcome::Complete);
    EXPECT_EQ(recorder.m_bytes, bytes);
    EXPECT_EQ(recorder.m_progress.empty() ? 0 : recorder.m_progress.back(), size);
    EXPECT_LE(recorder.m_blocks.size(), size / velmora::kReadPlan.blockSize + 1);
}

const std::size_t kPlanBlock = velmora::kReadPlan.blockSize;
const auto kThreshold = static_cast<std::size_t>(velmora::kReadPlan.readAheadFrom);

INSTANTIATE_TEST_SUITE_P(Sizes,
                         StreamFileSize,
                         testing::Values(std::tuple("Empty", 0),
                                         std::tuple("OneByte", 1),
                                         std::tuple("BlockLessOne", kPlanBlock - 1),
                                         std::tuple("Block", kPlanBlock),
                                         std::tuple("BlockAndOne", kPlanBlock + 1),
                                         std::tuple("ThresholdLessOne", kThreshold - 1),
                                         std::tuple("Threshold", kThreshold),
                                         std::tuple("ThresholdAndOne", kThreshold + 1),
                                         std::tuple("ManyRings", kThreshold + kPlanBlock * 3 + 5)),
                         [](const auto& row) { return std::string(std::get<0>(row.param)); });

// A real read error, thrown on the reader thread, reaches the caller naming file and reason:
// /proc/self/mem opens, but reading it from its start fails.
TEST(StreamFileReadingAhead, ReadErrorNamesFileAndReason)
{
#ifdef _WIN32
    GTEST_SKIP() << "/proc has no Windows meaning";
#endif
    try {
        velmora::streamFile(
            "/proc/self/mem", kModes[1].plan, [](std::string_view) {}, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const velmora::ReadError& error) {
        EXPECT_STREQ(error.what(), "Cannot read file /proc/self/mem: Input/output error");
    }
}

} // namespace

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "PackedLinks.h"

using velmora::PackedLinks;

namespace {

// The store's blocks are a mebibyte or a multiple of one; the sizes below sit on either side of
// their edges.
constexpr std::size_t kMiB = std::size_t{1} << 20;

struct PackedCase
{
    const char* name;
    std::vector<std::size_t> sizes; // of the entries, in order
};

// Bytes that differ from entry to entry and along each entry, so that a view one byte off, or
// into the wrong block, shows.
std::string entryBytes(std::size_t entry, std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((entry * 131 + i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

class PackedLinksTable : public testing::TestWithParam<PackedCase>
{ };

TEST_P(PackedLinksTable, KeepsEveryEntryWhereItsViewPoints)
{
    std::vector<std::string> expected;
    std::vector<std::string_view> viewsWhenAdded;
    PackedLinks store;
    for (const std::size_t size : GetParam().sizes) {
        expected.push_back(entryBytes(expected.size(), size));
        store.push_back(expected.back());
        viewsWhenAdded.push_back(store[store.size() - 1]);
    }
    ASSERT_EQ(store.size(), expected.size());
    EXPECT_EQ(store.empty(), expected.empty());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(store[i].size(), expected[i].size()) << "entry " << i;
        EXPECT_TRUE(store[i] == expected[i]) << "entry " << i;
        // Blocks never move: a view taken at once still shows the same bytes.
        EXPECT_EQ(viewsWhenAdded[i].data(), store[i].data()) << "entry " << i;
    }
    EXPECT_TRUE(store == expected);
    std::vector<std::string> iterated(store.begin(), store.end());
    EXPECT_EQ(iterated, expected);

    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.begin(), store.end());
    store.push_back("again");
    EXPECT_EQ(store[0], "again");
}

const PackedCase kCases[] = {
    {"Nothing", {}},
    {"OneEmpty", {0}},
    {"EmptiesBetweenLinks", {0, 5, 0, 0, 7, 0}},
    {"FillsABlockExactly", {kMiB - 10, 10, 3}},
    {"EmptyAtABlocksEnd", {kMiB - 10, 10, 0, 4}},
    {"DoesNotFitTheRest", {kMiB - 10, 11, 3}},
    {"EmptyBeforeOneThatDoesNotFit", {kMiB - 10, 0, 11, 0, 3}},
    {"OneBlockLong", {kMiB, kMiB, 1}},
    {"LongerThanABlock", {5, 2 * kMiB + 3, 7, 0, kMiB - 3, 4}},
    {"ExactlyTwoBlocks", {5, 2 * kMiB, 1}},
    {"LongThenTheRestOfItsLastBlock", {3 * kMiB - 100, 100, 1}},
    {"ManyShort", std::vector<std::size_t>(70000, 33)},
};

std::string caseName(const testing::TestParamInfo<PackedCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PackedLinksTable, testing::ValuesIn(kCases), caseName);

} // namespace

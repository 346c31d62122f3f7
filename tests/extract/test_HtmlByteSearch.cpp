// The HTML tokenizer's byte searches against plain code: what the SSE2 loops find and mark must be
// what a byte-by-byte look finds, wherever the input starts and ends, bytes above 0x7F included.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HtmlByteSearch.h"
#include "HtmlTokenizer.h"

namespace html = velmora::html;

namespace {

// The bytes the searches stop at, and neighbours of them on either side of every comparison.
constexpr std::string_view kAlphabet("<>/ \t\n\f\r\0\x01\x1F!=&-\"'aZ\x7F\x80\xA0\xFF", 23);

std::string randomBytes(std::mt19937& random, std::size_t size)
{
    std::string bytes(size, '\0');
    for (auto& c : bytes) {
        c = kAlphabet[random() % kAlphabet.size()];
    }
    return bytes;
}

} // namespace

TEST(HtmlByteSearch, FindsWhatAPlainSearchFinds)
{
    std::mt19937 random(20261215);
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = randomBytes(random, 1 + random() % 80);
        // An exact-size copy, so that AddressSanitizer sees a read past the end.
        const auto buffer = std::make_unique<char[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), buffer.get());
        const char* const end = buffer.get() + bytes.size();
        for (const char* p = buffer.get(); p <= end; ++p) {
            const auto firstOf = [p, end](std::string_view set) {
                return std::find_first_of(p, end, set.begin(), set.end());
            };
            ASSERT_EQ(html::findByte(p, end, '>'), firstOf(">"));
            ASSERT_EQ(html::findNearByte(p, end, '<'), firstOf("<"));
            ASSERT_EQ(html::findEitherByte(p, end, '-', '<'), firstOf("-<"));
            ASSERT_EQ(html::findAnyOfThree(p, end, '"', '&', '\0'),
                      firstOf(std::string_view("\"&\0", 3)));
            ASSERT_EQ(html::findSoonByte(p, end, '>'), firstOf(">"));
            const auto lowOrAnyOf = std::find_if(p, end, [](char c) {
                return static_cast<unsigned char>(c) <= 0x20 || c == '/' || c == '>' || c == '=';
            });
            ASSERT_EQ(html::findLowOrAnyOf(p, end, '/', '>', '='), lowOrAnyOf);
            ASSERT_EQ(html::findLowOrAnyOfSoon(p, end, '/', '>', '='), lowOrAnyOf);
        }
    }
}

// The searches that look at the first 32 or 64 bytes at once go on past them.
TEST(HtmlByteSearch, FindsPastTheFirstLook)
{
    for (std::size_t at = 0; at < 100; ++at) {
        std::string bytes(100, 'a');
        bytes[at] = '=';
        const auto buffer = std::make_unique<char[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), buffer.get());
        const char* const end = buffer.get() + bytes.size();
        ASSERT_EQ(html::findSoonByte(buffer.get(), end, '='), buffer.get() + at);
        ASSERT_EQ(html::findLowOrAnyOfSoon(buffer.get(), end, '/', '>', '='), buffer.get() + at);
    }
}

TEST(HtmlByteSearch, MarksWhatPlainCodeMarks)
{
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = randomBytes(random, 64);
        const auto marks = html::tagMarks(bytes.data());
        const auto plain = html::plainTagMarks(bytes.data());
        ASSERT_EQ(marks.lessThan, plain.lessThan) << bytes;
        ASSERT_EQ(marks.greaterThan, plain.greaterThan) << bytes;
        ASSERT_EQ(marks.nameStops, plain.nameStops) << bytes;
        ASSERT_EQ(html::nameStopsAhead(bytes.data()), (plain.nameStops & ~plain.lessThan) & 0xFFFF)
            << bytes;
#if defined(VELMORA_HTML_AVX2)
        if (html::hasAvx2()) {
            const auto wide = html::tagMarksAvx2(bytes.data());
            ASSERT_EQ(wide.lessThan, plain.lessThan) << bytes;
            ASSERT_EQ(wide.greaterThan, plain.greaterThan) << bytes;
            ASSERT_EQ(wide.nameStops, plain.nameStops) << bytes;
        }
#endif
#if defined(VELMORA_HTML_AVX512)
        if (html::hasAvx512()) {
            const auto wide = html::tagMarksAvx512(bytes.data());
            ASSERT_EQ(wide.lessThan, plain.lessThan) << bytes;
            ASSERT_EQ(wide.greaterThan, plain.greaterThan) << bytes;
            ASSERT_EQ(wide.nameStops, plain.nameStops) << bytes;
        }
#endif
    }
}

namespace {

struct Interest
{
    std::vector<std::string_view> startTags;
    std::vector<std::string_view> endTags;
};

const Interest kInterests[] = {
    // The link scanner's, with anchor texts read.
    {{"a",
      "area",
      "base",
      "svg",
      "math",
      "script",
      "title",
      "textarea",
      "style",
      "xmp",
      "iframe",
      "noembed",
      "noframes",
      "plaintext"},
     {"a"}},
    // More first letters than there are groups, so that letters share one; one-letter names.
    {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "ka", "lb"}, {"x", "y"}},
    // A second byte that is no letter.
    {{"h1", "h6", "a-b"}, {}},
    {{}, {"svg", "math"}},
};

velmora::HtmlTagInterest interestOf(const Interest& names)
{
    velmora::HtmlTagInterest interest;
    for (const auto name : names.startTags) {
        interest.addStartTag(name);
    }
    for (const auto name : names.endTags) {
        interest.addEndTag(name);
    }
    return interest;
}

std::uint16_t opening(char first, char second)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(first)
                                      | static_cast<unsigned char>(second) << 8);
}

} // namespace

// The fast lane asks the exact table only about the openings the group bits let through: they
// must let through every opening the table wants, and not the common tags nobody wants.
TEST(HtmlTagInterest, GroupsLetThroughEveryWantedOpening)
{
    for (const auto& names : kInterests) {
        const auto interest = interestOf(names);
        for (unsigned pair = 0; pair < 65536; ++pair) {
            const auto opening = static_cast<std::uint16_t>(pair);
            if (interest.mayWant(opening)) {
                ASSERT_TRUE(interest.mayWantByGroups(opening))
                    << "first " << (pair & 0xFF) << ", second " << (pair >> 8);
            }
        }
    }
    const auto scanner = interestOf(kInterests[0]);
    for (const auto& [first, second] : {std::pair{'b', '>'},
                                        {'B', 'R'},
                                        {'i', '>'},
                                        {'p', '>'},
                                        {'s', 'p'},
                                        {'/', 'b'},
                                        {'/', 'p'},
                                        {'d', 'i'},
                                        {'t', 'd'}}) {
        EXPECT_FALSE(scanner.mayWantByGroups(opening(first, second))) << first << second;
    }
    for (const auto& [first, second] :
         {std::pair{'a', ' '}, {'A', '>'}, {'a', 'r'}, {'B', 'a'}, {'/', 'A'}, {'!', '-'}}) {
        EXPECT_TRUE(scanner.mayWantByGroups(opening(first, second))) << first << second;
    }
}

#if defined(VELMORA_HTML_AVX512)
TEST(HtmlTagInterest, VectorOpeningsAreTheGroups)
{
    if (!html::hasAvx512()) {
        GTEST_SKIP() << "no AVX-512 byte permutes here";
    }
    // Letters of both cases next to the bytes the groups treat apart.
    constexpr std::string_view kBytes("aAbBrRsStTzZ@[`{/<> \t\0\x7F\x80\xC1\xE1\xFF-1", 29);
    std::mt19937 random(64);
    for (const auto& names : kInterests) {
        const auto interest = interestOf(names);
        const html::OpeningGroups groups{interest.firstGroups.data(),
                                         interest.secondGroups.data(),
                                         interest.groupsAfterOther,
                                         velmora::HtmlTagInterest::kEndTagGroup};
        for (int round = 0; round < 2000; ++round) {
            std::string bytes(66, '\0');
            for (auto& c : bytes) {
                c = kBytes[random() % kBytes.size()];
            }
            const std::uint64_t openings = html::openingsAvx512(bytes.data(), groups);
            for (unsigned i = 0; i < 64; ++i) {
                ASSERT_EQ((openings >> i) & 1,
                          interest.mayWantByGroups(opening(bytes[i + 1], bytes[i + 2])))
                    << "at " << i << " of " << bytes;
            }
        }
    }
}
#endif

TEST(HtmlByteSearch, BitsFromSpanBothWords)
{
    const std::uint64_t low = 0x8000000000000001;
    const std::uint64_t high = 0x3;
    EXPECT_EQ(html::bitsFrom(low, high, 0), low);
    EXPECT_EQ(html::bitsFrom(low, high, 1), (low >> 1) | (high << 63));
    EXPECT_EQ(html::bitsFrom(low, high, 63), 0x7u);
    EXPECT_EQ(html::bitsFrom(low, high, 64), high);
    EXPECT_EQ(html::bitsFrom(low, high, 65), 0x1u);
}

// Every byte value, in each of the sixteen places: only 'A' to 'Z' change, bytes above 0x7F
// (negative as signed chars) and the neighbours '@' and '[' included.
TEST(HtmlByteSearch, LowersOnlyAsciiCapitals)
{
    for (unsigned first = 0; first < 256; first += 16) {
        for (unsigned shift = 0; shift < 16; ++shift) {
            char bytes[16];
            for (unsigned i = 0; i < 16; ++i) {
                bytes[i] = static_cast<char>(first + (i + shift) % 16);
            }
            char lowered[16];
            const unsigned stops = html::lowerSixteen(bytes, lowered);
            for (unsigned i = 0; i < 16; ++i) {
                const char c = bytes[i];
                ASSERT_EQ(lowered[i], c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c)
                    << static_cast<unsigned>(static_cast<unsigned char>(c));
                const bool stop =
                    static_cast<unsigned char>(c) <= 0x20 || c == '/' || c == '>' || c == '=';
                ASSERT_EQ((stops >> i & 1u) != 0, stop)
                    << static_cast<unsigned>(static_cast<unsigned char>(c));
            }
        }
    }
}

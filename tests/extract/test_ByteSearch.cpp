#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ByteSearch.h"

using velmora::ByteSearch;

namespace {

// The searches as plain loops, written from their contracts.
std::vector<std::uint32_t> plainMarkers(const char* p, const char* limit)
{
    std::vector<std::uint32_t> offsets;
    for (const char* at = p; at < limit; ++at) {
        std::string word(at, 8);
        std::transform(word.begin(), word.end(), word.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        if (word == velmora::kMarker) {
            offsets.push_back(static_cast<std::uint32_t>(at - p));
        }
    }
    return offsets;
}

const char* firstValueEnd(const char* p, const char* end)
{
    return std::find_if(p, end, [](char c) {
        return std::string_view(" \t\r\n\f>").find(c) != std::string_view::npos;
    });
}

// The end of a link and the marks of what lies before it.
struct LinkEnd
{
    const char* stop;
    unsigned marks;
    bool operator==(const LinkEnd&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LinkEnd& end)
{
    return out << "stop " << static_cast<const void*>(end.stop) << ", marks " << end.marks;
}

bool hasMark(std::string_view bytes);

LinkEnd plainLinkEnd(const char* p, const char* end, char quote)
{
    const std::string_view stops = quote != 0 ? std::string_view(&quote, 1) : " >";
    const char* const stop = std::find_if(p, end, [stops](char c) {
        return stops.find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 14;
    });
    std::string lowered(p, stop);
    unsigned marks = 0;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
            marks |= velmora::kHasUpperCase;
        }
    }
    if (hasMark(lowered)) {
        marks |= velmora::kHasAddressMark;
    }
    return {stop, marks};
}

std::string folded(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        if (c != '\r' && c != '\n' && c != '\t') {
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return out;
}

bool hasMark(std::string_view bytes)
{
    return bytes.find('@') != std::string_view::npos
           || bytes.find("mailto:") != std::string_view::npos;
}

// Bytes drawn from few values, so that matches, near misses and lane edges all turn up often.
std::unique_ptr<char[]> randomBytes(std::mt19937& random, std::size_t size)
{
    static constexpr std::string_view kAlphabet = "<<aA  \"x'Z\t\r\n\f>\xC3\x80";
    auto bytes = std::make_unique<char[]>(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = kAlphabet[random() % kAlphabet.size()];
    }
    return bytes;
}

class ByteSearchImplementation : public testing::TestWithParam<const ByteSearch*>
{ };

// Every length up to a few sweeps, from every start in the first lanes; each buffer has exactly
// its size, so AddressSanitizer sees any read past what the contract allows.
TEST_P(ByteSearchImplementation, AgreesWithPlainLoops)
{
    const ByteSearch& search = *GetParam();
    std::mt19937 random(20261215);
    for (std::size_t size = 0; size <= 200; ++size) {
        for (int round = 0; round < 10; ++round) {
            const auto bytes = randomBytes(random, size);
            const char* const end = bytes.get() + size;
            // Markers are too rare to turn up by chance: put in some, close together, and near
            // misses.
            static const std::string_view kMarkers[] = {"<a href=",
                                                        "<A HrEf=",
                                                        "<a href",
                                                        "<b href=",
                                                        "<a  href=",
                                                        "<a hr\xC5"
                                                        "f="};
            for (std::size_t piece = 0; piece < size / 24; ++piece) {
                const auto marker = kMarkers[random() % std::size(kMarkers)];
                const std::size_t at = random() % size;
                std::copy_n(marker.begin(), std::min(marker.size(), size - at), bytes.get() + at);
            }
            for (const char* p = bytes.get(); p <= end && p <= bytes.get() + 16; ++p) {
                const auto where = [&] {
                    return "in " + testing::PrintToString(std::string(bytes.get(), size)) + " from "
                           + std::to_string(p - bytes.get());
                };
                if (end - p >= 7) {
                    const char* const limit = end - 7;
                    std::vector<std::uint32_t> markers(static_cast<std::size_t>(limit - p) + 1);
                    markers.resize(search.findMarkers(p, limit, markers.data()));
                    EXPECT_EQ(markers, plainMarkers(p, limit)) << where();
                }
                for (const char quote : {'"', '\''}) {
                    EXPECT_EQ(search.findByte(p, end, quote), std::find(p, end, quote)) << where();
                }
                EXPECT_EQ(search.findValueEnd(p, end), firstValueEnd(p, end)) << where();
                std::string out(static_cast<std::size_t>(end - p), '\0');
                out.resize(
                    static_cast<std::size_t>(search.copyFolded(p, end, out.data()) - out.data()));
                EXPECT_EQ(out, folded({p, static_cast<std::size_t>(end - p)})) << where();
            }
            // The marks are words, too rare to turn up by chance: put some in, and near misses.
            static const std::string_view kPieces[] = {
                "@", "mailto:", "mailto", "ailto:", "mailt:"};
            std::string text(bytes.get(), size);
            std::replace(text.begin(), text.end(), '@', 'x');
            for (int piece = 0; piece < 2 && size > 0; ++piece) {
                const auto mark = kPieces[random() % std::size(kPieces)];
                text.replace(random() % size, mark.size(), mark);
                text.resize(size);
            }
            const auto exact = std::make_unique<char[]>(size);
            std::copy(text.begin(), text.end(), exact.get());
            EXPECT_EQ(search.hasAddressMark(exact.get(), exact.get() + size), hasMark(text))
                << testing::PrintToString(text);
            // A link's end sees the marks in any letter case, and only those before its end.
            std::transform(exact.get(), exact.get() + size, exact.get(), [&random](char c) {
                return c >= 'a' && c <= 'z' && random() % 2 == 0 ? static_cast<char>(c - 0x20) : c;
            });
            for (const char quote : {'"', '\'', '\0'}) {
                for (std::size_t from = 0; from <= size && from <= 16; ++from) {
                    LinkEnd found{nullptr, 0};
                    found.stop = search.findLinkEnd(
                        exact.get() + from, exact.get() + size, quote, &found.marks);
                    EXPECT_EQ(found, plainLinkEnd(exact.get() + from, exact.get() + size, quote))
                        << testing::PrintToString(std::string(exact.get(), size)) << " from "
                        << from << ", quote " << int{quote};
                }
            }
        }
    }
}

std::string searchName(const testing::TestParamInfo<const ByteSearch*>& row)
{
    return row.param->name;
}

INSTANTIATE_TEST_SUITE_P(Available,
                         ByteSearchImplementation,
                         testing::ValuesIn(velmora::availableByteSearches()),
                         searchName);

TEST(ByteSearch, FastestAvailableIsInUseAndEachCanBeChosen)
{
    const auto available = velmora::availableByteSearches();
    ASSERT_FALSE(available.empty());
    EXPECT_EQ(available.front()->kind, ByteSearch::Kind::Scalar);
    EXPECT_EQ(&velmora::byteSearch(), available.back());
    for (const ByteSearch* search : available) {
        velmora::useByteSearch(*search);
        EXPECT_EQ(&velmora::byteSearch(), search);
    }
}

} // namespace

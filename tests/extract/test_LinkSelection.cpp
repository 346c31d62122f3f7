#include <algorithm>
#include <cstdint>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "KeyedHash.h"
#include "LinkSelection.h"
#include "SelectionBatch.h"

using velmora::LinkMatch;
using velmora::LinkRecord;
using velmora::LinkSelection;
using velmora::SelectionOptions;
using Links = std::vector<std::string>;

namespace {

// The links a file's links become under `options`.
Links select(const SelectionOptions& options,
             const Links& links,
             const std::string& documentUrl = "file:///d/page.htm")
{
    LinkSelection selection(options);
    selection.startFile(documentUrl);
    Links shown;
    std::uint64_t offset = 0;
    for (const auto& link : links) {
        if (const auto kept = selection.select({link, offset++, {}, {}})) {
            shown.emplace_back(*kept);
        }
    }
    return shown;
}

// The same through a SelectionBatch, which holds records back when it can.
Links selectInBatches(const SelectionOptions& options,
                      const Links& links,
                      const std::string& documentUrl = "file:///d/page.htm")
{
    LinkSelection selection(options);
    selection.startFile(documentUrl);
    Links shown;
    velmora::SelectionBatch batch(selection, [&shown](std::string_view link, const LinkRecord&) {
        shown.emplace_back(link);
    });
    std::uint64_t offset = 0;
    for (const auto& link : links) {
        batch.add({link, offset++, {}, {}});
    }
    batch.flush();
    return shown;
}

struct SelectionCase
{
    const char* name;
    SelectionOptions options;
    Links links;
    Links expected;
    bool needsLinearRegex = false; // a hostile link, which only a linear matcher takes in time
};

std::ostream& operator<<(std::ostream& out, const SelectionCase& c)
{
    return out << c.name;
}

SelectionOptions unique()
{
    SelectionOptions options;
    options.unique = true;
    return options;
}

SelectionOptions absolute(bool unique = false)
{
    SelectionOptions options;
    options.absolute = true;
    options.unique = unique;
    return options;
}

SelectionOptions matching(LinkMatch match, bool absolute = false)
{
    SelectionOptions options;
    options.match = std::move(match);
    options.absolute = absolute;
    return options;
}

// 100 KB of `unit` repeated, then `end`: a backtracking matcher recurses once per unit and
// runs out of stack, or tries every way to split the run.
std::string hostile(const std::string& unit, const std::string& end)
{
    std::string link;
    while (link.size() < 100'000) {
        link += unit;
    }
    return link + end;
}

const SelectionCase kCases[] = {
    {"NoOptionsKeepEverything", {}, {"b", "a", "b"}, {"b", "a", "b"}},
    {"UniqueKeepsFirstPlace", unique(), {"b", "a", "b", "c", "a"}, {"b", "a", "c"}},
    {"UniqueComparesExactBytes", unique(), {"a", "a ", "A", "a\xE9"}, {"a", "a ", "A", "a\xE9"}},
    {"AbsoluteResolves", absolute(), {"x.htm", "http://h/"}, {"file:///d/x.htm", "http://h/"}},
    {"UniqueAfterResolving",
     absolute(true),
     {"x.htm", "./x.htm", "file:///d/x.htm"},
     {"file:///d/x.htm"}},
    {"SubstringIgnoresAsciiCase",
     matching(LinkMatch::substring("PaGe")),
     {"page1", "other", "my-PAGE", "pag"},
     {"page1", "my-PAGE"}},
    {"SubstringNonLettersExact",
     matching(LinkMatch::substring("a@1")),
     {"A@1", "a`1", "xa@1"},
     {"A@1", "xa@1"}},
    {"SubstringNonAsciiExact",
     matching(LinkMatch::substring("\xC3\xA9")),
     {"caf\xC3\xA9", "CAF\xC3\x89"},
     {"caf\xC3\xA9"}},
    {"SubstringAnywhereInLongLinks",
     matching(LinkMatch::substring("PaGe")),
     {"https://example.com/a/PAGE",
      "https://example.com/pag",
      "abcdefgpage",
      "ppppppppppppppppppPAGX",
      "pppppppppppppppppppAGE"},
     {"https://example.com/a/PAGE", "abcdefgpage", "pppppppppppppppppppAGE"}},
    {"SubstringStartingWithNonLetter",
     matching(LinkMatch::substring("/X")),
     {"https://example.com/x", "https://example.com-x/"},
     {"https://example.com/x"}},
    {"EmptySubstringMatchesAll", matching(LinkMatch::substring("")), {"a", "b"}, {"a", "b"}},
    {"MatchSeesTheResolvedLink",
     matching(LinkMatch::substring("file:"), true),
     {"x.htm", "http://h/"},
     {"file:///d/x.htm"}},
    {"RegexSearchesAnywhere",
     matching(LinkMatch::regex(R"(\.html?$)")),
     {"a.htm", "b.html", "c.htm#x", "d.HTM"},
     {"a.htm", "b.html"}},
    {"RegexAlternation",
     matching(LinkMatch::regex("^(https?|ftp):")),
     {"http://a", "ftp://b", "mailto:c", "xhttp://d"},
     {"http://a", "ftp://b"}},
    {"RegexMatchesBytes",
     matching(LinkMatch::regex("caf\xC3\xA9$|^.x$")),
     {"caf\xC3\xA9", "caf\xC3\xA9s", "\xE9x", "\xC3\xA9x"},
     {"caf\xC3\xA9", "\xE9x"}},
    {"RegexHostileRepetition",
     matching(LinkMatch::regex("^(a|b)*c$")),
     {hostile("ab", "c"), hostile("ab", "d")},
     {hostile("ab", "c")},
     true},
    {"RegexHostileNestedAlternation",
     matching(LinkMatch::regex("(a|aa)*c")),
     {hostile("a", "d"), hostile("a", "c")},
     {hostile("a", "c")},
     true},
};

class LinkSelectionTable : public testing::TestWithParam<SelectionCase>
{ };

TEST_P(LinkSelectionTable, KeepsTheRightLinks)
{
    if (GetParam().needsLinearRegex && !LinkMatch::regexIsLinear()) {
        GTEST_SKIP() << "this build's matcher is not linear in a link's length";
    }
    EXPECT_EQ(select(GetParam().options, GetParam().links), GetParam().expected);
    EXPECT_EQ(selectInBatches(GetParam().options, GetParam().links), GetParam().expected);
}

std::string caseName(const testing::TestParamInfo<SelectionCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkSelectionTable, testing::ValuesIn(kCases), caseName);

// Each file's links are listed once within that file.
TEST(LinkSelection, UniqueStartsAfreshForEachFile)
{
    LinkSelection selection(unique());
    selection.startFile({});
    EXPECT_TRUE(selection.select({"a", 0, {}, {}}));
    EXPECT_FALSE(selection.select({"a", 9, {}, {}}));
    selection.startFile({});
    EXPECT_TRUE(selection.select({"a", 0, {}, {}}));
}

// Held records come out whole and in order: their texts, offsets and bases, across batches
// and with links repeated within one batch, with a base that changes between records. Enough
// distinct links that the links seen outgrow the cache, so that records first go straight
// through and then are held back.
TEST(SelectionBatch, HandsOverWhatSelectWould)
{
    struct Shown
    {
        std::string link, text;
        std::uint64_t offset;
        bool operator==(const Shown&) const = default;
    };
    std::vector<std::string> links, texts, bases;
    constexpr int kRecords = 60'000;
    for (int i = 0; i < kRecords; ++i) {
        links.push_back(i % 3 == 0 ? "p" + std::to_string(i % 41) + ".htm"
                                   : "http://h/" + std::to_string(i % 25'013));
        texts.push_back("text " + std::to_string(i));
        bases.push_back(i < kRecords / 2 ? "" : "http://base/dir/");
    }
    const auto recordAt = [&](std::size_t i) {
        return LinkRecord{links[i], i * 10, texts[i], bases[i]};
    };
    for (const bool unique : {false, true}) {
        SelectionOptions options = absolute(unique);
        options.match = LinkMatch::substring("h/");
        LinkSelection one(options);
        one.startFile("file:///d/page.htm");
        std::vector<Shown> expected;
        for (std::size_t i = 0; i < links.size(); ++i) {
            if (const auto link = one.select(recordAt(i))) {
                expected.push_back({std::string(*link), texts[i], i * 10});
            }
        }
        LinkSelection batched(options);
        batched.startFile("file:///d/page.htm");
        std::vector<Shown> shown;
        velmora::SelectionBatch batch(
            batched, [&shown](std::string_view link, const LinkRecord& record) {
                shown.push_back({std::string(link), std::string(record.text), record.offset});
            });
        for (std::size_t i = 0; i < links.size(); ++i) {
            batch.add(recordAt(i));
        }
        batch.flush();
        EXPECT_EQ(shown, expected) << "unique " << unique;
        EXPECT_LT(expected.size(), links.size());
        EXPECT_EQ(batched.batchingPays(), unique);
    }
}

// The substring search reads a link in blocks and moves the last one back to the link's end:
// every place a needle can start, in every link length around a block's, must be found, and
// a near miss (the needle's first bytes without the rest) must not be. Each link is in a
// buffer of its exact size, so that a read past its end is caught.
TEST(LinkMatch, SubstringFoundAtEveryPlace)
{
    const auto reference = [](std::string_view haystack, std::string_view needle) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        for (std::size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
            if (std::equal(
                    needle.begin(), needle.end(), haystack.begin() + at, [&](char a, char b) {
                        return lower(a) == lower(b);
                    })) {
                return true;
            }
        }
        return needle.empty();
    };
    // Needles of one, two and more bytes; letters, a non-letter whose case bit differs from
    // a letter's ('@' against '`'), and a byte above 0x7F.
    for (const std::string needle : {"h", "Ht", "HTML", "a@1", "\xC3\xA9x", "page-1234567890xyz"}) {
        for (std::size_t size = 0; size <= 40; ++size) {
            for (std::size_t at = 0; at <= size; ++at) {
                for (const bool nearMiss : {false, true}) {
                    std::string text(size, '.');
                    for (std::size_t i = 0; i < needle.size() && at + i < size; ++i) {
                        char c = needle[i];
                        // Every other letter in the other case.
                        if (i % 2 == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
                            c = static_cast<char>(c ^ 0x20);
                        }
                        text[at + i] = nearMiss && i + 1 == needle.size() && i >= 1 ? '`' : c;
                    }
                    const auto buffer = std::make_unique<char[]>(size);
                    std::copy(text.begin(), text.end(), buffer.get());
                    const std::string_view haystack(buffer.get(), size);
                    ASSERT_EQ(velmora::containsIgnoringAsciiCase(haystack, needle),
                              reference(haystack, needle))
                        << "needle '" << needle << "' in '" << text << "'";
                }
            }
        }
    }
}

// Links that lack what a pattern's matches must contain are turned down before the matcher
// runs: that must never turn down a link the pattern finds a match in. Checked against the
// standard library's matcher on every short mix of pieces the patterns name, in any case.
TEST(LinkMatch, RegexAgreesWithTheStandardMatcher)
{
    const char* const patterns[] = {R"(\.html?\b)",
                                    "abc|xyz",
                                    "ab(c|d)ef",
                                    "foo.*bar",
                                    "[Hh]ttps?://",
                                    R"(page-1\d)",
                                    "x{2,}yz",
                                    "^mailto:",
                                    "caf\xC3\xA9|CAFE",
                                    "a|bc"};
    const char* const pieces[] = {"abc",
                                  "XYZ",
                                  "ab",
                                  "cef",
                                  "dEf",
                                  "foo",
                                  "BAR",
                                  "http",
                                  "HTTPS",
                                  "://",
                                  "page-1",
                                  "2",
                                  "x",
                                  "yz",
                                  "mailto:",
                                  "caf\xC3\xA9",
                                  ".html",
                                  ".HTM"};
    std::vector<std::string> links = {""};
    for (std::size_t shorter = 0; shorter < links.size(); ++shorter) {
        if (std::count(links[shorter].begin(), links[shorter].end(), '|') < 3) {
            for (const char* piece : pieces) {
                links.push_back(links[shorter] + piece + "|");
            }
        }
    }
    // With RE2, each pattern also as part of a long one, which is searched another way: a long
    // text that no link holds is its other choice.
    const std::string longTail = ")|" + std::string(1100, '~');
    for (const char* shortPattern : patterns) {
        std::vector<std::string> forms = {shortPattern};
        if (LinkMatch::regexIsLinear()) {
            forms.push_back("(?:" + forms[0] + longTail);
        }
        for (const std::string& pattern : forms) {
            const LinkMatch match = LinkMatch::regex(pattern);
            const std::regex standard(pattern, std::regex::ECMAScript);
            for (const auto& link : links) {
                ASSERT_EQ(match.matches(link), std::regex_search(link, standard))
                    << pattern.substr(0, 40) << " in " << link;
            }
        }
    }
}

// Patterns the matcher cannot take are refused when read, never while links are matched.
TEST(LinkMatch, BadRegexSaysWhy)
{
    // Beyond the size the DFA is given room for: matching it could cost seconds per link.
    const std::string tooLarge(65536, 'a');
    struct
    {
        std::string pattern;
        const char* says;    // besides the pattern
        const char* message; // how the message starts
        bool linearOnly;     // the fallback matcher reads lookahead and takes any size
    } const cases[] = {
        {"(unclosed", "", "invalid regular expression '(unclosed': ", false},
        {"(a)\\1", "not supported", "invalid regular expression '(a)\\1': ", false},
        {"a(?=b)", "not supported", "invalid regular expression 'a(?=b)': ", true},
        {"(?<!a)b", "", "invalid regular expression '(?<!a)b': ", false},
        {tooLarge,
         "too large: more than 16384 instructions",
         "invalid regular expression "
         "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...': ",
         true},
    };
    for (const auto& c : cases) {
        if (c.linearOnly && !LinkMatch::regexIsLinear()) {
            continue;
        }
        try {
            LinkMatch::regex(c.pattern);
            ADD_FAILURE() << c.pattern.substr(0, 80) << ": no error";
        } catch (const velmora::InvalidPattern& error) {
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with(c.message)) << message.substr(0, 200);
            EXPECT_NE(message.find(c.says), std::string::npos) << message.substr(0, 200);
            EXPECT_LT(message.size(), 200u);
        }
    }
}

// The largest patterns allowed still give every link its right answer.
TEST(LinkMatch, LargeAlternationWithinTheBound)
{
    if (!LinkMatch::regexIsLinear()) {
        GTEST_SKIP() << "the fallback matcher has no size bound";
    }
    // 1,500 words, "item" and four letters; the links name them and words left out.
    const auto word = [](unsigned n) {
        std::string text = "item";
        for (int i = 0; i < 4; ++i, n /= 26) {
            text += static_cast<char>('a' + n % 26);
        }
        return text;
    };
    std::string pattern;
    for (unsigned n = 0; n < 1500; ++n) {
        pattern += (n ? "|" : "") + word(n * 283);
    }
    const LinkMatch match = LinkMatch::regex(pattern);
    for (unsigned n = 0; n < 3000; ++n) {
        const std::string link = "https://shop.example/" + word(n * 283) + "/page.html";
        EXPECT_EQ(match.matches(link), n < 1500) << link;
    }
    // At the bound itself: a literal of that many bytes is taken, one more than fits is not.
    EXPECT_NO_THROW(LinkMatch::regex(std::string(16000, 'a')));
    EXPECT_THROW(LinkMatch::regex(std::string(16400, 'a')), velmora::InvalidPattern);
}

// Enough distinct links to grow the table many times, each still found exactly once.
TEST(SeenLinks, ManyDistinctLinksEachOnce)
{
    velmora::SeenLinks seen;
    for (int i = 0; i < 100000; ++i) {
        ASSERT_TRUE(seen.insert("https://example.com/page-" + std::to_string(i))) << i;
    }
    for (int i = 0; i < 100000; i += 7) {
        ASSERT_FALSE(seen.insert("https://example.com/page-" + std::to_string(i))) << i;
    }
    EXPECT_EQ(seen.size(), 100000u);
    EXPECT_TRUE(seen.insert(std::string("\0", 1)));
    EXPECT_TRUE(seen.insert(""));
    EXPECT_FALSE(seen.insert(""));
}

// Links are kept in blocks of a few MiB: one longer than a block gets one of its own, and the
// links stored after it are still found. Links that differ only past the hash's whole words, or
// only in length, stay apart.
TEST(SeenLinks, LongAndNearlyEqualLinks)
{
    velmora::SeenLinks seen;
    const std::string huge(9 << 20, 'x');
    const std::string nearly = huge.substr(0, huge.size() - 1) + "y";
    const char* const others[] = {"abcdefgh", "abcdefghi", "abcdefgi", "abc", "abd", "abcd", "ab"};
    EXPECT_TRUE(seen.insert(huge));
    EXPECT_TRUE(seen.insert(nearly));
    for (const char* other : others) {
        EXPECT_TRUE(seen.insert(other)) << other;
    }
    EXPECT_FALSE(seen.insert(huge));
    EXPECT_FALSE(seen.insert(nearly));
    for (const char* other : others) {
        EXPECT_FALSE(seen.insert(other)) << other;
    }
    EXPECT_EQ(seen.size(), 2 + std::size(others));
    seen.clear();
    EXPECT_EQ(seen.size(), 0u);
    EXPECT_TRUE(seen.insert(huge));
}

// Looked up in batches, links get the answers they get one at a time, a link repeated within
// one batch included; after clear(), the memory kept is used again and nothing is still seen.
TEST(SeenLinks, BatchesAndReuseAnswerAsOneAtATime)
{
    std::vector<std::string> links;
    for (int i = 0; i < 50000; ++i) {
        links.push_back("https://example.com/" + std::to_string(i % 20011 * 7919 % 30011));
    }
    links.push_back(std::string(5 << 20, 'y')); // longer than any block kept from before
    links.push_back("https://example.com/0");
    for (int round = 0; round < 2; ++round) {
        velmora::SeenLinks one;
        velmora::SeenLinks batched;
        for (int reuse = 0; reuse < 2; ++reuse) {
            const std::vector<std::string_view> views(links.begin(), links.end());
            const auto isNew = std::make_unique<bool[]>(views.size());
            batched.insertBatch(views, isNew.get());
            for (std::size_t i = 0; i < links.size(); ++i) {
                ASSERT_EQ(isNew[i], one.insert(links[i])) << i;
            }
            EXPECT_EQ(batched.size(), one.size());
            one.clear();
            batched.clear();
        }
        // The same links in another order the second time round.
        std::reverse(links.begin(), links.end());
    }
}

// A link kept after a stem is still told apart by all its bytes: the same bytes are the same link
// whatever stem each was given, or none, and a link that shares the stem's start but not its
// length, or differs from it within the start, is another.
TEST(SeenLinks, StemmedLinksAreToldApartByAllTheirBytes)
{
    const std::string folder = "http://h/" + std::string(100, 'f') + "/";
    const std::string page = folder + "page.htm?q";
    struct Row
    {
        std::string link;
        int stem; // index into `stems`, or -1 for none
        bool isNew;
    };
    const Row rows[] = {
        {folder + "x.htm", 0, true},
        {folder + "x.htm", 1, false},
        {folder + "x.htm", -1, false},
        {folder + "x.htm#", 0, true},
        {folder + "x.ht", 1, true},
        {folder, 0, true},
        {folder, -1, false},
        {page, 1, true},
        {page, 0, false},
        {page + "#f", 0, true},
        {page + "#f", 1, false},
        {folder.substr(0, 40) + "g" + folder.substr(41) + "x.htm", 0, true},
        {folder.substr(0, 40) + "g" + folder.substr(41) + "x.htm", -1, false},
        {"http://h/x.htm", 0, true},
        {"http://h/x.htm", 1, false},
        {"", 0, true},
        {"", -1, false},
    };
    for (const bool batched : {false, true}) {
        velmora::SeenLinks seen;
        // Added twice, the same bytes get the same number.
        const std::uint32_t stems[] = {
            seen.addStem(page), seen.addStem(folder), seen.addStem(page)};
        EXPECT_EQ(stems[2], stems[0]);
        std::vector<std::string_view> links;
        std::vector<std::uint32_t> stemOf;
        for (const Row& row : rows) {
            links.push_back(row.link);
            stemOf.push_back(row.stem < 0 ? velmora::SeenLinks::kNoStem : stems[row.stem]);
        }
        const auto isNew = std::make_unique<bool[]>(links.size());
        if (batched) {
            seen.insertBatch(links, isNew.get(), stemOf);
        } else {
            for (std::size_t i = 0; i < links.size(); ++i) {
                isNew[i] = seen.insert(links[i], stemOf[i]);
            }
        }
        for (std::size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(isNew[i], rows[i].isNew) << "row " << i << (batched ? ", batched" : "");
        }
    }
}

// --absolute --unique keeps the first place of each link as resolved, whatever form and base
// gave it: links written plainly, with "./" and "../", as a query, a fragment or a path from the
// site's root, or whole, under no base and under long bases that share their folder, one page
// of them one at a time and through batches.
TEST(LinkSelection, UniqueAbsoluteKeepsTheFirstOfEachResolvedLink)
{
    const std::string site = "http://h/" + std::string(300, 's');
    const std::string bases[] = {"", site + "/d/page.htm?q", site + "/d/", site + "/d/other.htm"};
    const std::string forms[] = {"x.htm",
                                 "./x.htm",
                                 "../d/x.htm",
                                 "sub/x.htm",
                                 "page.htm?q",
                                 "?q",
                                 "#f",
                                 "page.htm?q#f",
                                 "other.htm#f",
                                 "/d/x.htm",
                                 site + "/d/x.htm",
                                 site + "/d/page.htm?q#f",
                                 "file:///d/x.htm",
                                 "x.htm#f"};
    std::vector<std::string> links, recordBases;
    // Enough distinct links first that the links seen outgrow the cache and records are batched.
    for (int i = 0; i < 20'000; ++i) {
        links.push_back("http://other/" + std::to_string(i));
        recordBases.push_back("");
    }
    for (int round = 0; round < 3; ++round) {
        for (std::size_t b = 0; b < std::size(bases); ++b) {
            for (std::size_t f = 0; f < std::size(forms); ++f) {
                links.push_back(forms[(f + round * 5) % std::size(forms)]);
                recordBases.push_back(bases[(b + round) % std::size(bases)]);
            }
        }
    }
    std::vector<std::string> expected;
    {
        velmora::LinkResolver resolver("file:///d/page.htm");
        std::set<std::string> seen;
        for (std::size_t i = 0; i < links.size(); ++i) {
            std::string resolved(resolver.resolve(links[i], recordBases[i]));
            if (seen.insert(resolved).second) {
                expected.push_back(std::move(resolved));
            }
        }
    }
    const auto recordAt = [&](std::size_t i) {
        return LinkRecord{links[i], i, {}, recordBases[i]};
    };
    LinkSelection one(absolute(true));
    one.startFile("file:///d/page.htm");
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (const auto link = one.select(recordAt(i))) {
            shown.emplace_back(*link);
        }
    }
    EXPECT_EQ(shown, expected);

    LinkSelection batched(absolute(true));
    batched.startFile("file:///d/page.htm");
    std::vector<std::string> shownInBatches;
    velmora::SelectionBatch batch(batched, [&](std::string_view link, const LinkRecord&) {
        shownInBatches.emplace_back(link);
    });
    for (std::size_t i = 0; i < links.size(); ++i) {
        batch.add(recordAt(i));
    }
    batch.flush();
    EXPECT_TRUE(batched.batchingPays());
    EXPECT_EQ(shownInBatches, expected);
}

// The key decides which links collide. Links picked because their hashes share the top bits
// under one key, as a hostile page would pick them to crowd one place of a table, are spread out
// under another key and under the process's own.
TEST(KeyedHash, LinksCollidingUnderOneKeyAreSpreadUnderAnother)
{
    constexpr std::uint64_t kKnownKey = 1;
    constexpr int kTopBits = 12;
    const auto top = [](std::uint64_t hash) { return hash >> (64 - kTopBits); };
    std::vector<std::string> crafted;
    for (int i = 0; crafted.size() < 64; ++i) {
        std::string link = "https://example.com/" + std::to_string(i);
        if (top(velmora::linkHash(link, kKnownKey)) == 0) {
            crafted.push_back(std::move(link));
        }
    }
    for (const std::uint64_t key : {kKnownKey + 1, velmora::processHashKey()}) {
        std::set<std::uint64_t> tops;
        for (const auto& link : crafted) {
            tops.insert(top(velmora::linkHash(link, key)));
        }
        // 64 random picks of 4,096 values nearly never repeat more than a few times.
        EXPECT_GE(tops.size(), 48U) << key;
    }
}

// Links met again are answered from memory: the answers must be those worked out afresh, for
// links that differ only where the memory does not look first (so they share a place), short and
// long links, a base that changes (to a long one too), a stretch of distinct links long enough to
// stop remembering, and the next file.
TEST(LinkSelection, LinksMetAgainGetTheirOwnAnswers)
{
    SelectionOptions options = absolute();
    options.match = LinkMatch::regex(R"(x\d|/base2/)");
    const std::string filler(30, '-');
    std::vector<LinkRecord> records;
    std::vector<std::string> links;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 500; ++i) {
            // Same first, middle and last eight bytes; x9 or y9 in between.
            links.push_back("aaaaaaaa" + std::string(i % 2 ? "x" : "y") + "9" + filler
                            + "zzzzzzzz");
            links.push_back(i % 3 ? "x1" : "y1");
            links.push_back(std::string(i % 5, 'x') + "1");
            links.push_back(std::string(300, 'q') + (i % 2 ? "x2" : "y2"));
        }
        for (int i = 0; i < 20000; ++i) {
            links.push_back("https://example.com/" + std::to_string(i) + (i % 2 ? "x3" : "y3"));
        }
    }
    // The last base is longer than any link remembered.
    const std::string bases[] = {
        "", "http://h/base1/", "http://h/base2/", "http://h/" + std::string(300, 'b') + "/x2"};
    for (std::size_t i = 0; i < links.size(); ++i) {
        records.push_back({links[i], i, {}, bases[i / 1000 % std::size(bases)]});
    }
    const LinkMatch& match = options.match;
    LinkSelection selection(options);
    for (int file = 0; file < 2; ++file) {
        selection.startFile("file:///d/page.htm");
        velmora::LinkResolver fresh("file:///d/page.htm");
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::string resolved(fresh.resolve(records[i].link, records[i].base));
            const auto shown = selection.select(records[i]);
            ASSERT_EQ(shown.has_value(), match.matches(resolved)) << i << ": " << resolved;
            if (shown) {
                ASSERT_EQ(*shown, resolved) << i;
            }
        }
    }
}

} // namespace

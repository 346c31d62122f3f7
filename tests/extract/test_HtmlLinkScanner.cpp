#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HtmlByteSearch.h"
#include "HtmlEntities.h"
#include "HtmlLinkScanner.h"
#include "HtmlOpenElements.h"

using velmora::HtmlAnchorTexts;
using velmora::HtmlLink;
using velmora::HtmlLinkScanner;
using velmora::HtmlOpenElements;
using velmora::HtmlOuterElements;
using Links = std::vector<std::string>;

namespace html = velmora::html;

namespace {

// Runs the fast lane of the given width (at most) while it lives.
class LaneWidthLimit
{
public:
    explicit LaneWidthLimit(html::LaneWidth width) { html::laneWidthLimit = width; }
    ~LaneWidthLimit() { html::laneWidthLimit = html::LaneWidth::Avx512; }
    LaneWidthLimit(const LaneWidthLimit&) = delete;
    LaneWidthLimit& operator=(const LaneWidthLimit&) = delete;
};

struct Scan
{
    Links links;
    std::vector<std::uint64_t> offsets;
    Links texts;
    std::optional<std::string> base;
};

// Feeds `input` in chunks of `chunkSize` bytes (the whole input at once for 0), each copied
// into a buffer of exactly its size so that AddressSanitizer sees any read past its end.
Scan scanWith(std::string_view input,
              std::size_t chunkSize,
              HtmlAnchorTexts texts,
              HtmlOuterElements outer,
              bool& outerNeeded)
{
    Scan result;
    HtmlLinkScanner scanner(
        [&result](const HtmlLink& link) {
            result.links.emplace_back(link.href);
            result.offsets.push_back(link.offset);
            result.texts.emplace_back(link.text);
        },
        texts,
        outer);
    if (chunkSize == 0) {
        chunkSize = input.size() + 1;
    }
    for (std::size_t offset = 0; offset < input.size(); offset += chunkSize) {
        const auto piece = input.substr(offset, chunkSize);
        auto buffer = std::make_unique<char[]>(piece.size());
        std::copy(piece.begin(), piece.end(), buffer.get());
        scanner.feed({buffer.get(), piece.size()});
    }
    scanner.finish();
    result.base = scanner.baseHref();
    outerNeeded = scanner.outerElementsNeeded();
    return result;
}

template <typename T>
bool startsWith(const std::vector<T>& whole, const std::vector<T>& front)
{
    return front.size() <= whole.size() && std::equal(front.begin(), front.end(), whole.begin());
}

// What the front ends get: the links of a scanner that tracks the elements open outside svg
// and math. A scanner that skips them must report the same ones, or a first part of them when
// it says it needed those elements; a tracking one never needs them.
Scan scan(std::string_view input,
          std::size_t chunkSize = 0,
          HtmlAnchorTexts texts = HtmlAnchorTexts::Skip)
{
    bool outerNeeded = false;
    const Scan quick = scanWith(input, chunkSize, texts, HtmlOuterElements::Skip, outerNeeded);
    bool trackingNeeded = false;
    Scan tracked = scanWith(input, chunkSize, texts, HtmlOuterElements::Track, trackingNeeded);
    EXPECT_FALSE(trackingNeeded);
    if (outerNeeded) {
        EXPECT_TRUE(startsWith(tracked.links, quick.links) && startsWith(tracked.texts, quick.texts)
                    && startsWith(tracked.offsets, quick.offsets));
    } else {
        EXPECT_EQ(quick.links, tracked.links);
        EXPECT_EQ(quick.texts, tracked.texts);
        EXPECT_EQ(quick.offsets, tracked.offsets);
        EXPECT_EQ(quick.base, tracked.base);
    }
    return tracked;
}

struct LinkCase
{
    const char* name;
    std::string input;
    Links expected;
};

std::ostream& operator<<(std::ostream& out, const LinkCase& c)
{
    return out << c.name;
}

using namespace std::string_literals;

// Where markup is: the tokenizer's states and the text modes the tree builder switches on.
const LinkCase kMarkupCases[] = {
    {"AttributesInAnyOrder", R"(<a class="x" href="y">)", {"y"}},
    {"AnySpacingAndCase",
     "<a\nhref=one><A HREF = two><a\thref\f=\r'three'>",
     {"one", "two", "three"}},
    {"AllQuotings", R"(<a href="d q"><a href='s"q'><a href=u'q>)", {"d q", "s\"q", "u'q"}},
    {"UnquotedValueTakesTheSlash", R"(<a href=x/><a href="y"/>)", {"x/", "y"}},
    {"AreaToo", R"(<map><area shape=rect href="part.htm"></map>)", {"part.htm"}},
    {"OtherTagsAndAttributes", R"(<link href=a.css><abbr href=x><a data-href=y>)", {}},
    {"FirstDuplicateWins", R"(<a href=first HREF=second>)", {"first"}},
    {"EndTagIsNoLink", R"(</a href=x>)", {}},
    {"AttributeNamesRunOn", R"(<a x="1"href=y><a href="z"href=w>)", {"y", "z"}},
    {"LessThanInTagIsAName", R"(<a <a href=x>)", {"x"}},
    {"Comments", "<!-- <a href=no> --><a href=yes>", {"yes"}},
    {"EmptyComments", "<!--><a href=one><!---><a href=two>", {"one", "two"}},
    {"CommentEndBang", "<!-- x --!><a href=yes>", {"yes"}},
    {"CommentDashesAndNesting", "<!-- <!-- -- - --><a href=yes>", {"yes"}},
    {"CommentNeverClosed", "<!-- <a href=no>", {}},
    {"BogusComments", "<!x><a href=1><? <a href=no><a href=2></ x><a href=3>", {"1", "2", "3"}},
    // Passed over without the state machine where they end at their first name stop; a '<'
    // that opens nothing is text, but still ends a tag's name before it.
    {"BogusCommentsEndingAtTheirFirstGreaterThan",
     "<?x><a href=1><!x><a href=2></\x80><a href=3></><?<a href=no>><a href=4><!-x><a href=5>"
     "<!d<a href=no>><a href=6><![x]><a href=7>",
     {"1", "2", "3", "4", "5", "6", "7"}},
    {"CommentsNotEndedByTheirFirstGreaterThan",
     "<!--x><a href=no>--><a href=1><svg><![CDATA[x><a href=no>]]><a href=2></svg>",
     {"1", "2"}},
    {"StrayLessThansAreText",
     "<<a href=1>< <a href=2><1<2<a href=3><<<<>x<a href=4><\0<a href=5><=<a href=6><"
     "<b<<a href=no><b><<a href=7>"s,
     {"1", "2", "3", "4", "5", "6", "7"}},
    {"Doctype", R"(<!DOCTYPE html "<a href=no>"><a href=yes>)", {"yes"}},
    {"CdataIsABogusCommentInHtml", "<![CDATA[<a href=no>]]><a href=yes>", {"yes"}},
    {"CdataInForeignContent", "<svg><![CDATA[<a href=no>]]><a href=yes></svg>", {"yes"}},
    {"Rcdata", "<title><a href=no></title ><textarea><a href=no></TEXTAREA><a href=yes>", {"yes"}},
    {"RcdataNeedsItsOwnEndTag", "<title></titles><a href=no></p></title><a href=yes>", {"yes"}},
    {"Rawtext",
     "<style><a href=1></style><xmp><a href=2></xmp><iframe><a href=3></iframe>"
     "<noembed><a href=4></noembed><noframes><a href=5></noframes><a href=yes>",
     {"yes"}},
    {"Script", "<script>if (a<b) x = '<a href=no>';</script><a href=yes>", {"yes"}},
    {"SelfClosingScriptStillOpens", "<script/><a href=no></script><a href=yes>", {"yes"}},
    {"ScriptEscaped", "<script><!-- <a href=no> --></script><a href=yes>", {"yes"}},
    {"ScriptDoubleEscapedHidesEndTag",
     "<script><!--<script></script><a href=no></script><a href=yes>",
     {"yes"}},
    {"ScriptNeverClosed", "<script><a href=no>", {}},
    {"Plaintext", "<plaintext></plaintext><a href=no>", {}},
    {"NoscriptIsMarkup", "<noscript><a href=yes></noscript>", {"yes"}},
    {"TextModeNamesAreOrdinaryInForeignContent",
     "<svg><style><a href=in-svg></style><title><a href=t></title></svg><style><a href=no>",
     {"in-svg", "t"}},
    {"ForeignEndsWithItsOwnEndTag",
     "<math><math></math><title><a href=no></math><title><a href=no></title><a href=yes>",
     {"yes"}},
    {"SvgAnchorsButNotMathOrSvgArea",
     "<svg><a href=1><area href=no></svg><math><a href=no>",
     {"1"}},
    // An end tag closes the innermost element of its name and all inside it, a nested svg or
    // math included; one that closes nothing is ignored.
    {"EndTagClosesAroundNestedForeign",
     "<math><mrow><math></mrow></math><a href=yes><svg><g><svg></g></x></svg>"
     "<style><a href=no></style><a href=2>",
     {"yes", "2"}},
    {"LongNamesToldApartByWhatWasCut",
     "<svg><" + std::string(20, 'x') + "a><svg></" + std::string(20, 'x') + "b></svg>"
         + "<style><a href=in-svg></style></" + std::string(20, 'X') + "A></svg>"
         + "<style><a href=no></style>",
     {"in-svg"}},
    // An end tag in svg or math that closes nothing there is read by the HTML rules, with the
    // elements open outside: where it closes one of them, the foreign content ends with it.
    {"OuterEndTagEndsForeignContent",
     "<div><svg><g></div><style><a href=no></style><a href=yes>",
     {"yes"}},
    {"OuterEndTagAnyCase", "<section><svg></SECTION><xmp><a href=no></xmp>", {}},
    {"OuterEndTagClosingNothingIgnored",
     "<svg></div><style><a href=in-svg></style></svg>",
     {"in-svg"}},
    {"OuterEndTagStoppedByIntegrationPoint",
     "<div><svg><foreignObject><svg></div><style><a href=in-svg></style>",
     {"in-svg"}},
    {"OuterEndTagStoppedBySpecialElement",
     "<span><div><svg></span><style><a href=in-svg></style>",
     {"in-svg"}},
    {"OuterFormEndTagLeavesForeignOpen",
     "<form><svg></form><style><a href=in-svg></style>",
     {"in-svg"}},
    {"OuterFormEndTagLeavesWhatIsInsideIt",
     "<form><li><svg></form><a href=in-svg>x</a></li><style><a href=no></style>",
     {"in-svg"}},
    {"OuterHeadingEndTagClosesAnyHeading", "<h1><svg></h2><style><a href=no></style>", {}},
    {"OuterOptionsAndButtonsCloseTheirKind",
     "<option>a<option><svg></option><style><a href=no></style>"
     "<button><button><svg></button><style><a href=no></style>",
     {}},
    {"OuterItemsCloseTheirKind",
     "<ul><li>a<li><div>b<li><svg></li><style><a href=no></style>"
     "<dl><dt>a<dd><svg></dd><style><a href=no></style>",
     {}},
    {"OuterTableCellsRowsAndTables",
     "<table><td><svg></td><style><a href=no></style></table>"
     "<table><tr><td>a<td><svg></tr><style><a href=no></style></table>"
     "<table><tr><td><span><svg></table><xmp><a href=no></xmp>"
     "<table><caption><svg></caption><style><a href=no></style>",
     {}},
    {"OuterCellEndTagOutsideATableIgnored",
     "<td><svg></td><style><a href=in-svg></style></svg>"
     "<div><table><tr><td><svg></div><style><a href=in-svg-2></style>",
     {"in-svg", "in-svg-2"}},
    {"OuterAnchorClosedByTheNextOne",
     "<a href=1>x<a href=2><svg></a><style><a href=no></style>",
     {"1", "2"}},
    {"MathInSvgIsNoIntegrationPoint", "<div><svg><math><mi></div><style><a href=no></style>", {}},
    // At svg foreignObject, desc and title and MathML mi, mo, mn, ms and mtext, tags are HTML
    // (but mglyph and malignmark), and annotation-xml takes an svg.
    {"IntegrationPointsReadHtml",
     "<math><mi><a href=1></a></mi><mtext><style><a href=no></style></mtext><mi><mglyph>"
     "<a href=no></mglyph></mi></math><svg><desc><style><a href=no></style></desc><title><math>"
     "<a href=no></math></title></svg><math><annotation-xml><svg><a href=2>",
     {"1", "2"}},
    // MathML annotation-xml is one too when its first encoding is text/html or
    // application/xhtml+xml, in any letter case, references decoded; not with another, with
    // white space around, as a duplicate, or on svg's annotation-xml (where an `a` is a link
    // anyway, and a style stays an element).
    {"AnnotationXmlByItsEncoding",
     "<math><annotation-xml encoding='Text/HTML'><a href=1><style><a href=no></style></a>"
     "</annotation-xml><annotation-xml encoding=application&sol;xhtml+xml><a href=2></a>"
     "</annotation-xml><annotation-xml encoding=\"text/html \"><a href=no></a></annotation-xml>"
     "<annotation-xml encoding=svg encoding=text/html><a href=no></a></annotation-xml>"
     "<annotation-xml encoding=text/html/><a href=no></math>"
     "<svg><annotation-xml encoding=text/html><style><a href=3></style>",
     {"1", "2", "3"}},
    // HTML there ends at the integration point: foreign content goes on around it, and an end
    // tag does not reach past an element the HTML rules call special.
    {"HtmlInsideAnIntegrationPointStaysThere",
     "<svg><foreignObject><p>a<p>b</p></foreignObject><![CDATA[ > <a href=no> ]]></svg>"
     "<svg><foreignObject><div></foreignObject></svg><style><a href=no></style>",
     {}},
    {"SelfClosingSvgOpensNothing", "<svg/><script><a href=no></script>", {}},
    {"BreakoutTagEndsForeignContent", "<svg><p><script><a href=no></script><a href=yes>", {"yes"}},
    {"LongNamesAreNoneOfOurs",
     "<ascriptxxxxxxxxxxxxxxxxxxxxxxx href=no><a hrefxxxxxxxxxxxxxxxxxxxxxx=no>"
     "<scriptxxxxxxxxxxxxxxxxxxxxxx><a href=yes>",
     {"yes"}},
    {"LessThanInsideATagName", "<b<a href=no></b<a href=no><<a href=yes>", {"yes"}},
    {"QuotesHideGreaterThan", R"(<i title="<a href=no>"><p class='>'><a href=yes>)", {"yes"}},
    {"TagsOfAnyCaseAndShape",
     "<B>x</B><BR/><br x><div\0><A href=1><AREA href=2><Abbr href=no></ a href=no>"s,
     {"1", "2"}},
    {"LongTagNames",
     "<" + std::string(70, 'x') + "><" + std::string(150, 'b')
         + " title='<a href=no>'><a href=yes>",
     {"yes"}},
    {"AttributeSpellings",
     R"(<a =x href=1><a href="2"class=y><a title href=3><a title= href=no><a href = '5' >)",
     {"1", "2", "3", "5"}},
    {"AttributeNamesWithControlsOrLong",
     "<a h\x01ref=no hr\x1F"
     "ef=no HREF=1><a abcdefghijklmnop=no href=2><a hrefhrefhrefhrefh=no href=3>"s,
     {"1", "2", "3"}},
    {"TagOpenAtTheEnd", "<a href=yes><a href=no", {"yes"}},
    {"QuotedValueOpenAtTheEnd", "<a href='no>", {}},
    {"AttributeOpenAtTheEnd", "<a href=no ", {}},
};

// What is listed from a value: as a browser's URL parser receives it.
const LinkCase kValueCases[] = {
    {"CaseAndRelativePathsKept", R"(<a href="../Page.HTM#Top">)", {"../Page.HTM#Top"}},
    {"MailLinksKept",
     R"(<a href="mailto:info@example.com"><a href="user@host">)",
     {"mailto:info@example.com", "user@host"}},
    {"EmptyValuesLeftOut", "<a href=\"\"><a href><a href=' \t\n '><a href=x>", {"x"}},
    {"NamedReferences",
     R"(<a href="a&amp;b&lt;&AMP;&NotNestedGreaterGreater;">)",
     {"a&b<&\xE2\xAA\xA2\xCC\xB8"}},
    {"LegacyReferenceBeforeEqualsOrAlnumStays",
     R"(<a href="?a=1&copy=2&copyx&copy;&copy.&notit;">)",
     {"?a=1&copy=2&copyx\xC2\xA9\xC2\xA9.&notit;"}},
    {"LongestNameWins", R"(<a href="&notin;&not">)", {"\xE2\x88\x89\xC2\xAC"}},
    {"UnknownReferencesStay",
     R"(<a href="&unknown;&;&#;&#x;&#xg;& x">)",
     {"&unknown;&;&#;&#x;&#xg;& x"}},
    {"NumericReferences", R"(<a href="&#65;&#x42;&#X43&#0067;">)", {"ABCC"}},
    {"NumericReplacements",
     R"(<a href="&#128;&#x9F;&#x81;&#0;&#xD800;&#x110000;&#99999999999999;">)",
     {"\xE2\x82\xAC\xC5\xB8\xC2\x81\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},
    {"ReferencesInUnquotedValues", "<a href=&amp;&#x41>", {"&A"}},
    {"NulBecomesReplacementCharacter",
     "<a href=\"a\0b\">"s,
     {"a\xEF\xBF\xBD"
      "b"}},
    {"SpacesAndControlsTrimmed", "<a href=\" \x01\x1F x y \x7F \">"s, {"x y \x7F"}},
    {"ControlsTrimmedFromUnquoted", "<a href=\x01x\x02y\x1F><a href=\x01\x02>"s, {"x\x02y"}},
    {"TabsAndNewlinesInsideRemoved", "<a href=\"a\tb\nc\rd&#9;e&#10;f\">", {"abcdef"}},
    {"OtherBytesUnchanged", "<a href=\"caf\xC3\xA9 \xFF\">", {"caf\xC3\xA9 \xFF"}},
};

class HtmlLinkRules : public testing::TestWithParam<LinkCase>
{ };

// Collecting the anchors' texts changes when links are reported, never which.
TEST_P(HtmlLinkRules, ListsTheLinksAtEveryChunkSize)
{
    const auto& c = GetParam();
    for (const auto texts : {HtmlAnchorTexts::Skip, HtmlAnchorTexts::Collect}) {
        EXPECT_EQ(scan(c.input, 0, texts).links, c.expected);
        for (std::size_t chunkSize = 1; chunkSize < c.input.size(); ++chunkSize) {
            EXPECT_EQ(scan(c.input, chunkSize, texts).links, c.expected)
                << "chunk size " << chunkSize;
        }
    }
}

const auto kCaseName = [](const testing::TestParamInfo<LinkCase>& row) {
    return std::string(row.param.name);
};
INSTANTIATE_TEST_SUITE_P(Markup, HtmlLinkRules, testing::ValuesIn(kMarkupCases), kCaseName);
INSTANTIATE_TEST_SUITE_P(Values, HtmlLinkRules, testing::ValuesIn(kValueCases), kCaseName);

// Long pages take a faster path past text and the tags nobody asks for, 64 bytes at a time:
// each case again behind such a page, at every offset within those 64 bytes, and before plain
// text (no markup, so it changes none of the cases) long enough for that path to read the
// case's own tags.
TEST_P(HtmlLinkRules, ListsTheLinksWithinALongPage)
{
    const auto& c = GetParam();
    std::string page;
    while (page.size() < 200) {
        page += "<b>bold</b> <i>x</i><br> text <P>para</P>\n";
    }
    std::string after;
    while (after.size() < 300) {
        after += " lorem ipsum";
    }
    for (std::size_t shift = 0; shift < 64; ++shift) {
        const std::string input = page + std::string(shift, 'x') + c.input + after;
        for (const auto texts : {HtmlAnchorTexts::Skip, HtmlAnchorTexts::Collect}) {
            for (const std::size_t chunkSize : {1, 61}) {
                EXPECT_EQ(scan(input, chunkSize, texts).links, c.expected)
                    << "shift " << shift << ", chunk size " << chunkSize;
            }
            // Chunks that leave the lane room, with each lane this processor has.
            for (const auto width : html::availableLaneWidths()) {
                const LaneWidthLimit limit(width);
                for (const std::size_t chunkSize : {0, 128}) {
                    EXPECT_EQ(scan(input, chunkSize, texts).links, c.expected)
                        << "shift " << shift << ", chunk size " << chunkSize << ", lane "
                        << static_cast<int>(width);
                }
            }
        }
    }
}

struct TextCase
{
    const char* name;
    std::string input;
    Links expected; // one text per link
};

std::ostream& operator<<(std::ostream& out, const TextCase& c)
{
    return out << c.name;
}

const TextCase kTextCases[] = {
    {"WhiteSpaceCollapsedAndTrimmed",
     "<a href=x> \n Hello \t<b>big</b>\r\n\f world </a>",
     {"Hello big world"}},
    {"ReferencesDecodedAsInText",
     "<a href=x>&amp; &copy=1 &notit; &#x41;&#128;&#0;&bogus;</a>",
     {"& \xC2\xA9=1 \xC2\xACit; A\xE2\x82\xAC\xEF\xBF\xBD&bogus;"}},
    {"MarkupCommentsAndTextModesLeftOut",
     "<a href=x>a<!-- no -->b<script>no</script>c<style>no</style>d<title>no</title>e"
     "<textarea>no</textarea>f<span title='no'>g</span></a>",
     {"abcdefg"}},
    {"EndsAtEndTagNextAnchorOrArea",
     "<a href=1>one</a>out<a href=2>two<a>none<a href=3>three<area href=4>four</a>",
     {"one", "two", "three", ""}},
    {"RunsToTheEndOfTheInput", "<a href=x>to the end &amp", {"to the end &"}},
    {"NamedReferenceEndsTheInput", "<a href=x>fish &amp; chips &amp;", {"fish & chips &"}},
    {"NumericReferenceEndsTheInput", "<a href=x>&#65;&#x42;", {"AB"}},
    {"LessThanThatOpensNothingIsText", "<a href=x>1 < 2, a</>b, c<", {"1 < 2, ab, c<"}},
    {"CdataInSvg",
     "<svg><a href=x>a<![CDATA[ <b> ]]]>c</a><a href=y><![CDATA[d]]",
     {"a <b> ]c", "d]]"}},
    {"SvgAnchorEndsWithTheSvg", "<svg><a href=x>in</svg>out", {"in"}},
    {"SelfClosingSvgAnchorHasNone", "<svg><a href='x'/>out</svg>", {""}},
    {"IntegrationPointTextIsHtml",
     "<svg><a href=1>a\0<foreignObject>b\0<div>c</div>d</foreignObject>e</a>f</svg>"
     "<a href=2><svg><foreignObject><div></foreignObject></svg></a>x"s,
     {"a\xEF\xBF\xBD"
      "bcde",
      "x"}},
    {"SvgAnchorEndsWithTheElementThatClosesIt",
     "<svg><a href=x>a</x>b<g>c</a>d</svg><svg><svg><a href=y>e<g></svg>f</svg>",
     {"abc", "e"}},
    {"OuterEndTagEndsTheAnchorsInside",
     "<a href=1>one<span><svg><a href=2>two</span>three</a>four"
     "<a href=3>five<svg>six</a>seven<style>x</style>",
     {"one", "two", "fivesix"}},
    {"MathAnchorsAreNoAnchors", "<a href=x>a<math><a>b</a></math>c</a>d", {"abc"}},
    {"NulDropped", "<a href=x>a\0b</a>"s, {"ab"}},
    // Foreign content keeps NUL as U+FFFD, in CDATA too.
    {"NulReplacedInForeignContent",
     "<svg><a href=x>a\0<![CDATA[\0]]>b</a></svg><a href=y>c\0<math>\0</math>\0d"s,
     {"a\xEF\xBF\xBD\xEF\xBF\xBD"
      "b",
      "c\xEF\xBF\xBD"
      "d"}},
    {"NoTextForAnEmptyAnchor", "<a href=x></a><a href=y> </a>", {"", ""}},
};

class HtmlAnchorTextRules : public testing::TestWithParam<TextCase>
{ };

TEST_P(HtmlAnchorTextRules, ReadsTheTextAtEveryChunkSize)
{
    const auto& c = GetParam();
    for (std::size_t chunkSize = 0; chunkSize < c.input.size(); ++chunkSize) {
        EXPECT_EQ(scan(c.input, chunkSize, HtmlAnchorTexts::Collect).texts, c.expected)
            << "chunk size " << chunkSize;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts,
                         HtmlAnchorTextRules,
                         testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& row) {
                             return std::string(row.param.name);
                         });

TEST(HtmlLinkScanner, TextsAreCutAtAThousandCharacters)
{
    std::string accents;
    for (int i = 0; i < 1200; ++i) {
        accents += "\xC3\xA9";
    }
    const auto texts = [](const std::string& text) {
        return scan("<a href=x>" + text + "</a>", 7, HtmlAnchorTexts::Collect).texts.at(0);
    };
    EXPECT_EQ(texts(accents), accents.substr(0, 2000)) << "never inside a character";
    EXPECT_EQ(texts(std::string(999, 'x') + "   y"), std::string(999, 'x') + " ");
    // Bytes that are not UTF-8 cannot make a character of unbounded length.
    EXPECT_EQ(texts(std::string(100000, '\x80')).size(), 4000u);
}

TEST(HtmlLinkScanner, TextsDelayNoBase)
{
    // A link is reported when its anchor ends; a base met inside still resolves only the
    // links after it, as without texts.
    const std::string input = "<a href=1>x<base href=b>y</a><a href=2>";
    for (const auto texts : {HtmlAnchorTexts::Skip, HtmlAnchorTexts::Collect}) {
        std::vector<std::optional<std::string>> bases;
        HtmlLinkScanner* self = nullptr;
        HtmlLinkScanner scanner([&](const HtmlLink&) { bases.push_back(self->baseHref()); }, texts);
        self = &scanner;
        scanner.feed(input);
        scanner.finish();
        EXPECT_EQ(bases, (std::vector<std::optional<std::string>>{std::nullopt, "b"}));
        EXPECT_EQ(scanner.baseHref(), "b");
    }
}

TEST(HtmlLinkScanner, EveryNamedReferenceDecodes)
{
    for (const auto& entity : velmora::kHtmlEntities) {
        const auto input = "<a href=\"x&" + std::string(entity.name) + " y\">";
        std::string expected = "x" + std::string(entity.text) + " y";
        std::erase_if(expected, [](char c) { return c == '\t' || c == '\n'; });
        EXPECT_EQ(scan(input).links, Links{expected}) << entity.name;
        EXPECT_EQ(scan(input, 1).links, Links{expected}) << entity.name;
    }
}

TEST(HtmlLinkScanner, OffsetsAreThoseOfEachTag)
{
    const std::string input = "<p><a href=1>\n<A\nhref=2><!-- <a href=3> --><area href=4>";
    for (std::size_t chunkSize = 0; chunkSize < input.size(); ++chunkSize) {
        for (const auto texts : {HtmlAnchorTexts::Skip, HtmlAnchorTexts::Collect}) {
            const auto result = scan(input, chunkSize, texts);
            EXPECT_EQ(result.links, (Links{"1", "2", "4"}));
            EXPECT_EQ(result.offsets, (std::vector<std::uint64_t>{3, 14, 43})) << chunkSize;
        }
    }
}

TEST(HtmlLinkScanner, FirstBaseHrefIsReportedApart)
{
    struct BaseCase
    {
        const char* input;
        std::optional<std::string> expected;
    };
    const BaseCase cases[] = {
        {"<a href=x>", std::nullopt},
        {"<base target=_top><BASE HREF=' http://h/d/ '><base href=second>", "http://h/d/"},
        {"<svg><base href=no></svg><base href=&amp;yes>", "&yes"},
        {"<!-- <base href=no> --><base href=''>", ""},
        {"<base href=cut", std::nullopt},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunkSize : {0, 1, 3}) {
            const auto result = scan(c.input, chunkSize);
            EXPECT_EQ(result.base, c.expected) << c.input;
            EXPECT_TRUE(result.links.size() <= 1) << "a base is no link: " << c.input;
        }
    }
}

TEST(HtmlLinkScanner, EachInputStartsAfresh)
{
    Links links;
    HtmlLinkScanner scanner([&links](const HtmlLink& link) { links.emplace_back(link.href); });
    scanner.feed("<base href=b><svg><script><a href=");
    scanner.finish();
    EXPECT_EQ(scanner.baseHref(), "b");
    scanner.feed("<script><a href=no></script><a href=yes>");
    scanner.finish();
    EXPECT_EQ(links, Links{"yes"});
    EXPECT_EQ(scanner.baseHref(), std::nullopt);
}

// Hostile nesting in svg costs bounded memory: past the named limit, elements are counted and
// each end tag closes the innermost, which keeps balanced nesting right.
TEST(HtmlOpenElements, PastTheLimitCountsAndClosesTheInnermost)
{
    constexpr auto kSvg = HtmlOpenElements::Namespace::Svg;
    HtmlOpenElements open;
    open.open("svg", 0, kSvg);
    for (std::size_t i = 1; i < HtmlOpenElements::kNamedLimit + 10; ++i) {
        open.open("g", 0, kSvg);
    }
    EXPECT_EQ(open.depth(), HtmlOpenElements::kNamedLimit + 10);
    using End = HtmlOpenElements::ForeignEnd;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(open.closeForeign("g", 0), End::Closed);
    }
    EXPECT_EQ(open.closeForeign("x", 0), End::ReachesOutside);
    EXPECT_EQ(open.closeForeign("svg", 0), End::Closed);
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(open.depth(), 0U);
}

// Open names are kept in a table whose slots depend on a key drawn in each run. A thousand names
// fill half of it, so names share runs of slots whatever the key: as end tags close a random
// part of the stack again and again, every name still open must be found, and none closed.
TEST(HtmlOpenElements, OpenNamesStayFoundAsOthersClose)
{
    constexpr auto kSvg = HtmlOpenElements::Namespace::Svg;
    using End = HtmlOpenElements::ForeignEnd;
    constexpr std::size_t kNames = 1000;
    const auto name = [](std::size_t i) { return "n" + std::to_string(i); };
    std::mt19937 random(7);
    const auto pick = [&random](std::size_t from, std::size_t to) {
        return std::uniform_int_distribution<std::size_t>(from, to)(random);
    };
    for (int round = 0; round < 200; ++round) {
        HtmlOpenElements open;
        open.open("svg", 0, kSvg);
        for (std::size_t i = 0; i < kNames; ++i) {
            open.open(name(i), 0, kSvg);
        }
        // Names n0 up to this are open, nested in that order.
        std::size_t openNames = kNames;
        while (openNames > 0) {
            if (openNames < kNames) {
                ASSERT_EQ(open.closeForeign(name(pick(openNames, kNames - 1)), 0),
                          End::ReachesOutside);
            }
            const std::size_t closing = pick(0, openNames - 1);
            ASSERT_EQ(open.closeForeign(name(closing), 0), End::Closed) << closing;
            openNames = closing;
            ASSERT_EQ(open.depth(), 1 + openNames);
        }
    }
}

} // namespace

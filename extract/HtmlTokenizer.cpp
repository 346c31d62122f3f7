#include "HtmlTokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "HtmlByteSearch.h"
#include "HtmlEntities.h"

namespace velmora {
using html::findAnyOfThree;
using html::findByte;
using html::findEitherByte;
using html::findLowOrAnyOf;
using html::findNearByte;

enum class HtmlTokenizer::State : std::uint8_t {
    Data,
    Rcdata,
    Rawtext,
    Plaintext,
    ScriptData,
    TagOpen,
    EndTagOpen,
    TagName,
    TextLessThan,   // '<' in RCDATA or RAWTEXT
    TextEndTagOpen, // "</" in any text mode; goes back to m_textState on failure
    TextEndTagName,
    ScriptLessThan,
    ScriptEscapeStart,
    ScriptEscapeStartDash,
    ScriptEscaped,
    ScriptEscapedDash,
    ScriptEscapedDashDash,
    ScriptEscapedLessThan,
    ScriptDoubleEscapeStart,
    ScriptDoubleEscaped,
    ScriptDoubleEscapedDash,
    ScriptDoubleEscapedDashDash,
    ScriptDoubleEscapedLessThan,
    ScriptDoubleEscapeEnd,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    ValueDoubleQuoted,
    ValueSingleQuoted,
    ValueUnquoted,
    AfterValueQuoted,
    SelfClosingStartTag,
    BogusComment,
    MarkupDeclarationOpen,
    CommentStart,
    CommentStartDash,
    Comment,
    CommentEndDash,
    CommentEnd,
    CommentEndBang,
    Doctype, // every DOCTYPE state ends at the first '>'
    Cdata,
    CdataBracket,
    CdataEnd,
    Reference, // after '&' in an attribute value
    NamedReference,
    NumericReference,
    HexReferenceStart,
    DecimalReferenceStart,
    HexReference,
    DecimalReference,
};

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
constexpr std::uint32_t kCodePointCap = 0x110000;

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
}

bool isAlpha(char c)
{
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

bool isDigit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

// After '<', a byte that opens neither a tag, an end tag nor markup: the '<' is text.
bool opensNothing(char c)
{
    return !isAlpha(c) && c != '/' && c != '!' && c != '?';
}

bool isAlnum(char c)
{
    return isAlpha(c) || isDigit(c);
}

char toLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

int hexValue(char c)
{
    if (isDigit(c)) {
        return c - '0';
    }
    const char lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// What a numeric reference to 0x80-0x9F means: the characters of windows-1252 there.
constexpr std::uint16_t kC1Replacements[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Which bytes end a name: white space, '/', '>' and NUL (which is replaced) end both kinds;
// '=' ends an attribute's name only.
constexpr std::uint8_t kEndsTagName = 1;
constexpr std::uint8_t kEndsAttributeName = 2;
constexpr auto kNameBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (const char c : {' ', '\n', '\t', '\f', '\r', '/', '>', '\0'}) {
        table[static_cast<unsigned char>(c)] = kEndsTagName | kEndsAttributeName;
    }
    table['='] = kEndsAttributeName;
    return table;
}();

// Where an attribute's name ends: white space, '/', '>', '=' or NUL (which is replaced).
const char* findNameEnd(const char* p, const char* end)
{
    p = findLowOrAnyOf(p, end, '/', '>', '=');
    while (p < end && (kNameBytes[static_cast<unsigned char>(*p)] & kEndsAttributeName) == 0) {
        p = findLowOrAnyOf(p + 1, end, '/', '>', '=');
    }
    return p;
}

} // namespace

HtmlTokenizer::HtmlTokenizer(HtmlTokenHandler& handler, std::size_t nameLimit)
    : m_handler(handler)
    , m_nameLimit(nameLimit)
    , m_state(State::Data)
    , m_textState(State::Data)
    , m_valueState(State::ValueDoubleQuoted)
{ }

HtmlTokenizer::State HtmlTokenizer::startState(HtmlTextMode mode)
{
    switch (mode) {
        case HtmlTextMode::Rcdata:
            return State::Rcdata;
        case HtmlTextMode::Rawtext:
            return State::Rawtext;
        case HtmlTextMode::ScriptData:
            return State::ScriptData;
        case HtmlTextMode::Plaintext:
            return State::Plaintext;
        case HtmlTextMode::Cdata:
            return State::Cdata;
        case HtmlTextMode::Data:
            break;
    }
    return State::Data;
}

void HtmlTokenizer::reset(HtmlTextMode mode, std::string_view lastStartTag)
{
    m_state = startState(mode);
    m_textState = m_state;
    m_lastStartTag.assign(lastStartTag.substr(0, std::min(lastStartTag.size(), m_nameLimit)));
    m_consumed = 0;
    m_name.clear();
    m_nameCut = 0;
    releaseIfHuge(m_value);
    m_value.clear();
    m_attributeName.clear();
    m_reference.clear();
    m_inAttribute = false;
    m_keepValue = false;
    m_valueLimit = kWholeValue;
    m_text = nullptr;
}

bool HtmlTokenizer::atRest() const
{
    // The data state carries nothing else from before: the last start tag counts only in the
    // text modes, and every other field is set afresh by the state that uses it. (A reference's
    // decoded text waits in m_value only while text is collected.)
    return m_state == State::Data && m_text == nullptr && m_value.empty();
}

void HtmlTokenizer::finish()
{
    if (m_text != nullptr) {
        endTextReference();
        // A '<' that opens nothing is text, even at the very end, and so are the brackets that
        // might have closed a CDATA section.
        if (m_state == State::TagOpen) {
            m_text->append("<");
        } else if (m_state == State::EndTagOpen) {
            m_text->append("</");
        } else if (m_state == State::CdataBracket) {
            m_text->append("]");
        } else if (m_state == State::CdataEnd) {
            m_text->append("]]");
        }
    }
    // Whatever is open (a tag, a comment, a text mode) ends here without another token; a tag
    // cut off by the end of the input is no tag.
    reset();
}

// A character reference in text that the end of the input cuts off, or that ends it, still
// counts, as far as it goes; in an attribute value it goes with its tag.
void HtmlTokenizer::endTextReference()
{
    if (m_valueState != State::Data) {
        return;
    }
    switch (m_state) {
        case State::Reference:
            m_value += '&';
            break;
        case State::NamedReference:
            endNamedReference(0);
            break;
        case State::NumericReference:
        case State::HexReferenceStart:
        case State::DecimalReferenceStart:
            m_value += '&';
            m_value += m_reference;
            break;
        case State::HexReference:
        case State::DecimalReference:
            endNumericReference();
            break;
        case State::Data:
            // A reference closed by its ';' at the very end: decoded, not yet handed over.
            break;
        default:
            return;
    }
    m_text->append(m_value);
    m_value.clear();
    m_state = State::Data;
}

void HtmlTokenizer::beginTag(bool endTag, std::uint64_t offset)
{
    m_endTag = endTag;
    m_selfClosing = false;
    m_tagOffset = offset;
    m_name.clear();
    m_nameCut = 0;
    m_inAttribute = false;
}

void HtmlTokenizer::appendNameByte(std::string& name, char c)
{
    const std::string_view add = c == '\0' ? kReplacement : std::string_view(&c, 1);
    const std::size_t take = std::min(add.size(), m_nameLimit - std::min(name.size(), m_nameLimit));
    for (std::size_t i = 0; i < take; ++i) {
        name += toLower(add[i]);
    }
    if (take < add.size() && &name == &m_name) {
        hashCutName(add.substr(take));
    }
}

void HtmlTokenizer::hashCutName(std::string_view cut)
{
    // FNV-1a, begun at the first byte cut off.
    if (m_nameCut == 0) {
        m_nameCut = 0xcbf29ce484222325U;
    }
    for (const char c : cut) {
        m_nameCut = (m_nameCut ^ static_cast<unsigned char>(toLower(c))) * 0x100000001b3U;
    }
}

// Reads name bytes up to white space, '/', '>' (and '=' in an attribute name), lower-cased
// and cut at the limit; returns where it stopped.
const char*
HtmlTokenizer::readName(std::string& name, const char* p, const char* end, bool attribute)
{
    const std::uint8_t stops = attribute ? kEndsAttributeName : kEndsTagName;
    while (p < end) {
        const char* const run = p;
        while (p < end && (kNameBytes[static_cast<unsigned char>(*p)] & stops) == 0) {
            ++p;
        }
        const std::size_t from = std::min(name.size(), m_nameLimit);
        const std::size_t take = std::min(static_cast<std::size_t>(p - run), m_nameLimit - from);
        if (take != 0) {
            name.append(run, take);
            char* const out = name.data() + from;
            for (std::size_t i = 0; i < take; ++i) {
                out[i] = toLower(out[i]);
            }
        }
        if (!attribute && run + take < p) {
            hashCutName({run + take, static_cast<std::size_t>(p - run - take)});
        }
        if (p == end || *p != '\0') {
            break;
        }
        appendNameByte(name, '\0');
        ++p;
    }
    return p;
}

void HtmlTokenizer::beginAttribute()
{
    endAttribute();
    m_inAttribute = true;
    m_attributeName.clear();
}

void HtmlTokenizer::endAttributeName()
{
    m_keepValue = !m_endTag && wanted() && m_handler.attributeName(m_attributeName);
    m_value.clear();
}

// Ends the current attribute, reporting its value (empty when it has none) if it was wanted.
void HtmlTokenizer::endAttribute()
{
    if (m_inAttribute && m_keepValue) {
        limitValue();
        m_handler.attributeValue(m_value);
    }
    m_inAttribute = false;
    m_keepValue = false;
    m_valueLimit = kWholeValue;
    m_value.clear();
}

// Ends the current attribute, whose wanted value is the run [begin, end) of the chunk and
// nothing before it.
void HtmlTokenizer::endAttributeInChunk(const char* begin, const char* end, bool plain)
{
    m_handler.attributeValueInChunk({begin, static_cast<std::size_t>(end - begin)}, plain);
    m_inAttribute = false;
    m_keepValue = false;
    m_valueLimit = kWholeValue;
}

void HtmlTokenizer::emitTag()
{
    if (m_inAttribute) {
        endAttribute();
    }
    if (!wanted()) {
        m_state = State::Data;
        return;
    }
    if (m_endTag) {
        m_handler.endTag(m_name);
        m_state = State::Data;
        return;
    }
    const auto mode = m_handler.startTag(m_name, m_selfClosing);
    // Only a text mode ever asks for the last start tag: what ends it.
    if (mode != HtmlTextMode::Data) {
        m_lastStartTag = m_name;
    }
    m_state = startState(mode);
    m_textState = m_state;
}

bool HtmlTokenizer::appropriateEndTag() const
{
    return !m_lastStartTag.empty() && m_name == m_lastStartTag;
}

void HtmlTokenizer::appendValue(const char* begin, const char* end)
{
    if (m_keepValue) {
        m_value.append(begin, end);
        limitValue();
    }
}

void HtmlTokenizer::beginReference()
{
    m_valueState = m_state;
    m_state = State::Reference;
    m_reference.clear();
}

// A named reference stopped growing at `next` (the byte after what was read, or 0 at a
// boundary that is not a character). Decodes the longest name matched, if any.
void HtmlTokenizer::endNamedReference(char next)
{
    m_state = m_valueState;
    if (m_matchLength == 0) {
        m_value += '&';
        m_value += m_reference;
        return;
    }
    const auto& entity = kHtmlEntities[m_matchIndex];
    const char after = m_matchLength < m_reference.size() ? m_reference[m_matchLength] : next;
    // In attribute values, a legacy name without ';' stays as written before '=' or an
    // alphanumeric, so query strings like "?a=1&copy=2" survive; text has no such rule.
    if (entity.name.back() != ';' && m_valueState != State::Data
        && (after == '=' || isAlnum(after))) {
        m_value += '&';
        m_value += m_reference;
        return;
    }
    m_value += entity.text;
    m_value.append(m_reference, m_matchLength);
}

void HtmlTokenizer::endNumericReference()
{
    m_state = m_valueState;
    std::uint32_t c = m_codePoint;
    if (c == 0 || c >= kCodePointCap || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    } else if (c >= 0x80 && c <= 0x9F) {
        c = kC1Replacements[c - 0x80];
    }
    appendUtf8(m_value, c);
}

// The character reference states of attribute values. Only reached when the value is kept:
// a reference never changes where a value ends, so skipped values need no decoding.
const char* HtmlTokenizer::stepReference(const char* p, const char* end)
{
    const char c = *p;
    switch (m_state) {
        case State::Reference:
            if (isAlnum(c)) {
                m_state = State::NamedReference;
                m_entityLow = 0;
                m_entityHigh = kHtmlEntities.size();
                m_matchLength = 0;
                return p;
            }
            if (c == '#') {
                m_state = State::NumericReference;
                m_reference = "#";
                return p + 1;
            }
            m_value += '&';
            m_state = m_valueState;
            return p;
        case State::NamedReference: {
            while (p < end) {
                const char n = *p;
                if (!isAlnum(n) && n != ';') {
                    endNamedReference(n);
                    return p;
                }
                // The names sharing the prefix read so far form a range of the sorted table;
                // narrow it by the next byte.
                const std::size_t k = m_reference.size();
                const auto first = kHtmlEntities.begin();
                const auto low = std::partition_point(
                    first + static_cast<std::ptrdiff_t>(m_entityLow),
                    first + static_cast<std::ptrdiff_t>(m_entityHigh),
                    [k, n](const HtmlEntity& e) { return e.name.size() <= k || e.name[k] < n; });
                const auto high =
                    std::partition_point(low,
                                         first + static_cast<std::ptrdiff_t>(m_entityHigh),
                                         [k, n](const HtmlEntity& e) { return e.name[k] == n; });
                if (low == high) {
                    endNamedReference(n);
                    return p;
                }
                m_reference += n;
                ++p;
                m_entityLow = static_cast<std::size_t>(low - first);
                m_entityHigh = static_cast<std::size_t>(high - first);
                if (low->name.size() == k + 1) {
                    m_matchLength = k + 1;
                    m_matchIndex = m_entityLow;
                }
                if (n == ';') {
                    endNamedReference(0);
                    return p;
                }
            }
            return p;
        }
        case State::NumericReference:
            if (c == 'x' || c == 'X') {
                m_reference += c;
                m_state = State::HexReferenceStart;
                return p + 1;
            }
            m_state = State::DecimalReferenceStart;
            return p;
        case State::HexReferenceStart:
        case State::DecimalReferenceStart: {
            const bool hex = m_state == State::HexReferenceStart;
            if (hex ? hexValue(c) >= 0 : isDigit(c)) {
                m_codePoint = 0;
                m_state = hex ? State::HexReference : State::DecimalReference;
                return p;
            }
            m_value += '&';
            m_value += m_reference;
            m_state = m_valueState;
            return p;
        }
        case State::HexReference:
        case State::DecimalReference: {
            const bool hex = m_state == State::HexReference;
            const std::uint32_t base = hex ? 16 : 10;
            while (p < end) {
                const int digit = hex ? hexValue(*p) : (isDigit(*p) ? *p - '0' : -1);
                if (digit < 0) {
                    endNumericReference();
                    return *p == ';' ? p + 1 : p;
                }
                m_codePoint =
                    std::min(kCodePointCap, m_codePoint * base + static_cast<std::uint32_t>(digit));
                ++p;
            }
            return p;
        }
        default:
            return p + 1;
    }
}

// The fast lane counts on 128-bit integers (every 64-bit GCC and Clang target has them).
#if defined(__SIZEOF_INT128__)
#define VELMORA_HTML_FAST_LANE 1
#endif

#if defined(VELMORA_HTML_FAST_LANE)
namespace {

// The data state's fast lane: text and tags nobody asked for that close right after their name
// (`<b>`, `</p>`, `<br>`), 64 bytes at a time, every tag of a block judged at once on bit masks.
// A tag runs from its '<' to the first byte after it that may end a name, '<' included, so that a
// tag passed over holds no other '<': each '<' before the first one that fails is then a tag a
// byte-by-byte walk meets too. Adding a bit per '<' to the mask of the bytes between carries it
// to where its tag ends, which must be '>'. A '<' that opens nothing is text: it starts no tag,
// and it ends the name of one before it as any '<' does.

__extension__ typedef unsigned __int128 TwoBlocks; // the first block in the low half

#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline TwoBlocks
twoBlocks(std::uint64_t low, std::uint64_t high)
{
    return TwoBlocks{low} | TwoBlocks{high} << 64;
}

// The verdict on the tags of `block` that begin at the '<' of `tags`, with `failed` (among
// them) known to need the state machine: see judgeTags().
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline unsigned
tagVerdict(const html::TagMarks& block,
           const html::TagMarks& next,
           std::uint64_t tags,
           std::uint64_t failed)
{
    // The byte after each '<' (a letter, or the '/' of an end tag, or the tag fails below) and
    // the name bytes after it.
    const TwoBlocks starts = TwoBlocks{tags} << 1;
    const TwoBlocks inside = ~twoBlocks(block.nameStops, next.nameStops) | starts;
    const TwoBlocks carried = inside + starts;
    const TwoBlocks ends = carried & ~inside;

    // A tag that ends anywhere but at '>', or runs past the bytes marked, fails: the last '<'
    // before that end.
    TwoBlocks wrongEnds = ends & ~twoBlocks(block.greaterThan, next.greaterThan);
    if (carried < inside) {
        wrongEnds |= TwoBlocks{1} << 127;
    }
    if (wrongEnds != 0) {
        const auto wrong = static_cast<std::uint64_t>(wrongEnds);
        const std::uint64_t before = wrong != 0 ? tags & ((wrong & -wrong) - 1) : tags;
        failed |= std::uint64_t{1} << (63 - std::countl_zero(before));
    }
    if (failed != 0) {
        return static_cast<unsigned>(std::countr_zero(failed));
    }
    // The bit width of the ends in the next block, without the branch that guards counting the
    // zeros of nothing: a quarter of the blocks or so end a tag in the next one, at random.
    const auto lastEnds = static_cast<std::uint64_t>(ends >> 64);
    const auto highest = static_cast<unsigned>(63 - std::countl_zero(lastEnds | 1));
    return 64 + highest + static_cast<unsigned>(lastEnds != 0);
}

// judgeTags() for a block where a '<' that is text failed: every '<' is looked up, and the
// tags are judged again without those that are text. Kept out of line, marking the bytes again
// rather than taking the marks from the lane's registers: pages seldom have such a '<', and
// there they are the lane's whole work.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
unsigned
judgeAroundText(const char* p, const HtmlTagInterest& interest, std::uint64_t openings)
{
    const html::TagMarks block = html::tagMarks(p);
    const html::TagMarks next = html::tagMarks(p + 64);
    std::uint64_t stops = 0;
    std::uint64_t text = 0;
    for (std::uint64_t left = block.lessThan & openings; left != 0; left &= left - 1) {
        const auto at = static_cast<unsigned>(std::countr_zero(left));
        std::uint16_t opening;
        std::memcpy(&opening, p + at + 1, sizeof opening);
        const std::uint8_t verdict = interest.opening(opening);
        stops |= static_cast<std::uint64_t>(verdict == HtmlTagInterest::kStop) << at;
        text |= static_cast<std::uint64_t>(verdict == HtmlTagInterest::kText) << at;
    }
    return tagVerdict(block, next, block.lessThan & ~text, stops);
}

// Judges the tags that begin in `block` (at p), with `next` marking the 64 bytes after it.
// Returns the first '<' that needs the state machine (0-63), or 64 and how many bytes of the
// next block the last tag takes (they hold no '<'). With `openings`, only the '<' it marks may
// open a wanted tag (see html::openingsAvx512()), and only those are looked up one by one.
// Every '<' is first judged as if it began a tag, and a '<' that is text fails; only when the
// first to fail is text are they judged again without it (judgeAroundText()), so that the
// usual block waits for no look before its carry.
template <bool kOpenings = false>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline unsigned
judgeTags(const html::TagMarks& block,
          const html::TagMarks& next,
          const char* p,
          const HtmlTagInterest& interest,
          std::uint64_t openings = ~std::uint64_t{0})
{
    // The tags wanted, or that are no plain tag, by their '<'. A block holds a few tags: the
    // first six are looked at without a branch (an empty look changes nothing), which spares
    // the loop's unpredictable end.
    std::uint64_t failed = 0;
    std::uint64_t left = block.lessThan;
    const auto look = [&failed, &left, p, &interest] {
        // The top bit stands in when none is left, so that counting needs no branch; what that
        // look finds is dropped below unless a '<' is there, which at worst leaves a tag to the
        // state machine that the lane could have passed over.
        const auto at = static_cast<unsigned>(std::countr_zero(left | std::uint64_t{1} << 63));
        std::uint16_t opening;
        std::memcpy(&opening, p + at + 1, sizeof opening);
        failed |= static_cast<std::uint64_t>(interest.mayWant(opening)) << at;
        left &= left - 1;
    };
    if constexpr (kOpenings) {
        // A block holds a wanted tag now and then, seldom two: the first look is made
        // whether there is one or not (an empty look changes nothing), which spares a branch.
        left &= openings;
        look();
        while (left != 0 && failed == 0) {
            look();
        }
    } else {
        look();
        look();
        look();
        look();
        look();
        look();
        // Past a '<' that fails, the others cannot change the verdict.
        while (left != 0 && failed == 0) {
            look();
        }
    }
    const unsigned verdict = tagVerdict(block, next, block.lessThan, failed & block.lessThan);
    if (verdict < 64 && opensNothing(p[verdict + 1])) {
        return judgeAroundText(p, interest, openings);
    }
    return verdict;
}

// Steps over blocks while every tag in them can be passed over. Returns the first '<' that
// needs the state machine, or where fewer than 128 bytes are left. The marks are made 16 bytes
// at a time with SSE2, or byte by byte.
template <html::TagMarks (*kMarks)(const char*)>
const char* skipTags(const char* p, const char* end, const HtmlTagInterest& interest)
{
    html::TagMarks block = kMarks(p);
    for (;;) {
        const html::TagMarks next = kMarks(p + 64);
        const unsigned verdict = judgeTags(block, next, p, interest);
        if (verdict < 64) {
            return p + verdict;
        }
        p += 64;
        if (end - p < 128) {
            return p + (verdict - 64);
        }
        block = next;
    }
}

#if defined(VELMORA_HTML_AVX2)
// The same with the marks made on 32-byte registers.
__attribute__((target("avx2"))) const char*
skipTagsAvx2(const char* p, const char* end, const HtmlTagInterest& interest)
{
    html::TagMarks block = html::tagMarksAvx2(p);
    for (;;) {
        const html::TagMarks next = html::tagMarksAvx2(p + 64);
        const unsigned verdict = judgeTags(block, next, p, interest);
        if (verdict < 64) {
            return p + verdict;
        }
        p += 64;
        if (end - p < 128) {
            return p + (verdict - 64);
        }
        block = next;
    }
}
#endif

#if defined(VELMORA_HTML_AVX512)
// The same with the marks made on one 64-byte register, and the openings of wanted tags found
// there too.
VELMORA_HTML_AVX512_TARGET const char*
skipTagsAvx512(const char* p, const char* end, const HtmlTagInterest& interest)
{
    const html::OpeningGroups groups{interest.firstGroups.data(),
                                     interest.secondGroups.data(),
                                     interest.groupsAfterOther,
                                     HtmlTagInterest::kEndTagGroup};
    html::TagMarks block = html::tagMarksAvx512(p);
    for (;;) {
        const html::TagMarks next = html::tagMarksAvx512(p + 64);
        const std::uint64_t openings = html::openingsAvx512(p, groups);
        const unsigned verdict = judgeTags<true>(block, next, p, interest, openings);
        if (verdict < 64) {
            return p + verdict;
        }
        p += 64;
        if (end - p < 128) {
            return p + (verdict - 64);
        }
        block = next;
    }
}
#endif

} // namespace
#endif

// Returns the first '<' that needs the state machine, or where too few bytes are left to look
// ahead.
const char* HtmlTokenizer::skipIgnoredTags(const char* p, const char* end) const
{
#if defined(VELMORA_HTML_FAST_LANE)
    const HtmlTagInterest& interest = *m_interest;
    if (interest.everything || end - p < 128) {
        return p;
    }
    const html::LaneWidth width = html::laneWidthLimit.load(std::memory_order_relaxed);
#if defined(VELMORA_HTML_AVX512)
    if (width >= html::LaneWidth::Avx512 && html::hasAvx512()) {
        return skipTagsAvx512(p, end, interest);
    }
#endif
#if defined(VELMORA_HTML_AVX2)
    if (width >= html::LaneWidth::Avx2 && html::hasAvx2()) {
        return skipTagsAvx2(p, end, interest);
    }
#endif
    if (width == html::LaneWidth::Plain) {
        return skipTags<html::plainTagMarks>(p, end, interest);
    }
    return skipTags<html::tagMarks>(p, end, interest);
#else
    static_cast<void>(end);
    return p;
#endif
}

// The attributes of a tag, from the byte after the white space that ended its name up to its
// '>', in one loop that reads them as the attribute states would. Anything less common (a '/',
// a name that begins with '=', a character reference or NUL in a value, the end of the chunk)
// leaves the rest to the state machine, in the state reached.
const char* HtmlTokenizer::readAttributes(const char* p, const char* end)
{
    const bool report = !m_endTag && wanted();
    for (;;) {
        // Before an attribute's name.
        while (p < end && isSpace(*p)) {
            ++p;
        }
        if (p == end || *p == '/' || *p == '=') {
            m_state = State::BeforeAttributeName;
            return p;
        }
        if (*p == '>') {
            emitTag();
            return p + 1;
        }
        if (report) {
            beginAttribute();
            const char* const run = p;
            // A short name whole in the chunk is lower-cased on the stack, not kept; sixteen
            // bytes from it are lowered and searched for its end in one go.
            char lowered[16];
            std::size_t length = 16;
            if (end - run >= 16) {
                const unsigned stops = html::lowerSixteen(run, lowered);
                if (stops != 0) {
                    length = static_cast<std::size_t>(std::countr_zero(stops));
                    p = run + length;
                }
            }
            if (length == 16
                || (kNameBytes[static_cast<unsigned char>(*p)] & kEndsAttributeName) == 0) {
                p = findNameEnd(run, end);
                length = static_cast<std::size_t>(p - run);
                if (end - run < 16) {
                    for (std::size_t i = 0; i < std::min<std::size_t>(length, 16); ++i) {
                        lowered[i] = toLower(run[i]);
                    }
                }
            }
            if (p < end && *p != '\0' && length <= 16 && length <= m_nameLimit) {
                m_keepValue = m_handler.attributeName({lowered, length});
                m_value.clear();
            } else {
                p = readName(m_attributeName, run, end, true);
                if (p == end) {
                    m_state = State::AttributeName;
                    return p;
                }
                endAttributeName();
            }
        } else {
            // Nobody asks for this name or its value: step over them.
            while (p < end
                   && ((kNameBytes[static_cast<unsigned char>(*p)] & kEndsAttributeName) == 0
                       || *p == '\0')) {
                ++p;
            }
            if (p == end) {
                m_state = State::AttributeName;
                return p;
            }
        }
        // After the name.
        while (p < end && isSpace(*p)) {
            ++p;
        }
        if (p == end || *p == '/') {
            m_state = State::AfterAttributeName;
            return p;
        }
        if (*p == '>') {
            emitTag();
            return p + 1;
        }
        if (*p != '=') {
            continue; // the next attribute's name
        }
        ++p;
        while (p < end && isSpace(*p)) {
            ++p;
        }
        if (p == end) {
            m_state = State::BeforeAttributeValue;
            return p;
        }
        const char c = *p;
        if (c == '>') {
            emitTag();
            return p + 1;
        }
        if (c == '"' || c == '\'') {
            ++p;
            // A wanted value is also searched for bytes at or below 0x20: most values have
            // none, and then nothing needs to look at them again to clean them.
            const char* hit = m_keepValue ? html::findLowOrAnyOfSoon(p, end, c, '&', c)
                                          : html::findSoonByte(p, end, c);
            bool plain = true;
            if (m_keepValue && hit < end && *hit != c && *hit != '&' && *hit != '\0') {
                plain = false;
                hit = findAnyOfThree(hit + 1, end, c, '&', '\0');
            }
            if (hit == end || *hit != c) {
                appendValue(p, hit);
                m_state = c == '"' ? State::ValueDoubleQuoted : State::ValueSingleQuoted;
                return hit;
            }
            if (m_keepValue) {
                endAttributeInChunk(p, hit, plain);
            }
            p = hit + 1;
            // After the closing quote: white space or not, the next name begins after it.
            if (p == end || *p == '/') {
                m_state = State::AfterValueQuoted;
                return p;
            }
            if (*p == '>') {
                emitTag();
                return p + 1;
            }
            continue;
        }
        const char* const run = p;
        // C0 controls other than white space and NUL belong to the value.
        bool plain = true;
        for (p = html::findLowOrAnyOfSoon(p, end, '>', '&', '>');
             p < end && *p != '\0' && !isSpace(*p) && *p != '>' && *p != '&';
             p = findLowOrAnyOf(p + 1, end, '>', '&', '>')) {
            plain = false;
        }
        if (p == end || *p == '&' || *p == '\0') {
            appendValue(run, p);
            m_state = State::ValueUnquoted;
            return p;
        }
        if (m_keepValue) {
            endAttributeInChunk(run, p, plain);
        } else if (*p != '>') {
            endAttribute();
        }
        if (*p == '>') {
            emitTag();
            return p + 1;
        }
        ++p;
    }
}

// Runs the state machine over at least one byte of [p, end), or changes state to reconsume
// the byte at p; returns where to go on. Inlined into feed()'s loop, which then keeps its
// registers from one state to the next instead of a call per state.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline const char*
HtmlTokenizer::step(const char* p, const char* end)
{
    const char c = *p;
    const auto offset = [this](const char* at) {
        return m_consumed + static_cast<std::uint64_t>(at - m_chunkBegin);
    };
    switch (m_state) {
        case State::Data:
            if (m_text != nullptr && !m_value.empty()) {
                // Back from a character reference in text.
                m_text->append(m_value);
                m_value.clear();
            }
            // The common tags (`<b>`, `</p>`, `<br>`) are read here without leaving the loop;
            // anything else goes through the states one by one.
            for (;;) {
                const char* lt;
                if (m_text != nullptr) {
                    lt = findEitherByte(p, end, '<', '&');
                    m_text->append({p, static_cast<std::size_t>(lt - p)});
                    if (lt == end) {
                        return end;
                    }
                    if (*lt == '&') {
                        m_value.clear();
                        beginReference();
                        return lt + 1;
                    }
                } else {
                    if (m_interest != nullptr) {
                        p = skipIgnoredTags(p, end);
                    }
                    lt = findNearByte(p, end, '<');
                    if (lt == end) {
                        return end;
                    }
                }
                p = lt + 1;
                const bool endTag = p < end && *p == '/';
                if (p + endTag >= end || !isAlpha(p[endTag])) {
                    if (p < end && opensNothing(*p)) {
                        // Text, as the tag open state would find it: the byte after it is
                        // read in the data state again. On a page of stray '<' this is every
                        // other byte, so it goes through no state.
                        if (m_text != nullptr) {
                            m_text->append({lt, 1});
                        }
                        continue;
                    }
                    m_lessThanOffset = offset(lt);
                    m_state = State::TagOpen;
                    return p;
                }
                const char* const name = p + endTag;
                const char* nameEnd = name;
                if (m_interest != nullptr) {
                    if (end - name >= 16) {
                        // Sixteen bytes at once: tag names are short.
                        const unsigned stops = html::nameStopsAhead(name);
                        nameEnd = stops != 0 ? name + std::countr_zero(stops) : end;
                    } else {
                        while (nameEnd < end
                               && (kNameBytes[static_cast<unsigned char>(*nameEnd)] & kEndsTagName)
                                      == 0) {
                            ++nameEnd;
                        }
                    }
                    if (nameEnd < end && *nameEnd == '>'
                        && !m_interest->wants(
                            toLower(*name), static_cast<std::size_t>(nameEnd - name), endTag)) {
                        p = nameEnd + 1;
                        continue;
                    }
                }
                m_lessThanOffset = offset(lt);
                beginTag(endTag, m_lessThanOffset);
                m_state = State::TagName;
                if (nameEnd > name && nameEnd < end && *nameEnd != '\0'
                    && (kNameBytes[static_cast<unsigned char>(*nameEnd)] & kEndsTagName) != 0
                    && static_cast<std::size_t>(nameEnd - name) <= m_nameLimit) {
                    // The name was found above, whole: keep it without a second look.
                    // Byte by byte: the names that come here are short, and an assign() of a
                    // few bytes costs more than they do.
                    for (const char* at = name; at < nameEnd; ++at) {
                        m_name.push_back(toLower(*at));
                    }
                    p = nameEnd;
                } else {
                    p = readName(m_name, name, end, false);
                    if (p == end) {
                        return p;
                    }
                }
                if (*p == '/') {
                    m_state = State::SelfClosingStartTag;
                    return p + 1;
                }
                if (*p != '>') {
                    p = readAttributes(p + 1, end);
                    if (m_state != State::Data) {
                        return p;
                    }
                    continue;
                }
                emitTag();
                ++p;
                if (m_state != State::Data) {
                    return p;
                }
            }
        case State::Rcdata:
        case State::Rawtext:
        case State::ScriptData: {
            const char* lt = findByte(p, end, '<');
            if (lt == end) {
                return end;
            }
            m_textState = m_state;
            m_state = m_state == State::ScriptData ? State::ScriptLessThan : State::TextLessThan;
            return lt + 1;
        }
        case State::Plaintext:
            return end;

        case State::TagOpen:
            if (c == '!') {
                m_state = State::MarkupDeclarationOpen;
                m_declarationMatched = 0;
                return p + 1;
            }
            if (c == '/') {
                m_state = State::EndTagOpen;
                return p + 1;
            }
            if (isAlpha(c)) {
                beginTag(false, m_lessThanOffset);
                m_state = State::TagName;
                return p;
            }
            m_state = c == '?' ? State::BogusComment : State::Data;
            if (m_text != nullptr && c != '?') {
                m_text->append("<");
            }
            return p;
        case State::EndTagOpen:
            if (isAlpha(c)) {
                beginTag(true, m_lessThanOffset);
                m_state = State::TagName;
                return p;
            }
            m_state = c == '>' ? State::Data : State::BogusComment;
            return c == '>' ? p + 1 : p;
        case State::TagName:
            p = readName(m_name, p, end, false);
            if (p == end) {
                return p;
            }
            if (*p == '>') {
                emitTag();
            } else {
                m_state = *p == '/' ? State::SelfClosingStartTag : State::BeforeAttributeName;
            }
            return p + 1;

        case State::TextLessThan:
            if (c == '/') {
                m_state = State::TextEndTagOpen;
                return p + 1;
            }
            m_state = m_textState;
            return p;
        case State::TextEndTagOpen:
            if (isAlpha(c)) {
                beginTag(true, 0);
                m_state = State::TextEndTagName;
                return p;
            }
            m_state = m_textState;
            return p;
        case State::TextEndTagName:
            if (isAlpha(c)) {
                appendNameByte(m_name, c);
                return p + 1;
            }
            if (appropriateEndTag()) {
                if (isSpace(c)) {
                    m_state = State::BeforeAttributeName;
                    return p + 1;
                }
                if (c == '/') {
                    m_state = State::SelfClosingStartTag;
                    return p + 1;
                }
                if (c == '>') {
                    emitTag();
                    return p + 1;
                }
            }
            m_state = m_textState;
            return p;

        case State::ScriptLessThan:
            if (c == '/') {
                m_textState = State::ScriptData;
                m_state = State::TextEndTagOpen;
                return p + 1;
            }
            if (c == '!') {
                m_state = State::ScriptEscapeStart;
                return p + 1;
            }
            m_state = State::ScriptData;
            return p;
        case State::ScriptEscapeStart:
            m_state = c == '-' ? State::ScriptEscapeStartDash : State::ScriptData;
            return c == '-' ? p + 1 : p;
        case State::ScriptEscapeStartDash:
            m_state = c == '-' ? State::ScriptEscapedDashDash : State::ScriptData;
            return c == '-' ? p + 1 : p;
        case State::ScriptEscaped: {
            const char* hit = findEitherByte(p, end, '-', '<');
            if (hit == end) {
                return end;
            }
            m_state = *hit == '-' ? State::ScriptEscapedDash : State::ScriptEscapedLessThan;
            return hit + 1;
        }
        case State::ScriptEscapedDash:
        case State::ScriptEscapedDashDash:
            if (c == '-') {
                m_state = State::ScriptEscapedDashDash;
            } else if (c == '<') {
                m_state = State::ScriptEscapedLessThan;
            } else if (c == '>' && m_state == State::ScriptEscapedDashDash) {
                m_state = State::ScriptData;
            } else {
                m_state = State::ScriptEscaped;
            }
            return p + 1;
        case State::ScriptEscapedLessThan:
            if (c == '/') {
                m_textState = State::ScriptEscaped;
                m_state = State::TextEndTagOpen;
                return p + 1;
            }
            if (isAlpha(c)) {
                m_scriptMatched = 0;
                m_scriptMismatch = false;
                m_state = State::ScriptDoubleEscapeStart;
                return p;
            }
            m_state = State::ScriptEscaped;
            return p;
        case State::ScriptDoubleEscapeStart:
        case State::ScriptDoubleEscapeEnd: {
            const bool start = m_state == State::ScriptDoubleEscapeStart;
            const State inside = start ? State::ScriptEscaped : State::ScriptDoubleEscaped;
            if (isSpace(c) || c == '/' || c == '>') {
                const bool script = !m_scriptMismatch && m_scriptMatched == 6;
                m_state = script == start ? State::ScriptDoubleEscaped : State::ScriptEscaped;
                return p + 1;
            }
            if (isAlpha(c)) {
                constexpr std::string_view kScript = "script";
                if (m_scriptMatched < kScript.size() && toLower(c) == kScript[m_scriptMatched]) {
                    ++m_scriptMatched;
                } else {
                    m_scriptMismatch = true;
                }
                return p + 1;
            }
            m_state = inside;
            return p;
        }
        case State::ScriptDoubleEscaped: {
            const char* hit = findEitherByte(p, end, '-', '<');
            if (hit == end) {
                return end;
            }
            m_state =
                *hit == '-' ? State::ScriptDoubleEscapedDash : State::ScriptDoubleEscapedLessThan;
            return hit + 1;
        }
        case State::ScriptDoubleEscapedDash:
        case State::ScriptDoubleEscapedDashDash:
            if (c == '-') {
                m_state = State::ScriptDoubleEscapedDashDash;
            } else if (c == '<') {
                m_state = State::ScriptDoubleEscapedLessThan;
            } else if (c == '>' && m_state == State::ScriptDoubleEscapedDashDash) {
                m_state = State::ScriptData;
            } else {
                m_state = State::ScriptDoubleEscaped;
            }
            return p + 1;
        case State::ScriptDoubleEscapedLessThan:
            if (c == '/') {
                m_scriptMatched = 0;
                m_scriptMismatch = false;
                m_state = State::ScriptDoubleEscapeEnd;
                return p + 1;
            }
            m_state = State::ScriptDoubleEscaped;
            return p;

        case State::BeforeAttributeName:
            while (p < end && isSpace(*p)) {
                ++p;
            }
            if (p == end) {
                return p;
            }
            if (*p == '/' || *p == '>') {
                m_state = State::AfterAttributeName;
                return p;
            }
            beginAttribute();
            m_state = State::AttributeName;
            if (*p == '=') {
                appendNameByte(m_attributeName, '=');
                return p + 1;
            }
            return p;
        case State::AttributeName:
            if (m_endTag || !wanted()) {
                // Nobody asks for this name: step over it without keeping it.
                while (p < end
                       && (kNameBytes[static_cast<unsigned char>(*p)] & kEndsAttributeName) == 0) {
                    ++p;
                }
                if (p < end && *p == '\0') {
                    return p + 1;
                }
            } else {
                p = readName(m_attributeName, p, end, true);
            }
            if (p == end) {
                return p;
            }
            endAttributeName();
            if (*p == '=') {
                m_state = State::BeforeAttributeValue;
                return p + 1;
            }
            m_state = State::AfterAttributeName;
            return p;
        case State::AfterAttributeName:
            if (isSpace(c)) {
                return p + 1;
            }
            if (c == '/') {
                m_state = State::SelfClosingStartTag;
                return p + 1;
            }
            if (c == '=') {
                m_state = State::BeforeAttributeValue;
                return p + 1;
            }
            if (c == '>') {
                emitTag();
                return p + 1;
            }
            beginAttribute();
            m_state = State::AttributeName;
            return p;
        case State::BeforeAttributeValue:
            if (isSpace(c)) {
                return p + 1;
            }
            if (c == '"' || c == '\'') {
                m_state = c == '"' ? State::ValueDoubleQuoted : State::ValueSingleQuoted;
                return p + 1;
            }
            if (c == '>') {
                emitTag();
                return p + 1;
            }
            m_state = State::ValueUnquoted;
            return p;
        case State::ValueDoubleQuoted:
        case State::ValueSingleQuoted: {
            const char quote = m_state == State::ValueDoubleQuoted ? '"' : '\'';
            if (!m_keepValue) {
                const char* hit = findByte(p, end, quote);
                if (hit == end) {
                    return end;
                }
                m_state = State::AfterValueQuoted;
                return hit + 1;
            }
            const char* hit = findAnyOfThree(p, end, quote, '&', '\0');
            m_value.append(p, hit);
            limitValue();
            if (hit == end) {
                return end;
            }
            if (*hit == quote) {
                endAttribute();
                m_state = State::AfterValueQuoted;
            } else if (*hit == '&') {
                beginReference();
            } else {
                m_value += kReplacement;
            }
            return hit + 1;
        }
        case State::ValueUnquoted: {
            const char* const run = p;
            while (p < end && !isSpace(*p) && *p != '>' && *p != '&' && *p != '\0') {
                ++p;
            }
            appendValue(run, p);
            if (p == end) {
                return p;
            }
            if (isSpace(*p)) {
                endAttribute();
                m_state = State::BeforeAttributeName;
            } else if (*p == '>') {
                emitTag();
            } else if (m_keepValue) {
                if (*p == '&') {
                    beginReference();
                } else {
                    m_value += kReplacement;
                }
            }
            return p + 1;
        }
        case State::AfterValueQuoted:
            if (isSpace(c)) {
                m_state = State::BeforeAttributeName;
                return p + 1;
            }
            if (c == '/') {
                m_state = State::SelfClosingStartTag;
                return p + 1;
            }
            if (c == '>') {
                emitTag();
                return p + 1;
            }
            m_state = State::BeforeAttributeName;
            return p;
        case State::SelfClosingStartTag:
            if (c == '>') {
                m_selfClosing = true;
                emitTag();
                return p + 1;
            }
            m_state = State::BeforeAttributeName;
            return p;

        case State::BogusComment:
        case State::Doctype: {
            const char* gt = findByte(p, end, '>');
            if (gt == end) {
                return end;
            }
            m_state = State::Data;
            return gt + 1;
        }
        case State::MarkupDeclarationOpen: {
            // Which of "--", "DOCTYPE" (any case) or "[CDATA[" the bytes so far begin; none of
            // their bytes is '>', so a mismatch simply goes on as a bogus comment.
            if (m_declarationMatched == 0) {
                m_declarationFirst = c;
            }
            std::string_view expected;
            if (m_declarationFirst == '-') {
                expected = "--";
            } else if (m_declarationFirst == '[') {
                expected = "[CDATA[";
            } else if (m_declarationFirst == 'd' || m_declarationFirst == 'D') {
                expected = "doctype";
            }
            const char got = expected == "doctype" ? toLower(c) : c;
            if (expected.empty() || got != expected[m_declarationMatched]) {
                m_state = State::BogusComment;
                return p;
            }
            if (++m_declarationMatched < expected.size()) {
                return p + 1;
            }
            if (expected == "--") {
                m_state = State::CommentStart;
            } else if (expected == "doctype") {
                m_state = State::Doctype;
            } else {
                m_state = m_handler.cdataAllowed() ? State::Cdata : State::BogusComment;
            }
            return p + 1;
        }
        case State::CommentStart:
            if (c == '-') {
                m_state = State::CommentStartDash;
                return p + 1;
            }
            if (c == '>') {
                m_state = State::Data;
                return p + 1;
            }
            m_state = State::Comment;
            return p;
        case State::CommentStartDash:
            if (c == '-') {
                m_state = State::CommentEnd;
                return p + 1;
            }
            if (c == '>') {
                m_state = State::Data;
                return p + 1;
            }
            m_state = State::Comment;
            return p;
        case State::Comment: {
            // "<!--" inside a comment only raises parse errors: it never moves the comment's end.
            const char* dash = findByte(p, end, '-');
            if (dash == end) {
                return end;
            }
            m_state = State::CommentEndDash;
            return dash + 1;
        }
        case State::CommentEndDash:
            m_state = c == '-' ? State::CommentEnd : State::Comment;
            return c == '-' ? p + 1 : p;
        case State::CommentEnd:
            if (c == '>') {
                m_state = State::Data;
            } else if (c == '!') {
                m_state = State::CommentEndBang;
            } else if (c != '-') {
                m_state = State::Comment;
                return p;
            }
            return p + 1;
        case State::CommentEndBang:
            if (c == '-') {
                m_state = State::CommentEndDash;
            } else if (c == '>') {
                m_state = State::Data;
            } else {
                m_state = State::Comment;
                return p;
            }
            return p + 1;

        case State::Cdata: {
            const char* bracket = findByte(p, end, ']');
            if (m_text != nullptr) {
                m_text->append({p, static_cast<std::size_t>(bracket - p)});
            }
            if (bracket == end) {
                return end;
            }
            m_state = State::CdataBracket;
            return bracket + 1;
        }
        case State::CdataBracket:
            if (c != ']' && m_text != nullptr) {
                m_text->append("]");
            }
            m_state = c == ']' ? State::CdataEnd : State::Cdata;
            return c == ']' ? p + 1 : p;
        case State::CdataEnd:
            // "]]" and what follows: the first ']' of three is text, and so is "]]" before
            // anything but '>'.
            if (c == '>') {
                m_state = State::Data;
            } else if (c == ']') {
                if (m_text != nullptr) {
                    m_text->append("]");
                }
            } else {
                if (m_text != nullptr) {
                    m_text->append("]]");
                }
                m_state = State::Cdata;
                return p;
            }
            return p + 1;

        default:
            return stepReference(p, end);
    }
}

void HtmlTokenizer::feed(std::string_view chunk)
{
    m_chunkBegin = chunk.data();
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    while (p < end) {
        p = step(p, end);
    }
    m_consumed += chunk.size();
}

} // namespace velmora

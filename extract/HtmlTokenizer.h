#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "HtmlAnchorText.h"

namespace velmora {

// Lets go of a buffer that a huge value (a link, say) grew, so that a tokenizer or scanner kept
// for the next input keeps no memory of it; a buffer of usual size stays for reuse.
inline void releaseIfHuge(std::string& buffer)
{
    if (buffer.capacity() > 64 * 1024) {
        std::string().swap(buffer);
    }
}

// How the bytes after a start tag are read. Browsers switch modes from the tree builder, not
// from the tokenizer, so whoever builds on the tokenizer picks the mode after each start tag.
enum class HtmlTextMode {
    Data,       // ordinary markup
    Rcdata,     // title, textarea: text up to the matching end tag
    Rawtext,    // style, xmp, iframe, noembed, noframes
    ScriptData, // script, with its escaped and double-escaped states
    Plaintext,  // everything to the end of the input is text
    Cdata,      // inside <![CDATA[ ... ]]> (foreign content only)
};

// Receives the tokens a layer above needs. Text, comments and DOCTYPEs are skipped as they
// stream past. Views are valid only during the call.
class HtmlTokenHandler
{
public:
    virtual ~HtmlTokenHandler() = default;

    // The name of an attribute of the current tag is complete (ASCII lower-cased, NUL as
    // U+FFFD). Return true to receive its value; false skips it without decoding anything.
    // Duplicates are the handler's to drop: the tokenizer keeps no list of attributes.
    virtual bool attributeName(std::string_view name) = 0;
    // The value of an attribute accepted by attributeName(): character references decoded as in
    // attribute values, NUL as U+FFFD, every other byte unchanged. Empty for `<a href>`. The
    // handler may take the bytes (swap them out), so that a long value is never held twice.
    virtual void attributeValue(std::string& value) = 0;
    // The same for a value that lies whole in the chunk being fed, as written (no character
    // reference, no NUL): the view stays valid until feed() returns, so the common value is
    // never copied. `plain` says it holds no byte at or below 0x20 (no white space, no C0
    // control). By default it is copied and passed to attributeValue().
    virtual void attributeValueInChunk(std::string_view value, bool plain)
    {
        static_cast<void>(plain);
        std::string copy(value);
        attributeValue(copy);
    }
    // A start tag closed with '>'; returns the mode its content is read in.
    virtual HtmlTextMode startTag(std::string_view name, bool selfClosing) = 0;
    virtual void endTag(std::string_view name) = 0;
    // Whether `<![CDATA[` opens a CDATA section at this point (browsers allow it only in
    // foreign content); otherwise it is a bogus comment.
    virtual bool cdataAllowed() { return false; }
};

// The tags a handler listens to, as a cheap superset: start tags by length and first letter, and
// every '<' by the two bytes after it. Others are still read (their attributes can hide '>' in
// quotes) but never reported, which keeps the common `<b>`, `</b>` and `<br>` cheap. With
// `everything` set, every tag is reported.
struct HtmlTagInterest
{
    bool everything = true;
    // By [end tag][name length]: bit (letter - 'a') of the first letters wanted; lengths 1 to 16.
    std::uint32_t firstLetters[2][17] = {};

    // What the fast lane does with a '<', by the two bytes after it (see opening()).
    static constexpr std::uint8_t kPassOver = 0; // a tag nobody wants, or a bogus comment
    static constexpr std::uint8_t kStop = 1;     // for the state machine
    static constexpr std::uint8_t kText = 2;     // a '<' that opens nothing

    HtmlTagInterest()
    {
        // After '<', a byte other than a letter, '/', '!' or '?' opens nothing: the '<' is text.
        // "<?", "<!" and "</" before anything but a letter open a bogus comment (or "</>"
        // nothing) that ends at the first '>', which the lane checks as it checks a tag's end;
        // only "<!-" and "<![" may open markup that ends elsewhere. The table holds, for each
        // second byte, a byte per first byte.
        std::uint8_t others[256] = {};
        for (unsigned first = 0; first < 256; ++first) {
            const bool opens = isLetter(first) || first == '/' || first == '!' || first == '?';
            others[first] = opens ? kPassOver : kText;
        }
        for (unsigned second = 0; second < 256; ++second) {
            std::copy(std::begin(others), std::end(others), m_pairs.begin() + second * 256);
            if (second == '-' || second == '[') {
                markPair('!', second);
            }
        }
    }

    void addStartTag(std::string_view name) { add(name, false); }
    void addEndTag(std::string_view name) { add(name, true); }
    bool wants(std::string_view name, bool endTag) const
    {
        return name.empty() || wants(name[0], name.size(), endTag);
    }
    // The same from a name's lower-cased first letter and length.
    bool wants(char first, std::size_t length, bool endTag) const
    {
        if (everything) {
            return true;
        }
        if (length > 16) {
            return false;
        }
        const auto bit = static_cast<unsigned>(first - 'a');
        return bit < 26 && ((firstLetters[static_cast<unsigned>(endTag)][length] >> bit) & 1u) != 0;
    }
    // What the two bytes after a '<' (the first of them lowest) make of it, without looking at
    // `everything`: kStop where they may open a tag that is wanted or markup that does not end
    // at the first '>', kText where the '<' opens nothing, else kPassOver. One look in a table,
    // as the fast lane asks it of every '<'.
    std::uint8_t opening(std::uint16_t opening) const { return m_pairs[opening]; }
    // Whether the lane must look at the '<' one by one: to stop there, or to pass it as text.
    bool mayWant(std::uint16_t opening) const { return m_pairs[opening] != kPassOver; }

    // The same question asked of many '<' at once, on bit sets a vector unit can look up: a
    // superset of mayWant(), so that only the openings it lets through need the exact look.
    // Letters are indexed 0-25 in either case. A start tag name's first letter stands for a
    // group, one of seven bits (letters share a bit beyond seven), the bit end tags use is the
    // eighth; the second byte of an opening lists the groups it may continue.
    //   - a byte that is no letter and no '/' after '<': always let through;
    //   - '/' then no letter: always; '/' then a letter: if its kEndTagGroup bit is set;
    //   - a letter then a letter: if firstGroups and secondGroups share a bit;
    //   - a letter then anything else: if firstGroups[first] shares a bit with
    //     groupsAfterOther.
    static constexpr std::uint8_t kEndTagGroup = 0x80;
    std::array<std::uint8_t, 64> firstGroups = {};  // by letter; unused past 25
    std::array<std::uint8_t, 64> secondGroups = {}; // by letter; unused past 25
    std::uint8_t groupsAfterOther = 0;

    // The superset itself, byte by byte: for the tests to hold the vector lookup against.
    bool mayWantByGroups(std::uint16_t opening) const
    {
        const unsigned first = opening & 0xFFu;
        const unsigned second = opening >> 8;
        const auto letterIndex = [](unsigned c) { return (c | 0x20u) - 'a'; };
        const unsigned seconds =
            isLetter(second) ? secondGroups[letterIndex(second)] : groupsAfterOther;
        if (first == '/') {
            return !isLetter(second) || (seconds & kEndTagGroup) != 0;
        }
        if (!isLetter(first)) {
            return true;
        }
        return (firstGroups[letterIndex(first)] & seconds & ~kEndTagGroup) != 0;
    }

private:
    static bool isLetter(unsigned c) { return (c | 0x20u) - 'a' < 26u; }

    void markPair(unsigned first, unsigned second) { m_pairs[first | second << 8] = kStop; }

    void add(std::string_view name, bool endTag)
    {
        everything = false;
        firstLetters[static_cast<unsigned>(endTag)][name.size()] |= 1u << (name[0] - 'a');
        addGroups(name, endTag);
        // Both cases of the first letter; after it, the second letter in both cases, or any
        // byte that ends a name. An end tag goes by its first letter alone.
        const auto upper = static_cast<unsigned>(name[0] - 'a' + 'A');
        for (const unsigned first : {static_cast<unsigned>(name[0]), upper}) {
            for (unsigned second = 0; second < 256; ++second) {
                const bool endsName = second <= 0x20 || second == '/' || second == '>';
                if (endTag) {
                    if (second == first) {
                        markPair('/', second);
                    }
                } else if (name.size() == 1 ? endsName
                                            : (second | 0x20u) == static_cast<unsigned>(name[1])) {
                    markPair(first, second);
                }
            }
        }
    }

    // Keeps the group bits a superset of the pairs add() marks: whatever byte a pair's
    // second is, the bits looked at for it include the name's group.
    void addGroups(std::string_view name, bool endTag)
    {
        const auto first = static_cast<unsigned>(name[0] - 'a');
        if (endTag) {
            secondGroups[first] |= kEndTagGroup;
            return;
        }
        if (firstGroups[first] == 0) {
            firstGroups[first] = static_cast<std::uint8_t>(1u << (m_groupsUsed++ % 7));
        }
        const std::uint8_t group = firstGroups[first];
        if (name.size() > 1 && isLetter(static_cast<unsigned char>(name[1]))) {
            secondGroups[(static_cast<unsigned>(name[1]) | 0x20u) - 'a'] |= group;
        } else {
            groupsAfterOther |= group;
        }
    }

    unsigned m_groupsUsed = 0;
    // A byte per opening: one look, where a bit would take a shift and a mask more.
    std::vector<std::uint8_t> m_pairs = std::vector<std::uint8_t>(65536);
};

// The tokenizer of HTML as browsers run it (scripting off), fed in chunks of any size. It
// holds at most the tag being read and the values its handler asked for; a tag still open when
// the input ends is dropped, as browsers drop it. Carriage returns count as line feeds.
//
// On request it also hands the character data of ordinary markup (the data state and CDATA
// sections, not the text modes) to an HtmlAnchorText: references decoded as in text, NUL
// dropped.
class HtmlTokenizer
{
public:
    // Tag and attribute names longer than `nameLimit` bytes are cut there (a cut name is never
    // a name anyone asks for), so hostile names cost no memory.
    explicit HtmlTokenizer(HtmlTokenHandler& handler, std::size_t nameLimit = SIZE_MAX);

    void feed(std::string_view chunk);
    // Ends the input; the tokenizer is then ready for a new one, in the data state.
    void finish();
    // Starts the next input in `mode`, as if `lastStartTag` had been the last start tag.
    void reset(HtmlTextMode mode = HtmlTextMode::Data, std::string_view lastStartTag = {});
    // The input fed next begins `offset` bytes into the file, for a scan that starts part-way
    // through; tagOffset() counts from the file's start.
    void startAt(std::uint64_t offset) { m_consumed = offset; }
    // Between tokens in the data state, collecting no text: nothing read so far can change how
    // the bytes that follow are read, so a tokenizer fresh from reset() would read them alike.
    bool atRest() const;
    // Reports only the tags `interest` wants (it must outlive the tokenizer; null: every tag).
    void setInterest(const HtmlTagInterest* interest) { m_interest = interest; }
    // Gives the text from here on to `text` (null: to nobody, as by default). A handler may
    // switch it from within its calls; finish() and reset() switch it off.
    void collectText(HtmlAnchorText* text) { m_text = text; }
    // From attributeName(), for the attribute it accepts: keeps at most `bytes` + 1 bytes of the
    // value, so that a value that is only compared with a short text costs no memory however
    // long it is (a longer one still compares unequal).
    void keepValueUpTo(std::size_t bytes) { m_valueLimit = bytes; }

    // The current tag, while the handler is called for it.
    std::string_view tagName() const { return m_name; }
    // What was cut off a tag name longer than the limit, as a hash (0: nothing was), so that
    // long names that begin alike can still be told apart.
    std::uint64_t tagNameCut() const { return m_nameCut; }
    bool inEndTag() const { return m_endTag; }
    // Byte offset, from the start of the input, of the current tag's '<'.
    std::uint64_t tagOffset() const { return m_tagOffset; }

private:
    enum class State : std::uint8_t;
    static constexpr std::size_t kWholeValue = static_cast<std::size_t>(-1);

    // Cuts a kept value that grew past its limit; it grows at most a chunk or a character
    // reference between two calls.
    void limitValue()
    {
        if (m_value.size() > m_valueLimit) {
            m_value.resize(m_valueLimit + 1);
        }
    }

    // The state a text mode starts in.
    static State startState(HtmlTextMode mode);

    const char* step(const char* p, const char* end);
    const char* skipIgnoredTags(const char* p, const char* end) const;
    const char* stepReference(const char* p, const char* end);
    const char* readAttributes(const char* p, const char* end);
    void beginTag(bool endTag, std::uint64_t offset);
    void appendNameByte(std::string& name, char c);
    void hashCutName(std::string_view cut);
    const char* readName(std::string& name, const char* p, const char* end, bool attribute);
    void beginAttribute();
    void endAttributeName();
    void endAttribute();
    void emitTag();
    bool appropriateEndTag() const;
    void beginReference();
    void endNamedReference(char next);
    void endNumericReference();
    void appendValue(const char* begin, const char* end);
    void endAttributeInChunk(const char* begin, const char* end, bool plain);
    void endTextReference();

    bool wanted() const { return m_interest == nullptr || m_interest->wants(m_name, m_endTag); }

    HtmlTokenHandler& m_handler;
    const HtmlTagInterest* m_interest = nullptr;
    HtmlAnchorText* m_text = nullptr;
    std::size_t m_nameLimit;
    State m_state;
    State m_textState;  // where a failed end tag in a text mode goes back to
    State m_valueState; // the attribute value state a character reference returns to
    std::uint64_t m_consumed = 0;
    const char* m_chunkBegin = nullptr;
    std::uint64_t m_tagOffset = 0;
    std::uint64_t m_lessThanOffset = 0;
    std::string m_name;
    std::uint64_t m_nameCut = 0;
    std::string m_lastStartTag;
    bool m_endTag = false;
    bool m_selfClosing = false;
    bool m_inAttribute = false;
    bool m_keepValue = false;
    std::string m_attributeName;
    std::string m_value;
    std::size_t m_valueLimit = kWholeValue; // see keepValueUpTo()
    std::size_t m_declarationMatched = 0;   // bytes of "--", "DOCTYPE" or "[CDATA[" seen
    char m_declarationFirst = 0;
    std::size_t m_scriptMatched = 0; // letters of "script" seen by the double-escape states
    bool m_scriptMismatch = false;
    // A character reference in an attribute value being read.
    std::string m_reference;
    std::size_t m_entityLow = 0;
    std::size_t m_entityHigh = 0;
    std::size_t m_matchLength = 0;
    std::size_t m_matchIndex = 0;
    std::uint32_t m_codePoint = 0;
};

} // namespace velmora

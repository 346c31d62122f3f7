// The html5lib project's tokenizer cases, run through Velmora's tokenizer: every start tag with
// its attributes must come out as a browser's tokenizer gives it, in every initial state a case
// lists, whether the input arrives whole or byte by byte. And what the tokenizer offers beyond
// them: values kept only up to a limit.

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "HtmlTokenizer.h"

using velmora::HtmlTextMode;
using velmora::HtmlTokenizer;

namespace {

// Just enough JSON for the case files: strings become UTF-8 (a lone surrogate as its
// three-byte form), objects keep their order.
struct JsonMember;

// The accessors go through std::get, which throws std::bad_variant_access when another type is
// held, so a case file of unexpected shape ends the test instead of being misread.
struct Json
{
    using Array = std::vector<Json>;
    // A vector of an incomplete type is allowed; a pair of one is not.
    using Object = std::vector<JsonMember>;
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

    // Gives the first member named `key`, or nullptr if there is none. The pointer leads into this
    // object and lasts as long as the object stays unchanged.
    const Json* find(std::string_view key) const;
    const std::string& string() const { return std::get<std::string>(value); }
    const Array& array() const { return std::get<Array>(value); }
};

// Defined after Json because it holds one by value, and before find(), whose loop needs the
// complete type.
struct JsonMember
{
    std::string name;
    Json value;
};

const Json* Json::find(std::string_view key) const
{
    for (const auto& [name, member] : std::get<Object>(value)) {
        if (name == key) {
            return &member;
        }
    }
    return nullptr;
}

// The size of `c` picks the length, and each trailing byte takes six bits. U+00E9 needs two bytes:
// 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29, giving 0xA9. A lone surrogate is not
// refused: 0xD800 takes the three-byte branch and becomes ED A0 80.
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

// Decodes "\uXXXX" escapes (pairs of surrogates joined) in `text`, leaving everything else.
std::string unescapeUnicode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // Fewer than six bytes cannot hold a whole escape, so such a tail is copied byte by byte.
        if (text.substr(i, 2) != "\\u" || i + 6 > text.size()) {
            out += text[i++];
            continue;
        }
        auto c =
            static_cast<std::uint32_t>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16));
        i += 6;
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If the second
        // escape is no low surrogate, `i` stays in front of it: the high one is written by itself
        // and the next round decodes the other.
        if (c >= 0xD800 && c < 0xDC00 && text.substr(i, 2) == "\\u" && i + 6 <= text.size()) {
            const auto low = static_cast<std::uint32_t>(
                std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16));
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
        }
        appendUtf8(out, c);
    }
    return out;
}

// A recursive-descent reader: m_at is the cursor its methods share, and each reading method leaves
// it just behind what it consumed. A text that breaks off inside an object, array or string ends
// in an exception, since at() throws at the end of the text.
class JsonReader
{
public:
    explicit JsonReader(std::string text)
        : m_text(std::move(text))
    { }

    Json read()
    {
        skipSpace();
        const char c = m_text.at(m_at);
        if (c == '{') {
            Json::Object object;
            ++m_at;
            // Looking for the closing brace first lets an empty object through. Commas are stepped
            // over where they stand but not demanded, so a trailing one is accepted too.
            while (next() != '}') {
                std::string key = readString();
                expect(':');
                object.push_back(JsonMember{std::move(key), read()});
                if (next() == ',') {
                    ++m_at;
                }
            }
            ++m_at;
            return {std::move(object)};
        }
        if (c == '[') {
            Json::Array array;
            ++m_at;
            while (next() != ']') {
                array.push_back(read());
                if (next() == ',') {
                    ++m_at;
                }
            }
            ++m_at;
            return {std::move(array)};
        }
        if (c == '"') {
            return {readString()};
        }
        // What matches none of the words is left to std::stod, which throws std::invalid_argument
        // if no number starts there.
        for (const auto& [word, value] : {std::pair<std::string_view, Json>{"null", {nullptr}},
                                          {"true", {true}},
                                          {"false", {false}}}) {
            if (m_text.compare(m_at, word.size(), word) == 0) {
                m_at += word.size();
                return value;
            }
        }
        std::size_t used = 0;
        const double number = std::stod(m_text.substr(m_at), &used);
        m_at += used;
        return {number};
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) {
            ++m_at;
        }
    }
    // Peeks at the next byte that is not white space without consuming it, so callers advance m_at
    // themselves.
    char next()
    {
        skipSpace();
        return m_text.at(m_at);
    }
    void expect(char c)
    {
        if (next() != c) {
            throw std::runtime_error("bad JSON near byte " + std::to_string(m_at));
        }
        ++m_at;
    }
    std::uint32_t hex4(std::size_t at) const
    {
        return static_cast<std::uint32_t>(std::stoul(m_text.substr(at, 4), nullptr, 16));
    }
    // Leaves the cursor behind the closing quote. White space inside the string is kept, because
    // the loop reads m_text directly and not through next().
    std::string readString()
    {
        expect('"');
        std::string out;
        while (m_text.at(m_at) != '"') {
            const char c = m_text[m_at++];
            if (c != '\\') {
                out += c;
                continue;
            }
            const char escaped = m_text.at(m_at++);
            if (escaped == 'u') {
                std::uint32_t code = hex4(m_at);
                m_at += 4;
                // Joins surrogates with the arithmetic of unescapeUnicode(). Without a low one the
                // cursor stays put, and the second escape is read on the next round.
                if (code >= 0xD800 && code < 0xDC00 && m_text.compare(m_at, 2, "\\u") == 0) {
                    const std::uint32_t low = hex4(m_at + 2);
                    if (low >= 0xDC00 && low < 0xE000) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        m_at += 6;
                    }
                }
                appendUtf8(out, code);
                continue;
            }
            // The two strings correspond by index: `t` and the tab are both at 1. An escaped
            // quote, backslash or slash is not in kFrom and stands for itself.
            constexpr std::string_view kFrom = "ntrfb";
            constexpr std::string_view kTo = "\n\t\r\f\b";
            const auto at = kFrom.find(escaped);
            out += at == std::string_view::npos ? escaped : kTo[at];
        }
        ++m_at;
        return out;
    }

    std::string m_text;
    std::size_t m_at = 0;
};

// The map sorts attributes by name, so their order within the tag plays no part in the comparison.
struct StartTag
{
    std::string name;
    std::map<std::string, std::string> attributes;
    bool selfClosing = false;
    bool operator==(const StartTag&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StartTag& tag)
{
    out << '<' << tag.name;
    for (const auto& [name, value] : tag.attributes) {
        out << ' ' << name << "=\"" << value << '"';
    }
    return out << (tag.selfClosing ? "/>" : ">");
}

// Records every start tag, dropping duplicate attributes as a browser's tokenizer does.
class Recorder : public velmora::HtmlTokenHandler
{
public:
    std::vector<StartTag> tags;

    bool attributeName(std::string_view name) override
    {
        m_name = name;
        // emplace() leaves an existing entry alone and reports false, which is the answer for a
        // duplicate. The entry starts out empty, so an attribute without a value is recorded as
        // well.
        return m_current.attributes.emplace(m_name, "").second;
    }
    // Overwrites what is stored under m_name, so the first of two equal names keeps its value as
    // long as none is delivered after attributeName() has answered false.
    void attributeValue(std::string& value) override { m_current.attributes[m_name] = value; }
    HtmlTextMode startTag(std::string_view name, bool selfClosing) override
    {
        m_current.name = name;
        m_current.selfClosing = selfClosing;
        tags.push_back(std::move(m_current));
        // A moved-from tag has unspecified contents; the reset makes sure the next one starts
        // without attributes.
        m_current = {};
        return HtmlTextMode::Data;
    }
    // Attributes reported for an end tag would sit in m_current too; dropping them keeps them out
    // of the next start tag.
    void endTag(std::string_view) override { m_current = {}; }

private:
    StartTag m_current;
    std::string m_name;
};

// at() throws for a state that is not in the table, so a case naming an unknown one fails instead
// of running in some default mode.
HtmlTextMode modeNamed(const std::string& state)
{
    static const std::map<std::string, HtmlTextMode> kModes = {
        {"Data state", HtmlTextMode::Data},
        {"PLAINTEXT state", HtmlTextMode::Plaintext},
        {"RCDATA state", HtmlTextMode::Rcdata},
        {"RAWTEXT state", HtmlTextMode::Rawtext},
        {"Script data state", HtmlTextMode::ScriptData},
        {"CDATA section state", HtmlTextMode::Cdata},
    };
    return kModes.at(state);
}

// Runs the input through a fresh tokenizer in pieces of `chunkSize`, which must not be 0 or the
// loop would not advance. An empty input goes straight from reset() to finish().
std::vector<StartTag> tokenize(const std::string& input,
                               HtmlTextMode mode,
                               const std::string& lastStartTag,
                               std::size_t chunkSize)
{
    Recorder recorder;
    HtmlTokenizer tokenizer(recorder);
    tokenizer.reset(mode, lastStartTag);
    for (std::size_t offset = 0; offset < input.size(); offset += chunkSize) {
        const auto piece = std::string_view(input).substr(offset, chunkSize);
        // Each piece gets a heap block of exactly its size, freed at the end of the round. A
        // tokenizer that read past the piece, or kept a view into an earlier one, would touch
        // memory outside a live block, which a memory checker can report.
        auto buffer = std::make_unique<char[]>(piece.size());
        std::copy(piece.begin(), piece.end(), buffer.get());
        tokenizer.feed({buffer.get(), piece.size()});
    }
    tokenizer.finish();
    return recorder.tags;
}

// Brings a case's output into the form Recorder produces. A start tag is an array such as
// ["StartTag", "a", {"href": "x"}, true]; tokens of other kinds are skipped.
std::vector<StartTag> expectedStartTags(const Json& output, bool doubleEscaped)
{
    const auto text = [doubleEscaped](const std::string& s) {
        return doubleEscaped ? unescapeUnicode(s) : s;
    };
    std::vector<StartTag> tags;
    for (const auto& token : output.array()) {
        const auto& fields = token.array();
        if (fields.at(0).string() != "StartTag") {
            continue;
        }
        StartTag tag{text(fields.at(1).string()), {}, false};
        for (const auto& [name, value] : std::get<Json::Object>(fields.at(2).value)) {
            tag.attributes.emplace(text(name), text(value.string()));
        }
        // The fourth field is optional, and without it the tag is not self-closing.
        tag.selfClosing = fields.size() > 3 && std::get<bool>(fields[3].value);
        tags.push_back(std::move(tag));
    }
    return tags;
}

// The input stream's preprocessing: CR LF and lone CR become LF.
std::string normaliseNewlines(const std::string& input)
{
    std::string out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // A CR in front of an LF adds nothing, as the LF is copied on its own turn: CR LF gives
        // one LF, CR CR LF gives two.
        if (input[i] != '\r') {
            out += input[i];
        } else if (i + 1 >= input.size() || input[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

class Html5libTokenizer : public testing::TestWithParam<const char*>
{ };

TEST_P(Html5libTokenizer, StartTagsAndAttributesMatch)
{
    const std::string path =
        std::string(VELMORA_TEST_DATA_DIR "/html5lib-tokenizer/") + GetParam() + ".test";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << path;
    std::stringstream contents;
    contents << file.rdbuf();
    // The pointers and references to the cases below lead into `root`, so it has to outlive the
    // loop.
    const Json root = JsonReader(contents.str()).read();
    // xmlViolation.test files its cases under a key of its own; its start tags are HTML's.
    const Json* cases =
        root.find("tests") != nullptr ? root.find("tests") : root.find("xmlViolationTests");
    ASSERT_NE(cases, nullptr);
    // An empty list would otherwise pass without testing anything.
    ASSERT_FALSE(cases->array().empty());
    for (const auto& testCase : cases->array()) {
        const std::string& description = testCase.find("description")->string();
        const Json* doubleEscaped = testCase.find("doubleEscaped");
        const bool unescape = doubleEscaped != nullptr && std::get<bool>(doubleEscaped->value);
        std::string input = testCase.find("input")->string();
        // In these cases the JSON reader has turned a doubled backslash into a single one, so the
        // escapes are still text and need a second decoding, here and in the expected output.
        if (unescape) {
            input = unescapeUnicode(input);
        }
        // Has to follow the unescaping, since an escape may itself produce a CR.
        input = normaliseNewlines(input);
        const auto expected = expectedStartTags(*testCase.find("output"), unescape);
        const Json* last = testCase.find("lastStartTag");
        const std::string lastStartTag = last != nullptr ? last->string() : "";
        std::vector<std::string> states = {"Data state"};
        if (const Json* listed = testCase.find("initialStates")) {
            states.clear();
            for (const auto& state : listed->array()) {
                states.push_back(state.string());
            }
        }
        for (const auto& state : states) {
            // One more than the input's size puts everything into a single piece and keeps the
            // chunk size above 0 for an empty input.
            EXPECT_EQ(tokenize(input, modeNamed(state), lastStartTag, input.size() + 1), expected)
                << description << " (" << state << ")";
            EXPECT_EQ(tokenize(input, modeNamed(state), lastStartTag, 1), expected)
                << description << " (" << state << ", byte by byte)";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files,
                         Html5libTokenizer,
                         testing::Values("contentModelFlags",
                                         "domjs",
                                         "entities",
                                         "escapeFlag",
                                         "namedEntities",
                                         "numericEntities",
                                         "pendingSpecChanges",
                                         "test1",
                                         "test2",
                                         "test3",
                                         "test4",
                                         "unicodeChars",
                                         "unicodeCharsProblematic",
                                         "xmlViolation"),
                         [](const testing::TestParamInfo<const char*>& row) {
                             // The file name becomes the end of the test's name, where GoogleTest
                             // accepts ASCII letters, digits and underscores.
                             return std::string(row.param);
                         });

// Keeps at most the limit and one byte more of an attribute's value, however the value grows
// (plain bytes, character references, NUL) and wherever the chunks are cut; a value within the
// limit and the attributes after a limited one come whole.
TEST(HtmlTokenizer, ValuesKeptUpToALimit)
{
    class Limited : public velmora::HtmlTokenHandler
    {
    public:
        // Set after construction, because the tokenizer's constructor already needs the handler.
        HtmlTokenizer* tokenizer = nullptr;
        std::vector<std::string> values;

        bool attributeName(std::string_view name) override
        {
            // The limit is requested while the name is being reported, before the value comes in.
            // It concerns that one value: the `h` after each long `e` is expected in full.
            if (name == "e") {
                tokenizer->keepValueUpTo(4);
            }
            // True for a repeated name too, unlike Recorder, so the second `e` of the first tag
            // delivers its `abc`.
            return true;
        }
        void attributeValue(std::string& value) override { values.push_back(value); }
        HtmlTextMode startTag(std::string_view, bool) override { return HtmlTextMode::Data; }
        void endTag(std::string_view) override { }
    };
    std::string longValue;
    // Each round adds 14 bytes that decode to 7, so 280,000 bytes of input stand for a value of
    // 140,000.
    for (int i = 0; i < 20000; ++i) {
        longValue += "ab&amp;&#x41;";
        // Appended as a char, since a NUL inside the literal would end the string there.
        longValue += '\0';
    }
    const std::string input =
        "<x e=\"" + longValue + "\" h=" + longValue + " e=abc><y e=" + longValue + " h='&lt;&lt;'>";
    const std::string decoded = "ab&A\xEF\xBF\xBD";
    std::string decodedLong;
    for (int i = 0; i < 20000; ++i) {
        decodedLong += decoded;
    }
    // In input order. A limit of 4 keeps 5 bytes: `ab&A` and 0xEF, the first byte of the
    // three-byte U+FFFD that replaces a NUL. The cut may thus fall inside a character.
    const std::vector<std::string> expected = {
        decoded.substr(0, 5), decodedLong, "abc", decoded.substr(0, 5), "<<"};
    // Size 1 cuts every reference apart. With 7, half of the repeated 14 bytes, the first value is
    // cut after the `&` of each `&#x41;`. The last size feeds everything at once.
    for (const std::size_t chunkSize :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, input.size()}) {
        Limited handler;
        HtmlTokenizer tokenizer(handler);
        handler.tokenizer = &tokenizer;
        for (std::size_t offset = 0; offset < input.size(); offset += chunkSize) {
            tokenizer.feed(std::string_view(input).substr(offset, chunkSize));
        }
        tokenizer.finish();
        // Compared by size first: a failure then says how far a value grew, not what it holds.
        ASSERT_EQ(handler.values.size(), expected.size()) << "chunk size " << chunkSize;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(handler.values[i].size(), expected[i].size())
                << "value " << i << ", chunk size " << chunkSize;
            EXPECT_TRUE(handler.values[i] == expected[i])
                << "value " << i << ", chunk size " << chunkSize;
        }
    }
}

} // namespace

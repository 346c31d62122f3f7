#include "HtmlLinkScanner.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

// No tag or attribute name the scanner looks at is longer; longer ones are cut to this.
constexpr std::size_t kNameLimit = 16;

// Start tags that end foreign content, as in browsers (`font` only with color, face or size).
constexpr std::array<std::string_view, 44> kBreakoutTags = {
    "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
    "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
    "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
    "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strike",
    "strong", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};

bool breaksOut(std::string_view tag)
{
    return std::binary_search(kBreakoutTags.begin(), kBreakoutTags.end(), tag);
}

HtmlTextMode textModeOf(std::string_view tag)
{
    if (tag == "script") {
        return HtmlTextMode::ScriptData;
    }
    if (tag == "title" || tag == "textarea") {
        return HtmlTextMode::Rcdata;
    }
    if (tag == "style" || tag == "xmp" || tag == "iframe" || tag == "noembed"
        || tag == "noframes") {
        return HtmlTextMode::Rawtext;
    }
    if (tag == "plaintext") {
        return HtmlTextMode::Plaintext;
    }
    return HtmlTextMode::Data;
}

bool isStrippedControl(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// What a URL parser does to its input first: it trims C0 controls and spaces at both ends and
// drops every tab, LF and CR.
void cleanUrl(std::string_view value, std::string& out)
{
    while (!value.empty() && isStrippedControl(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && isStrippedControl(value.back())) {
        value.remove_suffix(1);
    }
    out.clear();
    for (const char c : value) {
        if (c != '\t' && c != '\n' && c != '\r') {
            out += c;
        }
    }
}

} // namespace

HtmlLinkScanner::HtmlLinkScanner(Sink sink)
    : m_sink(std::move(sink))
    , m_tokenizer(*this, kNameLimit)
{ }

void HtmlLinkScanner::feed(std::string_view chunk)
{
    if (!m_inputStarted) {
        m_inputStarted = true;
        m_baseHref.reset();
    }
    m_tokenizer.feed(chunk);
}

void HtmlLinkScanner::finish()
{
    m_tokenizer.finish();
    m_inputStarted = false;
    m_namespace = Namespace::Html;
    m_foreignDepth = 0;
    clearTag();
}

void HtmlLinkScanner::clearTag()
{
    m_hrefSeen = false;
    m_hasHref = false;
    m_fontBreaksOut = false;
    m_href.clear();
}

bool HtmlLinkScanner::attributeName(std::string_view name)
{
    const auto tag = m_tokenizer.tagName();
    if (name == "href" && !m_hrefSeen) {
        m_hrefSeen = true;
        return tag == "a" ? m_namespace != Namespace::Math
                          : m_namespace == Namespace::Html && (tag == "area" || tag == "base");
    }
    if (tag == "font" && (name == "color" || name == "face" || name == "size")) {
        m_fontBreaksOut = true;
    }
    return false;
}

void HtmlLinkScanner::attributeValue(std::string_view value)
{
    m_hasHref = true;
    m_href.assign(value);
}

HtmlTextMode HtmlLinkScanner::startTag(std::string_view name, bool selfClosing)
{
    if (m_hasHref) {
        std::string cleaned;
        cleanUrl(m_href, cleaned);
        if (name == "base") {
            if (!m_baseHref) {
                m_baseHref = std::move(cleaned);
            }
        } else if (!cleaned.empty()) {
            m_sink({cleaned, m_tokenizer.tagOffset()});
        }
    }
    const bool fontBreaksOut = m_fontBreaksOut;
    clearTag();

    if (m_namespace != Namespace::Html) {
        if (!breaksOut(name) && !(name == "font" && fontBreaksOut)) {
            const bool own = name == (m_namespace == Namespace::Svg ? "svg" : "math");
            if (own && !selfClosing) {
                ++m_foreignDepth;
            }
            return HtmlTextMode::Data;
        }
        m_namespace = Namespace::Html;
        m_foreignDepth = 0;
    }
    if ((name == "svg" || name == "math") && !selfClosing) {
        m_namespace = name == "svg" ? Namespace::Svg : Namespace::Math;
        m_foreignDepth = 1;
        return HtmlTextMode::Data;
    }
    return textModeOf(name);
}

void HtmlLinkScanner::endTag(std::string_view name)
{
    clearTag();
    if (m_namespace == Namespace::Html) {
        return;
    }
    if (name == "br" || name == "p") {
        m_namespace = Namespace::Html;
        m_foreignDepth = 0;
    } else if (name == (m_namespace == Namespace::Svg ? "svg" : "math") && --m_foreignDepth == 0) {
        m_namespace = Namespace::Html;
    }
}

} // namespace velmora

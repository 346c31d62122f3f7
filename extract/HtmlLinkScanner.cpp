#include "HtmlLinkScanner.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "HtmlByteSearch.h"

namespace velmora {
namespace {

// No tag or attribute name the scanner looks at is longer; longer ones are cut to this.
constexpr std::size_t kNameLimit = 16;
static_assert(kNameLimit <= HtmlOpenElements::kNameCapacity);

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
    // Called for every start tag: one look at the first letter rules out most names.
    switch (tag.empty() ? '\0' : tag.front()) {
        case 's':
            return tag == "script"  ? HtmlTextMode::ScriptData
                   : tag == "style" ? HtmlTextMode::Rawtext
                                    : HtmlTextMode::Data;
        case 't':
            return tag == "title" || tag == "textarea" ? HtmlTextMode::Rcdata : HtmlTextMode::Data;
        case 'x':
        case 'i':
        case 'n':
            return tag == "xmp" || tag == "iframe" || tag == "noembed" || tag == "noframes"
                       ? HtmlTextMode::Rawtext
                       : HtmlTextMode::Data;
        case 'p':
            return tag == "plaintext" ? HtmlTextMode::Plaintext : HtmlTextMode::Data;
        default:
            return HtmlTextMode::Data;
    }
}

// The encodings of an annotation-xml element that read its content as HTML.
bool encodingIsHtml(std::string_view encoding)
{
    const auto equalsIgnoringCase = [encoding](std::string_view lower) {
        return encoding.size() == lower.size()
               && std::equal(encoding.begin(), encoding.end(), lower.begin(), [](char a, char b) {
                      return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + ('a' - 'A')) : a) == b;
                  });
    };
    return equalsIgnoringCase("text/html") || equalsIgnoringCase("application/xhtml+xml");
}

constexpr std::size_t kLongestHtmlEncoding = std::string_view("application/xhtml+xml").size();

bool isStrippedControl(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// What a URL parser does to its input first: it trims C0 controls and spaces at both ends and
// drops every tab, LF and CR. Done in place, so that a huge link is held once.
void cleanUrl(std::string& value)
{
    const char* run = value.data();
    const char* stop = run + value.size();
    while (run < stop && isStrippedControl(*run)) {
        ++run;
    }
    while (stop > run && isStrippedControl(stop[-1])) {
        --stop;
    }
    char* out = value.data();
    for (const char* p; (p = html::findAnyOfThree(run, stop, '\t', '\n', '\r')) != stop;) {
        std::memmove(out, run, static_cast<std::size_t>(p - run));
        out += p - run;
        run = p + 1;
    }
    if (out != run) {
        std::memmove(out, run, static_cast<std::size_t>(stop - run));
    }
    value.resize(static_cast<std::size_t>(out + (stop - run) - value.data()));
}

} // namespace

HtmlLinkScanner::HtmlLinkScanner(Sink sink, HtmlAnchorTexts texts, HtmlOuterElements outer)
    : m_sink(std::move(sink))
    , m_tokenizer(*this, kNameLimit)
    , m_trackOuter(outer == HtmlOuterElements::Track)
    , m_collectTexts(texts == HtmlAnchorTexts::Collect)
{
    for (const std::string_view tag : {"a",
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
                                       "plaintext"}) {
        m_htmlInterest.addStartTag(tag);
    }
    if (m_collectTexts) {
        m_htmlInterest.addEndTag("a");
    }
    // Every tag changes the elements open outside.
    m_htmlInterest.everything = m_trackOuter;
    m_tokenizer.setInterest(&m_htmlInterest);
}

void HtmlLinkScanner::openElementsChanged()
{
    // In foreign content every tag matters, end tags included.
    m_htmlInterest.everything = m_trackOuter || !m_open.empty();
    m_anchorText.setForeign(!m_open.textIsHtml());
    // An anchor opened in foreign content, or in HTML inside it, ends with its element.
    if (m_anchorOpen && m_anchorDepth != 0 && m_open.depth() < m_anchorDepth) {
        endAnchor();
    }
}

HtmlLinkScanner::Namespace HtmlLinkScanner::namespaceOfStartTag(std::string_view name) const
{
    if (m_open.empty() || m_open.startTagIsHtml(name) || breaksOut(name)) {
        return Namespace::Html;
    }
    return m_open.currentNamespace();
}

void HtmlLinkScanner::endAnchor()
{
    if (!m_anchorOpen) {
        return;
    }
    m_anchorOpen = false;
    m_tokenizer.collectText(nullptr);
    report({m_anchorHref, m_anchorOffset, m_anchorText.text()});
    releaseIfHuge(m_anchorHref);
    if (m_laterBase) {
        m_baseHref = std::move(m_laterBase);
        m_laterBase.reset();
    }
}

void HtmlLinkScanner::report(const HtmlLink& link)
{
    // Once the elements outside were needed, what follows may be read wrongly.
    if (!m_outerNeeded) {
        m_sink(link);
    }
}

void HtmlLinkScanner::feed(std::string_view chunk)
{
    if (!m_inputStarted) {
        m_inputStarted = true;
        m_baseHref.reset();
        m_outerNeeded = false;
    }
    m_tokenizer.feed(chunk);
    // A tag still open keeps its href past the chunk.
    if (m_hasHref && m_hrefView.data() != m_href.data()) {
        m_href.assign(m_hrefView);
        m_hrefView = m_href;
    }
}

void HtmlLinkScanner::finish()
{
    m_tokenizer.finish();
    endAnchor();
    m_inputStarted = false;
    m_open.clear();
    m_outer.clear();
    openElementsChanged();
    clearTag();
    releaseIfHuge(m_href);
    releaseIfHuge(m_anchorHref);
}

bool HtmlLinkScanner::atRest() const
{
    return m_tokenizer.atRest() && m_open.depth() == 0 && !m_outerNeeded && !m_anchorOpen
           && !m_laterBase && !m_hrefSeen && !m_hasHref && !m_fontBreaksOut && !m_encodingSeen;
}

std::optional<std::string> HtmlLinkScanner::takeBaseHref()
{
    std::optional<std::string> base;
    base.swap(m_baseHref);
    return base;
}

void HtmlLinkScanner::clearTag()
{
    m_hrefSeen = false;
    m_hasHref = false;
    m_fontBreaksOut = false;
    m_encodingSeen = false;
    m_keepingEncoding = false;
    m_encodingIsHtml = false;
    // A huge link's buffer goes back at once: kept, it would be held again beside the next
    // huge value the tokenizer grows.
    releaseIfHuge(m_href);
    m_href.clear();
    m_hrefView = {};
}

bool HtmlLinkScanner::attributeName(std::string_view name)
{
    const auto tag = m_tokenizer.tagName();
    if (name == "href" && !m_hrefSeen) {
        m_hrefSeen = true;
        const Namespace ns = namespaceOfStartTag(tag);
        return tag == "a" ? ns != Namespace::Math
                          : ns == Namespace::Html && (tag == "area" || tag == "base");
    }
    if (tag == "font" && (name == "color" || name == "face" || name == "size")) {
        m_fontBreaksOut = true;
    }
    if (tag == "annotation-xml" && name == "encoding" && !m_encodingSeen
        && namespaceOfStartTag(tag) == Namespace::Math) {
        m_encodingSeen = true;
        m_keepingEncoding = true;
        m_tokenizer.keepValueUpTo(kLongestHtmlEncoding);
        return true;
    }
    return false;
}

void HtmlLinkScanner::attributeValue(std::string& value)
{
    if (m_keepingEncoding) {
        m_keepingEncoding = false;
        m_encodingIsHtml = encodingIsHtml(value);
        return;
    }
    m_hasHref = true;
    m_href.swap(value);
    cleanUrl(m_href);
    m_hrefView = m_href;
}

void HtmlLinkScanner::attributeValueInChunk(std::string_view value, bool plain)
{
    if (m_keepingEncoding) {
        m_keepingEncoding = false;
        m_encodingIsHtml = encodingIsHtml(value);
        return;
    }
    m_hasHref = true;
    if (plain) {
        m_hrefView = value;
        return;
    }
    while (!value.empty() && isStrippedControl(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && isStrippedControl(value.back())) {
        value.remove_suffix(1);
    }
    const char* const end = value.data() + value.size();
    if (html::findAnyOfThree(value.data(), end, '\t', '\n', '\r') == end) {
        m_hrefView = value;
        return;
    }
    m_href.assign(value);
    cleanUrl(m_href);
    m_hrefView = m_href;
}

HtmlTextMode HtmlLinkScanner::startTag(std::string_view name, bool selfClosing)
{
    const std::uint64_t cut = m_tokenizer.tagNameCut();
    // Outside svg and math, the common case, without a call.
    bool html = m_open.empty() || m_open.startTagIsHtml(name);
    if (!html && (breaksOut(name) || (name == "font" && m_fontBreaksOut))) {
        // Foreign content ends here, up to an integration point or an HTML element; the tag is
        // then read as HTML.
        m_open.closeForeignContent();
        openElementsChanged();
        html = true;
    }
    const Namespace ns = html ? Namespace::Html : m_open.currentNamespace();

    const bool anchor = name == "a" && ns != Namespace::Math;
    if (m_anchorOpen && (anchor || (name == "area" && ns == Namespace::Html))) {
        endAnchor();
    }
    bool opened = false;
    if (m_hasHref) {
        if (name == "base") {
            if (!m_baseHref && !m_laterBase) {
                (m_anchorOpen ? m_laterBase : m_baseHref) = std::string(m_hrefView);
            }
        } else if (!m_hrefView.empty()) {
            if (m_collectTexts && anchor) {
                m_anchorOpen = opened = true;
                m_anchorDepth = 0;
                m_anchorOffset = m_tokenizer.tagOffset();
                // Taken rather than copied where it can be, so that a huge link is held once.
                if (m_hrefView.data() == m_href.data() && m_hrefView.size() == m_href.size()) {
                    m_anchorHref.swap(m_href);
                } else {
                    m_anchorHref.assign(m_hrefView);
                }
                m_anchorText.clear();
                m_tokenizer.collectText(&m_anchorText);
                // `<a/>` closes at once in foreign content only.
                if (selfClosing && ns != Namespace::Html) {
                    endAnchor();
                    opened = false;
                }
            } else {
                report({m_hrefView, m_tokenizer.tagOffset(), {}});
            }
        }
    }
    const bool htmlAnnotation = m_encodingIsHtml;
    if (m_hrefSeen || m_fontBreaksOut || m_encodingSeen) {
        clearTag();
    }

    HtmlTextMode mode = HtmlTextMode::Data;
    if (!html) {
        if (!selfClosing) {
            m_open.open(name, cut, ns, htmlAnnotation);
        }
    } else if (name == "svg" || name == "math") {
        if (!selfClosing) {
            m_open.open(name, cut, name == "svg" ? Namespace::Svg : Namespace::Math);
        }
    } else {
        mode = textModeOf(name);
        if (m_open.empty()) {
            // Outside svg and math only a scanner that tracks them keeps the elements: the
            // common case, kept short.
            if (m_trackOuter) {
                m_outer.openHtml(name, cut);
            }
            return mode;
        }
        m_open.openHtml(name, cut);
    }
    if (opened && !m_open.empty()) {
        m_anchorDepth = m_open.depth();
    }
    openElementsChanged();
    return mode;
}

void HtmlLinkScanner::endTag(std::string_view name)
{
    const auto closeOutside = [this, name] {
        const std::uint64_t cut = m_tokenizer.tagNameCut();
        if (name == "p") {
            m_outer.closeParagraph();
        } else if (name != "br") {
            m_outer.closeHtml(name, cut);
        }
    };
    if (m_open.empty()) {
        if (m_trackOuter) {
            closeOutside();
        }
        if (m_anchorOpen && m_anchorDepth == 0 && name == "a") {
            endAnchor();
        }
        return;
    }
    const std::uint64_t cut = m_tokenizer.tagNameCut();
    if (m_open.currentNamespace() == Namespace::Html) {
        if (name == "p") {
            m_open.closeParagraph();
        } else if (name != "br") {
            m_open.closeHtml(name, cut);
        }
    } else if (name == "br" || name == "p") {
        // Foreign content ends, and the tag is read as HTML there.
        m_open.closeForeignContent();
        if (!m_open.empty()) {
            if (name == "p") {
                m_open.closeParagraph();
            }
        } else if (m_trackOuter) {
            closeOutside();
        }
    } else if (m_open.closeForeign(name, cut) == HtmlOpenElements::ForeignEnd::ReachesOutside) {
        if (!m_trackOuter) {
            m_outerNeeded = true;
        } else {
            // Read by the HTML rules outside: closing an element there ends the foreign
            // content (but `</form>` takes only the form away), and an `</a>` ends the anchor
            // read there.
            if (m_outer.closeHtml(name, cut, true) && !(cut == 0 && name == "form")) {
                m_open.clear();
            }
            if (m_anchorOpen && m_anchorDepth == 0 && name == "a") {
                endAnchor();
            }
        }
    }
    openElementsChanged();
}

} // namespace velmora

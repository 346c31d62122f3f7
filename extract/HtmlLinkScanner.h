#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "HtmlOpenElements.h"
#include "HtmlTokenizer.h"

namespace velmora {

// One hyperlink of a page read as HTML.
struct HtmlLink
{
    std::string_view href; // as a browser's URL parser receives it (see HtmlLinkScanner)
    std::uint64_t offset;  // of the tag's '<', in bytes from the start of the input
    std::string_view text; // the anchor's visible text, when the scanner collects it
};

// Whether an HtmlLinkScanner reads the anchors' texts. It costs time, so only what shows or
// exports them asks for it.
enum class HtmlAnchorTexts { Skip, Collect };

// Whether an HtmlLinkScanner keeps the HTML elements open outside svg and math. Only an end tag
// in svg or math that closes nothing there needs them (`<div><svg></div>` closes the svg as
// well), and keeping them costs time on every tag, so a scanner skips them until a page has
// such an end tag (see HtmlLinkScanner::outerElementsNeeded()).
enum class HtmlOuterElements { Skip, Track };

// Lists the hyperlinks of a stream of HTML bytes as a browser sees them (scripting off): the
// `href` of every start tag `a` or `area`, and of `a` inside `svg`, in document order.
//
// Feed the input in chunks of any size, then call finish(); the links reported do not depend
// on where the chunks are cut. Markup inside comments, scripts, styles and the other text
// modes is text, as it is for a browser. Each value is given as a URL parser receives it:
// character references decoded (into UTF-8), NUL as U+FFFD, leading and trailing spaces and
// C0 controls removed and every tab, LF and CR inside removed; other bytes pass unchanged.
// Empty values are left out; the first of duplicate attributes wins. A tag still open when the
// input ends is no tag, so it gives no link.
//
// With HtmlAnchorTexts::Collect, each link comes with its anchor's visible text (see
// HtmlAnchorText): the character data from the `a` start tag to its end tag, the next `a` or
// `area` start tag or the end of the input, text in nested elements included, markup, comments
// and the contents of the text-mode elements (script, style, title, textarea, ...) left out,
// character references decoded as in text. An `area` has none. In foreign content the anchor
// ends with the element that closes it: its own end tag, or one of an element around it. A link
// is then reported when its anchor ends, still in document order.
//
// Memory is bounded by the longest link, whatever the input: text, comments, scripts and
// other attribute values are skipped as they stream past, and of the elements open in svg or
// math (and outside them, when tracked) only the first 1,024 names are kept (see
// HtmlOpenElements).
class HtmlLinkScanner : private HtmlTokenHandler
{
public:
    // The link passed to the sink is valid only during the call.
    using Sink = std::function<void(const HtmlLink& link)>;

    explicit HtmlLinkScanner(Sink sink,
                             HtmlAnchorTexts texts = HtmlAnchorTexts::Skip,
                             HtmlOuterElements outer = HtmlOuterElements::Skip);

    void feed(std::string_view chunk);
    // Ends the input. baseHref() stays until the next input begins.
    void finish();

    // Whether the input has an end tag in svg or math that an HTML element open outside may
    // close, and this scanner does not track those elements. It then reports no more links:
    // those it reported are right, and a scanner with HtmlOuterElements::Track reports the
    // same ones first, then the rest. Stays until the next input begins.
    bool outerElementsNeeded() const { return m_outerNeeded; }

    // The page's first `<base href>`, cleaned like a link (possibly empty), once it was read.
    const std::optional<std::string>& baseHref() const { return m_baseHref; }

    // For a scan that starts part-way through a file, before the first feed(): the input
    // begins `offset` bytes in, and links' offsets count from the file's start.
    void startAt(std::uint64_t offset)
    {
        m_tokenizer.startAt(offset);
        m_outerNeeded = false;
    }
    // Whether the scanner is where a fresh one would be: in the data state between tokens, no
    // svg or math open, no anchor's text being read. From a place where two scanners both are,
    // they report the same links, whatever each read before. Never once outer elements are
    // needed.
    bool atRest() const;
    // Hands over the `<base href>` read so far, if any, and forgets it, so that the next one
    // met counts as the first. Only at rest.
    std::optional<std::string> takeBaseHref();

private:
    using Namespace = HtmlOpenElements::Namespace;
    enum class LinkTag { None, Link, Base };

    bool attributeName(std::string_view name) override;
    void attributeValue(std::string& value) override;
    void attributeValueInChunk(std::string_view value, bool plain) override;
    HtmlTextMode startTag(std::string_view name, bool selfClosing) override;
    void endTag(std::string_view name) override;
    bool cdataAllowed() override
    {
        return !m_open.empty() && m_open.currentNamespace() != Namespace::Html;
    }

    void clearTag();

    // The namespace a start tag of this name opens its element in, here.
    Namespace namespaceOfStartTag(std::string_view name) const;
    void openElementsChanged();
    void endAnchor();
    void report(const HtmlLink& link);

    Sink m_sink;
    HtmlTagInterest m_htmlInterest; // in foreign content every tag matters
    HtmlTokenizer m_tokenizer;
    bool m_inputStarted = false;
    std::optional<std::string> m_baseHref;
    // The elements open from the outermost svg or math in, so that each end tag closes what a
    // browser's closes, and each tag is read as HTML or foreign content as a browser reads it.
    HtmlOpenElements m_open;
    // The HTML elements open outside, when tracked; else whether they were needed.
    const bool m_trackOuter;
    HtmlOpenElements m_outer;
    bool m_outerNeeded = false;
    // The start tag being read.
    bool m_hrefSeen = false;
    bool m_hasHref = false;
    bool m_fontBreaksOut = false;
    // A MathML annotation-xml whose encoding makes it an HTML integration point.
    bool m_encodingSeen = false;
    bool m_keepingEncoding = false; // the value asked for is the encoding, not the href
    bool m_encodingIsHtml = false;
    // The tag's cleaned href: in m_href, or still in the chunk being fed when it needed no
    // change, as most do.
    std::string_view m_hrefView;
    std::string m_href;
    // The anchor whose text is being read, with texts collected.
    bool m_collectTexts;
    bool m_anchorOpen = false;
    // Of an anchor opened in svg (or in HTML inside it) among the open elements; 0 outside.
    std::size_t m_anchorDepth = 0;
    std::uint64_t m_anchorOffset = 0;
    std::string m_anchorHref;
    HtmlAnchorText m_anchorText;
    // A first <base href> met inside that anchor: it applies from the next link on, as it
    // would without texts.
    std::optional<std::string> m_laterBase;
};

} // namespace velmora

#include "HtmlOpenElements.h"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace velmora {
namespace {

// Each list is sorted, for std::binary_search.

// The HTML elements that the HTML rules call special: an end tag with another name does not
// look past them.
constexpr std::string_view kSpecial[] = {
    "address",    "applet",   "area",   "article", "aside",     "base",     "basefont", "bgsound",
    "blockquote", "body",     "br",     "button",  "caption",   "center",   "col",      "colgroup",
    "dd",         "details",  "dir",    "div",     "dl",        "dt",       "embed",    "fieldset",
    "figcaption", "figure",   "footer", "form",    "frame",     "frameset", "h1",       "h2",
    "h3",         "h4",       "h5",     "h6",      "head",      "header",   "hgroup",   "hr",
    "html",       "iframe",   "img",    "input",   "keygen",    "li",       "link",     "listing",
    "main",       "marquee",  "menu",   "meta",    "nav",       "noembed",  "noframes", "noscript",
    "object",     "ol",       "p",      "param",   "plaintext", "pre",      "script",   "search",
    "section",    "select",   "source", "style",   "summary",   "table",    "tbody",    "td",
    "template",   "textarea", "tfoot",  "th",      "thead",     "title",    "tr",       "track",
    "ul",         "wbr",      "xmp"};

// Where the search for an element "in scope" ends.
constexpr std::string_view kScopeBoundaries[] =
    {"applet", "caption", "html", "marquee", "object", "table", "td", "template", "th"};

// Start tags that close an open `p` first (`table` too, but only outside quirks mode: tables are
// the tree builder's).
constexpr std::string_view kClosesParagraph[] = {
    "address", "article",   "aside", "blockquote", "center",   "dd",         "details", "dialog",
    "dir",     "div",       "dl",    "dt",         "fieldset", "figcaption", "figure",  "footer",
    "form",    "h1",        "h2",    "h3",         "h4",       "h5",         "h6",      "header",
    "hgroup",  "hr",        "li",    "listing",    "main",     "menu",       "nav",     "ol",
    "p",       "plaintext", "pre",   "search",     "section",  "summary",    "ul",      "xmp"};

// Start tags that open no element: void elements, and those the HTML rules ignore in a body.
constexpr std::string_view kOpensNothing[] = {
    "area",     "base",  "basefont", "bgsound",  "body", "br",    "caption", "col",
    "colgroup", "embed", "frame",    "frameset", "head", "hr",    "html",    "image",
    "img",      "input", "keygen",   "link",     "meta", "param", "source",  "tbody",
    "td",       "tfoot", "th",       "thead",    "tr",   "track", "wbr"};

// Elements whose end tags browsers supply where they are left out.
constexpr std::string_view kImpliedEnd[] =
    {"dd", "dt", "li", "optgroup", "option", "p", "rb", "rp", "rt", "rtc"};

bool isHeading(std::string_view tag)
{
    return tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6';
}

static_assert(std::is_sorted(std::begin(kImpliedEnd), std::end(kImpliedEnd)));
static_assert(std::is_sorted(std::begin(kClosesParagraph), std::end(kClosesParagraph)));
static_assert(std::is_sorted(std::begin(kOpensNothing), std::end(kOpensNothing)));
static_assert(std::is_sorted(std::begin(kSpecial), std::end(kSpecial)));
static_assert(std::is_sorted(std::begin(kScopeBoundaries), std::end(kScopeBoundaries)));

bool among(std::string_view name, const auto& sorted)
{
    return std::binary_search(std::begin(sorted), std::end(sorted), name);
}

} // namespace

std::uint64_t HtmlOpenElements::keyOf(std::string_view name, std::uint64_t cut)
{
    // FNV-1a over the kept name, then the hash of what was cut off mixed in.
    std::uint64_t key = 0xcbf29ce484222325U;
    for (const char c : name) {
        key = (key ^ static_cast<unsigned char>(c)) * 0x100000001b3U;
    }
    return (key ^ cut) * 0x9e3779b97f4a7c15U;
}

bool HtmlOpenElements::has(std::string_view name, std::uint64_t cut) const
{
    return m_openByKey.contains(keyOf(name, cut));
}

HtmlOpenElements::Namespace HtmlOpenElements::currentNamespace() const
{
    if (m_unnamed != 0) {
        return m_unnamedNamespace;
    }
    return m_elements.empty() ? Namespace::Html : m_elements.back().ns;
}

bool HtmlOpenElements::startTagIsHtml(std::string_view name) const
{
    if (m_unnamed != 0 || m_elements.empty()) {
        return currentNamespace() == Namespace::Html;
    }
    const Element& current = m_elements.back();
    if (current.ns == Namespace::Html || current.htmlIntegration) {
        return true;
    }
    if (current.mathText) {
        return name != "mglyph" && name != "malignmark";
    }
    return current.annotationXml && name == "svg";
}

bool HtmlOpenElements::textIsHtml() const
{
    if (m_unnamed != 0 || m_elements.empty()) {
        return currentNamespace() == Namespace::Html;
    }
    return m_elements.back().ns == Namespace::Html || m_elements.back().integration();
}

void HtmlOpenElements::open(std::string_view name,
                            std::uint64_t cut,
                            Namespace ns,
                            bool htmlAnnotation)
{
    assert(name.size() <= kNameCapacity);
    if (m_unnamed != 0 || m_elements.size() == kNamedLimit) {
        if (m_unnamed++ == 0) {
            m_unnamedNamespace = ns;
        }
        return;
    }
    Element element{};
    element.length = static_cast<std::uint8_t>(std::min(name.size(), kNameCapacity));
    std::copy_n(name.data(), element.length, element.name.data());
    element.ns = ns;
    element.cut = cut;
    if (ns == Namespace::Svg) {
        element.htmlIntegration = name == "foreignobject" || name == "desc" || name == "title";
    } else if (ns == Namespace::Math) {
        element.mathText =
            name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext";
        element.annotationXml = name == "annotation-xml";
        element.htmlIntegration = element.annotationXml && htmlAnnotation;
    }
    m_elements.push_back(element);
    ++m_openByKey[keyOf(name, cut)];
    if (element.specialForeign()) {
        ++m_specialForeign;
    }
}

void HtmlOpenElements::openHtml(std::string_view name, std::uint64_t cut)
{
    if (cut == 0) {
        closeSameKind(name);
    }
    if (cut == 0 && among(name, kClosesParagraph)) {
        closeParagraph();
        // A heading closes a heading that is the current element.
        if (isHeading(name) && m_unnamed == 0 && !m_elements.empty()
            && m_elements.back().ns == Namespace::Html && isHeading(m_elements.back().nameView())) {
            pop();
        }
    }
    if (cut != 0 || !among(name, kOpensNothing)) {
        open(name, cut, Namespace::Html);
    }
}

// The start tags that close an open element of their kind first, so that a list of `<li>`
// never closed keeps one open, as in browsers.
void HtmlOpenElements::closeSameKind(std::string_view name)
{
    if (m_unnamed != 0 || m_elements.empty()) {
        return;
    }
    const auto named = [](std::string_view tag) {
        return [tag](const Element& e) { return e.is(tag, 0); };
    };
    std::size_t at = kNone;
    if (name == "li") {
        at = nearestHtml(named("li"), Stop::SpecialButAddressDivP);
    } else if (name == "dd" || name == "dt") {
        at = nearestHtml([](const Element& e) { return e.is("dd", 0) || e.is("dt", 0); },
                         Stop::SpecialButAddressDivP);
    } else if (name == "button") {
        at = nearestHtml(named("button"), Stop::Scope);
    } else if (name == "a") {
        // A browser runs its adoption steps for an `a` still open; where no special element
        // stands between, they close it.
        at = nearestHtml(named("a"), Stop::Special);
    } else if ((name == "option" || name == "optgroup") && m_elements.back().ns == Namespace::Html
               && m_elements.back().is("option", 0)) {
        at = m_elements.size() - 1;
    }
    if (at != kNone) {
        popTo(at);
    }
}

void HtmlOpenElements::pop()
{
    if (m_unnamed != 0) {
        --m_unnamed;
        return;
    }
    forget(m_elements.back());
    m_elements.pop_back();
}

void HtmlOpenElements::forget(const Element& element)
{
    const auto count = m_openByKey.find(keyOf(element.nameView(), element.cut));
    if (--count->second == 0) {
        m_openByKey.erase(count);
    }
    if (element.specialForeign()) {
        --m_specialForeign;
    }
}

void HtmlOpenElements::popTo(std::size_t size)
{
    while (depth() > size) {
        pop();
    }
}

template <typename Matches>
std::size_t HtmlOpenElements::nearestHtml(Matches matches, Stop stop) const
{
    const auto stops = [stop](std::string_view name) {
        switch (stop) {
            case Stop::Special:
                return among(name, kSpecial);
            case Stop::SpecialButAddressDivP:
                return among(name, kSpecial) && name != "address" && name != "div" && name != "p";
            case Stop::Scope:
                return among(name, kScopeBoundaries);
            case Stop::ListItemScope:
                return among(name, kScopeBoundaries) || name == "ol" || name == "ul";
            case Stop::ButtonScope:
                return among(name, kScopeBoundaries) || name == "button";
        }
        return true;
    };
    for (std::size_t i = m_elements.size(); i-- > 0;) {
        const Element& element = m_elements[i];
        if (element.specialForeign()) {
            return kNone;
        }
        if (element.ns != Namespace::Html) {
            continue;
        }
        if (matches(element)) {
            return i;
        }
        if (element.cut == 0 && stops(element.nameView())) {
            return kNone;
        }
    }
    return kNone;
}

HtmlOpenElements::ForeignEnd HtmlOpenElements::closeForeign(std::string_view name,
                                                            std::uint64_t cut)
{
    if (m_unnamed != 0) {
        pop();
        return ForeignEnd::Closed;
    }
    if (has(name, cut)) {
        for (std::size_t i = m_elements.size(); i-- > 0;) {
            const Element& element = m_elements[i];
            if (element.ns == Namespace::Html) {
                return closeHtml(name, cut) ? ForeignEnd::Closed : ForeignEnd::Ignored;
            }
            if (element.is(name, cut)) {
                popTo(i);
                return ForeignEnd::Closed;
            }
        }
    }
    // The HTML rules take the end tag from the current element out; an integration point
    // stops them before they reach the elements outside.
    return m_specialForeign != 0 ? ForeignEnd::Ignored : ForeignEnd::ReachesOutside;
}

bool HtmlOpenElements::closeHtml(std::string_view name, std::uint64_t cut)
{
    if (m_unnamed != 0) {
        pop();
        return true;
    }
    std::size_t at = kNone;
    if (cut == 0 && isHeading(name)) {
        // The end tag of any heading closes the nearest heading in scope.
        if (hasHeading()) {
            at = nearestHtml([](const Element& e) { return e.cut == 0 && isHeading(e.nameView()); },
                             Stop::Scope);
        }
    } else if (has(name, cut)) {
        // The end tags of special elements look for their element in scope; every other stops
        // at the first special element.
        const bool special = cut == 0 && among(name, kSpecial);
        at = nearestHtml([name, cut](const Element& e) { return e.is(name, cut); },
                         !special       ? Stop::Special
                         : name == "li" ? Stop::ListItemScope
                                        : Stop::Scope);
    }
    if (at == kNone) {
        return false;
    }
    if (cut == 0 && name == "form") {
        removeForm(at);
    } else {
        popTo(at);
    }
    return true;
}

// `</form>` takes the form element off the stack but closes only the elements whose end tags
// may be left out above it: an svg opened inside stays open.
void HtmlOpenElements::removeForm(std::size_t at)
{
    while (m_elements.size() > at + 1 && m_elements.back().ns == Namespace::Html
           && among(m_elements.back().nameView(), kImpliedEnd)) {
        pop();
    }
    if (m_elements.size() == at + 1) {
        pop();
        return;
    }
    forget(m_elements[at]);
    m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(at));
}

void HtmlOpenElements::closeForeignContent()
{
    while (!empty() && currentNamespace() != Namespace::Html
           && (m_unnamed != 0 || !m_elements.back().integration())) {
        pop();
    }
}

void HtmlOpenElements::closeParagraph()
{
    if (m_unnamed != 0 || !has("p", 0)) {
        return;
    }
    const std::size_t at =
        nearestHtml([](const Element& e) { return e.is("p", 0); }, Stop::ButtonScope);
    if (at != kNone) {
        popTo(at);
    }
}

void HtmlOpenElements::clear()
{
    m_elements.clear();
    m_openByKey.clear();
    m_unnamed = 0;
    m_specialForeign = 0;
}

bool HtmlOpenElements::hasHeading() const
{
    return has("h1", 0) || has("h2", 0) || has("h3", 0) || has("h4", 0) || has("h5", 0)
           || has("h6", 0);
}

} // namespace velmora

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

static_assert(std::is_sorted(std::begin(kImpliedEnd), std::end(kImpliedEnd)));
static_assert(std::is_sorted(std::begin(kClosesParagraph), std::end(kClosesParagraph)));
static_assert(std::is_sorted(std::begin(kOpensNothing), std::end(kOpensNothing)));
static_assert(std::is_sorted(std::begin(kSpecial), std::end(kSpecial)));
static_assert(std::is_sorted(std::begin(kScopeBoundaries), std::end(kScopeBoundaries)));

// What the rules above say of an HTML element, by name: looked up once per tag by its key, since
// a scanner that tracks the elements outside svg and math asks for every tag of the page.
enum NameFlag : std::uint32_t {
    kIsSpecial = 1 << 0,
    kIsScopeBoundary = 1 << 1,
    kClosesAParagraph = 1 << 2,
    kOpensNothingFlag = 1 << 3,
    kEndMayBeImplied = 1 << 4,
    kIsHeading = 1 << 5,
    kIsList = 1 << 6,            // ol, ul: the list item scope's boundaries besides the scope's
    kIsButton = 1 << 7,          // the button scope's
    kIsAddressDivP = 1 << 8,     // special, yet an `li` looks past them
    kIsListItem = 1 << 9,        // li
    kIsDefinitionItem = 1 << 10, // dd, dt
    kIsAnchor = 1 << 11,
    kIsOption = 1 << 12,
    kIsOptgroup = 1 << 13,
    kIsForm = 1 << 14,
    // The parts of a table, which open an element only inside one.
    kIsCell = 1 << 15,          // td, th
    kIsRow = 1 << 16,           // tr
    kIsRowGroup = 1 << 17,      // tbody, thead, tfoot
    kIsTableChild = 1 << 18,    // caption, colgroup
    kIsTableScopeEnd = 1 << 19, // html, table, template: the table scope's boundaries
    kIsTable = 1 << 20,
    kIsTablePart = kIsCell | kIsRow | kIsRowGroup | kIsTableChild,
};

class NameFlags
{
public:
    NameFlags()
    {
        const auto addAll = [this](const auto& names, std::uint32_t flag) {
            for (const std::string_view name : names) {
                add(name, flag);
            }
        };
        addAll(kSpecial, kIsSpecial);
        addAll(kScopeBoundaries, kIsScopeBoundary);
        addAll(kClosesParagraph, kClosesAParagraph);
        addAll(kOpensNothing, kOpensNothingFlag);
        addAll(kImpliedEnd, kEndMayBeImplied);
        addAll(std::array<std::string_view, 6>{"h1", "h2", "h3", "h4", "h5", "h6"}, kIsHeading);
        addAll(std::array<std::string_view, 2>{"ol", "ul"}, kIsList);
        add("button", kIsButton);
        addAll(std::array<std::string_view, 3>{"address", "div", "p"}, kIsAddressDivP);
        add("li", kIsListItem);
        addAll(std::array<std::string_view, 2>{"dd", "dt"}, kIsDefinitionItem);
        add("a", kIsAnchor);
        add("option", kIsOption);
        add("optgroup", kIsOptgroup);
        add("form", kIsForm);
        addAll(std::array<std::string_view, 2>{"td", "th"}, kIsCell);
        add("tr", kIsRow);
        addAll(std::array<std::string_view, 3>{"tbody", "thead", "tfoot"}, kIsRowGroup);
        addAll(std::array<std::string_view, 2>{"caption", "colgroup"}, kIsTableChild);
        addAll(std::array<std::string_view, 3>{"html", "table", "template"}, kIsTableScopeEnd);
        add("table", kIsTable);
    }

    std::uint32_t of(std::uint64_t key) const
    {
        for (std::size_t at = key >> kShift;; at = (at + 1) % kSlots) {
            if (m_flags[at] == 0 || m_keys[at] == key) {
                return m_flags[at];
            }
        }
    }

private:
    static constexpr std::size_t kSlots = 512; // for about 120 names
    static constexpr int kShift = 64 - 9;

    void add(std::string_view name, std::uint32_t flag)
    {
        const std::uint64_t key = HtmlOpenElements::keyOf(name, 0);
        for (std::size_t at = key >> kShift;; at = (at + 1) % kSlots) {
            if (m_flags[at] == 0 || m_keys[at] == key) {
                m_keys[at] = key;
                m_flags[at] |= flag;
                return;
            }
        }
    }

    std::array<std::uint64_t, kSlots> m_keys{};
    std::array<std::uint32_t, kSlots> m_flags{};
};

std::uint32_t flagsOf(std::uint64_t key)
{
    static const NameFlags flags;
    return flags.of(key);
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

// A page chooses its element names, and so their keys: were a name's first slot taken from the
// key alone, a page could open a thousand names that all start at one slot, and each look-up
// would walk past them all. Mixed with the process's key first, the slot cannot be foreseen.
std::size_t HtmlOpenElements::NameTable::homeOf(std::uint64_t key) const
{
    std::uint64_t mixed = key ^ m_homeKey;
    mixed = (mixed ^ (mixed >> 33)) * 0xff51afd7ed558ccdU;
    mixed = (mixed ^ (mixed >> 33)) * 0xc4ceb9fe1a85ec53U;
    return (mixed ^ (mixed >> 33)) >> kShift;
}

// Open addressing with linear probing, from the name's first slot.
std::size_t HtmlOpenElements::NameTable::find(std::uint64_t key) const
{
    for (std::size_t at = homeOf(key);; at = (at + 1) % kSlots) {
        if (m_slots[at].count == 0 || m_slots[at].key == key) {
            return at;
        }
    }
}

HtmlOpenElements::NameTable::Slot* HtmlOpenElements::NameTable::get(std::uint64_t key)
{
    if (!m_slots) {
        return nullptr;
    }
    Slot& slot = m_slots[find(key)];
    return slot.count != 0 ? &slot : nullptr;
}

const HtmlOpenElements::NameTable::Slot* HtmlOpenElements::NameTable::get(std::uint64_t key) const
{
    return const_cast<NameTable*>(this)->get(key);
}

HtmlOpenElements::NameTable::Slot& HtmlOpenElements::NameTable::add(std::uint64_t key)
{
    if (!m_slots) {
        m_slots = std::make_unique<Slot[]>(kSlots);
    }
    Slot& slot = m_slots[find(key)];
    if (slot.count++ == 0) {
        slot.key = key;
        slot.innermostHtml = kNoIndex;
    }
    return slot;
}

// The slot of a name no longer open is emptied, and the names after it in its run move up, so
// that no search stops early at the hole.
void HtmlOpenElements::NameTable::remove(Slot& slot)
{
    if (--slot.count != 0) {
        return;
    }
    std::size_t hole = static_cast<std::size_t>(&slot - m_slots.get());
    for (std::size_t at = (hole + 1) % kSlots; m_slots[at].count != 0; at = (at + 1) % kSlots) {
        const std::size_t home = homeOf(m_slots[at].key);
        // Whether `home` lies cyclically in (hole, at]: then the entry stays where it is.
        const bool staysAfterHole =
            hole <= at ? (home > hole && home <= at) : (home > hole || home <= at);
        if (!staysAfterHole) {
            m_slots[hole] = m_slots[at];
            m_slots[at].count = 0;
            hole = at;
        }
    }
}

void HtmlOpenElements::NameTable::clear()
{
    if (m_slots) {
        std::fill_n(m_slots.get(), kSlots, Slot{});
    }
}

bool HtmlOpenElements::has(std::string_view name, std::uint64_t cut) const
{
    return m_names.get(keyOf(name, cut)) != nullptr;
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
    const std::uint64_t key = keyOf(name, cut);
    openKeyed(
        name, cut, key, ns == Namespace::Html && cut == 0 ? flagsOf(key) : 0, ns, htmlAnnotation);
}

void HtmlOpenElements::openKeyed(std::string_view name,
                                 std::uint64_t cut,
                                 std::uint64_t key,
                                 std::uint32_t flags,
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
    element.key = key;
    element.flags = flags;
    if (ns == Namespace::Svg) {
        element.htmlIntegration = name == "foreignobject" || name == "desc" || name == "title";
    } else if (ns == Namespace::Math) {
        element.mathText =
            name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext";
        element.annotationXml = name == "annotation-xml";
        element.htmlIntegration = element.annotationXml && htmlAnnotation;
    }
    push(element);
}

void HtmlOpenElements::push(Element element)
{
    const auto at = static_cast<Index>(m_elements.size());
    const bool special = (element.flags & kIsSpecial) != 0;
    const bool scope = (element.flags & kIsScopeBoundary) != 0;
    const bool stops[kStopKinds] = {
        special,
        special && (element.flags & kIsAddressDivP) == 0,
        scope,
        scope || (element.flags & kIsList) != 0,
        scope || (element.flags & kIsButton) != 0,
        (element.flags & kIsTableScopeEnd) != 0,
    };
    for (std::size_t kind = 0; kind < kStopKinds; ++kind) {
        element.stopFromHere[kind] = stops[kind] || element.specialForeign() ? at
                                     : at == 0                               ? kNoIndex
                                               : m_elements.back().stopFromHere[kind];
    }
    NameTable::Slot& slot = m_names.add(element.key);
    element.sameNameOutside = kNoIndex;
    if (element.ns == Namespace::Html) {
        element.sameNameOutside = slot.innermostHtml;
        slot.innermostHtml = at;
    }
    if (element.specialForeign()) {
        ++m_specialForeign;
    }
    m_elements.push_back(element);
}

void HtmlOpenElements::openHtml(std::string_view name, std::uint64_t cut)
{
    const std::uint64_t key = keyOf(name, cut);
    const std::uint32_t flags = cut == 0 ? flagsOf(key) : 0;
    if ((flags & kIsTablePart) != 0) {
        openTablePart(name, key, flags);
        return;
    }
    closeSameKind(flags);
    if ((flags & kClosesAParagraph) != 0) {
        closeParagraph();
        // A heading closes a heading that is the current element.
        if ((flags & kIsHeading) != 0 && m_unnamed == 0 && !m_elements.empty()
            && (m_elements.back().flags & kIsHeading) != 0) {
            pop();
        }
    }
    if ((flags & kOpensNothingFlag) == 0) {
        openKeyed(name, cut, key, flags, Namespace::Html);
    }
}

// A cell, row, row group, caption or column group opens an element only inside a table, after
// closing what it ends there, and with the row group and row a cell needs, as a browser's table
// modes do. Outside a table it is ignored.
void HtmlOpenElements::openTablePart(std::string_view name, std::uint64_t key, std::uint32_t flags)
{
    static const std::uint64_t table = keyOf("table", 0), td = keyOf("td", 0), th = keyOf("th", 0),
                               tr = keyOf("tr", 0), tbody = keyOf("tbody", 0),
                               thead = keyOf("thead", 0), tfoot = keyOf("tfoot", 0);
    // What the part closes lies inside the table, which stays where it is.
    const Index tableAt = m_unnamed != 0 ? kNoIndex : nearestHtml({table}, TableScope);
    if (tableAt == kNoIndex) {
        return;
    }
    const auto closeTo = [this](std::initializer_list<std::uint64_t> keys) {
        if (const Index at = nearestHtml(keys, TableScope); at != kNoIndex) {
            popTo(at);
        }
    };
    const auto openImplied = [this](std::string_view implied) {
        openKeyed(implied, 0, keyOf(implied, 0), flagsOf(keyOf(implied, 0)), Namespace::Html);
    };
    if ((flags & kIsCell) != 0) {
        closeTo({td, th});
        if (const Index row = nearestHtml({tr}, TableScope); row != kNoIndex) {
            popTo(row + 1u);
        } else {
            popTo(tableAt + 1u);
            openImplied("tbody");
            openImplied("tr");
        }
    } else if ((flags & kIsRow) != 0) {
        closeTo({tr});
        if (const Index group = nearestHtml({tbody, thead, tfoot}, TableScope); group != kNoIndex) {
            popTo(group + 1u);
        } else {
            popTo(tableAt + 1u);
            openImplied("tbody");
        }
    } else {
        popTo(tableAt + 1u);
    }
    openKeyed(name, 0, key, flags, Namespace::Html);
}

// The start tags that close an open element of their kind first, so that a list of `<li>`
// never closed keeps one open, as in browsers.
void HtmlOpenElements::closeSameKind(std::uint32_t flags)
{
    if (m_unnamed != 0 || m_elements.empty()) {
        return;
    }
    static const std::uint64_t li = keyOf("li", 0), dd = keyOf("dd", 0), dt = keyOf("dt", 0),
                               button = keyOf("button", 0), a = keyOf("a", 0);
    Index at = kNoIndex;
    if ((flags & kIsListItem) != 0) {
        at = nearestHtml({li}, SpecialButAddressDivP);
    } else if ((flags & kIsDefinitionItem) != 0) {
        at = nearestHtml({dd, dt}, SpecialButAddressDivP);
    } else if ((flags & kIsButton) != 0) {
        at = nearestHtml({button}, Scope);
    } else if ((flags & kIsAnchor) != 0) {
        // A browser runs its adoption steps for an `a` still open; where no special element
        // stands between, they close it.
        at = nearestHtml({a}, Special);
    } else if ((flags & (kIsOption | kIsOptgroup)) != 0 && m_elements.back().ns == Namespace::Html
               && (m_elements.back().flags & kIsOption) != 0) {
        at = static_cast<Index>(m_elements.size() - 1);
    }
    if (at != kNoIndex) {
        popTo(at);
    }
}

void HtmlOpenElements::pop()
{
    if (m_unnamed != 0) {
        --m_unnamed;
        return;
    }
    const Element& element = m_elements.back();
    NameTable::Slot* slot = m_names.get(element.key);
    if (element.ns == Namespace::Html) {
        slot->innermostHtml = element.sameNameOutside;
    }
    m_names.remove(*slot);
    if (element.specialForeign()) {
        --m_specialForeign;
    }
    m_elements.pop_back();
}

void HtmlOpenElements::popTo(std::size_t size)
{
    while (depth() > size) {
        pop();
    }
}

HtmlOpenElements::Index HtmlOpenElements::nearestHtml(std::initializer_list<std::uint64_t> keys,
                                                      Stop stop) const
{
    if (m_elements.empty()) {
        return kNoIndex;
    }
    Index nearest = kNoIndex;
    for (const std::uint64_t key : keys) {
        const NameTable::Slot* slot = m_names.get(key);
        if (slot != nullptr && slot->innermostHtml != kNoIndex
            && (nearest == kNoIndex || slot->innermostHtml > nearest)) {
            nearest = slot->innermostHtml;
        }
    }
    // The element itself may be one that stops the search: it is found first.
    const Index stopsAt = m_elements.back().stopFromHere[stop];
    return nearest != kNoIndex && (stopsAt == kNoIndex || nearest >= stopsAt) ? nearest : kNoIndex;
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

bool HtmlOpenElements::closeHtml(std::string_view name, std::uint64_t cut, bool insideForeign)
{
    if (m_unnamed != 0) {
        pop();
        return true;
    }
    static const std::uint64_t headings[] = {keyOf("h1", 0),
                                             keyOf("h2", 0),
                                             keyOf("h3", 0),
                                             keyOf("h4", 0),
                                             keyOf("h5", 0),
                                             keyOf("h6", 0)};
    const std::uint64_t key = keyOf(name, cut);
    const std::uint32_t flags = cut == 0 ? flagsOf(key) : 0;
    Index at = kNoIndex;
    if ((flags & kIsHeading) != 0) {
        // The end tag of any heading closes the nearest heading in scope.
        at = nearestHtml(
            {headings[0], headings[1], headings[2], headings[3], headings[4], headings[5]}, Scope);
    } else {
        // The end tags of special elements look for their element in scope; every other stops
        // at the first special element.
        at = nearestHtml({key},
                         (flags & kIsSpecial) == 0                  ? Special
                         : (flags & kIsListItem) != 0               ? ListItemScope
                         : (flags & (kIsTablePart | kIsTable)) != 0 ? TableScope
                                                                    : Scope);
    }
    if (at == kNoIndex) {
        return false;
    }
    if ((flags & kIsForm) != 0) {
        removeForm(at, insideForeign);
    } else {
        popTo(at);
    }
    return true;
}

// `</form>` takes the form element off the stack but closes only the elements whose end tags
// may be left out above it: an svg opened inside stays open.
void HtmlOpenElements::removeForm(Index at, bool insideForeign)
{
    while (!insideForeign && m_elements.size() > at + 1u && m_elements.back().ns == Namespace::Html
           && (m_elements.back().flags & kEndMayBeImplied) != 0) {
        pop();
    }
    // The elements inside it are put back after it, so that their indexes are right again.
    std::vector<Element> inside(m_elements.begin() + at + 1, m_elements.end());
    popTo(at);
    for (const Element& element : inside) {
        push(element);
    }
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
    if (m_unnamed != 0) {
        return;
    }
    static const std::uint64_t p = keyOf("p", 0);
    const Index at = nearestHtml({p}, ButtonScope);
    if (at != kNoIndex) {
        popTo(at);
    }
}

void HtmlOpenElements::clear()
{
    if (!m_elements.empty()) {
        m_names.clear();
    }
    m_elements.clear();
    m_unnamed = 0;
    m_specialForeign = 0;
}

} // namespace velmora

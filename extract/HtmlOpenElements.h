#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "KeyedHash.h"

namespace velmora {

// The elements open from the outermost svg or math element in, as a browser's tree builder
// holds them: the foreign elements, and the HTML ones inside an integration point (svg
// `foreignObject`, `desc` and `title`, MathML `mi`, `mo`, `mn`, `ms` and `mtext`, and MathML
// `annotation-xml` whose encoding is `text/html` or `application/xhtml+xml`). Enough to
// tell which element an end tag closes there, whether a tag is read as HTML or as foreign
// content, and when the foreign content ends. Names come as the tokenizer keeps them:
// lower-cased, cut at kNameCapacity bytes, with a hash of what was cut off
// (HtmlTokenizer::tagNameCut()).
//
// Of the HTML rules it keeps what decides where an element ends: an end tag closes the nearest
// HTML element of its name unless an element the rules call special stands between, a block
// start tag closes an open `p`, and `li`, `dd`, `dt`, `option`, `button` and `a` close an open
// one of their kind as browsers do where no tree builder's matter stands between. Tables,
// `select` and misnested formatting elements are the tree builder's alone.
//
// The same class, holding HTML elements only, keeps those open outside svg and math for a
// scanner that tracks them (see HtmlLinkScanner).
//
// Memory is bounded whatever the page: beyond kNamedLimit open elements, further ones are
// counted, not named, and an end tag then closes the innermost of them, whatever its name.
class HtmlOpenElements
{
public:
    static constexpr std::size_t kNameCapacity = 16;
    static constexpr std::size_t kNamedLimit = 1024;

    enum class Namespace : std::uint8_t { Html, Svg, Math };

    bool empty() const { return m_elements.empty(); }
    // How many elements are open.
    std::size_t depth() const { return m_elements.size() + m_unnamed; }
    // The namespace of the current (innermost) element.
    Namespace currentNamespace() const;
    // Whether a start tag of this name is read by the HTML rules here: in HTML content or at an
    // integration point.
    bool startTagIsHtml(std::string_view name) const;
    // Whether character data is read by the HTML rules here.
    bool textIsHtml() const;

    // A start tag read as foreign content, in the current namespace (or as an svg or math
    // element opened by the HTML rules). `htmlAnnotation`: a MathML annotation-xml whose
    // encoding is HTML, which makes it an HTML integration point.
    void open(std::string_view name, std::uint64_t cut, Namespace ns, bool htmlAnnotation = false);
    // A start tag read by the HTML rules, inside an integration point: it closes an open `p`
    // first where the rules say so, and a void element opens nothing.
    void openHtml(std::string_view name, std::uint64_t cut);
    enum class ForeignEnd {
        Closed,        // it closed the innermost element of its name, and all inside it
        Ignored,       // it closes nothing
        ReachesOutside // only an HTML element open outside the outermost svg or math can
                       // close: the HTML rules decide there, with those elements
    };
    // An end tag read as foreign content: closes the innermost element of its name and all
    // inside it, or, where an HTML element comes first, follows the HTML rules.
    ForeignEnd closeForeign(std::string_view name, std::uint64_t cut);
    // An end tag read by the HTML rules. Returns whether it closed anything. `insideForeign`:
    // the current element is an svg or math one inside these (which end tags that may be left
    // out above a form then stop at).
    bool closeHtml(std::string_view name, std::uint64_t cut, bool insideForeign = false);
    // A tag that ends foreign content (`<p>`, `<div>`, `</br>`, ...): closes foreign elements
    // up to an integration point or an HTML element.
    void closeForeignContent();
    // `</p>` read by the HTML rules.
    void closeParagraph();
    void clear();

    // A name's key: the name as kept, and the hash of what was cut off.
    static std::uint64_t keyOf(std::string_view name, std::uint64_t cut);

private:
    // Where the search for an open HTML element stops: at a special element (all of them, or
    // all but `address`, `div` and `p`), or at a boundary of a scope. An integration point
    // stops every search.
    enum Stop : std::uint8_t {
        Special,
        SpecialButAddressDivP,
        Scope,
        ListItemScope,
        ButtonScope,
        TableScope,
        kStopKinds
    };
    using Index = std::uint16_t; // into m_elements
    static constexpr Index kNoIndex = UINT16_MAX;
    static_assert(kNamedLimit < kNoIndex);

    struct Element
    {
        std::array<char, kNameCapacity> name;
        std::uint8_t length;
        Namespace ns;
        bool htmlIntegration; // HTML start tags and text inside
        bool mathText;        // the same, but for mglyph and malignmark
        bool annotationXml;   // an svg start tag inside is svg
        std::uint64_t cut;
        std::uint64_t key;   // keyOf(name, cut)
        std::uint32_t flags; // what the HTML rules say of an HTML element of its name
        // The next HTML element of the same name further out, and for each Stop the nearest
        // element from this one out that stops that search: so that no search walks the
        // elements, which a hostile page could make a thousand deep.
        Index sameNameOutside;
        std::array<Index, kStopKinds> stopFromHere;

        std::string_view nameView() const { return {name.data(), length}; }
        bool integration() const { return htmlIntegration || mathText; }
        // Special to the HTML rules among foreign elements: an end tag's search stops there.
        bool specialForeign() const
        {
            return ns != Namespace::Html && (integration() || annotationXml);
        }
        bool is(std::string_view other, std::uint64_t otherCut) const
        {
            return nameView() == other && cut == otherCut;
        }
    };

    // The open elements by name, for the elements no more than kNamedLimit: how many of each
    // name, and the innermost HTML one. Its memory is taken at the first element.
    class NameTable
    {
    public:
        struct Slot
        {
            std::uint64_t key = 0;
            std::uint32_t count = 0; // 0: empty
            Index innermostHtml = kNoIndex;
        };
        Slot* get(std::uint64_t key);
        const Slot* get(std::uint64_t key) const;
        // Counts one more open element with this key.
        Slot& add(std::uint64_t key);
        // Counts one fewer; the slot may then move or empty.
        void remove(Slot& slot);
        void clear();

    private:
        static constexpr std::size_t kSlots = 2 * kNamedLimit;
        static constexpr int kShift = 64 - 11;
        static_assert(std::size_t{1} << (64 - kShift) == kSlots);
        std::size_t homeOf(std::uint64_t key) const;
        std::size_t find(std::uint64_t key) const;
        std::unique_ptr<Slot[]> m_slots;
        std::uint64_t m_homeKey = processHashKey();
    };

    bool has(std::string_view name, std::uint64_t cut) const;
    // The index of the nearest open HTML element with one of these keys, unless an element
    // that stops `stop` comes first; kNoIndex then.
    Index nearestHtml(std::initializer_list<std::uint64_t> keys, Stop stop) const;
    void openKeyed(std::string_view name,
                   std::uint64_t cut,
                   std::uint64_t key,
                   std::uint32_t flags,
                   Namespace ns,
                   bool htmlAnnotation = false);
    void closeSameKind(std::uint32_t flags);
    void openTablePart(std::string_view name, std::uint64_t key, std::uint32_t flags);
    void push(Element element);
    void popTo(std::size_t size);
    void pop();
    void removeForm(Index at, bool insideForeign);

    std::vector<Element> m_elements;
    // So that an end tag that closes nothing (a common stray) costs no walk through the
    // elements.
    NameTable m_names;
    std::size_t m_unnamed = 0;
    Namespace m_unnamedNamespace = Namespace::Html;
    // How many of the named elements are Element::specialForeign(): where there are none, an
    // end tag that closes nothing in svg or math reaches the elements outside.
    std::size_t m_specialForeign = 0;
};

} // namespace velmora

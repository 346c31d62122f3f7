#include "LinkResolver.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "ByteWords.h"

namespace velmora {
namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// The length of the scheme (before ':'), or 0 for a relative reference.
std::size_t schemeLength(std::string_view text)
{
    if (text.empty() || !isAsciiLetter(text[0])) {
        return 0;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') {
            return i;
        }
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            break;
        }
    }
    return 0;
}

bool schemeIs(std::string_view text, std::size_t length, std::string_view name)
{
    return length == name.size()
           && std::equal(name.begin(), name.end(), text.begin(), [](char a, char b) {
                  return a == (isAsciiLetter(b) ? static_cast<char>(b | 0x20) : b);
              });
}

// c:/dir/x.htm and c:\dir\x.htm are paths, not addresses of a scheme "c".
bool isDrivePath(std::string_view text)
{
    return text.size() >= 3 && isAsciiLetter(text[0]) && text[1] == ':'
           && (text[2] == '/' || text[2] == '\\');
}

LinkResolver::Reference split(std::string_view text)
{
    LinkResolver::Reference ref;
    if (const auto length = schemeLength(text); length > 0) {
        ref.scheme = text.substr(0, length);
        text.remove_prefix(length + 1);
    }
    // The first '#' or '?', eight bytes at a time; a '#' after a '?' is looked for only then.
    std::size_t first = 0;
    for (; first + 8 <= text.size(); first += 8) {
        const auto word = words::load(text.data() + first);
        if (const auto flags = words::equal(word, '#') | words::equal(word, '?')) {
            first += words::firstFlagged(flags);
            break;
        }
    }
    while (first < text.size() && text[first] != '#' && text[first] != '?') {
        ++first;
    }
    std::size_t hash = first;
    if (first < text.size() && text[first] == '?') {
        hash = std::min(text.find('#', first + 1), text.size());
        ref.hasQuery = true;
        ref.query = text.substr(first + 1, hash - first - 1);
    }
    if (hash < text.size()) {
        ref.hasFragment = true;
        ref.fragment = text.substr(hash + 1);
    }
    text = text.substr(0, first);
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const auto slash = std::min(text.find('/'), text.size());
        ref.hasAuthority = true;
        ref.authority = text.substr(0, slash);
        text.remove_prefix(slash);
    }
    ref.path = text;
    return ref;
}

// Whether a path has a "." or ".." segment; most have none, and are copied as they are.
bool hasDotSegment(std::string_view path)
{
    for (auto dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', dot + 1)) {
        if (dot > 0 && path[dot - 1] != '/') {
            continue;
        }
        const auto rest = path.substr(dot + 1);
        if (rest.empty() || rest[0] == '/' || rest == "." || rest.starts_with("./")) {
            return true;
        }
    }
    return false;
}

// RFC 3986 section 5.2.4: "." and ".." segments taken out of a path.
void appendWithoutDotSegments(std::string& out, std::string_view in)
{
    if (!hasDotSegment(in)) {
        out.append(in);
        return;
    }
    const std::size_t start = out.size();
    const auto dropLastSegment = [&out, start] {
        const auto slash = out.rfind('/');
        out.resize(slash == std::string::npos || slash < start ? start : slash);
    };
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./")) {
            in.remove_prefix(2);
        } else if (in.starts_with("/./")) {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../")) {
            in.remove_prefix(3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            const auto next = std::min(in.find('/', 1), in.size());
            out.append(in.substr(0, next));
            in.remove_prefix(next);
        }
    }
}

// RFC 3986 section 5.2.2 with an absolute `base`; the result goes to `out`. `merged` is room
// for the merged path, kept by the caller so that resolving allocates nothing once warm.
void resolveReference(std::string& out,
                      const LinkResolver::Reference& ref,
                      const LinkResolver::Reference& base,
                      std::string& merged)
{
    out.clear();
    out.append(base.scheme).append(":");
    const LinkResolver::Reference& authority = ref.hasAuthority ? ref : base;
    if (authority.hasAuthority) {
        out.append("//").append(authority.authority);
    }
    const LinkResolver::Reference* query = &ref;
    if (ref.hasAuthority || ref.path.starts_with('/')) {
        appendWithoutDotSegments(out, ref.path);
    } else if (ref.path.empty()) {
        out.append(base.path);
        query = ref.hasQuery ? &ref : &base;
    } else {
        std::string_view folder = "/";
        if (!base.hasAuthority || !base.path.empty()) {
            const auto slash = base.path.rfind('/');
            folder = slash == std::string_view::npos ? std::string_view()
                                                     : base.path.substr(0, slash + 1);
        }
        // The folder ends in '/', so no segment spans the join: without dot segments in
        // either part, the merged path is both as they are.
        if (!hasDotSegment(folder) && !hasDotSegment(ref.path)) {
            out.append(folder).append(ref.path);
        } else {
            merged.assign(folder).append(ref.path);
            appendWithoutDotSegments(out, merged);
        }
    }
    if (query->hasQuery) {
        out.append("?").append(query->query);
    }
    if (ref.hasFragment) {
        out.append("#").append(ref.fragment);
    }
}

// Whether clean() would return `link` unchanged, as it does for nearly every link.
bool isClean(std::string_view link)
{
    if (link.empty()) {
        return true;
    }
    if (isBlank(link.front()) || isBlank(link.back())) {
        return false;
    }
    // One look-up per byte rather than four comparisons.
    static constexpr auto kNeedsCleaning = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : {'\\', '\t', '\r', '\n'}) {
            table[c] = true;
        }
        return table;
    }();
    for (const char c : link) {
        if (kNeedsCleaning[static_cast<unsigned char>(c)]) {
            return false;
        }
    }
    return true;
}

// As a browser reads an href: blanks and control characters around it dropped, tabs and line
// breaks inside removed, backslashes in the path read as slashes.
void clean(std::string& out, std::string_view link)
{
    while (!link.empty() && isBlank(link.front())) {
        link.remove_prefix(1);
    }
    while (!link.empty() && isBlank(link.back())) {
        link.remove_suffix(1);
    }
    out.clear();
    bool inPath = true;
    for (const char c : link) {
        if (c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        inPath = inPath && c != '?' && c != '#';
        out.push_back(inPath && c == '\\' ? '/' : c);
    }
}

// What a byte means to joinsAsWritten().
enum ByteKind : unsigned char { Other, Cleaned, EndsPath, Dot, Slash };

constexpr auto kByteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (const unsigned char c : {'\\', '\t', '\r', '\n'}) {
        kinds[c] = Cleaned;
    }
    kinds['?'] = EndsPath;
    kinds['#'] = EndsPath;
    kinds['.'] = Dot;
    kinds['/'] = Slash;
    return kinds;
}();

// Whether `link` has neither a byte inside that clean() changes nor a '.' starting a segment,
// anywhere: eight bytes at a time, as nearly every link has neither. May answer false for a
// link that has them only in its query.
bool hasNothingToClean(std::string_view link)
{
    std::uint64_t flagged = 0;
    std::uint64_t segmentStarts = 0x80; // the link's first byte starts a segment
    const auto look = [&](std::uint64_t word) {
        const std::uint64_t slashes = words::equal(word, '/');
        flagged |= words::equal(word, '\\') | words::equal(word, '\t') | words::equal(word, '\r')
                   | words::equal(word, '\n')
                   | (words::equal(word, '.') & ((slashes << 8) | segmentStarts));
        segmentStarts = slashes >> 56;
    };
    std::size_t i = 0;
    for (; i + 8 <= link.size(); i += 8) {
        look(words::load(link.data() + i));
    }
    if (i < link.size()) {
        // Padded with bytes that flag nothing, built in a register.
        std::uint64_t word = 0;
        for (std::size_t j = 0; i + j < link.size(); ++j) {
            word |= std::uint64_t{static_cast<unsigned char>(link[i + j])} << (8 * j);
        }
        look(word);
    }
    return flagged == 0;
}

// Whether a link with no scheme, not starting with '/', is one that resolveReference() joins
// to its base's folder as it is: nothing for clean() to change and no "." or ".." segment in
// its path.
bool joinsAsWritten(std::string_view link)
{
    if (isBlank(link.front()) || isBlank(link.back())) {
        return false;
    }
    if (hasNothingToClean(link)) {
        return true;
    }
    bool inPath = true;
    bool segmentStart = true;
    for (std::size_t i = 0; i < link.size(); ++i) {
        switch (kByteKinds[static_cast<unsigned char>(link[i])]) {
            case Cleaned:
                return false;
            case EndsPath:
                inPath = false;
                break;
            case Dot:
                if (inPath && segmentStart) {
                    // "." or "..", then the path's end or a '/'.
                    const std::size_t next =
                        i + 1 < link.size() && link[i + 1] == '.' ? i + 2 : i + 1;
                    if (next == link.size()
                        || kByteKinds[static_cast<unsigned char>(link[next])] == EndsPath
                        || link[next] == '/') {
                        return false;
                    }
                }
                break;
            case Slash:
            case Other:
                break;
        }
        segmentStart = link[i] == '/';
    }
    return true;
}

} // namespace

LinkResolver::LinkResolver(std::string documentUrl)
    : m_documentUrl(std::move(documentUrl))
{ }

const std::string& LinkResolver::effectiveBase(std::string_view base)
{
    if (base.empty()) {
        return m_documentUrl;
    }
    if (base != m_baseWritten) {
        m_baseWritten = base;
        m_parsedFrom = nullptr;
        std::string cleaned;
        clean(cleaned, base);
        if (schemeLength(cleaned) > 0) {
            m_baseResolved = cleaned;
        } else if (!m_documentUrl.empty()) {
            resolveReference(m_baseResolved, split(cleaned), split(m_documentUrl), m_merged);
        } else {
            m_baseResolved.clear();
        }
    }
    return m_baseResolved;
}

std::string_view LinkResolver::resolve(std::string_view link, std::string_view base)
{
    // Most links on a page name their scheme: they are shown as written, which takes a look at
    // the scheme alone. A single letter is a drive, "file:" may be relative, and a scheme that
    // clean() would change is read the long way.
    const auto scheme = schemeLength(link);
    if (scheme > 1 && !schemeIs(link, scheme, "file")) {
        return link;
    }
    const bool pageHasBase = !base.empty();
    const std::string& against = effectiveBase(base);

    // Most relative links are a plain join: the base's folder, then the link as it is, or
    // after leading "../", a folder further up.
    if (scheme == 0 && !against.empty() && !link.empty() && !link.starts_with('/')) {
        std::size_t up = 0;
        std::string_view rest = link;
        while (rest.starts_with("../")) {
            rest.remove_prefix(3);
            ++up;
        }
        if (rest.empty() || joinsAsWritten(rest)) {
            parsed(against);
            if (up == 0) {
                if (const std::string* prefix = joinPrefix(link[0])) {
                    m_result.assign(*prefix).append(link);
                    return m_result;
                }
            } else if (m_folderJoins && m_folderPrefix.size() > m_siteSize
                       && m_folderPrefix[m_siteSize] == '/') {
                // The folder starts with '/'; above it, ".." stays at the top.
                std::size_t end = m_folderPrefix.size();
                for (; up > 0 && end - m_siteSize > 1; --up) {
                    end = m_folderPrefix.rfind('/', end - 2) + 1;
                }
                m_result.assign(m_folderPrefix, 0, end).append(rest);
                return m_result;
            }
        }
    }

    std::string_view text = link;
    if (!isClean(link)) {
        clean(m_cleaned, link);
        text = m_cleaned;
    }
    if (isDrivePath(text)) {
        m_result.assign("file:///").append(text);
        return m_result;
    }
    const auto cleanScheme = schemeLength(text);
    // "file:x.htm" names a file beside the page, as in a browser.
    if (schemeIs(text, cleanScheme, "file") && !text.substr(5).starts_with('/')) {
        text.remove_prefix(5);
    } else if (cleanScheme > 0) {
        return link;
    }
    if (against.empty() || (text.starts_with('/') && !pageHasBase)) {
        return link;
    }
    resolveReference(m_result, split(text), parsed(against), m_merged);
    return m_result;
}

std::string LinkResolver::joinPrefix(std::string_view base)
{
    const std::string& against = effectiveBase(base);
    if (against.empty()) {
        return {};
    }
    // As resolveReference() forms a relative path's folder.
    const Reference& parts = parsed(against);
    std::string_view folder = "/";
    if (!parts.hasAuthority || !parts.path.empty()) {
        const auto slash = parts.path.rfind('/');
        folder =
            slash == std::string_view::npos ? std::string_view() : parts.path.substr(0, slash + 1);
    }
    if (hasDotSegment(folder)) {
        return {};
    }
    std::string prefix(parts.scheme);
    prefix.append(":");
    if (parts.hasAuthority) {
        prefix.append("//").append(parts.authority);
    }
    return prefix.append(folder);
}

bool LinkResolver::joinsPlainly(std::string_view link)
{
    return !link.empty() && link[0] != '/' && link[0] != '?' && link[0] != '#'
           && schemeLength(link) == 0 && joinsAsWritten(link);
}

// The base is split once, not per link. A moved resolver holds its strings elsewhere, and a
// new base may reuse the old one's buffer, so both are checked.
const LinkResolver::Reference& LinkResolver::parsed(const std::string& against)
{
    if (m_parsedFrom != &against || m_parsedData != against.data()
        || m_parsedSize != against.size()) {
        m_parsed = split(against);
        m_parsedFrom = &against;
        m_parsedData = against.data();
        m_parsedSize = against.size();
        // What resolveReference() puts before a relative link that it copies as it is.
        const Reference& base = m_parsed;
        std::string site = std::string(base.scheme) + ":";
        if (base.hasAuthority) {
            site.append("//").append(base.authority);
        }
        std::string_view folder = "/";
        if (!base.hasAuthority || !base.path.empty()) {
            const auto slash = base.path.rfind('/');
            folder = slash == std::string_view::npos ? std::string_view()
                                                     : base.path.substr(0, slash + 1);
        }
        m_folderJoins = !hasDotSegment(folder);
        m_siteSize = site.size();
        m_folderPrefix = site + std::string(folder);
        m_pathPrefix = site + std::string(base.path);
        m_documentPrefix = m_pathPrefix;
        if (base.hasQuery) {
            m_documentPrefix.append("?").append(base.query);
        }
    }
    return m_parsed;
}

const std::string* LinkResolver::joinPrefix(char first) const
{
    if (first == '#') {
        return &m_documentPrefix;
    }
    if (first == '?') {
        return &m_pathPrefix;
    }
    return m_folderJoins ? &m_folderPrefix : nullptr;
}

std::string fileUrl(const std::filesystem::path& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto u8 = std::filesystem::absolute(path).generic_u8string();
    const std::string_view bytes(reinterpret_cast<const char*>(u8.data()), u8.size());
    std::string url = bytes.starts_with("//")  ? "file:"
                      : bytes.starts_with('/') ? "file://"
                                               : "file:///";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain =
            (byte < 0x80 && (isAsciiLetter(c) || (c >= '0' && c <= '9')))
            || std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos;
        if (plain) {
            url.push_back(c);
        } else {
            url.push_back('%');
            url.push_back(kHex[byte >> 4]);
            url.push_back(kHex[byte & 0x0F]);
        }
    }
    return url;
}

} // namespace velmora

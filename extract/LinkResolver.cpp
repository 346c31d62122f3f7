#include "LinkResolver.h"

#include <algorithm>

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

// A reference split as RFC 3986 does; a part that is absent is nullopt-like (has* false).
struct Reference
{
    std::string_view scheme;
    bool hasAuthority = false;
    std::string_view authority;
    std::string_view path;
    bool hasQuery = false;
    std::string_view query;
    bool hasFragment = false;
    std::string_view fragment;
};

Reference split(std::string_view text)
{
    Reference ref;
    if (const auto length = schemeLength(text); length > 0) {
        ref.scheme = text.substr(0, length);
        text.remove_prefix(length + 1);
    }
    if (const auto hash = text.find('#'); hash != std::string_view::npos) {
        ref.hasFragment = true;
        ref.fragment = text.substr(hash + 1);
        text = text.substr(0, hash);
    }
    if (const auto question = text.find('?'); question != std::string_view::npos) {
        ref.hasQuery = true;
        ref.query = text.substr(question + 1);
        text = text.substr(0, question);
    }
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

// RFC 3986 section 5.2.4: "." and ".." segments taken out of a path.
void appendWithoutDotSegments(std::string& out, std::string_view in)
{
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
                      const Reference& ref,
                      const Reference& base,
                      std::string& merged)
{
    out.clear();
    out.append(base.scheme).append(":");
    const Reference& authority = ref.hasAuthority ? ref : base;
    if (authority.hasAuthority) {
        out.append("//").append(authority.authority);
    }
    const Reference* query = &ref;
    if (ref.hasAuthority || ref.path.starts_with('/')) {
        appendWithoutDotSegments(out, ref.path);
    } else if (ref.path.empty()) {
        out.append(base.path);
        query = ref.hasQuery ? &ref : &base;
    } else {
        merged.clear();
        if (base.hasAuthority && base.path.empty()) {
            merged = "/";
        } else {
            const auto slash = base.path.rfind('/');
            merged.append(slash == std::string_view::npos ? std::string_view()
                                                          : base.path.substr(0, slash + 1));
        }
        merged.append(ref.path);
        appendWithoutDotSegments(out, merged);
    }
    if (query->hasQuery) {
        out.append("?").append(query->query);
    }
    if (ref.hasFragment) {
        out.append("#").append(ref.fragment);
    }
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
    const bool pageHasBase = !base.empty();
    const std::string& against = effectiveBase(base);

    clean(m_cleaned, link);
    std::string_view text = m_cleaned;
    if (isDrivePath(text)) {
        m_result = "file:///" + m_cleaned;
        return m_result;
    }
    const auto scheme = schemeLength(text);
    // "file:x.htm" names a file beside the page, as in a browser.
    if (schemeIs(text, scheme, "file") && !text.substr(5).starts_with('/')) {
        text.remove_prefix(5);
    } else if (scheme > 0) {
        return link;
    }
    if (against.empty() || (text.starts_with('/') && !pageHasBase)) {
        return link;
    }
    resolveReference(m_result, split(text), split(against), m_merged);
    return m_result;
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

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

// Makes links absolute the way the window's Open command reads them, without Qt: against the
// page's <base href> where there is one, else against the file's own location. A link that is
// already absolute comes back as written, and so does one that cannot be resolved: a link
// starting with "/" when the page has no base (a local file has no site root), or any relative
// link when the document's location is unknown. Link bytes are kept as they are (no escaping).
class LinkResolver
{
public:
    // `documentUrl` is where the page lives (see fileUrl()); empty when unknown, as for
    // standard input.
    explicit LinkResolver(std::string documentUrl = {});

    // The view is the link itself or points into the resolver; valid until the next call.
    std::string_view resolve(std::string_view link, std::string_view base = {});

    // For matching many links in their resolved form without resolving each: resolve(link,
    // base) is this prefix followed by the link as written, for every link that joinsPlainly().
    // Empty when links do not resolve by a plain join (no location known, or a base folder
    // with "." or ".." segments).
    std::string joinPrefix(std::string_view base = {});
    // A relative link appended to the base's folder as it is: not empty, no scheme, not
    // starting with '/', '?' or '#', no "." or ".." segment, nothing that cleaning changes.
    static bool joinsPlainly(std::string_view link);

    // A reference split as RFC 3986 does; a part that is absent has its has* false.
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

private:
    const std::string& effectiveBase(std::string_view base);
    const Reference& parsed(const std::string& against);
    // What goes before a link starting with `first` that joins the base last parsed as
    // written; nothing where the join would take dot segments out.
    const std::string* joinPrefix(char first) const;

    std::string m_documentUrl;
    std::string m_baseWritten; // the last <base href> seen, and what it resolved to
    std::string m_baseResolved;
    std::string m_cleaned;
    std::string m_result;
    std::string m_merged;
    Reference m_parsed; // the base last resolved against, split
    const std::string* m_parsedFrom = nullptr;
    const char* m_parsedData = nullptr;
    std::size_t m_parsedSize = 0;
    // The parsed base's scheme and authority, then its folder, its path, or its path and query.
    std::string m_folderPrefix;
    std::string m_pathPrefix;
    std::string m_documentPrefix;
    bool m_folderJoins = false; // whether the folder has no dot segment
    std::size_t m_siteSize = 0; // where the folder starts in m_folderPrefix
};

// The file: URL of a local file, as a browser forms it: the absolute path with bytes outside
// the URL's path characters escaped as %XX.
std::string fileUrl(const std::filesystem::path& path);

} // namespace velmora

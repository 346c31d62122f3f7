#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// Writes `bytes` of deterministic HTML to `path`: long lines of text and markup with an anchor
// in place of one word in `anchorEvery` (about 365 bytes apart for the default 40, 210 for 17),
// in the mixed forms real pages use. Streams in blocks, so even a gigabyte costs no memory.
// With `distinctTargets`, each anchor's target is made unique by a counter, as on a site map.
inline void generateHtml(const std::filesystem::path& path,
                         std::uint64_t bytes,
                         std::uint64_t anchorEvery = 40,
                         bool distinctTargets = false)
{
    static const char* const kWords[] = {"lorem",
                                         "ipsum",
                                         "dolor",
                                         "sit",
                                         "amet",
                                         "velit",
                                         "esse",
                                         "<b>",
                                         "</b>",
                                         "<i>x</i>",
                                         "data",
                                         "link",
                                         "page",
                                         "<br>",
                                         "&amp;"};
    static const char* const kTargets[] = {"index.html",
                                           "https://www.example.com/articles/2026/12/story.html",
                                           "../images/Photo_0042.JPG",
                                           "docs/reference/chapter-twelve/section-four/index.html",
                                           "#top"};
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };

    std::ofstream out(path, std::ios::binary);
    std::string block;
    std::uint64_t written = 0;
    std::uint64_t anchors = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < (1u << 20)) {
            const auto roll = next();
            if (roll % anchorEvery == 0) {
                std::string target = kTargets[(roll >> 8) % std::size(kTargets)];
                if (distinctTargets) {
                    target += "?n=" + std::to_string(anchors++);
                }
                switch ((roll >> 16) % 4) {
                    case 0:
                        block += "<a href=\"" + target + "\" class=\"ref\">";
                        break;
                    case 1:
                        block += "<A HREF='" + target + "'>";
                        break;
                    case 2:
                        block += "<a href=" + target + ">";
                        break;
                    default:
                        block += "<a class=\"nav\" href=\"" + target + "\">";
                        break;
                }
                block += "anchor text</a> ";
            } else {
                block += kWords[roll % std::size(kWords)];
                block += (roll >> 32) % 200 == 0 ? "\n" : " ";
            }
        }
        const auto size = std::min<std::uint64_t>(block.size(), bytes - written);
        out.write(block.data(), static_cast<std::streamsize>(size));
        written += size;
    }
}

// The link of anchorListFile()'s item `i`.
inline std::string anchorListLink(int i, bool relative = false)
{
    return std::string(relative ? "" : "https://www.example.com/") + "section-"
           + std::to_string(i % 100) + "/page-" + std::to_string(i) + ".html";
}

// A file of `anchors` list items, each a distinct link, as a long index page has them: the
// densest links a page has. `relative` links leave out the site, so that each must be resolved
// to be shown absolute. Made once and reused.
inline std::filesystem::path anchorListFile(int anchors, bool relative = false)
{
    const auto path = std::filesystem::temp_directory_path()
                      / ("velmora-bench-" + std::to_string(anchors)
                         + (relative ? "-relative-anchors.htm" : "-anchors.htm"));
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < anchors; ++i) {
            out << "<li><a href=\"" << anchorListLink(i, relative) << "\">Page " << i
                << "</a></li>\n";
        }
    }
    return path;
}

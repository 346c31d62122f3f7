#include "ExtractHtmlLinks.h"

#include "ExtractLinks.h"

namespace velmora {

ScanOutcome ScanHtmlFile(const std::filesystem::path& path,
                         const HtmlLinkScanner::Sink& sink,
                         ScanControl* control,
                         std::optional<std::string>* baseHref,
                         InputKinds kinds,
                         HtmlAnchorTexts texts)
{
    if (baseHref != nullptr) {
        baseHref->reset();
    }
    HtmlLinkScanner scanner(sink, texts);
    const auto outcome = StreamFile(
        path, [&scanner](std::string_view block) { scanner.feed(block); }, control, kinds);
    if (outcome == ScanOutcome::Complete) {
        scanner.finish();
        if (baseHref != nullptr) {
            *baseHref = scanner.baseHref();
        }
    }
    return outcome;
}

ScanOutcome ExtractHtmlLinks(const std::filesystem::path& path,
                             LinkList& list,
                             std::optional<std::string>& baseHref,
                             ScanControl* control,
                             InputKinds kinds)
{
    list.clear();
    baseHref.reset();
    try {
        const auto outcome = ScanHtmlFile(
            path,
            [&list](const HtmlLink& link) { list.emplace_back(link.href); },
            control,
            &baseHref,
            kinds);
        if (outcome != ScanOutcome::Complete) {
            list.clear();
        }
        return outcome;
    } catch (...) {
        list.clear();
        throw;
    }
}

ScanOutcome ExtractHtmlLinkTable(const std::filesystem::path& path,
                                 LinkTable& table,
                                 ScanControl* control,
                                 InputKinds kinds)
{
    table = {};
    std::optional<std::string> base;
    try {
        const auto outcome = ScanHtmlFile(
            path,
            [&table](const HtmlLink& link) {
                table.links.emplace_back(link.href);
                table.offsets.push_back(link.offset);
                table.texts.emplace_back(link.text);
            },
            control,
            &base,
            kinds,
            HtmlAnchorTexts::Collect);
        if (outcome != ScanOutcome::Complete) {
            table = {};
            return outcome;
        }
        table.base = base.value_or(std::string());
        return outcome;
    } catch (...) {
        table = {};
        throw;
    }
}

} // namespace velmora

#include "ExtractHtmlLinks.h"

#include "ExtractLinks.h"
#include "HtmlSplitScan.h"
#include "ReadAhead.h"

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
    auto file = InputFile::open(path, kinds);
    if (!file) {
        return ScanOutcome::NoFile;
    }
    const std::uint64_t size = file->regularSize();
    if (control != nullptr) {
        control->started(size);
    }
    if (const auto split = htmlSplitFor(size)) {
        return scanHtmlInTwo(
            [&file](std::uint64_t offset, std::span<char> buffer) {
                return file->readAt(offset, buffer);
            },
            *split,
            sink,
            texts,
            control,
            baseHref);
    }
    HtmlLinkScanner scanner(sink, texts);
    const auto outcome =
        streamBlocks([&file](std::span<char> buffer) { return file->read(buffer); },
                     size,
                     kReadPlan,
                     [&scanner](std::string_view block) { scanner.feed(block); },
                     control);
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

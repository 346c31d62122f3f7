// The scan against `cat FILE >/dev/null` on the same, warm file: read on the calling thread
// alone and read ahead on a second one, with the ratio to cat (x_cat) and the process's peak
// memory; the read plan's block size, ring and threshold; and each byte-search implementation.
// Two pages: the generated one (an anchor every ~350 bytes; 1 GiB more when
// VELMORA_BENCH_LARGE=1) and a dense one of 400 MiB (an anchor every ~200 bytes).

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "ByteSearch.h"
#include "ExtractHtmlLinks.h"
#include "ExtractLinks.h"
#include "FileAccess.h"
#include "HtmlGenerator.h"
#include "HtmlLinkScanner.h"
#include "HtmlOpenElements.h"
#include "LinkScanner.h"
#include "ReadAhead.h"

namespace {

constexpr std::int64_t kKiB = 1 << 10;
constexpr std::int64_t kMiB = 1 << 20;

struct Page
{
    std::uint64_t anchorEvery; // see generateHtml()
    // An end tag in svg that only an HTML element open outside could close, at the start or
    // near the end: the HTML mode reads such a page twice (see HtmlRescan.h), with the elements
    // outside tracked up to there.
    enum { None, AtStart, NearEnd } endTagInSvg = None;
};

constexpr Page kPage{40};
constexpr Page kDensePage{17};
constexpr Page kPageReadTwice{40, Page::AtStart};
constexpr Page kPageReadTwiceLate{40, Page::NearEnd};
constexpr std::string_view kEndTagInSvg = "<svg></x></svg>";

using Clock = std::chrono::steady_clock;

const std::filesystem::path& htmlFile(const Page& page, std::int64_t bytes)
{
    static std::map<std::string, std::filesystem::path> files;
    const std::string name = "velmora-bench-" + std::to_string(bytes / kKiB) + "KiB-1in"
                             + std::to_string(page.anchorEvery)
                             + (page.endTagInSvg == Page::AtStart   ? "-svg.htm"
                                : page.endTagInSvg == Page::NearEnd ? "-svg-late.htm"
                                                                    : ".htm");
    auto& path = files[name];
    if (path.empty()) {
        path = std::filesystem::temp_directory_path() / name;
        if (!std::filesystem::exists(path)
            || std::filesystem::file_size(path) != static_cast<std::uintmax_t>(bytes)) {
            if (page.endTagInSvg == Page::None) {
                generateHtml(path, static_cast<std::uint64_t>(bytes), page.anchorEvery);
            } else {
                // The same page, with the end tag in svg written over its start, or over its
                // last `<b>` (which is in text, not in a comment or a script).
                std::filesystem::copy_file(htmlFile({page.anchorEvery}, bytes),
                                           path,
                                           std::filesystem::copy_options::overwrite_existing);
                std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
                std::streamoff at = 0;
                if (page.endTagInSvg == Page::NearEnd) {
                    std::string tail(64 * 1024, '\0');
                    at = static_cast<std::streamoff>(bytes)
                         - static_cast<std::streamoff>(tail.size());
                    file.seekg(at);
                    file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
                    at += static_cast<std::streamoff>(tail.rfind("<b>"));
                }
                file.seekp(at);
                file << kEndTagInSvg;
            }
        }
    }
    return path;
}

int runCat(const std::filesystem::path& file)
{
    return std::system(("cat '" + file.string() + "' >/dev/null").c_str());
}

// The median of a few runs of cat on the warm file, once per file.
double catSeconds(const std::filesystem::path& file)
{
    static std::map<std::filesystem::path, double> seconds;
    auto [known, added] = seconds.try_emplace(file, 0.0);
    if (added) {
        runCat(file);
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i) {
            const auto start = Clock::now();
            runCat(file);
            runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::sort(runs.begin(), runs.end());
        known->second = runs[runs.size() / 2];
    }
    return known->second;
}

void reportPeakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs `body` once per iteration, then reports bytes per second and the time per iteration as a
// multiple of cat's on the same file.
template <typename Body>
void timeAgainstCat(benchmark::State& state, const std::filesystem::path& file, Body body)
{
    const double cat = catSeconds(file);
    const auto start = Clock::now();
    for (auto _ : state) {
        body();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetBytesProcessed(state.iterations()
                            * static_cast<std::int64_t>(std::filesystem::file_size(file)));
    state.counters["x_cat"] = seconds / static_cast<double>(state.iterations()) / cat;
}

constexpr velmora::ReadPlan kSequential{velmora::kReadPlan.blockSize,
                                        velmora::kReadPlan.ringBlocks,
                                        std::numeric_limits<std::uint64_t>::max()};
constexpr velmora::ReadPlan kOverlapped{velmora::kReadPlan.blockSize,
                                        velmora::kReadPlan.ringBlocks,
                                        0};

// Links are counted, not kept: the scan alone, as velmora-extract streams it.
void scanWith(benchmark::State& state,
              const std::filesystem::path& file,
              const velmora::ReadPlan& plan)
{
    std::int64_t links = 0;
    timeAgainstCat(state, file, [&] {
        links = 0;
        velmora::LinkScanner scanner([&links](std::string_view) { ++links; });
        velmora::streamFile(
            file, plan, [&scanner](std::string_view block) { scanner.feed(block); }, nullptr);
        scanner.finish();
    });
    state.counters["links"] = static_cast<double>(links);
    reportPeakMemory(state);
}

void BM_Cat(benchmark::State& state, Page page)
{
    const auto& file = htmlFile(page, state.range(0) * kMiB);
    timeAgainstCat(state, file, [&] {
        if (runCat(file) != 0) {
            state.SkipWithError("cat failed");
        }
    });
}

// The floor: the same reads with no scan, on the calling thread.
void BM_ReadOnly(benchmark::State& state, Page page)
{
    const auto& file = htmlFile(page, state.range(0) * kMiB);
    std::vector<char> buffer(velmora::kReadPlan.blockSize);
    timeAgainstCat(state, file, [&] {
        auto input = velmora::InputFile::open(file);
        while (input->read(buffer) != 0) { }
    });
}

// A plain memchr loop over the same reads, stopping at every '<': what a simple tag finder costs.
void BM_MemchrLoop(benchmark::State& state, Page page)
{
    const auto& file = htmlFile(page, state.range(0) * kMiB);
    std::vector<char> buffer(velmora::kReadPlan.blockSize);
    std::int64_t tags = 0;
    timeAgainstCat(state, file, [&] {
        tags = 0;
        auto input = velmora::InputFile::open(file);
        while (const std::size_t count = input->read(buffer)) {
            const char* p = buffer.data();
            const char* const end = p + count;
            while ((p = static_cast<const char*>(std::memchr(p, '<', end - p))) != nullptr) {
                ++tags;
                ++p;
            }
        }
    });
    state.counters["tags"] = static_cast<double>(tags);
}

// Reads, then scans, block after block: their times add up.
void BM_ScanSequential(benchmark::State& state, Page page)
{
    scanWith(state, htmlFile(page, state.range(0) * kMiB), kSequential);
}

// Reads the next blocks on a second thread while the current one is scanned.
void BM_ScanOverlapped(benchmark::State& state, Page page)
{
    scanWith(state, htmlFile(page, state.range(0) * kMiB), kOverlapped);
}

// The HTML mode on the same file: every a and area as a browser reads them.
void BM_ScanHtmlFile(benchmark::State& state, Page page)
{
    const auto& file = htmlFile(page, state.range(0) * kMiB);
    std::int64_t links = 0;
    timeAgainstCat(state, file, [&] {
        links = 0;
        velmora::ScanHtmlFile(file, [&links](const velmora::HtmlLink&) { ++links; });
    });
    state.counters["links"] = static_cast<double>(links);
    reportPeakMemory(state);
}

// What the window does: every link kept in a list, read as StreamFile chooses.
void BM_ExtractLinks(benchmark::State& state, Page page)
{
    const auto& file = htmlFile(page, state.range(0) * kMiB);
    velmora::LinkList list;
    timeAgainstCat(state, file, [&] { velmora::ExtractLinks(file, list); });
    reportPeakMemory(state);
}

// The read-ahead ring: block size in KiB, blocks in the ring.
void BM_ReadPlan(benchmark::State& state, Page page, std::int64_t mebibytes)
{
    const velmora::ReadPlan plan{static_cast<std::size_t>(state.range(0) * kKiB),
                                 static_cast<std::size_t>(state.range(1)),
                                 0};
    scanWith(state, htmlFile(page, mebibytes * kMiB), plan);
}

// Where a second thread starts to pay: small files in KiB, read sequentially (0) or ahead (1).
void BM_SmallFile(benchmark::State& state)
{
    scanWith(
        state, htmlFile(kPage, state.range(0) * kKiB), state.range(1) ? kOverlapped : kSequential);
}

// The scan alone, from memory, with each byte-search implementation (by its place in
// availableByteSearches()).
void BM_ByteSearch(benchmark::State& state, Page page)
{
    const auto searches = velmora::availableByteSearches();
    const auto index = static_cast<std::size_t>(state.range(1));
    velmora::useByteSearch(*searches[index]);
    state.SetLabel(searches[index]->name);
    const auto& file = htmlFile(page, state.range(0) * kMiB);
    std::string html(std::filesystem::file_size(file), '\0');
    velmora::InputFile::open(file)->read(html);
    std::int64_t links = 0;
    for (auto _ : state) {
        velmora::LinkScanner scanner([&links](std::string_view) { ++links; });
        scanner.feed(html);
        scanner.finish();
    }
    benchmark::DoNotOptimize(links);
    velmora::useByteSearch(*searches.back());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(html.size()));
}

// The HTML scan alone, from memory, fed in blocks as a file is read: beside BM_ByteSearch's
// classic scan of the same page, the fairest ratio between the two. The file scans use the
// last of BM_ByteSearch's implementations, the fastest the processor has. The second argument
// collects the anchors' texts (1) or not (0).
void BM_HtmlFromMemory(benchmark::State& state, Page page)
{
    const auto texts =
        state.range(1) != 0 ? velmora::HtmlAnchorTexts::Collect : velmora::HtmlAnchorTexts::Skip;
    const auto& file = htmlFile(page, state.range(0) * kMiB);
    std::string html(std::filesystem::file_size(file), '\0');
    velmora::InputFile::open(file)->read(html);
    const auto blockSize = static_cast<std::size_t>(velmora::kReadPlan.blockSize);
    std::int64_t links = 0;
    for (auto _ : state) {
        links = 0;
        velmora::HtmlLinkScanner scanner([&links](const velmora::HtmlLink&) { ++links; }, texts);
        for (std::size_t at = 0; at < html.size(); at += blockSize) {
            scanner.feed(std::string_view(html).substr(at, blockSize));
        }
        scanner.finish();
    }
    state.counters["links"] = static_cast<double>(links);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(html.size()));
}

// Pages made to hurt a tokenizer. Each repeats one unit to the given size, so equal rates at
// both sizes show that the time grows linearly with the input.
enum Hostile {
    NestedTags,         // <div><div><div>... (100,000 per 0.5 MiB)
    NestedInSvg,        // <svg><g></x><g></x>...: ever deeper in svg, each with a stray end tag
    AnchorsNeverClosed, // <a <a <a ...: one tag with ever more attributes
    CommentNeverClosed, // <!-- and text with dashes and '>' to the end
    ScriptNeverClosed,  // <script> with escapes and near-miss end tags to the end
    HugeHrefValue,      // <a href=" and one value to the end
    HugeOtherValue,     // <a title=" and one value to the end
    References,         // an href of nothing but character references
    AnchorTextToTheEnd, // one anchor whose text runs to the end, references and tags in it
    DeepStrayEndTags,   // an end tag in svg that needs the elements outside, then 1,000 of
                        // them open and `</x>` to the end, each looked for from the innermost
    CrowdedNames,       // in svg, 1,000 elements open and end tags of 50 others to the end, all
                        // named so that their keys share the top bits (see crowdedNames())
    // Pages that leave the data state's fast lane at every '<', most of them a few bytes apart:
    StrayLessThans,     // '<' to the end: text, as no '<' opens anything
    LessThanSpaces,     // "< < < ..."
    LessThanDigits,     // "<1<2<1<2..."
    LessThanBeforeTags, // "<<b><<b>...": a stray '<' before each tag passed over
    EmptyEndTags,       // "</></>...": nothing
    BogusEndTags,       // "</ ></ >...": bogus comments
    EmptyDeclarations,  // "<!><!>...": bogus comments
    QuestionMarks,      // "<?><?>...": bogus comments
    EmptyComments,      // "<!----><!---->..."
    TagsWithSpace,      // "<b ><b >...": no attribute, but not closed right after the name
    EmptyAnchors,       // "<a><a>...": wanted tags, each closing the one before
    TagNameToTheEnd,    // "<a<a<a...": one tag name, cut at the scanner's limit
    StrayInAnchorText,  // an anchor's text of '<' to the end
    AmpersandsInAnchor, // an anchor's text of '&' to the end: references that never begin
    RefsCutInAnchor,    // an anchor's text of references cut short ("&am&#&#x&#1 ")
};

// Element names whose keys share their top 11 bits: before the table of open names mixed its own
// key in, such names all started at one slot of its 2,048.
std::vector<std::string> crowdedNames(const char* prefix, std::size_t count)
{
    std::vector<std::string> names;
    for (unsigned i = 0; names.size() < count; ++i) {
        std::string name = prefix + std::to_string(i);
        if (velmora::HtmlOpenElements::keyOf(name, 0) >> 53 == 5) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

std::string hostilePage(Hostile kind, std::size_t bytes)
{
    const struct
    {
        const char* head;
        const char* unit;
    } kPages[] = {
        {"", "<div>"},
        {"<svg>", "<g></x>"},
        {"", "<a "},
        {"<!--", "- -> x <a href=no> -!> "},
        {"<script>", "<!--<script></scrip --> </scripx <a href=no> "},
        {"<a href=\"", "page/"},
        {"<a title=\"", "text "},
        {"<a href=\"", "&amp;&notin;&#x41;&#128;&copy=&zwnj;"},
        {"<a href=x>", "text &amp; <b>bold</b>\n "},
        {"<svg></x></svg><x><div>", "</x>"},
        {"<svg>", ""},
        {"", "<"},
        {"", "< "},
        {"", "<1<2"},
        {"", "<<b>"},
        {"", "</>"},
        {"", "</ >"},
        {"", "<!>"},
        {"", "<?>"},
        {"", "<!---->"},
        {"", "<b >"},
        {"", "<a>"},
        {"", "<a"},
        {"<a href=x>", "<"},
        {"<a href=x>", "&"},
        {"<a href=x>", "&am&#&#x&#1 "},
    };
    std::string page = kPages[kind].head;
    if (kind == DeepStrayEndTags) {
        for (int i = 0; i < 1000; ++i) {
            page += "<span>";
        }
    }
    std::string crowdedUnit;
    if (kind == CrowdedNames) {
        for (const auto& name : crowdedNames("q", 1000)) {
            page += "<" + name + ">";
        }
        for (const auto& name : crowdedNames("z", 50)) {
            crowdedUnit += "</" + name + ">";
        }
    }
    const std::string_view unit = kind == CrowdedNames ? crowdedUnit : kPages[kind].unit;
    page.reserve(bytes + unit.size());
    while (page.size() < bytes) {
        page += unit;
    }
    return page;
}

// With the anchors' texts collected: the same as without them wherever no anchor is open. The
// third argument is 1 for a scanner that tracks the elements open outside svg and math, as a
// page is read again that needs them (nested in svg and deep stray end tags do).
void BM_HtmlHostile(benchmark::State& state)
{
    const auto page = hostilePage(static_cast<Hostile>(state.range(0)),
                                  static_cast<std::size_t>(state.range(1) * kMiB));
    const auto outer =
        state.range(2) != 0 ? velmora::HtmlOuterElements::Track : velmora::HtmlOuterElements::Skip;
    constexpr std::size_t kBlock = 128 * 1024;
    for (auto _ : state) {
        velmora::HtmlLinkScanner scanner(
            [](const velmora::HtmlLink& link) { benchmark::DoNotOptimize(link.href.size()); },
            velmora::HtmlAnchorTexts::Collect,
            outer);
        for (std::size_t at = 0; at < page.size(); at += kBlock) {
            scanner.feed(std::string_view(page).substr(at, kBlock));
        }
        scanner.finish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
    reportPeakMemory(state);
}

// The same pages as files, read as the window reads them (ScanHtmlFile with the anchors' texts:
// on two threads from 8 MiB on), so that what the split scan adds to a page shows beside
// BM_HtmlHostile.
void BM_ScanHtmlFileHostile(benchmark::State& state)
{
    const auto kind = static_cast<Hostile>(state.range(0));
    const auto bytes = static_cast<std::size_t>(state.range(1) * kMiB);
    const auto path = std::filesystem::temp_directory_path()
                      / ("velmora-bench-hostile-" + std::to_string(state.range(0)) + "-"
                         + std::to_string(state.range(1)) + "MiB.htm");
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) < bytes) {
        std::ofstream(path, std::ios::binary) << hostilePage(kind, bytes);
    }
    std::int64_t links = 0;
    for (auto _ : state) {
        links = 0;
        velmora::ScanHtmlFile(
            path,
            [&links](const velmora::HtmlLink&) { ++links; },
            nullptr,
            nullptr,
            velmora::InputKinds::Any,
            velmora::HtmlAnchorTexts::Collect);
    }
    state.counters["links"] = static_cast<double>(links);
    state.SetBytesProcessed(state.iterations()
                            * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void hostileSizes(benchmark::internal::Benchmark* benchmark)
{
    for (int kind = NestedTags; kind <= RefsCutInAnchor; ++kind) {
        for (const int outer : {0, 1}) {
            benchmark->Args({kind, 10, outer})->Args({kind, 100, outer});
        }
    }
    benchmark->ArgNames({"page", "MiB", "outer"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void pageSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1)->Arg(50);
    if (const char* large = std::getenv("VELMORA_BENCH_LARGE");
        large && std::string(large) == "1") {
        benchmark->Arg(1024);
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

void denseSize(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void plans(benchmark::internal::Benchmark* benchmark)
{
    for (const std::int64_t blockKiB : {128, 256, 512, 1024, 2048}) {
        for (const std::int64_t ring : {2, 3, 4}) {
            benchmark->Args({blockKiB, ring});
        }
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

void smallFiles(benchmark::internal::Benchmark* benchmark)
{
    for (const std::int64_t kibibytes : {1024, 2048, 4096, 8192, 16384, 32768}) {
        benchmark->Args({kibibytes, 0})->Args({kibibytes, 1});
    }
    benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void textsOrNot(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Args({50, 0})->Args({50, 1})->ArgNames({"MiB", "texts"});
    benchmark->Unit(benchmark::kMillisecond);
}

void implementations(benchmark::internal::Benchmark* benchmark)
{
    for (std::size_t index = 0; index < velmora::availableByteSearches().size(); ++index) {
        benchmark->Args({50, static_cast<std::int64_t>(index)});
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

// cat runs first on each page, so the file is in the cache before anything is timed.
BENCHMARK_CAPTURE(BM_Cat, page, kPage)->Apply(pageSizes);
BENCHMARK_CAPTURE(BM_Cat, dense, kDensePage)->Apply(denseSize);
BENCHMARK_CAPTURE(BM_ReadOnly, page, kPage)->Apply(pageSizes);
BENCHMARK_CAPTURE(BM_ReadOnly, dense, kDensePage)->Apply(denseSize);
BENCHMARK_CAPTURE(BM_MemchrLoop, page, kPage)->Apply(pageSizes);
BENCHMARK_CAPTURE(BM_MemchrLoop, dense, kDensePage)->Apply(denseSize);
BENCHMARK_CAPTURE(BM_ScanSequential, page, kPage)->Apply(pageSizes);
BENCHMARK_CAPTURE(BM_ScanSequential, dense, kDensePage)->Apply(denseSize);
BENCHMARK_CAPTURE(BM_ScanOverlapped, page, kPage)->Apply(pageSizes);
BENCHMARK_CAPTURE(BM_ScanOverlapped, dense, kDensePage)->Apply(denseSize);
BENCHMARK_CAPTURE(BM_ScanHtmlFile, page, kPage)->Apply(pageSizes);
BENCHMARK_CAPTURE(BM_ScanHtmlFile, dense, kDensePage)->Apply(denseSize);
BENCHMARK_CAPTURE(BM_ScanHtmlFile, pageReadTwice, kPageReadTwice)->Apply(pageSizes);
BENCHMARK_CAPTURE(BM_ScanHtmlFile, pageReadTwiceLate, kPageReadTwiceLate)->Apply(pageSizes);
BENCHMARK_CAPTURE(BM_ExtractLinks, page, kPage)->Apply(pageSizes);
BENCHMARK_CAPTURE(BM_ExtractLinks, dense, kDensePage)->Apply(denseSize);
BENCHMARK_CAPTURE(BM_ReadPlan, page50MiB, kPage, 50)->Apply(plans);
BENCHMARK_CAPTURE(BM_ReadPlan, dense400MiB, kDensePage, 400)->Apply(plans);
BENCHMARK(BM_SmallFile)->Apply(smallFiles);
BENCHMARK_CAPTURE(BM_ByteSearch, page, kPage)->Apply(implementations);
BENCHMARK_CAPTURE(BM_ByteSearch, dense, kDensePage)->Apply(implementations);
BENCHMARK_CAPTURE(BM_HtmlFromMemory, page, kPage)->Apply(textsOrNot);
BENCHMARK_CAPTURE(BM_HtmlFromMemory, dense, kDensePage)->Apply(textsOrNot);
BENCHMARK(BM_HtmlHostile)->Apply(hostileSizes);
BENCHMARK(BM_ScanHtmlFileHostile)
    ->ArgsProduct({{StrayLessThans, LessThanDigits, EmptyDeclarations, StrayInAnchorText}, {100}})
    ->ArgNames({"page", "MiB"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();

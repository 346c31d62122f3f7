// Scanner throughput against `cat FILE >/dev/null` on the same, warm file, and the process's
// peak memory. The 1 GiB input is made only when VELMORA_BENCH_LARGE=1.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "ExtractHtmlLinks.h"
#include "ExtractLinks.h"
#include "FileAccess.h"
#include "HtmlGenerator.h"

namespace {

constexpr std::int64_t kMiB = 1 << 20;

const std::filesystem::path& htmlFile(std::int64_t mebibytes)
{
    static std::map<std::int64_t, std::filesystem::path> files;
    auto& path = files[mebibytes];
    if (path.empty()) {
        path = std::filesystem::temp_directory_path()
               / ("velmora-bench-" + std::to_string(mebibytes) + "MiB.htm");
        if (!std::filesystem::exists(path)
            || std::filesystem::file_size(path) != static_cast<std::uintmax_t>(mebibytes * kMiB)) {
            generateHtml(path, static_cast<std::uint64_t>(mebibytes * kMiB));
        }
    }
    return path;
}

void reportPeakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Links are counted, not kept: this is the scan alone, as velmora-extract streams it.
void BM_ScanFile(benchmark::State& state)
{
    const auto& file = htmlFile(state.range(0));
    std::int64_t links = 0;
    for (auto _ : state) {
        links = 0;
        velmora::ScanFile(file, [&links](std::string_view) { ++links; });
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
    state.counters["links"] = static_cast<double>(links);
    reportPeakMemory(state);
}

// The HTML mode on the same file: every a and area as a browser reads them.
void BM_ScanHtmlFile(benchmark::State& state)
{
    const auto& file = htmlFile(state.range(0));
    std::int64_t links = 0;
    for (auto _ : state) {
        links = 0;
        velmora::ScanHtmlFile(file, [&links](const velmora::HtmlLink&) { ++links; });
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
    state.counters["links"] = static_cast<double>(links);
    reportPeakMemory(state);
}

// Pages made to hurt a tokenizer. Each repeats one unit to the given size, so equal rates at
// both sizes show that the time grows linearly with the input.
enum Hostile {
    NestedTags,         // <div><div><div>... (100,000 per 0.5 MiB)
    AnchorsNeverClosed, // <a <a <a ...: one tag with ever more attributes
    CommentNeverClosed, // <!-- and text with dashes and '>' to the end
    ScriptNeverClosed,  // <script> with escapes and near-miss end tags to the end
    HugeHrefValue,      // <a href=" and one value to the end
    HugeOtherValue,     // <a title=" and one value to the end
    References,         // an href of nothing but character references
};

std::string hostilePage(Hostile kind, std::size_t bytes)
{
    const struct
    {
        const char* head;
        const char* unit;
    } kPages[] = {
        {"", "<div>"},
        {"", "<a "},
        {"<!--", "- -> x <a href=no> -!> "},
        {"<script>", "<!--<script></scrip --> </scripx <a href=no> "},
        {"<a href=\"", "page/"},
        {"<a title=\"", "text "},
        {"<a href=\"", "&amp;&notin;&#x41;&#128;&copy=&zwnj;"},
    };
    std::string page = kPages[kind].head;
    const std::string_view unit = kPages[kind].unit;
    page.reserve(bytes + unit.size());
    while (page.size() < bytes) {
        page += unit;
    }
    return page;
}

void BM_HtmlHostile(benchmark::State& state)
{
    const auto page = hostilePage(static_cast<Hostile>(state.range(0)),
                                  static_cast<std::size_t>(state.range(1) * kMiB));
    constexpr std::size_t kBlock = 128 * 1024;
    for (auto _ : state) {
        velmora::HtmlLinkScanner scanner(
            [](const velmora::HtmlLink& link) { benchmark::DoNotOptimize(link.href.size()); });
        for (std::size_t at = 0; at < page.size(); at += kBlock) {
            scanner.feed(std::string_view(page).substr(at, kBlock));
        }
        scanner.finish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
    reportPeakMemory(state);
}

void hostileSizes(benchmark::internal::Benchmark* benchmark)
{
    for (int kind = NestedTags; kind <= References; ++kind) {
        benchmark->Args({kind, 10})->Args({kind, 100});
    }
    benchmark->ArgNames({"page", "MiB"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// What the window does: every link kept in a list.
void BM_ExtractLinks(benchmark::State& state)
{
    const auto& file = htmlFile(state.range(0));
    velmora::LinkList list;
    for (auto _ : state) {
        velmora::ExtractLinks(file, list);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
    reportPeakMemory(state);
}

// The floor: the same reads with no scan.
void BM_ReadOnly(benchmark::State& state)
{
    const auto& file = htmlFile(state.range(0));
    std::vector<char> buffer(128 * 1024);
    for (auto _ : state) {
        auto input = velmora::InputFile::open(file);
        while (input->read(buffer) != 0) { }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
}

// A plain memchr loop over the same reads, stopping at every '<': what a simple tag finder costs.
void BM_MemchrLoop(benchmark::State& state)
{
    const auto& file = htmlFile(state.range(0));
    std::vector<char> buffer(128 * 1024);
    std::int64_t tags = 0;
    for (auto _ : state) {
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
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
    state.counters["tags"] = static_cast<double>(tags);
}

void BM_Cat(benchmark::State& state)
{
    const std::string command = "cat '" + htmlFile(state.range(0)).string() + "' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cat failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1)->Arg(50);
    if (const char* large = std::getenv("VELMORA_BENCH_LARGE");
        large && std::string(large) == "1") {
        benchmark->Arg(1024);
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

// Each size runs cat first, so the file is in the cache before anything is timed.
BENCHMARK(BM_Cat)->Apply(sizes);
BENCHMARK(BM_ReadOnly)->Apply(sizes);
BENCHMARK(BM_MemchrLoop)->Apply(sizes);
BENCHMARK(BM_ScanFile)->Apply(sizes);
BENCHMARK(BM_ScanHtmlFile)->Apply(sizes);
BENCHMARK(BM_ExtractLinks)->Apply(sizes);
BENCHMARK(BM_HtmlHostile)->Apply(hostileSizes);

BENCHMARK_MAIN();

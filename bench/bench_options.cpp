// What each of velmora-extract's options costs over the plain listing, on the scanner
// benchmark's pages and on pages of a million distinct links (the worst case for --unique).
// Every run scans, selects and formats as the tool does, into a sink that only counts bytes.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BulkMemory.h"
#include "ExtractLinks.h"
#include "HtmlGenerator.h"
#include "KeyedHash.h"
#include "LinkSelection.h"
#include "LinkWriters.h"
#include "SeenLinks.h"
#include "SelectionBatch.h"

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

enum Page : std::int64_t {
    Mixed50MiB,        // the scanner benchmark's 50 MiB page: ~150,000 links, few distinct
    DistinctMixed,     // the same kind of page, 1 million distinct links (~370 MiB)
    DistinctAnchorList // 1 million distinct links, one per list item (~80 MiB)
};

enum Option : std::int64_t { Plain, Unique, Absolute, Match, MatchRegex, Csv, Json, All };

const std::filesystem::path& pageFile(Page page)
{
    static std::map<Page, std::filesystem::path> files;
    auto& path = files[page];
    if (!path.empty()) {
        return path;
    }
    if (page == DistinctAnchorList) {
        path = anchorListFile(1'000'000);
        return path;
    }
    const bool distinct = page == DistinctMixed;
    const std::uint64_t bytes = distinct ? 370 * kMiB : 50 * kMiB;
    path = std::filesystem::temp_directory_path()
           / (distinct ? "velmora-bench-distinct-370MiB.htm" : "velmora-bench-50MiB.htm");
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != bytes) {
        generateHtml(path, bytes, 40, distinct);
    }
    return path;
}

class CountingSink final : public velmora::ByteSink
{
public:
    void write(std::string_view bytes) override { count += bytes.size(); }
    std::uint64_t count = 0;
};

void BM_Options(benchmark::State& state)
{
    const auto page = static_cast<Page>(state.range(0));
    const auto option = static_cast<Option>(state.range(1));
    const auto& file = pageFile(page);

    velmora::SelectionOptions options;
    options.unique = option == Unique || option == All;
    options.absolute = option == Absolute || option == All;
    if (option == Match || option == All) {
        options.match = velmora::LinkMatch::substring("HTML");
    } else if (option == MatchRegex) {
        options.match = velmora::LinkMatch::regex(R"(\.html?\b)");
    }
    const auto format = option == Csv                     ? velmora::ExportFormat::Csv
                        : option == Json || option == All ? velmora::ExportFormat::Json
                                                          : velmora::ExportFormat::List;
    std::uint64_t links = 0;
    for (auto _ : state) {
        CountingSink sink;
        const auto writer = velmora::makeLinkWriter(format, sink);
        velmora::LinkSelection selection(options);
        selection.startFile(velmora::fileUrl(file));
        links = 0;
        velmora::SelectionBatch batch(
            selection, [&](std::string_view link, const velmora::LinkRecord& record) {
                writer->add({link, record.text, record.offset, {}});
                ++links;
            });
        velmora::ScanLinkRecords(
            file, [&batch](const velmora::LinkRecord& record) { batch.add(record); });
        batch.flush();
        writer->finish();
        benchmark::DoNotOptimize(sink.count);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(file)));
    state.counters["links"] = static_cast<double>(links);
}

void cases(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"page", "option"});
    for (const Page page : {Mixed50MiB, DistinctMixed, DistinctAnchorList}) {
        for (std::int64_t option = Plain; option <= All; ++option) {
            benchmark->Args({page, option});
        }
    }
    // The reading thread's time counts too: it is part of what the plain scan costs.
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

// --unique by itself, on the million distinct links of the dense page, held in memory: what it
// adds to a scan, against the least that any exact way of listing each link once must do.
enum UniqueWork : std::int64_t {
    CopyOnce,     // each link's bytes copied once into fresh memory, with a 4-byte length
    SeenLinksAll, // the links seen, as --unique keeps them
    HashesOnly,   // each link's 64-bit hash put in a table sized for all of them from the start,
                  // 64 links' slots fetched together; no bytes kept, so not exact: what is left
                  // of --unique if comparing links were given up
    RegexAlone    // each link searched by --match-regex's expression, as the benchmark gives it
};

void BM_UniqueAlone(benchmark::State& state)
{
    const auto work = static_cast<UniqueWork>(state.range(0));
    std::vector<std::string> owned;
    for (int i = 0; i < 1'000'000; ++i) {
        owned.push_back(anchorListLink(i));
    }
    std::uint64_t bytes = 0;
    std::vector<std::string_view> links;
    for (const auto& link : owned) {
        links.push_back(link);
        bytes += link.size();
    }
    const auto isNew = std::make_unique<bool[]>(links.size());
    for (auto _ : state) {
        if (work == CopyOnce) {
            velmora::BulkMemory memory(bytes + 8 * links.size());
            char* out = memory.data();
            for (const auto link : links) {
                const auto size = static_cast<std::uint32_t>(link.size());
                std::memcpy(out, &size, sizeof size);
                std::memcpy(out + sizeof size, link.data(), link.size());
                out += (sizeof size + link.size() + 7) / 8 * 8;
            }
            benchmark::DoNotOptimize(memory.data());
        } else if (work == SeenLinksAll) {
            velmora::SeenLinks seen;
            seen.insertBatch(links, isNew.get());
            benchmark::DoNotOptimize(isNew.get());
        } else if (work == HashesOnly) {
            constexpr int kSlotBits = 21; // half full with a million links
            constexpr std::size_t kBatch = 64;
            const auto table = velmora::BulkMemory::zeroed(sizeof(std::uint64_t) << kSlotBits);
            auto* const slots = reinterpret_cast<std::uint64_t*>(table.data());
            const std::uint64_t key = velmora::processHashKey();
            std::uint64_t hashes[kBatch];
            for (std::size_t first = 0; first < links.size(); first += kBatch) {
                const std::size_t count = std::min(kBatch, links.size() - first);
                for (std::size_t i = 0; i < count; ++i) {
                    hashes[i] = velmora::linkHash(links[first + i], key) | 1;
                    __builtin_prefetch(slots + (hashes[i] >> (64 - kSlotBits)));
                }
                for (std::size_t i = 0; i < count; ++i) {
                    std::size_t at = hashes[i] >> (64 - kSlotBits);
                    while (slots[at] != 0 && slots[at] != hashes[i]) {
                        at = (at + 1) & ((std::size_t{1} << kSlotBits) - 1);
                    }
                    isNew[first + i] = slots[at] == 0;
                    slots[at] = hashes[i];
                }
            }
            benchmark::DoNotOptimize(isNew.get());
        } else {
            const auto match = velmora::LinkMatch::regex(R"(\.html?\b)");
            for (std::size_t i = 0; i < links.size(); ++i) {
                isNew[i] = match.matches(links[i]);
            }
            benchmark::DoNotOptimize(isNew.get());
        }
    }
    state.counters["links"] = static_cast<double>(links.size());
}

// A hostile page's links, picked so that their hashes under a known key share the top bits, all
// go to one place of the links seen. 0: the links seen hash with that key, as they would if the
// key were fixed and known; 1: with the process's key, as --unique does.
void BM_UniqueHostile(benchmark::State& state)
{
    constexpr std::uint64_t kKnownKey = 1;
    constexpr int kLinks = 20'000;
    // The table holds 65,536 slots for 20,000 links: a group of slots is picked by 13 top bits.
    constexpr int kTopBits = 13;
    std::vector<std::string> owned;
    for (std::uint64_t i = 0; owned.size() < kLinks; ++i) {
        std::string link = "https://example.com/" + std::to_string(i);
        const std::uint64_t hash = velmora::linkHash(link, kKnownKey);
        if (static_cast<std::uint32_t>(hash ^ (hash >> 32)) >> (32 - kTopBits) == 0) {
            owned.push_back(std::move(link));
        }
    }
    const std::vector<std::string_view> links(owned.begin(), owned.end());
    const auto isNew = std::make_unique<bool[]>(links.size());
    for (auto _ : state) {
        auto seen = state.range(0) == 0 ? velmora::SeenLinks(kKnownKey) : velmora::SeenLinks();
        seen.insertBatch(links, isNew.get());
        benchmark::DoNotOptimize(isNew.get());
    }
    state.counters["links"] = static_cast<double>(links.size());
}

} // namespace

// 0: the least any exact --unique does, 1: the links seen, 2: a set of hashes alone, 3: the
// regular expression alone. Compare with BM_Options on page 2: the plain scan of the same
// million links.
BENCHMARK(BM_UniqueAlone)
    ->ArgName("work")
    ->Arg(CopyOnce)
    ->Arg(SeenLinksAll)
    ->Arg(HashesOnly)
    ->Arg(RegexAlone)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_UniqueHostile)->ArgName("processKey")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// page: 0 the 50 MiB page, 1 a million distinct links at its density, 2 a million distinct links
// densely listed. option: 0 none, 1 --unique, 2 --absolute, 3 --match, 4 --match-regex,
// 5 --format=csv, 6 --format=json, 7 --unique --absolute --match --format=json.
BENCHMARK(BM_Options)->Apply(cases);

BENCHMARK_MAIN();

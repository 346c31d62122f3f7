#include "LinkFileJobs.h"

#include "ExtractLinks.h"
#include "LinkListFile.h"

namespace velmora {
namespace {

constexpr std::uint64_t kReportEvery = 64 * 1024;
constexpr std::uint64_t kLineEndSize = 2; // CR LF

} // namespace

ScanOutcome readLinkFile(const std::filesystem::path& path,
                         LinkStore& links,
                         ScanControl* control,
                         InputKinds kinds)
{
    links.clear();
    try {
        const auto outcome = ScanFile(
            path, [&links](std::string_view link) { links.append(link); }, control, kinds);
        if (outcome != ScanOutcome::Complete) {
            links.clear();
        }
        return outcome;
    } catch (...) {
        links.clear();
        throw;
    }
}

ScanOutcome
writeLinkFile(const std::filesystem::path& target, const LinkStore& links, ScanControl* control)
{
    std::uint64_t total = 0;
    for (const std::string_view link : links) {
        total += link.size() + kLineEndSize;
    }
    if (control != nullptr) {
        control->started(total);
    }
    // Until commit() the old file stays in place; leaving early discards the temporary file.
    LinkListFileWriter writer(target);
    std::uint64_t written = 0;
    std::uint64_t reported = 0;
    for (const std::string_view link : links) {
        writer.add(link);
        written += link.size() + kLineEndSize;
        if (control != nullptr && written - reported >= kReportEvery) {
            reported = written;
            if (!control->proceed(written)) {
                return ScanOutcome::Stopped;
            }
        }
    }
    if (control != nullptr && reported != written && !control->proceed(written)) {
        return ScanOutcome::Stopped;
    }
    writer.commit();
    return ScanOutcome::Complete;
}

} // namespace velmora

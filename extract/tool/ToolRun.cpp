#include "ToolRun.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "ExtractLinks.h"
#include "FileAccess.h"
#include "HtmlLinkScanner.h"
#include "HtmlRescan.h"
#include "LinkListFile.h"
#include "SelectionBatch.h"
#include "ToolInputs.h"

namespace velmora::tool {
namespace {

constexpr std::size_t kStandardInputBlock = 128 * 1024;
constexpr std::size_t kRereadBlock = 128 * 1024;

// Gathers output into large blocks: a call to stdio per link would cost more than the scan.
class StandardOutputSink final : public ByteSink
{
public:
    ~StandardOutputSink() override { flush(); }

    void write(std::string_view bytes) override
    {
        if (m_buffer.size() + bytes.size() > kBlock) {
            flush();
        }
        if (bytes.size() >= kBlock) {
            std::fwrite(bytes.data(), 1, bytes.size(), stdout);
            return;
        }
        m_buffer.append(bytes);
    }

    void flush()
    {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout);
        m_buffer.clear();
    }

private:
    static constexpr std::size_t kBlock = 1024 * 1024;
    std::string m_buffer;
};

// Where the records go: standard output or a file that appears whole.
class Output
{
public:
    Output(const ToolOptions& options, bool withFile)
    {
        if (options.output) {
            m_file.emplace(
                pathFromUtf8(*options.output), options.format, withFile, options.csvCells);
        } else {
            useBinaryMode(stdout);
            m_writer = makeLinkWriter(options.format, m_stdout, {withFile, "\n", options.csvCells});
        }
    }

    // Throws WriteError, which ends the run: the output is lost whatever is read next.
    void add(const OutputRecord& record)
    {
        if (m_file) {
            m_file->add(record);
        } else {
            m_writer->add(record);
        }
    }

    // Returns whether bytes that are not UTF-8 were replaced. Throws WriteError.
    bool finish()
    {
        if (m_file) {
            return m_file->commit();
        }
        m_writer->finish();
        m_stdout.flush();
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            throw WriteError(std::string("cannot write to standard output: ")
                             + std::strerror(errno));
        }
        return m_writer->replacedBytes();
    }

private:
    StandardOutputSink m_stdout;
    std::unique_ptr<LinkWriter> m_writer;
    std::optional<LinkExportFile> m_file;
};

std::string missingReason(const std::filesystem::path& file)
{
    std::error_code ignored;
    return std::filesystem::is_directory(file, ignored) ? "is a folder, not a file"
                                                        : "No such file or directory";
}

// Feeds a scanner either kind of input.
class RecordScanner
{
public:
    RecordScanner(bool html, bool texts, const LinkRecordScanner::RecordSink& sink)
        : m_texts(texts ? HtmlAnchorTexts::Collect : HtmlAnchorTexts::Skip)
        , m_sink(sink)
    {
        if (html) {
            startHtml(HtmlOuterElements::Skip);
        } else {
            m_classic.emplace(sink);
        }
    }

    void feed(std::string_view block) { m_html ? m_html->feed(block) : m_classic->feed(block); }
    void finish() { m_html ? m_html->finish() : m_classic->finish(); }

    // Whether the HTML scanner needed the elements open outside svg and math: the input is
    // then read again (rescanWithOuterElements()), past the links reported so far.
    bool needsRereading() const { return m_html && m_html->outerElementsNeeded(); }
    std::uint64_t linksReported() const { return m_reported; }
    // The HTML scanner, when the input is read as HTML.
    const HtmlLinkScanner* htmlScanner() const { return m_html ? &*m_html : nullptr; }
    // For an input that cannot be read twice.
    void trackOuterElements()
    {
        if (m_html) {
            startHtml(HtmlOuterElements::Track);
        }
    }

private:
    void startHtml(HtmlOuterElements outer)
    {
        // The base seen so far is what resolves the link: pages give it in their head.
        m_html.emplace(
            [this](const HtmlLink& link) {
                ++m_reported;
                const auto& base = m_html->baseHref();
                m_sink(LinkRecord{
                    link.href, link.offset, link.text, base ? std::string_view(*base) : ""});
            },
            m_texts,
            outer);
    }

    const HtmlAnchorTexts m_texts;
    const LinkRecordScanner::RecordSink m_sink;
    std::uint64_t m_reported = 0; // links given to the sink
    std::optional<HtmlLinkScanner> m_html;
    std::optional<LinkRecordScanner> m_classic;
};

// Reads the file again, as a page whose links depend on the elements open outside its svg or
// math, past the links already reported.
ScanOutcome reread(const std::filesystem::path& path,
                   bool texts,
                   const ReportedSoFar& reported,
                   const LinkRecordScanner::RecordSink& sink)
{
    const auto file = InputFile::open(path);
    if (!file) {
        return ScanOutcome::NoFile;
    }
    return rescanWithOuterElements(
        [&file](std::uint64_t offset, std::span<char> buffer) {
            return file->readAt(offset, buffer);
        },
        kRereadBlock,
        [&sink](const HtmlLink& link, const std::optional<std::string>& base) {
            sink(
                LinkRecord{link.href, link.offset, link.text, base ? std::string_view(*base) : ""});
        },
        texts ? HtmlAnchorTexts::Collect : HtmlAnchorTexts::Skip,
        nullptr,
        nullptr,
        reported);
}

void scanStandardInput(RecordScanner& scanner)
{
    useBinaryMode(stdin);
    std::vector<char> buffer(kStandardInputBlock);
    while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), stdin)) {
        scanner.feed({buffer.data(), count});
    }
    if (std::ferror(stdin)) {
        throw ReadError(std::string("Cannot read standard input: ") + std::strerror(errno));
    }
    scanner.finish();
}

// Scans one input into `output`; reports it and returns false when it cannot be read. A failed
// write is not caught here: it is the output's, not this input's.
bool scanInput(const ToolInput& input,
               const ToolOptions& options,
               LinkSelection& selection,
               Output& output)
{
    SelectionBatch batch(selection, [&](std::string_view link, const LinkRecord& record) {
        output.add({link, record.text, record.offset, input.name});
    });
    const auto sink = [&batch](const LinkRecord& record) { batch.add(record); };
    try {
        // Only the export formats have a column for the anchors' texts.
        RecordScanner scanner(options.html, options.format != ExportFormat::List, sink);
        if (input.standardInput) {
            selection.startFile({});
            scanner.trackOuterElements();
            scanStandardInput(scanner);
            batch.flush();
            return true;
        }
        selection.startFile(fileUrl(input.path));
        const auto feed = [&scanner](std::string_view block) { scanner.feed(block); };
        ReportedSoFar reported;
        StopForOuterElements watch(scanner.htmlScanner(), nullptr, reported);
        auto outcome = StreamFile(input.path, feed, &watch);
        if (outcome == ScanOutcome::Complete) {
            scanner.finish();
        }
        if (scanner.needsRereading()) {
            reported.links = scanner.linksReported();
            outcome = reread(input.path, options.format != ExportFormat::List, reported, sink);
        }
        batch.flush();
        if (outcome == ScanOutcome::NoFile) {
            printError(input.name + ": " + missingReason(input.path));
            return false;
        }
        return true;
    } catch (const ReadError& error) {
        // What was read before the error is listed, as it is without batches.
        batch.flush();
        printError(error.what());
        return false;
    }
}

} // namespace

int run(const ToolOptions& options)
{
    bool allRead = true;
    const auto inputs = expandInputs(options.files, options.recursive, allRead);
    const auto outputFile =
        options.output ? std::optional(pathFromUtf8(*options.output)) : std::nullopt;
    if (const ToolInput* page = inputThatIsOutput(inputs, outputFile)) {
        printError((page->standardInput ? std::string("standard input") : page->name)
                   + " is also the output file; nothing was written");
        return 1;
    }
    // Decided before the first row, so that every row has the same columns.
    const bool withFile = options.withFileName
                          || (options.format != ExportFormat::List
                              && (options.files.size() > 1 || options.recursive));
    // The input being read, for a failure that ends the run.
    const ToolInput* reading = nullptr;
    const auto during = [&reading] { return reading ? reading->name + ": " : std::string(); };
    try {
        Output output(options, withFile);
        LinkSelection selection(options.selection);
        for (const auto& input : inputs) {
            reading = &input;
            allRead = scanInput(input, options, selection, output) && allRead;
        }
        reading = nullptr;
        if (output.finish()) {
            printError("bytes that are not UTF-8 were written as U+FFFD");
        }
    } catch (const WriteError& error) {
        // The window says only which file; here the system's reason is all the user gets.
        printError(error.withReason());
        return 1;
    } catch (const std::bad_alloc&) {
        // Caught here, so that the output file's temporary file goes with the unwinding.
        printError(during() + "out of memory");
        return 1;
    } catch (const std::exception& error) {
        printError(during() + error.what());
        return 1;
    }
    return allRead ? 0 : 1;
}

} // namespace velmora::tool

// Lines of a child process's output: however the bytes are cut into reads, every complete line
// arrives once, whole and in order, and what follows the last line feed is the stream's last line.
// Each line then reads as UTF-8 text without NUL bytes, an object only when it begins with "{".
#include "FuzzSupport.h"
#include "app/process/ChildOutputLines.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <glib.h>

#include <string>
#include <vector>

using app::feedChildOutputLines;
using app::readChildOutputLine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // The reads: pieces of the front of the input, of sizes taken from its end.
    std::vector<std::string> reads;
    std::string stream;
    while (input.remaining_bytes() > 0) {
        const size_t length = input.ConsumeIntegralInRange<size_t>(0, 64);
        reads.push_back(input.ConsumeBytesAsString(length));
        stream += reads.back();
    }

    std::vector<std::string_view> expected;
    size_t start = 0;
    for (size_t end; (end = stream.find('\n', start)) != std::string::npos; start = end + 1)
        expected.push_back(std::string_view(stream).substr(start, end - start));
    const std::string expectedRest = stream.substr(start);

    std::string pending;
    std::vector<std::string> lines;
    for (const std::string& read : reads)
        fuzz::check(feedChildOutputLines(pending, read, [&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        }));
    fuzz::check(lines.size() == expected.size());
    for (size_t index = 0; index < lines.size(); ++index)
        fuzz::check(lines[index] == expected[index]);
    fuzz::check(pending == expectedRest);

    for (const std::string& line : lines) {
        const std::optional<app::ChildOutputLine> read = readChildOutputLine(line);
        if (!read)
            continue;
        fuzz::check(read->text.find('\0') == std::string::npos);
        fuzz::check(g_utf8_validate(read->text.data(), static_cast<gssize>(read->text.size()), nullptr));
        fuzz::check(read->text.size() >= line.size());
        if (read->object) {
            fuzz::check(read->text.front() == '{' && read->object->is_object());
            const foundation::Json copy = *read->object;
            fuzz::check(copy == *read->object);
        }
    }

    // A receiver that goes away after its first line gets no other, and nothing is held back.
    if (!expected.empty()) {
        std::string stopping;
        size_t delivered = 0;
        bool open = true;
        for (const std::string& read : reads)
            if (open)
                open = feedChildOutputLines(stopping, read, [&](std::string_view) { return ++delivered < 1; });
        fuzz::check(!open && delivered == 1 && stopping.empty());
    }
    return 0;
}

#pragma once
// What a child process printed, kept within a bound however long the child runs: the head of its
// output up to and including its first JSON object line (a server's ready line, which the Server
// Log window shows when it opens later), then a line saying how many lines were dropped, then the
// latest lines. A server that logs every request would otherwise grow this process without end.

#include <cstddef>
#include <deque>
#include <string>

namespace app {

class ChildOutputRecord {
public:
    struct Limits {
        // The head ends at the first object line or once this much has been kept, whichever is
        // first; a line that does not fit goes to the tail.
        size_t headBytes = 64 * 1024;
        // The latest lines kept after the head; older ones are dropped and counted.
        size_t tailBytes = 256 * 1024;
    };

    ChildOutputRecord() = default;
    explicit ChildOutputRecord(Limits limits)
        : m_limits(limits)
    {
    }

    // `line` with its trailing "\n"; `isObject` when it is a JSON object line.
    void append(const std::string& line, bool isObject);

    // The head, the dropped-lines line when any were dropped, and the tail.
    const std::string& text() const;
    size_t droppedLines() const { return m_droppedLines; }

    // "[N lines dropped]\n", the line standing for the lines dropped between head and tail.
    static std::string droppedLinesNote(size_t count);

private:
    Limits m_limits {};
    std::string m_head;
    bool m_headClosed = false;
    std::deque<std::string> m_tail;
    size_t m_tailBytes = 0;
    size_t m_droppedLines = 0;
    // `text`, made again after a change.
    mutable std::string m_text;
    mutable bool m_textCurrent = true;
};

} // namespace app

/*
 * Keeps output within bounds: lines fill a head until one is an object or does not fit, later ones
 * enter a tail that loses its oldest, and the text is joined only when asked for.
 */
#include "app/process/ChildOutputRecord.h"

namespace app {

void ChildOutputRecord::append(const std::string& line, bool isObject)
{
    m_textCurrent = false;
    if (!m_headClosed) {
        if (m_head.size() + line.size() <= m_limits.headBytes) {
            m_head += line;
            m_headClosed = isObject;
            return;
        }
        // Closed for good, so that a shorter line coming later cannot land ahead of this one.
        m_headClosed = true;
    }
    m_tail.push_back(line);
    m_tailBytes += line.size();
    // A line longer than the whole tail is dropped too: the bound holds for any line.
    while (m_tailBytes > m_limits.tailBytes && !m_tail.empty()) {
        // With a tail limit of 10, lines of 6 and 5 bytes make 11: the first goes, 5 remain.
        m_tailBytes -= m_tail.front().size();
        m_tail.pop_front();
        ++m_droppedLines;
    }
}

const std::string& ChildOutputRecord::text() const
{
    if (m_textCurrent)
        return m_text;
    m_text = m_head;
    if (m_droppedLines)
        m_text += droppedLinesNote(m_droppedLines);
    for (const std::string& line : m_tail)
        m_text += line;
    m_textCurrent = true;
    return m_text;
}

std::string ChildOutputRecord::droppedLinesNote(size_t count)
{
    return "[" + std::to_string(count) + (count == 1 ? " line" : " lines") + " dropped]\n";
}

} // namespace app

// A width change lays the primary screen's lines of output out again, the
// scrollback with them, so that narrowing and widening back gives the text
// that was printed. Only a resize comes here: printing never pays for it.

#include "core/Terminal/TerminalScreen.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace mirovanti {

namespace {

// A place followed through the rewrap: the cursor, the saved cursor or the
// start of a line a view shows.
struct RewrapPlace {
    int line = -1; // in the old lines, scrollback first; -1: not followed
    int column = 0;
    // A wrap was pending: the place is the cell after the one it shows.
    bool pending = false;
    int offset = -1; // in its line of output
    int newLine = -1;
    int newLineStart = -1; // the first new line of its line of output
    int newColumn = 0;
    bool newPending = false;
};

} // namespace

bool TerminalScreen::emptiedForWide(const TerminalLine& line, const TerminalLine& next, int columns)
{
    if (next.cells.empty() || !next.cells[0].has(TerminalCell::wide) || !next.continued)
        return false;
    // A line from the scrollback ends at its last visible cell.
    if (int(line.cells.size()) < columns)
        return true;
    const TerminalCell& last = line.cells[size_t(columns) - 1];
    return last.character == 0 && !last.has(TerminalCell::wideTail);
}

void TerminalScreen::rewrapPrimary(int rows, int columns, int* followed)
{
    const int oldColumns = m_columns;
    const bool shown = !m_alternateActive;
    m_primary.straighten();
    const std::vector<TerminalLine>& screen = m_primary.lines;
    const std::vector<TerminalLine> below = std::exchange(m_belowScreen, {});
    const int history = m_history.size();
    const int screenEnd = history + int(screen.size());

    // Where the screen's top lands follows the cursor while this screen is
    // shown, else the cursor it saved on leaving.
    RewrapPlace places[3];
    places[0] = {history + m_savedPrimary.row, m_savedPrimary.column};
    if (shown)
        places[1] = {history + m_cursor.row, m_cursor.column, m_pendingWrap};
    if (followed)
        places[2] = {std::clamp(*followed, 0, history + int(screen.size()) - 1), 0};
    RewrapPlace& anchor = shown ? places[1] : places[0];
    // It keeps its row; rows added at the top bring lines back from the scrollback.
    const int anchorRow = std::min((shown ? m_cursor.row : m_savedPrimary.row) + std::max(rows - m_rows, 0), rows - 1);

    // Rows below the last written one and the places are not output.
    int end = history;
    for (int row = 0; row < int(screen.size()); ++row) {
        if (screen[size_t(row)].used > 0)
            end = history + row + 1;
    }
    if (!below.empty())
        end = screenEnd + int(below.size());
    for (const RewrapPlace& place : places)
        end = std::max(end, place.line + 1);

    const auto oldLine = [&](int index) {
        return index < history ? m_history.line(index)
            : index < screenEnd ? screen[size_t(index - history)]
                                : below[size_t(index - screenEnd)];
    };
    const TerminalLine blankLine {std::vector<TerminalCell>(size_t(columns))};

    // Narrower lines are more lines: the scrollback keeps them, within room.
    TerminalHistory rewrapped(int(std::min(qint64(m_scrollbackLimit) * rewrapRoom, qint64(INT32_MAX))));
    // New lines that may still land on the screen, from `pendingFirst` on.
    std::deque<TerminalLine> pending;
    int pendingFirst = 0;
    int emitted = 0;
    // How many new lines end with the cursor's line of output, once laid out.
    int anchorEnd = -1;
    // Its rows above and below the cursor's, at the old width.
    int oldAbove = 0;
    int oldBelow = -1;
    int dropped = 0;
    const auto toHistory = [&] {
        dropped += rewrapped.push(pending.front());
        // A line of more rows than the room is lost whole, not kept without its head.
        if (pending.front().continued && rewrapped.size() == 1) {
            rewrapped.takeNewest();
            ++dropped;
        }
        pending.pop_front();
        ++pendingFirst;
    };
    // Lays one line of output out at the new width.
    std::vector<TerminalCell> cells;
    std::vector<TerminalLine> laidOut;
    const auto layOut = [&] {
        int total = int(cells.size());
        for (RewrapPlace& place : places) {
            if (place.offset < 0 || place.newLine >= 0)
                continue;
            // Only the cursor holds a place past the text; the others would
            // add blanks to the line, so they go to its end.
            if (&place == &anchor)
                total = std::max(total, place.offset + (place.pending ? 0 : 1));
            else
                place.offset = std::min(place.offset, total);
        }
        laidOut.assign(1, blankLine);
        int column = 0;
        const int size = int(cells.size());
        // The places at `at` land at `where` on the last new line. A pending
        // wrap, or a place past the text, stays at the end of a full line.
        const auto reach = [&](int at, bool pendingOnes, int where) {
            for (RewrapPlace& place : places) {
                if (place.offset != at || place.newLine >= 0 || (place.pending || at >= size) != pendingOnes)
                    continue;
                place.newPending = pendingOnes && where == columns;
                place.newLine = emitted + int(laidOut.size()) - 1;
                place.newLineStart = emitted;
                place.newColumn = std::min(where, columns - 1);
            }
        };
        for (int at = 0; at < total;) {
            const bool squeezed = at < size && cells[size_t(at)].has(TerminalCell::squeezed);
            const bool wide = squeezed
                || (at + 1 < size && cells[size_t(at)].has(TerminalCell::wide)
                    && cells[size_t(at) + 1].has(TerminalCell::wideTail));
            // A wide character takes two columns where there are two, else it is squeezed into one.
            const int width = std::min(wide ? 2 : 1, columns);
            reach(at, true, column);
            if (column + width > columns) {
                laidOut.push_back(blankLine);
                laidOut.back().continued = true;
                column = 0;
            }
            reach(at, false, column);
            TerminalLine& line = laidOut.back();
            if (wide) {
                if (!squeezed)
                    reach(at + 1, false, column + width - 1);
                TerminalCell cell = cells[size_t(at)];
                cell.attributes &= uint16_t(~(TerminalCell::wide | TerminalCell::squeezed));
                TerminalCell tail = cell;
                tail.character = 0;
                tail.marks = 0;
                tail.secondMarkLow = 0;
                tail.attributes |= TerminalCell::wideTail;
                cell.attributes |= width == 2 ? TerminalCell::wide : TerminalCell::squeezed;
                line.cells[size_t(column)] = cell;
                if (width == 2)
                    line.cells[size_t(column) + 1] = tail;
                at += squeezed ? 1 : 2;
                column += width;
                line.used = column;
                continue;
            }
            if (at < size && cells[size_t(at)] != TerminalCell {}) {
                line.cells[size_t(column)] = cells[size_t(at)];
                line.used = column + 1;
            }
            ++at;
            ++column;
        }
        reach(total, true, column);
        cells.clear();
    };
    const auto emit = [&] {
        for (TerminalLine& line : laidOut) {
            pending.push_back(std::move(line));
            ++emitted;
        }
        if (anchorEnd < 0 && anchor.newLine >= 0)
            anchorEnd = emitted;
        // Lines above the screen's top go to the scrollback now, so that the
        // pending ones stay a screenful.
        const int last = anchor.newLine >= 0 ? anchor.newLine : emitted;
        while (!pending.empty() && pendingFirst < last - (rows - 1))
            toHistory();
    };

    TerminalLine following = end > 0 ? oldLine(0) : TerminalLine {};
    int lineStart = 0;
    for (int index = 0; index < end; ++index) {
        const TerminalLine current = std::move(following);
        if (index + 1 < end)
            following = oldLine(index + 1);
        const bool runsOn = index + 1 < end && following.continued;
        for (RewrapPlace& place : places) {
            if (place.line == index)
                place.offset = int(cells.size()) + place.column + (place.pending ? 1 : 0);
        }
        if (anchor.line == index)
            oldAbove = index - lineStart;
        const int stored = int(current.cells.size());
        if (runsOn) {
            // The line was full, but for a cell left for a wide character.
            const int width = oldColumns - (emptiedForWide(current, following, oldColumns) ? 1 : 0);
            cells.insert(cells.end(), current.cells.begin(), current.cells.begin() + std::min(width, stored));
            cells.resize(cells.size() + size_t(std::max(width - stored, 0)));
            continue;
        }
        int length = std::min(current.used, stored);
        while (length > 0 && current.cells[size_t(length) - 1].looksBlank()
               && !current.cells[size_t(length) - 1].has(TerminalCell::wideTail))
            --length;
        cells.insert(cells.end(), current.cells.begin(), current.cells.begin() + length);
        layOut();
        emit();
        if (anchorEnd == emitted && oldBelow < 0)
            oldBelow = index - anchor.line;
        lineStart = index + 1;
    }

    // The cursor keeps its row, or goes up so that the lines of output after
    // its own show, but never past the start of its line (or the top row, for
    // a line of more rows than the screen): what is still left below is kept
    // below the screen. The rest of its own line does not lift it: a line
    // editor writes its line again from as many rows up as it had above the
    // cursor, clearing only the rows it had, and would leave its last row.
    const int cursorTop = std::max(anchor.newLineStart, anchor.newLine - (rows - 1));
    const int shownEnd = emitted > anchorEnd ? emitted : anchor.newLine + 1;
    int top = std::max({anchor.newLine - anchorRow, std::min(shownEnd - rows, cursorTop), 0});
    // When the cursor's row in its line, the last, goes up, a line editor,
    // climbing as many rows as it had above the cursor, writes its line that
    // many rows higher and clears as many rows as it had. The rows it climbs
    // over are to be free: blank, or a head of its line that it left above it
    // at the last width change, which it writes over. Rows past those it
    // clears go below the screen, lines above coming back from the scrollback.
    // Where that cannot be, the line starts at the top row, after the free rows
    // there, and the editor, its climb stopped there, writes it from that row:
    // the lines above are kept in the scrollback, not written over. (Blank rows
    // put above the line would keep them on the screen, but would stay in the
    // text of a program that does not redraw.)
    const int climbedOver = oldAbove - (anchor.newLine - anchor.newLineStart);
    if (emitted == anchorEnd && climbedOver > 0) {
        const auto row = [&](int line) -> const TerminalLine& { return pending[size_t(line - pendingFirst)]; };
        const int start = anchor.newLineStart;
        // The lines [from, to) hold less than the cursor's and begin it.
        const auto leftHead = [&](int from, int to) {
            if (to - from > anchorEnd - start)
                return false;
            for (int line = from; line < to; ++line) {
                const TerminalLine& head = row(line);
                const TerminalLine& own = row(start + line - from);
                if (head.used > own.used || (line + 1 < to && head.used < columns)
                    || !std::equal(head.cells.begin(), head.cells.begin() + head.used, own.cells.begin()))
                    return false;
            }
            return to - from < anchorEnd - start || row(to - 1).used < row(anchorEnd - 1).used;
        };
        int freeAbove = 0;
        for (int at = start; freeAbove < climbedOver && at > pendingFirst;) {
            int from = at - 1;
            while (from > pendingFirst && row(from).continued)
                --from;
            const bool blank = at - from == 1 && row(from).used == 0;
            if (row(from).continued || !(blank || leftHead(from, at)))
                break;
            freeAbove += at - from;
            at = from;
        }
        const int below = anchorEnd - 1 - anchor.newLine;
        const int cleared = anchor.newLine + oldBelow;
        const int lowest = std::max(cleared - (rows - 1), 0);
        int highest = start - climbedOver;
        if (below > oldBelow)
            highest = std::min(highest, std::max(cleared, anchorEnd - 1 - climbedOver) - (rows - 1));
        // Free rows the editor writes over from the top row, where its climb stops.
        const int overTop = below <= oldBelow ? std::min(freeAbove, climbedOver) : 0;
        if (oldAbove + oldBelow >= rows) {
            // A line that was taller than the screen: with the cursor on its
            // last row, the editor's climb stops at the top row.
            if (below == 0 && oldBelow == 0)
                top = std::max(start - overTop, anchor.newLine - (rows - 1));
        } else if (freeAbove >= climbedOver && lowest <= highest) {
            top = std::clamp(top, lowest, highest);
        } else {
            top = std::max(start - overTop, anchor.newLine - (rows - 1));
        }
    }
    while (!pending.empty() && pendingFirst < top)
        toHistory();
    std::vector<TerminalLine> lines;
    lines.reserve(size_t(rows));
    for (TerminalLine& line : pending) {
        if (int(lines.size()) < rows)
            lines.push_back(std::move(line));
        else
            m_belowScreen.push_back(std::move(line));
    }
    lines.resize(size_t(rows), blankLine);
    m_primary.lines = std::move(lines);
    rewrapped.setLimit(std::max(m_scrollbackLimit, rewrapped.size()));
    m_history = std::move(rewrapped);
    m_droppedLines += dropped;
    if (followed)
        *followed = std::max(places[2].newLine - dropped, 0);

    const auto landed = [&](const RewrapPlace& place, int& row, int& column) {
        row = std::clamp(place.newLine - top, 0, rows - 1);
        column = std::clamp(place.newColumn, 0, columns - 1);
    };
    landed(places[0], m_savedPrimary.row, m_savedPrimary.column);
    if (shown) {
        landed(places[1], m_cursor.row, m_cursor.column);
        m_pendingWrap = places[1].newPending && m_autowrap;
    }
}

} // namespace mirovanti

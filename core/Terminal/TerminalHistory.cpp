#include "core/Terminal/TerminalHistory.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mirovanti {

namespace {

// Writes the character's UTF-8 at `out`, answering the end of it.
char* writeUtf8(char* out, char32_t character)
{
    if (character < 0x80) {
        *out++ = char(character);
    } else if (character < 0x800) {
        *out++ = char(0xc0 | character >> 6);
        *out++ = char(0x80 | (character & 0x3f));
    } else if (character < 0x10000) {
        *out++ = char(0xe0 | character >> 12);
        *out++ = char(0x80 | (character >> 6 & 0x3f));
        *out++ = char(0x80 | (character & 0x3f));
    } else {
        *out++ = char(0xf0 | character >> 18);
        *out++ = char(0x80 | (character >> 12 & 0x3f));
        *out++ = char(0x80 | (character >> 6 & 0x3f));
        *out++ = char(0x80 | (character & 0x3f));
    }
    return out;
}

#ifdef __SSE2__
// A cell's look: its marks, colours and attributes, the sixteen bytes after
// its character (the last two hold a second mark's low bits).
__m128i lookOf(const TerminalCell& cell)
{
    static_assert(offsetof(TerminalCell, marks) + 16 == sizeof(TerminalCell));
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cell.marks));
}
#endif

// Copies the characters of cells [from, to) to `out` and answers whether
// they are all ASCII, without marks and in the style of `pattern`. This runs
// for every line scrolled away, so it keeps to one pass without branches.
// Four cells are eighty bytes, five vectors, with cell k's character in lane
// k of vector k: each vector is compared with the same five of the pattern
// (built in registers; one stored and loaded back would wait on the store)
// and the differences gathered, the characters picked from their lanes.
bool copyPlainCells(const TerminalCell* cells, int from, int to, const TerminalCell& pattern, char* out)
{
    int column = from;
    bool plain = true;
#ifdef __SSE2__
    static_assert(offsetof(TerminalCell, marks) == 4 && offsetof(TerminalCell, attributes) == 16
                  && sizeof(TerminalCell) == 20);
    const int foreground = int(pattern.foreground.value);
    const int background = int(pattern.background.value);
    const int attributes = pattern.attributes;
    const __m128i look[5] = {
        _mm_setr_epi32(0, 0, foreground, background), _mm_setr_epi32(attributes, 0, 0, foreground),
        _mm_setr_epi32(background, attributes, 0, 0), _mm_setr_epi32(foreground, background, attributes, 0),
        _mm_setr_epi32(0, foreground, background, attributes)};
    // What must not differ: everything but a character's low seven bits and a second mark's low
    // bits (a second mark comes only with a first).
    constexpr int character = int(0xffffff80);
    constexpr int attribute = 0xffff;
    const __m128i mask[5] = {
        _mm_setr_epi32(character, -1, -1, -1), _mm_setr_epi32(attribute, character, -1, -1),
        _mm_setr_epi32(-1, attribute, character, -1), _mm_setr_epi32(-1, -1, attribute, character),
        _mm_setr_epi32(-1, -1, -1, attribute)};
    __m128i differs[5] = {};
    const auto group = [&](int at) {
        const auto* in = reinterpret_cast<const __m128i*>(cells + at);
        __m128i vectors[5];
        for (int index = 0; index < 5; ++index) {
            vectors[index] = _mm_loadu_si128(in + index);
            differs[index] = _mm_or_si128(differs[index], _mm_xor_si128(vectors[index], look[index]));
        }
        const __m128 low = _mm_shuffle_ps(_mm_castsi128_ps(vectors[0]), _mm_castsi128_ps(vectors[1]), _MM_SHUFFLE(1, 1, 0, 0));
        const __m128 high = _mm_shuffle_ps(_mm_castsi128_ps(vectors[2]), _mm_castsi128_ps(vectors[3]), _MM_SHUFFLE(3, 3, 2, 2));
        return _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    };
    for (; column + 16 <= to; column += 16) {
        const __m128i first = _mm_packs_epi32(group(column), group(column + 4));
        const __m128i second = _mm_packs_epi32(group(column + 8), group(column + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + column), _mm_packus_epi16(first, second));
    }
    for (; column + 4 <= to; column += 4) {
        const __m128i characters = group(column);
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(characters, characters), characters));
        std::memcpy(out + column, &bytes, sizeof bytes);
    }
    __m128i any = _mm_setzero_si128();
    for (int index = 0; index < 5; ++index)
        any = _mm_or_si128(any, _mm_and_si128(differs[index], mask[index]));
    plain = _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xffff;
#endif
    for (; column < to; ++column) {
        const TerminalCell& cell = cells[column];
        plain = plain && cell.marks == 0 && cell.character < 0x80 && cell.foreground == pattern.foreground
            && cell.background == pattern.background && cell.attributes == pattern.attributes;
        out[column] = char(cell.character);
    }
    return plain;
}

// How many of cells [0, end) from the start are ASCII of the first cell's
// style without marks, as most lines are whole, copying their characters to
// `out`. Cells [0, known) are plain already (the line says so); the rest is
// compared in chunks, so that a line that is not plain is given up early;
// the chunks before are kept.
int copyPlainStart(const TerminalCell* cells, int known, int end, char* out)
{
    for (int column = 0; column < known; ++column)
        out[column] = char(cells[column].character);
    const TerminalCell& pattern = cells[0];
    int chunk = known;
    for (; chunk < end; chunk += 32) {
        if (!copyPlainCells(cells, chunk, std::min(chunk + 32, end), pattern, out))
            return chunk;
    }
    return end;
}

// Whether two narrow cells share colours and attributes, and whether `cell`
// is also plain: ASCII without a mark.
struct Likeness {
    bool style;
    bool plain;
};

Likeness likeness(const TerminalCell& cell, const TerminalCell& style)
{
#ifdef __SSE2__
    const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(lookOf(cell), lookOf(style)));
    const bool sameStyle = (same & 0x3ff0) == 0x3ff0;
    return {sameStyle, sameStyle && cell.marks == 0 && cell.character < 0x80};
#else
    const bool sameStyle = cell.attributes == style.attributes && cell.foreground == style.foreground
        && cell.background == style.background;
    return {sameStyle, sameStyle && cell.marks == 0 && cell.character < 0x80};
#endif
}

// The character at `at`, which moves past it: the text is our own, so well formed.
char32_t nextUtf8(const char* text, size_t& at)
{
    const uint8_t lead = uint8_t(text[at++]);
    if (lead < 0x80)
        return lead;
    const int following = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
    char32_t character = lead & (0x3f >> following);
    for (int index = 0; index < following; ++index)
        character = character << 6 | (uint8_t(text[at++]) & 0x3f);
    return character;
}

constexpr size_t historyBlockSize = 64 * 1024;

template <typename Item>
char* writeItems(char* out, const std::vector<Item>& items)
{
    if (items.empty())
        return out;
    std::memcpy(out, items.data(), items.size() * sizeof(Item));
    return out + items.size() * sizeof(Item);
}

} // namespace

TerminalHistory::Block& TerminalHistory::blockWithRoom(size_t size)
{
    if (!m_blocks.empty() && m_blocks.back().capacity - m_blocks.back().used >= size)
        return m_blocks.back();
    Block block = std::move(m_spare);
    m_spare = {};
    if (block.capacity < size) {
        block.capacity = std::max(historyBlockSize, size);
        block.bytes = std::make_unique_for_overwrite<char[]>(block.capacity);
    }
    block.used = 0;
    block.lines = 0;
    m_blocks.push_back(std::move(block));
    return m_blocks.back();
}

void TerminalHistory::dropOldest()
{
    m_lines.pop_front();
    if (--m_blocks.front().lines == 0 && m_blocks.size() > 1) {
        m_spare = std::move(m_blocks.front());
        m_blocks.pop_front();
    }
}

void TerminalHistory::clear()
{
    m_lines.clear();
    m_blocks.clear();
}

int TerminalHistory::push(const TerminalLine& line)
{
    if (m_limit == 0)
        return 1;
    int dropped = 0;
    if (int(m_lines.size()) >= m_limit) {
        do {
            dropOldest();
            ++dropped;
        } while (!m_lines.empty() && continues(m_lines.front()));
    }

    const TerminalCell* cells = line.cells.data();
    int end = std::min(line.used, int(line.cells.size()));
    const int kept = end == int(line.cells.size()) && end > 0 && cells[end - 1].character == U' ' ? end : 0;
    while (end > kept && cells[end - 1].looksBlank())
        --end;
    // The most a record of `end` cells can take: four bytes, a run and its marks a cell.
    const size_t most = sizeof(Header) + size_t(end) * (4 + sizeof(StyleRun) + TerminalCell::markLimit * sizeof(Mark));
    Block& block = blockWithRoom(most);
    char* const record = block.bytes.get() + block.used;
    char* const text = record + sizeof(Header);
    char* out = text;
    m_runs.clear();
    m_marks.clear();
    // Set field by field: a run built aside and copied in stalls on its partial writes.
    const auto beginRun = [&](const TerminalCell& first, int length) -> StyleRun& {
        StyleRun& run = m_runs.emplace_back();
        run.length = length;
        run.attributes = first.attributes;
        run.foreground = first.foreground;
        run.background = first.background;
        return run;
    };
    const int plain = end > 0 ? copyPlainStart(cells, std::clamp(line.plain, 0, end), end, text) : 0;
    out += plain;
    if (plain == end && end > 0)
        beginRun(cells[0], end);
    // The run of the plain start goes on from where it stopped.
    bool goesOn = plain > 0;
    for (int column = plain; column < end; goesOn = false) {
        const TerminalCell& first = cells[goesOn ? 0 : column];
        StyleRun& run = beginRun(first, goesOn ? plain : 0);
        if (first.has(TerminalCell::wide)) {
            // A wide character's right half always follows it, and comes back with it.
            for (; column < end; column += 2) {
                const TerminalCell& cell = cells[column];
                if (cell.attributes != run.attributes || cell.foreground != run.foreground
                    || cell.background != run.background)
                    break;
                ++run.length;
                out = writeUtf8(out, cell.character);
                for (int index = 0; index < cell.markCount(); ++index)
                    m_marks.push_back({column, cell.mark(index)});
            }
            continue;
        }
        for (; column < end; ++column) {
            const TerminalCell& cell = cells[column];
            const Likeness like = likeness(cell, first);
            if (like.plain) {
                *out++ = char(cell.character);
            } else if (like.style) {
                out = writeUtf8(out, cell.character);
                for (int index = 0; index < cell.markCount(); ++index)
                    m_marks.push_back({column, cell.mark(index)});
            } else {
                break;
            }
            ++run.length;
        }
    }
    const Header header {uint32_t(out - text), uint32_t(m_runs.size()), uint32_t(m_marks.size()), line.continued};
    std::memcpy(record, &header, sizeof header);
    out = writeItems(writeItems(out, m_runs), m_marks);
    block.used += size_t(out - record);
    ++block.lines;
    m_lines.push_back(record);
    return dropped;
}

bool TerminalHistory::continues(const char* record)
{
    Header header;
    std::memcpy(&header, record, sizeof header);
    return header.continued;
}

TerminalLine TerminalHistory::line(int index) const
{
    return decode(m_lines[size_t(index)]);
}

std::optional<std::pair<QString, bool>> TerminalHistory::plainText(int index) const
{
    const char* record = m_lines[size_t(index)];
    Header header;
    std::memcpy(&header, record, sizeof header);
    if (header.markCount > 0)
        return std::nullopt;
    QString text = QString::fromUtf8(record + sizeof header, qsizetype(header.textSize));
    text.replace(QChar(u'\0'), QLatin1Char(' '));
    return std::pair { std::move(text), header.continued };
}

TerminalLine TerminalHistory::takeNewest()
{
    const char* record = m_lines.back();
    TerminalLine line = decode(record);
    m_lines.pop_back();
    Block& block = m_blocks.back();
    block.used = size_t(record - block.bytes.get());
    if (--block.lines == 0 && m_blocks.size() > 1)
        m_blocks.pop_back();
    return line;
}

TerminalLine TerminalHistory::decode(const char* record)
{
    Header header;
    std::memcpy(&header, record, sizeof header);
    const char* text = record + sizeof header;
    const char* items = text + header.textSize;
    TerminalLine line;
    line.continued = header.continued;
    line.cells.reserve(header.textSize);
    size_t at = 0;
    for (uint32_t index = 0; index < header.runCount; ++index) {
        StyleRun run;
        std::memcpy(&run, items + index * sizeof run, sizeof run);
        TerminalCell cell {};
        cell.attributes = run.attributes;
        cell.foreground = run.foreground;
        cell.background = run.background;
        // A wide character's right half: its style, no character of its own.
        TerminalCell tail = cell;
        tail.attributes = uint16_t((run.attributes & ~TerminalCell::wide) | TerminalCell::wideTail);
        const bool wide = cell.has(TerminalCell::wide);
        for (int count = 0; count < run.length; ++count) {
            cell.character = nextUtf8(text, at);
            line.cells.push_back(cell);
            if (wide)
                line.cells.push_back(tail);
        }
    }
    items += header.runCount * sizeof(StyleRun);
    for (uint32_t index = 0; index < header.markCount; ++index) {
        Mark mark;
        std::memcpy(&mark, items + index * sizeof mark, sizeof mark);
        line.cells[size_t(mark.cell)].addMark(mark.mark);
    }
    line.used = int(line.cells.size());
    return line;
}

} // namespace mirovanti

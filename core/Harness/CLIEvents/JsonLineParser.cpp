/*
 * Reads one JSON text by recursive descent and builds a Json value in a single forward pass over
 * the caller's bytes. Control starts in document() and passes to value(), which picks a routine by
 * the next byte; objects and arrays come back to value() for their contents. The routines share
 * one cursor, m_p: each expects it at the start of its construct and leaves it just past the end.
 * An error throws out of the whole parse, so a caller gets a complete value or an exception.
 */
#include "core/Harness/CLIEvents/JsonLineParser.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace mirovanti {

namespace {

// Bytes that stand for themselves inside a string: printable ASCII but the
// quote and the backslash.
constexpr std::array<bool, 256> kPlainStringByte = [] {
    // The table starts all false, so control bytes and bytes from 0x80 up end a plain run and get
    // their own handling in string(). 0x7F counts as plain, since JSON bars raw control characters
    // only below 0x20.
    std::array<bool, 256> table {};
    for (int c = 0x20; c < 0x80; ++c)
        table[c] = c != '"' && c != '\\';
    return table;
}();

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes the code point in its shortest UTF-8 form; U+20AC takes the three-byte branch and gives
// 0xE2 0x82 0xAC. Surrogates aren't tested for here, because escape() has refused or combined them
// before the call.
void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// strtod in the C locale, whatever locale the application set.
double strtodC(const char* text)
{
    // Created on the first call and kept for the life of the process. Under a locale with a
    // decimal comma, plain strtod would stop at the point in "1.5" and return 1.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, nullptr, c);
}

class Parser {
public:
    Parser(const unsigned char* begin, const unsigned char* end) : m_begin(begin), m_p(begin), m_end(end) {}

    Json document()
    {
        if (m_end - m_p >= 3 && m_p[0] == 0xEF && m_p[1] == 0xBB && m_p[2] == 0xBF)
            m_p += 3;
        // The outermost value starts at depth 0. The check after it refuses trailing text, so "1
        // 2" fails at offset 2.
        Json result = value(0);
        skipSpace();
        if (m_p != m_end)
            fail("Unexpected character after the value");
        return result;
    }

private:
    [[noreturn]] void fail(const char* what) const
    {
        throw DecodeError(DecodeError::Kind::DataCorrupted, {},
                          QStringLiteral("The given data was not valid JSON. %1 at offset %2.")
                              .arg(QLatin1String(what))
                              .arg(m_p - m_begin));
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Skips leading space itself and leaves trailing space to the caller. Bytes that open no other
    // kind go to number(), which reports "Invalid value" for them; that is also how the trailing
    // comma in [1,] is refused.
    Json value(int depth)
    {
        skipSpace();
        if (m_p == m_end)
            fail("Unexpected end of data");
        switch (*m_p) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': {
            std::string text;
            string(text);
            return Json(std::move(text));
        }
        case 't': literal("true"); return Json(true);
        case 'f': literal("false"); return Json(false);
        case 'n': literal("null"); return Json(nullptr);
        default: return number();
        }
    }

    void enter(int depth) const
    {
        // An outermost container has depth 1, so 512 nested arrays pass and the 513th throws.
        // Siblings share a depth, since the count travels as an argument. The bound also limits
        // the parser's own recursion on the stack.
        if (depth > kJsonLineMaxDepth)
            fail("Too deeply nested");
    }

    Json object(int depth)
    {
        enter(depth);
        ++m_p;
        Json result(Json::value_t::object);
        auto& members = result.get_ref<Json::object_t&>();
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return result;
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                fail("Expected a key");
            std::string key;
            string(key);
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                fail("Expected ':'");
            ++m_p;
            // value() finishes before the map is touched, and a repeated key overwrites the
            // earlier value: {"a":1,"a":2} gives a = 2.
            members.insert_or_assign(std::move(key), value(depth));
            skipSpace();
            if (m_p == m_end)
                fail("Unexpected end of data");
            if (*m_p == '}') {
                ++m_p;
                return result;
            }
            if (*m_p != ',')
                fail("Expected ',' or '}'");
            ++m_p;
        }
    }

    Json array(int depth)
    {
        enter(depth);
        ++m_p;
        Json result(Json::value_t::array);
        auto& elements = result.get_ref<Json::array_t&>();
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return result;
        }
        for (;;) {
            elements.push_back(value(depth));
            skipSpace();
            if (m_p == m_end)
                fail("Unexpected end of data");
            if (*m_p == ']') {
                ++m_p;
                return result;
            }
            if (*m_p != ',')
                fail("Expected ',' or ']'");
            ++m_p;
        }
    }

    void literal(const char* word)
    {
        const std::size_t length = std::strlen(word);
        // The length is compared first so that memcmp stays inside the input. The byte after the
        // word isn't looked at: "truex" matches here, and the caller refuses the x.
        if (std::size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            fail("Invalid literal");
        m_p += length;
    }

    // On the opening quote; leaves m_p after the closing one.
    void string(std::string& out)
    {
        ++m_p;
        for (;;) {
            // Copies a whole run of plain bytes at once, then handles the byte that stopped it.
            // escape() and multibyte() either move m_p forward or throw, so the loop can't stall.
            const unsigned char* run = m_p;
            while (m_p != m_end && kPlainStringByte[*m_p])
                ++m_p;
            out.append(reinterpret_cast<const char*>(run), std::size_t(m_p - run));
            if (m_p == m_end)
                fail("Unterminated string");
            const unsigned char c = *m_p;
            if (c == '"') {
                ++m_p;
                return;
            }
            if (c == '\\')
                escape(out);
            else if (c < 0x20)
                fail("Control character in string");
            else
                multibyte(out);
        }
    }

    void escape(std::string& out)
    {
        ++m_p;
        if (m_p == m_end)
            fail("Unterminated string");
        // The increment moves past the letter, so hex4() starts on the first digit. The default
        // case steps back to make the error offset point at the bad letter.
        switch (*m_p++) {
        case '"': out.push_back('"'); return;
        case '\\': out.push_back('\\'); return;
        case '/': out.push_back('/'); return;
        case 'b': out.push_back('\b'); return;
        case 'f': out.push_back('\f'); return;
        case 'n': out.push_back('\n'); return;
        case 'r': out.push_back('\r'); return;
        case 't': out.push_back('\t'); return;
        case 'u': break;
        default: --m_p; fail("Invalid escape");
        }
        char32_t code = hex4();
        if (code >= 0xDC00 && code <= 0xDFFF)
            fail("Unpaired low surrogate");
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                fail("Unpaired high surrogate");
            m_p += 2;
            const char32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                fail("Unpaired high surrogate");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
    }

    // Each digit shifts in four bits, so 00e9 gives 0xE9. m_p moves only once all four digits are
    // good, which keeps the error offset at the first digit.
    char32_t hex4()
    {
        if (m_end - m_p < 4)
            fail("Invalid \\u escape");
        char32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_p[i]);
            if (digit < 0)
                fail("Invalid \\u escape");
            code = code << 4 | char32_t(digit);
        }
        m_p += 4;
        return code;
    }

    // One UTF-8 sequence of two to four bytes, checked as RFC 3629 draws it
    // (no overlong forms, no surrogates, nothing past U+10FFFF).
    void multibyte(std::string& out)
    {
        const unsigned char lead = *m_p;
        int count;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            count = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 2;
            // low and high bound the second byte, and special lead bytes narrow them: 0xE0 0x80
            // would begin an overlong form, 0xED 0xA0 a surrogate.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            fail("Invalid UTF-8");
        }
        if (m_end - m_p <= count)
            fail("Invalid UTF-8");
        if (m_p[1] < low || m_p[1] > high)
            fail("Invalid UTF-8");
        for (int i = 2; i <= count; ++i)
            if (m_p[i] < 0x80 || m_p[i] > 0xBF)
                fail("Invalid UTF-8");
        out.append(reinterpret_cast<const char*>(m_p), std::size_t(count + 1));
        m_p += count + 1;
    }

    static bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

    Json number()
    {
        const unsigned char* start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p == m_end || !isDigit(*m_p))
            fail("Invalid value");
        // A leading zero stands alone: in "01" the number ends after the 0, and the caller refuses
        // the 1.
        if (*m_p == '0')
            ++m_p;
        else
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        bool integral = true;
        if (m_p != m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                fail("Invalid number");
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                fail("Invalid number");
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        const char* first = reinterpret_cast<const char*>(start);
        const char* last = reinterpret_cast<const char*>(m_p);
        // A point or an exponent makes a double even of a whole number, as in 1.0 or 1e3.
        // Otherwise -5 is stored signed and 5 unsigned, while 18446744073709551616, one past the
        // unsigned range, goes on to the double.
        if (integral) {
            // Integers that fit stay exact; the others fall through to a double.
            if (negative) {
                std::int64_t v;
                const auto [end, error] = std::from_chars(first, last, v);
                if (error == std::errc() && end == last)
                    return Json(v);
            } else {
                std::uint64_t v;
                const auto [end, error] = std::from_chars(first, last, v);
                if (error == std::errc() && end == last)
                    return Json(v);
            }
        }
        double v;
        const auto [end, error] = std::from_chars(first, last, v);
        if (error == std::errc() && end == last)
            return Json(v);
        // Out of range: an underflow reads as (nearly) zero, an overflow is refused.
        v = strtodC(std::string(first, last).c_str());
        if (!std::isfinite(v)) {
            m_p = start;
            fail("Number out of range");
        }
        return Json(v);
    }

    // These point into the caller's bytes, which must stay valid while the parser runs; string
    // contents are copied into the result.
    const unsigned char* m_begin;
    const unsigned char* m_p;
    const unsigned char* m_end;
};

} // namespace

Json parseJsonLine(QByteArrayView bytes)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    return Parser(begin, begin + bytes.size()).document();
}

} // namespace mirovanti

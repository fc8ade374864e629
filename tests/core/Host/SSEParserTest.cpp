// The host daemon's event stream: frames cut from bytes in any chunking, and
// the client's position in the log (epoch and sequence number) they move.

#include "core/Host/HostdEventPosition.h"
#include "core/Host/HostdEvents.h"
#include "core/Host/HostdWire.h"
#include "core/Host/SSEParser.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

std::vector<SSEFrame> feedAll(const QByteArray& bytes, qsizetype chunk)
{
    // One parser takes all the chunks, since an unfinished line or frame has to carry over from
    // one feed to the next.
    SSEParser parser;
    std::vector<SSEFrame> frames;
    // The chunk must be above zero or the loop never advances; the minimum shortens the last one
    // to what is left.
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        for (SSEFrame& frame : parser.feed(QByteArrayView(bytes).sliced(at, std::min(chunk, bytes.size() - at))))
            frames.push_back(std::move(frame));
    return frames;
}

// An id or event given as {} means the field is absent, which differs from an event with an empty
// name.
SSEFrame frame(std::optional<quint64> id, std::optional<QString> event, QString data)
{
    return {id, std::move(event), std::move(data)};
}

} // namespace

TEST(SSEParser, CutsFramesAsTheDaemonWritesThem)
{
    // An id that is not a number, or has too many digits for 64 bits, is left out while its frame
    // still arrives; 18446744073709551615 is the largest that fits. Only one space after the colon
    // is dropped, so two spaces leave one in the data. Comments, blank lines and retry alone make
    // no frame, and text after the last line feed waits unseen.
    const struct {
        const char* name;
        QByteArray bytes;
        std::vector<SSEFrame> frames;
    } cases[] = {
        {"one frame", "id: 7\nevent: item.upsert\ndata: {}\n\n", {frame(7, "item.upsert", "{}")}},
        {"crlf", "id: 7\r\nevent: item.upsert\r\ndata: {}\r\n\r\n", {frame(7, "item.upsert", "{}")}},
        {"two data lines", "data: a\ndata: b\n\n", {frame({}, {}, "a\nb")}},
        {"event only", "event: ping\n\n", {frame({}, "ping", "")}},
        {"empty event name", "event:\n\n", {frame({}, "", "")}},
        {"blank only", "\n\n", {}},
        {"comment only", ": keep-alive\n\n", {}},
        {"no space", "data:x\n\n", {frame({}, {}, "x")}},
        {"one space dropped", "data:  x\n\n", {frame({}, {}, " x")}},
        {"field without colon", "data\n\n", {frame({}, {}, "")}},
        {"letters as id", "id: abc\nevent: e\n\n", {frame({}, "e", "")}},
        {"21 digits as id", "id: 123456789012345678901\nevent: e\n\n", {frame({}, "e", "")}},
        {"the largest id", "id: 18446744073709551615\nevent: e\n\n", {frame(18446744073709551615ull, "e", "")}},
        {"ids do not leak", "id: 3\nevent: a\n\nevent: b\n\n", {frame(3, "a", ""), frame({}, "b", "")}},
        {"retry alone", "retry: 10\n\n", {}},
        {"lone carriage return stays", "data: a\rb\n\n", {frame({}, {}, "a\rb")}},
        {"bad UTF-8", "data: a\xff\n\n", {frame({}, {}, QStringLiteral("a\uFFFD"))}},
        {"no line feed yet", "event: e\n\nevent: late", {frame({}, "e", "")}},
        {"later event wins", "event: a\nevent: b\n\n", {frame({}, "b", "")}},
    };
    for (const auto& c : cases) {
        // One more than the size feeds everything at once. The smaller chunks cut inside field
        // names, between a carriage return and its line feed, and between the two line feeds that
        // end a frame, and must give the same result.
        EXPECT_EQ(feedAll(c.bytes, c.bytes.size() + 1), c.frames) << c.name;
        EXPECT_EQ(feedAll(c.bytes, 1), c.frames) << c.name << ", byte by byte";
        EXPECT_EQ(feedAll(c.bytes, 3), c.frames) << c.name << ", by threes";
    }
}

TEST(SSEParser, AFrameArrivesWithItsLastLineFeed)
{
    SSEParser parser;
    const QByteArray bytes = "id: 7\nevent: item.upsert\ndata: {}\n\n";
    // Stops one byte short, so every feed but the last must return nothing; the final line feed
    // makes the blank line that completes the frame.
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        EXPECT_TRUE(parser.feed(bytes.mid(i, 1)).empty()) << i;
    EXPECT_EQ(parser.feed("\n"), std::vector<SSEFrame>({frame(7, "item.upsert", "{}")}));
}

TEST(SSEParser, OverflowsPastTheMessageLimit)
{
    SSEParser line;
    const QByteArray mebibyte(1024 * 1024, 'x');
    line.feed("data: ");
    // Stops at the first overflow, so the test asks for a limit that 65 MiB exceeds without fixing
    // the exact number.
    for (int i = 0; i < 65 && !line.overflowed(); ++i)
        line.feed(mebibyte);
    EXPECT_TRUE(line.overflowed()) << "65 MiB without a line feed";
    EXPECT_TRUE(line.feed("\n\n").empty()) << "nothing is read after an overflow";

    // This name hides the helper frame() until the end of the test.
    SSEParser frame;
    const QByteArray dataLine = "data: " + QByteArray(8 * 1024 * 1024, 'y') + "\n";
    // Each line ends properly, but no blank line closes the frame. Nine lines of 8 MiB therefore
    // add up to 72 MiB, which shows that the data gathered for a frame counts, not just the line
    // being read.
    for (int i = 0; i < 9 && !frame.overflowed(); ++i)
        frame.feed(dataLine);
    EXPECT_TRUE(frame.overflowed()) << "a frame of 72 MiB in short lines";
}

TEST(HostdEventPosition, ResumesByEpochAndSequence)
{
    HostdEventPosition position;
    EXPECT_EQ(position.eventsTarget(), "/events");
    // The frame has no id, so 9 is taken from the payload. As resync is true, a second event named
    // resync follows the hello, with the same number and data.
    const auto hello = position.receive(frame({}, "hello", R"({"epoch":"e1","resync":true,"seq":9})"));
    ASSERT_EQ(hello.size(), 2u);
    EXPECT_EQ(hello[0], (HostdEvent {9, "hello", R"({"epoch":"e1","resync":true,"seq":9})"}));
    EXPECT_EQ(hello[1], (HostdEvent {9, "resync", R"({"epoch":"e1","resync":true,"seq":9})"}));

    EXPECT_EQ(position.receive(frame(10, "item.upsert", "{}")), std::vector<HostdEvent>({{10, "item.upsert", "{}"}}));
    EXPECT_EQ(position.seq(), 10u);
    EXPECT_EQ(position.eventsTarget(), "/events?since=10&epoch=e1");
    // Its id of 11 must not count either: the position is still 10 when checked below.
    EXPECT_TRUE(position.receive(frame(11, {}, "{}")).empty()) << "a frame without a name is dropped";
    EXPECT_EQ(position.receive(frame({}, "item.delta", "{}")), std::vector<HostdEvent>({{{}, "item.delta", "{}"}}));
    EXPECT_EQ(position.seq(), 10u) << "a frame without an id keeps the position";

    // The hello is still passed on, but without a number, as none could be read from it.
    EXPECT_EQ(position.receive(frame({}, "hello", "not json")), std::vector<HostdEvent>({{{}, "hello", "not json"}}));
    EXPECT_EQ(position.epoch(), "e1");
    EXPECT_EQ(position.seq(), 10u) << "an undecodable hello changes nothing";

    // The position stays at 10 although the server is at 40: moving it would make the next request
    // start after 40 and skip 11 to 40.
    const auto same = position.receive(frame({}, "hello", R"({"epoch":"e1","resync":false,"seq":40})"));
    ASSERT_EQ(same.size(), 1u) << "a hello continuing the same epoch";
    EXPECT_EQ(position.seq(), 10u);

    // A new epoch replaces the position even when that lowers it, here from 10 to 3, and brings a
    // resync although the payload says false. Numbers from different epochs cannot be compared.
    const auto other = position.receive(frame({}, "hello", R"({"epoch":"e2","resync":false,"seq":3})"));
    ASSERT_EQ(other.size(), 2u) << "another epoch is a resync";
    EXPECT_EQ(other[1].name, "resync");
    EXPECT_EQ(position.epoch(), "e2");
    EXPECT_EQ(position.seq(), 3u);
}

TEST(HostdEvents, PayloadsReadAsRecords)
{
    EXPECT_EQ(HostdWire::decode<HostdProcessOutputEvent>(R"({"id":"p","stream":"stderr","data":""})").data, QByteArray());
    EXPECT_EQ(HostdWire::decode<HostdFSChangedEvent>(R"({"watch":"w","path":"/a","events":255})").events, 255);
    // The flags have to fit 8 bits: 255 is the last value taken, and 256 is refused instead of
    // wrapping round to 0.
    EXPECT_THROW(HostdWire::decode<HostdFSChangedEvent>(R"({"watch":"w","path":"/a","events":256})"), DecodeError);
    const HostdPortOpenedEvent port {8080, 12, QStringLiteral("node"), std::nullopt};
    // The absent last field is left out of the JSON rather than written as null, and the keys come
    // out in alphabetical order.
    EXPECT_EQ(HostdWire::encode(port.toJson()), QByteArray(R"({"command":"node","pid":12,"port":8080})"));
    EXPECT_EQ(HostdWire::decode<HostdPortOpenedEvent>(HostdWire::encode(port.toJson())), port);
    // 2147483648 is one more than a signed 32-bit number holds, so decoding throws instead of
    // giving a negative exit code.
    EXPECT_THROW(HostdWire::decode<HostdProcessExitEvent>(R"({"id":"p","code":2147483648,"reason":"exit"})"),
                 DecodeError);
}

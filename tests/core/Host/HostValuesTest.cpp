/*
 * Pins down the plain values passed to and from a host: their defaults, error sentences, equality,
 * bit sets and JSON forms. The JSON tests write a value with toJson, read it back through
 * JsonDecoder and fromJson, and compare the two, so a field lost on either side shows up as
 * inequality. Bad input must surface as a DecodeError whose path names the offending field. The
 * tests share no state and can run in any order.
 */
#include "core/Host/HostValues.h"
#include "core/Host/HostError.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace mirovanti;

TEST(HostValues, ConstructorsGiveTheDefaults)
{
    const HostProcessSpec spec(QStringLiteral("/usr/bin/git"));
    EXPECT_EQ(spec.executable, QStringLiteral("/usr/bin/git"));
    EXPECT_TRUE(spec.arguments.isEmpty());
    EXPECT_TRUE(spec.environment.isEmpty());
    EXPECT_TRUE(spec.inheritEnvironment);
    EXPECT_FALSE(spec.workingDirectory.has_value());
    EXPECT_EQ(spec.stdin, HostStdin::None);
    EXPECT_FALSE(spec.mergeStderr);
    EXPECT_FALSE(spec.timeout.has_value());
    EXPECT_TRUE(spec.killProcessGroup);
    EXPECT_EQ(spec.lifetime, HostProcessSpec::Lifetime::Attached);

    const HostPTYSpec pty(QStringLiteral("/bin/zsh"));
    EXPECT_EQ(pty.columns, 120);
    EXPECT_EQ(pty.rows, 32);
    // The default scrollback is 2 * 1024 * 1024 bytes.
    EXPECT_EQ(pty.scrollbackBytes, 2097152);

    const HostWriteMode mode;
    EXPECT_TRUE(mode.atomic);
    EXPECT_FALSE(mode.posixPermissions.has_value());
    EXPECT_FALSE(mode.createIntermediateDirectories);
    EXPECT_FALSE(mode.ifUnmodifiedSince.has_value());
}

TEST(HostValues, ErrorsReadAsTheirSentences)
{
    // The sentences are compared in full because they are the text message() hands out. The "/odd
    // %2" row has a path that looks like a QString::arg placeholder: filling the sentence with
    // chained arg() calls would put a number into the path. The two remote rows show that the code
    // stands in when the message is empty.
    const struct {
        HostError error;
        const char* sentence;
    } cases[] = {
        { HostError::notFound(QStringLiteral("/a/b")), "Not found on the host: /a/b" },
        { HostError::alreadyExists(QStringLiteral("/a/b")), "Already exists on the host: /a/b" },
        { HostError::notADirectory(QStringLiteral("/a/b")), "Not a folder: /a/b" },
        { HostError::permissionDenied(QStringLiteral("/a/b")), "Permission denied: /a/b" },
        { HostError::fileTooLarge(QStringLiteral("/big"), 9437184, 8388608),
            "/big is too large (9437184 bytes, limit 8388608)." },
        { HostError::fileTooLarge(QStringLiteral("/odd %2"), -1, 0), "/odd %2 is too large (-1 bytes, limit 0)." },
        { HostError::modifiedSince(QStringLiteral("/a/b")), "/a/b changed on the host since it was read." },
        { HostError::gitSubcommandNotAllowed(QStringLiteral("push")), "The host does not allow git push." },
        { HostError::unsupported(QStringLiteral("Nope, not here")), "Nope, not here" },
        { HostError::remote(QStringLiteral("E_BUSY"), QString()), "E_BUSY" },
        { HostError::remote(QStringLiteral("E_BUSY"), QStringLiteral("The host is busy.")), "The host is busy." },
        { HostError::transport(QStringLiteral("connection reset")), "connection reset" },
        { HostError::notConnected(), "The server is not connected. Reconnect it in Settings → Hosts and try again." },
        { HostError::unauthorized(), "The server refused this computer's token. Reconnect it in Settings → Hosts." },
        { HostError::timedOut(), "The host did not answer in time." },
        { HostError::cancelled(), "Cancelled." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.message(), QString::fromUtf8(c.sentence));
}

TEST(HostValues, ErrorsAreEqualByCaseAndPayload)
{
    EXPECT_TRUE(HostError::notFound(QStringLiteral("/x")) == HostError::notFound(QStringLiteral("/x")));
    EXPECT_FALSE(HostError::notFound(QStringLiteral("/x")) == HostError::notFound(QStringLiteral("/y")));
    // The payload is the same path here, so only the kind of error tells the two apart.
    EXPECT_FALSE(HostError::notFound(QStringLiteral("/x")) == HostError::permissionDenied(QStringLiteral("/x")));
    // Same sentence, different payload.
    EXPECT_FALSE(HostError::remote(QStringLiteral("a"), QStringLiteral("m"))
        == HostError::remote(QStringLiteral("b"), QStringLiteral("m")));
    // Both read as "m", so comparing message() texts would wrongly call them equal.
    EXPECT_FALSE(HostError::unsupported(QStringLiteral("m")) == HostError::transport(QStringLiteral("m")));
    EXPECT_TRUE(HostError::timedOut() == HostError::timedOut());
}

TEST(HostValues, SignalsFromRawNumbers)
{
    EXPECT_EQ(hostSignalFromRaw(1), HostSignal::Hangup);
    EXPECT_EQ(hostSignalFromRaw(2), HostSignal::Interrupt);
    EXPECT_EQ(hostSignalFromRaw(9), HostSignal::Kill);
    EXPECT_EQ(hostSignalFromRaw(15), HostSignal::Terminate);
    // Numbers outside the four known signals give no value instead of a nearest match. 14 and 16
    // sit on either side of Terminate, and -15 shows that the sign is not dropped.
    for (int raw : { 0, 3, 14, 16, -15 })
        EXPECT_FALSE(hostSignalFromRaw(raw).has_value()) << raw;
}

TEST(HostValues, WatchEventSetsCombineByBits)
{
    // Write is bit 1 and Rename bit 8, so together they make 9; Create is 2 and Remove is 4, which
    // brings All to 15.
    EXPECT_EQ((HostWatchEvents::Write | HostWatchEvents::Rename).rawValue, 9);
    EXPECT_EQ(HostWatchEvents::All.rawValue, 15);
    for (HostWatchEvents member :
        { HostWatchEvents::Write, HostWatchEvents::Create, HostWatchEvents::Remove, HostWatchEvents::Rename })
        EXPECT_TRUE(HostWatchEvents::All.contains(member));
    HostWatchEvents set = HostWatchEvents::All;
    // Taking Create out of All leaves 15 - 2 = 13, which still holds Write, Remove and Rename.
    set.remove(HostWatchEvents::Create);
    EXPECT_EQ(set.rawValue, 13);
    EXPECT_FALSE(set.contains(HostWatchEvents::Create));
    EXPECT_TRUE(HostWatchEvents::Write.isSubset(set));
    // 13 xor 15 is 2, the one bit in which the sets differ. The and on the next line gives 0
    // because that bit was removed.
    EXPECT_EQ((set ^ HostWatchEvents::All), HostWatchEvents::Create);
    EXPECT_EQ((set & HostWatchEvents::Create).rawValue, 0);
    // A raw value keeps every bit it is given.
    EXPECT_EQ((HostWatchEvents { 0xF0 } | HostWatchEvents::Write).rawValue, 0xF1);
}

TEST(HostValues, ExistenceComparesTheFolderFlagOnlyWhenItExists)
{
    // The folder flag belongs to the comparison when something exists. Missing and unknown stay
    // different answers: one says nothing is there, the other that it could not be told.
    EXPECT_FALSE(HostExistence::exists(true) == HostExistence::exists(false));
    EXPECT_TRUE(HostExistence::exists(true) == HostExistence::exists(true));
    EXPECT_TRUE(HostExistence::missing() == HostExistence::missing());
    EXPECT_FALSE(HostExistence::missing() == HostExistence::unknown());
}

TEST(HostValues, GitResultReadsItsOutputAsText)
{
    // The byte 0xFF can never occur in valid UTF-8, so out() turns it into the replacement
    // character U+FFFD instead of failing. The length 2 is passed along with the bytes. The spaces
    // and newline of the error text must come through untrimmed.
    const HostGitResult ok { 0, QByteArray("f\xff", 2), QByteArray(" spaced \n") };
    EXPECT_TRUE(ok.succeeded());
    EXPECT_EQ(ok.out(), QStringLiteral("f") + QChar(0xFFFD));
    EXPECT_EQ(ok.err(), QStringLiteral(" spaced \n"));
    EXPECT_FALSE((HostGitResult { 128, {}, {} }).succeeded());
}

TEST(HostValues, JsonFormsRoundTrip)
{
    const HostInfo info(QStringLiteral("h1"), QStringLiteral("Build box"), QStringLiteral("Linux"),
        QStringLiteral("x86_64"), QStringLiteral("/home/me"), QStringLiteral("1.4.0"), QStringLiteral("/srv/projects"));
    EXPECT_EQ(HostInfo::fromJson(JsonDecoder(info.toJson())), info);

    // The time has 123 milliseconds so that a conversion cutting it to whole seconds would break
    // the round trip. 1700000000123 ms is written as 1700000000.123 s and has to come back to the
    // same millisecond.
    const HostFileAttributes attributes(HostFileKind::Symlink, 12,
        QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC), 0755, QStringLiteral("../target"));
    const Json attributesJson = attributes.toJson();
    EXPECT_DOUBLE_EQ(attributesJson["modified"].get<double>(), 1700000000.123); // seconds since 1970
    EXPECT_EQ(attributesJson["kind"], "symlink");
    EXPECT_EQ(HostFileAttributes::fromJson(JsonDecoder(attributesJson)), attributes);

    const HostFileEntry entry { QStringLiteral("a.txt"), QStringLiteral("/p/a.txt"), attributes };
    EXPECT_EQ(HostFileEntry::fromJson(JsonDecoder(entry.toJson())), entry);

    const HostWatchEvent event { QStringLiteral("/p"), 9 };
    // Keys come out in alphabetical order without spaces, which is what makes a byte comparison of
    // the text possible.
    EXPECT_EQ(dumpJson(event.toJson()), QByteArray(R"({"events":9,"path":"/p"})"));
    EXPECT_EQ(HostWatchEvent::fromJson(JsonDecoder(event.toJson())), event);

    const QUuid project = QUuid::fromString(QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    const HostListeningPort port(3000, 123, QStringLiteral("node"), project, QStringLiteral("/p"));
    // The id was parsed from lower case but is written in upper case, so anything comparing these
    // texts has to expect that form.
    EXPECT_EQ(port.toJson()["projectID"], "1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    EXPECT_EQ(HostListeningPort::fromJson(JsonDecoder(port.toJson())), port);
}

TEST(HostValues, JsonLeavesOutAbsentFieldsAndReadsNullAsAbsent)
{
    const HostInfo info(QStringLiteral("local"), QStringLiteral("This Mac"), QStringLiteral("Linux"),
        QStringLiteral("x86_64"), QStringLiteral("/root"));
    // An absent optional is left out of the object altogether; it is not written as null.
    EXPECT_FALSE(info.toJson().contains("hostdVersion"));
    EXPECT_FALSE(info.toJson().contains("projectsRoot"));
    Json withNull = info.toJson();
    // Reading is more lenient than writing: null counts as absent and an unknown key is passed
    // over, so the result still equals the original.
    withNull["hostdVersion"] = nullptr;
    withNull["extra"] = "ignored";
    EXPECT_EQ(HostInfo::fromJson(JsonDecoder(withNull)), info);

    EXPECT_EQ(dumpJson(HostListeningPort(8080).toJson()), QByteArray(R"({"port":8080})"));
    const auto port = HostListeningPort::fromJson(
        JsonDecoder(parseJson(R"({"port":1,"projectID":"1b4e28ba-2fa1-11d2-883f-0016d3cca427","pid":null})")));
    // A lower-case id is accepted on reading although the writer produces upper case.
    EXPECT_EQ(port.projectID, QUuid::fromString(QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427")));
    EXPECT_FALSE(port.pid.has_value());
}

TEST(HostValues, JsonRefusesValuesOutOfRange)
{
    // The number rows sit one step past a limit: 65536 is above 16 bits, 256 above 8 bits, and
    // 2147483648 above a signed 32-bit integer. The row without a size expects an empty path,
    // because a missing key is reported at the object that lacks it, here the root. In the last
    // row the size is a string inside a nested object, so the path is joined with a dot as
    // "attributes.size".
    const struct {
        const char* json;
        std::function<void(const Json&)> decode;
        const char* path;
    } cases[] = {
        { R"({"kind":"folder","size":1,"posixPermissions":420})",
            [](const Json& j) { HostFileAttributes::fromJson(JsonDecoder(j)); }, "kind" },
        { R"({"kind":"file","size":1,"posixPermissions":65536})",
            [](const Json& j) { HostFileAttributes::fromJson(JsonDecoder(j)); }, "posixPermissions" },
        { R"({"kind":"file","posixPermissions":420})",
            [](const Json& j) { HostFileAttributes::fromJson(JsonDecoder(j)); }, "" },
        { R"({"path":"/p","events":256})", [](const Json& j) { HostWatchEvent::fromJson(JsonDecoder(j)); }, "events" },
        { R"({"port":80,"pid":2147483648})", [](const Json& j) { HostListeningPort::fromJson(JsonDecoder(j)); },
            "pid" },
        { R"({"name":"a","path":"/a","attributes":{"kind":"file","size":"1","posixPermissions":0}})",
            [](const Json& j) { HostFileEntry::fromJson(JsonDecoder(j)); }, "attributes.size" },
    };
    for (const auto& c : cases) {
        // Another exception type is not caught here and fails the test, so a refusal has to be a
        // DecodeError.
        try {
            c.decode(parseJson(c.json));
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const DecodeError& e) {
            EXPECT_EQ(e.pathText(), QString::fromUtf8(c.path)) << c.json;
        }
    }
}

TEST(HostValues, SystemRandomUuidsAreVersionFour)
{
    // Index 14 opens the third group of the text and holds the version digit. Index 19 opens the
    // fourth group, whose top two bits are fixed to 10, leaving 8, 9, A or B. The letters are
    // looked up in upper case, so uuidText must write them that way.
    QSet<QUuid> seen;
    for (int i = 0; i < 200; ++i) {
        const QUuid id = uuidFromSystemRandom();
        const QString text = uuidText(id);
        EXPECT_EQ(text[14], QLatin1Char('4')) << text.toStdString();
        EXPECT_TRUE(QStringLiteral("89AB").contains(text[19])) << text.toStdString();
        seen.insert(id);
    }
    // The set swallows duplicates, so a repeated id would leave it with fewer than 200 members.
    EXPECT_EQ(seen.size(), 200);
}

/*
 * Checks the store of paired phones, a JSON list in one file that holds secret tokens and so must
 * be private to its owner. The store reads the time through a function the fixture supplies, so a
 * test moves the clock by assigning to now. Calling open again makes a second store on the same
 * path, which shows what really reached the disk and not just what the first store holds in
 * memory. Tests of bad files and folders also capture Qt's warnings through a message handler.
 */
#include "core/Phone/PhoneDevices.h"
#include "core/Phone/CallWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mirovanti;

namespace {

// A Qt message handler is a plain function and cannot capture, so the list is global. It lives on
// between tests; one that counts must clear it or filter for a text of its own.
QStringList warnings;

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

class PhoneDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The phones folder is not made here, so the first mint has to make it; tests that place a
        // file there make it themselves.
        path = root.filePath("phones/devices.json");
    }

    // The clock reads now at each call, so changing it also affects stores that are already open.
    PhoneDevices open()
    {
        return PhoneDevices(path, [this] { return now; });
    }

    // Gives the permission bits, or -1 when the file cannot be examined, for example because it
    // was renamed in the meantime.
    int modeOf(const QString& file)
    {
        struct stat info { };
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    }

    QTemporaryDir root;
    QString path;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1760000000, QTimeZone::utc());
};

TEST_F(PhoneDevicesTest, TheFirstMintMakesAPrivateFolderAndFile)
{
    PhoneDevices store = open();
    EXPECT_TRUE(store.devices().empty());
    const PhoneDevices::Device device = store.mint(QString());
    EXPECT_EQ(device.name, "");
    EXPECT_EQ(device.id.version(), QUuid::Random);
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    // 64 hex digits stand for 32 bytes, the same length as the call key, which is Base64 instead.
    EXPECT_TRUE(hex.match(device.token).hasMatch());
    EXPECT_TRUE(hex.match(*device.deviceSecret).hasMatch());
    EXPECT_NE(device.token, *device.deviceSecret);
    EXPECT_EQ(QByteArray::fromBase64(device.callKey->toLatin1()).size(), 32);
    EXPECT_EQ(modeOf(root.filePath("phones")), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    // The tokens stay in the file, and a new store reads them.
    EXPECT_EQ(open().devices(), std::vector { device });
}

// While a mint writes, a watcher looks at every file that appears in the folder.
TEST_F(PhoneDevicesTest, TheFileNeverExistsWithWiderPermissions)
{
    // Made before the first mint, because inotify can only watch a folder that exists.
    ASSERT_TRUE(QDir().mkpath(root.filePath("phones")));
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        ::inotify_add_watch(watch, QFile::encodeName(root.filePath("phones")).constData(), IN_CREATE | IN_MOVED_TO), 0);
    // With no umask, a file created with default permissions shows its full width; a strict umask
    // could hide the mistake. The mask belongs to the whole process, so it is restored below.
    const mode_t mask = ::umask(0);
    std::atomic<bool> done = false;
    std::atomic<int> seen = 0;
    std::vector<int> wider;
    std::thread watcher([&] {
        // Aligned because the bytes are read in place as inotify_event records.
        alignas(inotify_event) char buffer[4096];
        while (!done) {
            pollfd ready { watch, POLLIN, 0 };
            // The wait ends after 20 milliseconds at most, so the thread notices done even when no
            // event comes.
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    const int mode = modeOf(root.filePath("phones/") + QString::fromLocal8Bit(event->name));
                    ++seen;
                    // A temporary file may already be renamed when it is examined; the -1 from
                    // modeOf is skipped, though the event still counts as seen.
                    if (mode >= 0 && mode != 0600)
                        wider.push_back(mode);
                }
                // Records vary in length: the fixed header is followed by len bytes of name.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    });
    PhoneDevices store = open();
    for (int i = 0; i < 30; ++i)
        store.mint(QStringLiteral("phone"));
    // A temporary file and its rename for each.
    for (int i = 0; i < 100000 && seen < 60; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    done = true;
    // Joined before wider is read, because that vector has no lock and belongs to the watcher
    // until then.
    watcher.join();
    ::umask(mask);
    ::close(watch);
    // The message is evaluated only when the check fails, so front is not called on an empty
    // vector.
    EXPECT_TRUE(wider.empty()) << wider.front();
    EXPECT_EQ(modeOf(path), 0600);
}

TEST_F(PhoneDevicesTest, ReadsTheFullFormOfTheApplicationsPhones)
{
    ASSERT_TRUE(QDir().mkpath(root.filePath("phones")));
    const QUuid id = QUuid::createUuid();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The unknown field "more" is ignored. The second entry has too little to be a phone; it is
    // skipped with one warning and does not cost the first its place.
    file.write("[{\"id\":\"" + uuidText(id).toLower().toUtf8()
        + "\",\"name\":\"iPhone\",\"token\":\"t\",\"pairedAt\":10.5,\"lastSeen\":20,\"callKey\":\"k\","
          "\"deviceSecret\":\"s\",\"linkedEmail\":\"a@b.c\",\"more\":1},{\"id\":\"x\"}]");
    file.close();
    qInstallMessageHandler(keepWarnings);
    const std::vector<PhoneDevices::Device> devices = open().devices();
    qInstallMessageHandler(nullptr);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, id);
    EXPECT_EQ(devices[0].token, "t");
    // Times in the file count seconds from the start of 2001 in UTC, which is 978307200 in Unix
    // time; 10.5 therefore becomes 978307210 and 500 milliseconds.
    EXPECT_EQ(devices[0].pairedAt, QDateTime::fromSecsSinceEpoch(978307210, QTimeZone::utc()).addMSecs(500));
    EXPECT_EQ(devices[0].lastSeen, QDateTime::fromSecsSinceEpoch(978307220, QTimeZone::utc()));
    EXPECT_EQ(devices[0].callKey, "k");
    EXPECT_EQ(devices[0].deviceSecret, "s");
    EXPECT_EQ(devices[0].linkedEmail, "a@b.c");
    EXPECT_TRUE(warnings.filter("A paired phone could not be read").size() == 1);
}

TEST_F(PhoneDevicesTest, TheTokenCheckWritesLastSeenOnceAMinuteOrMore)
{
    PhoneDevices store = open();
    EXPECT_FALSE(store.isValid(QString()));
    EXPECT_FALSE(store.isValid(QStringLiteral("x")));
    const PhoneDevices::Device device = store.mint(QStringLiteral("p"));
    EXPECT_TRUE(store.isValid(device.token));
    // The first accepted check is written to the file at once.
    EXPECT_EQ(open().devices().front().lastSeen, now);
    const QDateTime first = now;
    // After 59 seconds the token is still accepted but the file keeps the earlier time; one more
    // second completes the minute and the new time is written. This spares a write on every
    // request.
    now = now.addSecs(59);
    EXPECT_TRUE(store.isValid(device.token));
    EXPECT_EQ(open().devices().front().lastSeen, first);
    now = now.addSecs(1);
    EXPECT_TRUE(store.isValid(device.token));
    EXPECT_EQ(open().devices().front().lastSeen, now);
    // Revoking takes effect both in the open store and in the file.
    store.revoke(device.id);
    EXPECT_FALSE(store.isValid(device.token));
    EXPECT_TRUE(open().devices().empty());
}

TEST_F(PhoneDevicesTest, CredentialsNameNoPushServiceAndTheDefaultWorker)
{
    PhoneDevices::Device device = open().mint(QStringLiteral("p"));
    // A worker address of blanks only counts as none and gives the default; the other address
    // below is used with its outer blanks trimmed.
    const Json credentials = PhoneDevices::credentials(device, QStringLiteral("  "));
    EXPECT_EQ(credentials["push"], Json::parse(R"({"service":"none"})"));
    EXPECT_EQ(credentials["call"]["worker"], defaultCallWorkerURL.toStdString());
    EXPECT_EQ(credentials["call"]["device"], uuidText(device.id).toStdString());
    EXPECT_EQ(credentials["token"], device.token.toStdString());
    EXPECT_EQ(PhoneDevices::credentials(device, QStringLiteral(" https://w.example \n"))["call"]["worker"],
        "https://w.example");
    // Missing keys are sent as empty strings, so the fields are still there for the reader.
    device.callKey.reset();
    device.deviceSecret.reset();
    EXPECT_EQ(PhoneDevices::credentials(device, {})["call"]["callKey"], "");
    EXPECT_EQ(PhoneDevices::credentials(device, {})["call"]["deviceSecret"], "");
}

TEST_F(PhoneDevicesTest, AFolderThatCannotBeMadeStillGivesThePhoneAndSaysSo)
{
    // A file where the folder should be: no one can make it, root included.
    QFile blocker(root.filePath("phones"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    warnings.clear();
    qInstallMessageHandler(keepWarnings);
    PhoneDevices store = open();
    const PhoneDevices::Device device = store.mint(QStringLiteral("p"));
    qInstallMessageHandler(nullptr);
    // The phone stays usable in this store although nothing could be saved, and the failure is
    // reported in a single warning.
    EXPECT_EQ(store.devices(), std::vector { device });
    EXPECT_EQ(warnings.filter("Could not save phone devices: ").size(), 1);
}

TEST_F(PhoneDevicesTest, AFileThatIsNoListIsSetAside)
{
    ASSERT_TRUE(QDir().mkpath(root.filePath("phones")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{broken");
    file.close();
    EXPECT_TRUE(open().devices().empty());
    // The unreadable file is kept under a new name, so a later save cannot overwrite what it held.
    EXPECT_EQ(QDir(root.filePath("phones")).entryList({ "devices.json.unreadable-*" }).size(), 1);
}

} // namespace

/*
 * Checks that a suggested download name ends up as a free path directly inside the given folder,
 * with a fixed set of paths in place of the disk.
 */
#include "core/Web/DownloadDestination.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(DownloadDestination, NeverOverwritesAndStaysInsideTheFolder)
{
    const QString folder = QStringLiteral("/home/u/Downloads");
    const QSet<QString> existing = {folder + "/report.pdf", folder + "/report 2.pdf", folder + "/archive.tar.gz",
                                    folder + "/README", folder + "/.bashrc"};
    const auto taken = [&](const QString& path) { return existing.contains(path); };
    // Numbering starts at 2 and goes before the last extension, so with report.pdf and report
    // 2.pdf taken the next is report 3.pdf. A leading dot starts no extension. Folder parts and
    // null characters are dropped, and a name with nothing left becomes download.
    const struct {
        QString suggested;
        QString expected;
    } cases[] = {
        {"report.pdf", "report 3.pdf"},
        {"archive.tar.gz", "archive.tar 2.gz"},
        {"README", "README 2"},
        {".bashrc", ".bashrc 2"},
        {"new.txt", "new.txt"},
        {"../../x", "x"},
        {"/etc/passwd", "passwd"},
        {"dir/", "download"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {QStringLiteral("a") + QChar(0) + "b", "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloadDestination(folder, c.suggested, taken), folder + "/" + c.expected) << c.suggested.toStdString();
}

} // namespace

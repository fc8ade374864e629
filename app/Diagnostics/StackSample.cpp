/*
 * Merges stack snapshots into one call tree per thread and prints them as a text report. add()
 * parses the output of one snapshot, then walks each thread's stack from the outermost frame
 * inwards, raising the count of every node it passes; report() prints the trees with the busiest
 * branches first. The wording of the analysis line, the thread headers and the "(in image)" marks
 * is what SampleReport searches for, so both have to change together.
 */
#include "app/Diagnostics/StackSample.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace mirovanti {

struct StackSample::Node {
    QString key; // the frame without its address
    QString text; // "name  (in image)  [0xaddress]  file:line"
    qint64 count = 0;
    std::vector<std::unique_ptr<Node>> children; // in order of first appearance

    // Finds or adds a child. The text of the first sighting stays, so the printed address is that
    // of the first snapshot even when later ones differ. The reference outlives growth of the
    // list, because each node is allocated on its own.
    Node& child(const QString& childKey, const QString& line)
    {
        for (const auto& node : children)
            if (node->key == childKey)
                return *node;
        children.push_back(std::make_unique<Node>());
        children.back()->key = childKey;
        children.back()->text = line;
        return *children.back();
    }
    // The children, most snapshots first.
    std::vector<const Node*> ranked() const
    {
        std::vector<const Node*> out;
        for (const auto& node : children)
            out.push_back(node.get());
        // Stable, so children with equal counts stay in order of first appearance.
        std::stable_sort(out.begin(), out.end(), [](const Node* a, const Node* b) { return a->count > b->count; });
        return out;
    }
};

namespace {

struct StackFrame {
    QString address;
    QString name;
    QString module;
    QString location; // "file.cpp:12"
};

// "#3  0x00007f4af8e4524a __libc_start_call_main - /usr/lib/x86_64-linux-gnu/libc.so.6"
const QRegularExpression frameLine(QStringLiteral(R"(^#\d+\s+0x([0-9a-fA-F]+)\s*(.*)$)"));
// "    ../csu/libc-start.c:360:3"
const QRegularExpression sourceLine(QStringLiteral(R"(^\s+(\S.*?):(\d+)(?::\d+)?$)"));

} // namespace

StackSample::StackSample(QString appName, qint64 pid, QString executable, int intervalMs)
    : m_appName(std::move(appName))
    , m_pid(pid)
    , m_executable(std::move(executable))
    , m_intervalMs(intervalMs)
{
}

// Defined here because deleting the nodes needs the complete Node type.
StackSample::~StackSample() = default;

QString StackSample::imageName(const QString& module) const
{
    const QString file = module.section(QLatin1Char('/'), -1);
    // The program's own libraries get the program's name too, so that SampleReport::blame() counts
    // their frames as the program's.
    if (module == m_executable || file.startsWith(QLatin1String("libmirovanti")))
        return m_appName;
    return file.isEmpty() ? QStringLiteral("???") : file;
}

bool StackSample::add(const QString& output)
{
    // Adding a thread to a std::map does not move the others, so the pointer below stays valid.
    std::map<qint64, std::vector<StackFrame>> stacks;
    std::vector<StackFrame>* current = nullptr;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("TID "))) {
            bool ok = false;
            const qint64 tid = QStringView(line).mid(4).chopped(line.endsWith(QLatin1Char(':')) ? 1 : 0).toLongLong(&ok);
            // A header without a readable number drops the lines after it, rather than adding them
            // to the thread before.
            current = ok ? &stacks[tid] : nullptr;
            continue;
        }
        if (!current)
            continue;
        if (const auto frame = frameLine.match(line); frame.hasMatch()) {
            QString rest = frame.captured(2).trimmed();
            QString module;
            if (const qsizetype dash = rest.lastIndexOf(QStringLiteral(" - ")); dash >= 0) {
                module = rest.mid(dash + 3).trimmed();
                rest = rest.left(dash).trimmed();
            } else if (rest.startsWith(QLatin1String("- "))) {
                // A frame without a name: trimming took the space before the dash, so the search
                // above misses it.
                module = rest.mid(2).trimmed();
                rest.clear();
            }
            // Symbol versions ("poll@GLIBC_2.2.5") say nothing about the stack.
            if (const qsizetype at = rest.indexOf(QLatin1Char('@')); at > 0 && !rest.contains(QLatin1Char('(')))
                rest.truncate(at);
            current->push_back(StackFrame {frame.captured(1), rest.isEmpty() ? QStringLiteral("???") : rest, module, {}});
        } else if (const auto source = sourceLine.match(line); source.hasMatch() && !current->empty()) {
            // Belongs to the frame line before it: "../csu/libc-start.c:360:3" becomes
            // "libc-start.c:360", without folder and column.
            current->back().location = source.captured(1).section(QLatin1Char('/'), -1) + QLatin1Char(':')
                + source.captured(2);
        }
    }
    bool any = false;
    for (const auto& [tid, frames] : stacks) {
        if (frames.empty())
            continue;
        any = true;
        std::unique_ptr<Node>& root = m_threads[tid];
        if (!root)
            root = std::make_unique<Node>();
        Node* node = root.get();
        // The root stands for the thread, and its count is the number of snapshots that showed it
        // with frames.
        ++node->count;
        // The tool lists the innermost frame first; going backwards starts at the thread's entry,
        // where stacks share their beginning and so their nodes.
        for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
            const QString image = imageName(frame->module);
            QString key = frame->name + QStringLiteral("  (in ") + image + QLatin1Char(')');
            // A location tells two lines of one function apart. With neither name nor location the
            // address goes into the key, or all unknown frames of an image under one caller would
            // merge.
            if (!frame->location.isEmpty())
                key += QStringLiteral("  ") + frame->location;
            else if (frame->name == QLatin1String("???"))
                key += QStringLiteral("  [0x") + frame->address + QLatin1Char(']');
            QString text = frame->name + QStringLiteral("  (in ") + image + QStringLiteral(")  [0x") + frame->address
                + QLatin1Char(']');
            if (!frame->location.isEmpty())
                text += QStringLiteral("  ") + frame->location;
            node = &node->child(key, text);
            ++node->count;
        }
    }
    // Counted once per output, however many threads it showed.
    if (any)
        ++m_snapshots;
    return any;
}

void StackSample::render(const Node& node, int depth, QString& out)
{
    // The count comes before the name because SampleReport takes the first number of a line. Each
    // level indents by two more spaces.
    out += QStringLiteral("    + ") + QString(depth * 2, QLatin1Char(' ')) + QString::number(node.count)
        + QLatin1Char(' ') + node.text + QLatin1Char('\n');
    for (const Node* child : node.ranked())
        render(*child, depth + 1, out);
}

QString StackSample::report(const QHash<qint64, QString>& threadNames, double seconds) const
{
    QString out = QStringLiteral("Analysis of sampling %1 (pid %2) every %3 milliseconds\n")
                      .arg(m_appName)
                      .arg(m_pid)
                      .arg(m_intervalMs);
    out += QStringLiteral("Process:         %1 [%2]\n").arg(m_appName).arg(m_pid);
    out += QStringLiteral("Path:            %1\n").arg(m_executable);
    out += QStringLiteral("Sampler:         eu-stack, %1 snapshots in %2 s\n")
               .arg(m_snapshots)
               .arg(QString::number(seconds, 'f', 2));
    out += QStringLiteral("\nCall graph:\n");
    // The main thread first, then the others by id.
    std::vector<std::pair<qint64, const Node*>> threads;
    for (const auto& [tid, root] : m_threads)
        threads.emplace_back(tid, root.get());
    // On Linux the main thread's id equals the process id. The partition is stable, so the others
    // keep the ascending order of the map.
    std::stable_partition(threads.begin(), threads.end(), [this](const auto& t) { return t.first == m_pid; });
    for (const auto& [tid, root] : threads) {
        // A thread whose id is not in the table, such as one that ended before the names were
        // read, gets an empty name.
        const QString name = tid == m_pid ? QStringLiteral("Main Thread") : threadNames.value(tid);
        out += QStringLiteral("    %1 Thread_%2   %3\n").arg(root->count).arg(tid).arg(name);
        for (const Node* child : root->ranked())
            render(*child, 0, out);
    }
    out += QLatin1Char('\n');
    return out;
}

} // namespace mirovanti

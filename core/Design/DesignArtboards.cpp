/*
 * Lists the screens of a design folder, derives their display names and puts a first sample screen
 * in place. Listing reads the folder through the host layer, filters the entries, sorts the bare
 * names and only then adds the folder prefix, so callers get paths relative to the root. These
 * have the same form as samplePath, and name accepts them directly.
 */
#include "core/Design/DesignArtboards.h"

#include "core/Design/DesignFiles.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QCollator>
#include <QDir>
#include <algorithm>

namespace mirovanti::DesignArtboards {

namespace {

// The tsx delimiter is needed because the sample itself contains a parenthesis followed by a
// quote, in its gradient style, which would end a plain raw string. The text begins right after
// the opening parenthesis, so the written file has no blank first line.
const char welcomeSampleText[] = R"tsx(import { useState } from "react";
import { motion, useReducedMotion } from "motion/react";

const cards = [
  { title: "Brief", body: "Tell the agent who this is for and how it should feel." },
  { title: "Artboards", body: "Every screen is one file in artboards/, previewed on the right." },
  { title: "Motion", body: "Animation uses Motion and respects reduced motion." },
];

export default function Welcome() {
  const [count, setCount] = useState(0);
  const reduceMotion = useReducedMotion();
  const offset = reduceMotion ? 0 : 16;

  return (
    <main className="min-h-screen bg-white px-10 py-16 font-sans text-ink-900">
      <motion.header
        data-anim="hero"
        initial={{ opacity: 0, y: offset }}
        animate={{ opacity: 1, y: 0 }}
        transition={{ duration: 0.5, ease: "easeOut" }}
        className="mx-auto max-w-3xl space-y-4"
      >
        <p className="text-sm font-semibold uppercase tracking-wide text-brand-500">Welcome</p>
        <h1 className="text-5xl font-bold tracking-tight">Design together</h1>
        <p className="text-lg text-ink-600">
          This sample shows the theme tokens, a staggered entrance and a small interaction.
        </p>
      </motion.header>

      <div className="mx-auto mt-12 grid max-w-3xl grid-cols-1 gap-6 md:grid-cols-3">
        {cards.map((card, index) => (
          <motion.section
            key={card.title}
            data-anim={`card-${index}`}
            initial={{ opacity: 0, y: offset }}
            animate={{ opacity: 1, y: 0 }}
            transition={{ duration: 0.4, delay: 0.08 * index }}
            className="rounded-card bg-white p-6 shadow-card"
          >
            <div
              className="mb-4 h-10 w-10 rounded-full"
              style={{
                background: "linear-gradient(135deg, var(--color-brand-500), var(--color-accent-500))",
              }}
            />
            <h2 className="text-lg font-semibold">{card.title}</h2>
            <p className="mt-2 text-sm text-ink-600">{card.body}</p>
          </motion.section>
        ))}
      </div>

      <div className="mx-auto mt-12 max-w-3xl">
        <motion.button
          data-anim="counter"
          whileHover={{ scale: 1.02 }}
          whileTap={{ scale: 0.98 }}
          onClick={() => setCount(count + 1)}
          className="rounded-full bg-brand-500 px-6 py-3 font-semibold text-white"
        >
          Clicked {count} {count === 1 ? "time" : "times"}
        </motion.button>
      </div>
    </main>
  );
}
)tsx";

} // namespace

const QString sample = QString::fromUtf8(welcomeSampleText);

// Gives the artboards as root-relative paths. The extension test is case-sensitive, so "Home.TSX"
// is left out, while a folder whose name ends in ".tsx" is kept.
QStringList list(const QString& root)
{
    // A FIFO, a device or a link in the folder is no artboard: its preview could never be drawn.
    std::vector<HostFileEntry> entries;
    // A HostError leaves entries empty, so a folder that can't be listed gives an empty list
    // instead of an exception.
    try {
        entries = HostFiles(LocalHost::shared(), root).list(root + QLatin1Char('/') + folder);
    } catch (const HostError&) {
    }
    QStringList kept;
    for (const HostFileEntry& entry : entries)
        if (entry.name.endsWith(QLatin1String(".tsx")) && !entry.name.startsWith(QLatin1Char('.'))
            && (entry.attributes.kind == HostFileKind::File || entry.attributes.kind == HostFileKind::Directory))
            kept << entry.name;
    // The C locale's collation has no numeric mode: it stands in for the file manager's own language.
    const QLocale system = QLocale::system();
    QCollator order(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    // Compares runs of digits by value: "screen2.tsx" comes before "screen10.tsx", where plain
    // text order would reverse them.
    order.setNumericMode(true);
    order.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only in case can compare as equal; the stable sort keeps those in the
    // order the host listed them.
    std::stable_sort(kept.begin(), kept.end(), [&](const QString& a, const QString& b) { return order.compare(a, b) < 0; });
    QStringList out;
    for (const QString& entry : kept)
        out << folder + QLatin1Char('/') + entry;
    return out;
}

QString name(const QString& path)
{
    // Takes what follows the last slash, or the whole path if there is none: "artboards/home.tsx"
    // becomes "home.tsx", then "home" once the four characters of ".tsx" are cut. A name with
    // another extension is returned whole.
    QString last = path.section(QLatin1Char('/'), -1);
    if (last.endsWith(QLatin1String(".tsx")))
        last.chop(4);
    return last;
}

QString writeSample(const QString& root)
{
    // An existing file at samplePath is left untouched, so the user's edits to the sample survive
    // another call. Errors from the write aren't caught here and reach the caller.
    const DesignFiles files(root);
    if (!files.exists(samplePath))
        files.writeText(sample, samplePath);
    return samplePath;
}

} // namespace mirovanti::DesignArtboards

const latest = [
  { section: "City", title: "Night buses return to the harbour line in April" },
  { section: "Culture", title: "The old cinema on Pärnu Road reopens as a library" },
  { section: "Business", title: "Two bakeries share one oven to cut their energy bill" },
  { section: "Sport", title: "A rowing club of eighty-year-olds wins the river race" },
];

export default function NewsFront() {
  return (
    <main className="bg-[var(--surface)] px-12 py-8 text-ink-900">
      <header className="border-b border-ink-200 pb-6 text-center">
        <h1 className="font-serif text-6xl font-bold">The Harbour Ledger</h1>
        <p className="mt-2 text-sm text-ink-500">Tuesday edition · local news since 1921</p>
      </header>
      <section className="grid grid-cols-3 gap-10 py-10">
        <article className="col-span-2">
          <div className="aspect-[16/9] rounded-[var(--radius-card)] bg-ink-100" />
          <h2 className="mt-6 font-serif text-4xl font-bold leading-tight">The council votes to keep the fish market where it is</h2>
          <p className="mt-4 text-lg text-ink-700">After a year of plans for flats on the quay, traders and neighbours carried the vote by a wide margin.</p>
        </article>
        <aside id="opinion" className="border-l border-ink-200 pl-8">
          <h3 className="text-sm font-semibold uppercase tracking-wide text-brand-700">Opinion</h3>
          <p className="mt-4 font-serif text-xl">A market is a street that everyone owns. Keep it.</p>
        </aside>
      </section>
      <section id="latest" className="grid grid-cols-4 gap-6 border-t border-ink-200 py-10">
        {latest.map((story) => (
          <article key={story.title}>
            <p className="text-xs font-semibold uppercase text-brand-700">{story.section}</p>
            <h3 className="mt-2 font-serif text-lg font-semibold">{story.title}</h3>
          </article>
        ))}
      </section>
      <footer className="py-8 text-sm text-ink-500">The Harbour Ledger · Letters to the editor are read every morning</footer>
    </main>
  );
}

const chapters = ["Getting started", "Installing", "Your first rota", "Inviting staff", "Payroll export"];

export default function DocsPage() {
  return (
    <main className="bg-[var(--surface)] text-ink-900">
      <header className="flex items-center justify-between border-b border-ink-100 px-8 py-4">
        <span className="font-bold">Shiftwell docs</span>
        <input className="w-72 rounded-[var(--radius-field)] border border-ink-200 px-3 py-2 text-sm" aria-label="Search the docs" />
      </header>
      <div className="grid grid-cols-[220px_1fr_200px] gap-10 px-8 py-10">
        <nav className="flex flex-col gap-2 text-sm">
          {chapters.map((chapter, index) => (
            <button key={chapter} className={index === 2 ? "text-left font-semibold text-brand-700" : "text-left text-ink-600"}>{chapter}</button>
          ))}
        </nav>
        <article className="max-w-2xl">
          <h1 className="text-4xl font-bold">Your first rota</h1>
          <p className="mt-4 text-lg text-ink-700">A rota is a week of shifts. Start from last week, or from an empty grid.</p>
          <h2 id="copy-a-week" className="mt-10 text-2xl font-semibold">Copy a week</h2>
          <p className="mt-3 text-ink-700">Open Rotas, choose the week and press Copy forward. Names, roles and breaks come along.</p>
          <pre className="mt-6 rounded-[var(--radius-field)] bg-ink-900 p-4 text-sm text-ink-100">shiftwell rota copy --from 2024-W19 --to 2024-W20</pre>
          <h2 id="publish" className="mt-10 text-2xl font-semibold">Publish</h2>
          <p className="mt-3 text-ink-700">Publishing sends every person their shifts by text message and in the app.</p>
        </article>
        <aside className="text-sm text-ink-500">
          <p className="font-semibold text-ink-900">On this page</p>
          <a className="mt-2 block" href="#copy-a-week">Copy a week</a>
          <a className="mt-2 block" href="#publish">Publish</a>
        </aside>
      </div>
    </main>
  );
}

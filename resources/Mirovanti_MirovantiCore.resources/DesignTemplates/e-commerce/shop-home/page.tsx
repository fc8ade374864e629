import { motion } from "motion/react";

const products = [
  { name: "Linen overshirt", price: "€89", tone: "bg-brand-100" },
  { name: "Merino crew", price: "€74", tone: "bg-accent-100" },
  { name: "Canvas tote", price: "€32", tone: "bg-ink-100" },
  { name: "Wool beanie", price: "€28", tone: "bg-brand-50" },
];

export default function ShopHome() {
  return (
    <main className="bg-[var(--surface)] text-ink-900">
      <header className="flex items-center justify-between px-10 py-6">
        <span className="text-xl font-bold">Northfold</span>
        <nav className="flex gap-8 text-sm text-ink-600">
          <a href="#new">New in</a>
          <a href="#categories">Categories</a>
          <button className="rounded-[var(--radius-pill)] bg-ink-900 px-4 py-2 text-white">Bag (2)</button>
        </nav>
      </header>
      <section className="grid grid-cols-2 items-center gap-12 px-10 py-20">
        <div>
          <p className="text-sm font-semibold uppercase tracking-wide text-brand-700">Autumn collection</p>
          <h1 className="mt-4 text-6xl font-extrabold leading-tight">Clothes made to be worn for a decade.</h1>
          <p className="mt-6 text-lg text-ink-600">Natural fibres, honest prices, free repairs for life.</p>
          <button className="mt-8 rounded-[var(--radius-btn)] bg-brand-600 px-6 py-3 font-semibold text-white">Shop the collection</button>
        </div>
        <div className="aspect-[4/5] rounded-[var(--radius-card)] bg-brand-100" />
      </section>
      <section id="new" className="px-10 py-16">
        <h2 className="text-3xl font-bold">New this week</h2>
        <div className="mt-8 grid grid-cols-4 gap-6">
          {products.map((product) => (
            <motion.article key={product.name} whileHover={{ y: -6 }} className="rounded-[var(--radius-card)] bg-white p-4 shadow-[var(--shadow-card)]">
              <div className={`aspect-square rounded-[var(--radius-field)] ${product.tone}`} />
              <h3 className="mt-4 font-semibold">{product.name}</h3>
              <p className="text-ink-600">{product.price}</p>
            </motion.article>
          ))}
        </div>
      </section>
      <section id="categories" className="grid grid-cols-3 gap-6 px-10 py-16">
        {["Knitwear", "Shirts", "Accessories"].map((name) => (
          <div key={name} className="rounded-[var(--radius-card)] bg-ink-50 p-10 text-2xl font-bold">{name}</div>
        ))}
      </section>
      <footer className="px-10 py-12 text-sm text-ink-500">Northfold · Repairs, returns and care guides</footer>
    </main>
  );
}

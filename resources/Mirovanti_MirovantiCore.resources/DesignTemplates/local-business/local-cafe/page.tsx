import { motion } from "motion/react";

const menu = [
  { name: "Sourdough loaf", price: "€5.50" },
  { name: "Cardamom bun", price: "€3.20" },
  { name: "Rye sandwich of the day", price: "€7.80" },
  { name: "Filter coffee", price: "€2.90" },
];

export default function LocalCafe() {
  return (
    <main className="bg-[var(--surface)] text-ink-900">
      <section className="grid grid-cols-2 items-center gap-12 px-14 py-20">
        <div>
          <h1 className="text-6xl font-extrabold leading-tight">Bread from the wood oven on Vana street.</h1>
          <p className="mt-6 text-lg text-ink-600">Baked every morning from five. Coffee, buns and lunch until three.</p>
          <button className="mt-8 rounded-[var(--radius-btn)] bg-brand-600 px-6 py-3 font-semibold text-white">Order a loaf for tomorrow</button>
        </div>
        <div className="aspect-square rounded-[var(--radius-card)] bg-accent-100" />
      </section>
      <section id="menu" className="px-14 py-12">
        <h2 className="text-3xl font-bold">Today at the counter</h2>
        <ul className="mt-6 divide-y divide-ink-100">
          {menu.map((item, index) => (
            <motion.li key={item.name} initial={{ opacity: 0 }} whileInView={{ opacity: 1 }} transition={{ delay: index * 0.05 }} className="flex justify-between py-4 text-lg">
              <span>{item.name}</span>
              <span className="font-semibold">{item.price}</span>
            </motion.li>
          ))}
        </ul>
      </section>
      <section id="hours" className="grid grid-cols-2 gap-12 bg-ink-50 px-14 py-12">
        <div>
          <h2 className="text-2xl font-bold">Opening hours</h2>
          <p className="mt-4 text-ink-700">Tuesday to Saturday 7:00–15:00 · Sunday 8:00–13:00 · closed Mondays</p>
        </div>
        <div>
          <h2 className="text-2xl font-bold">Find us</h2>
          <p className="mt-4 text-ink-700">Vana 12, in the courtyard behind the bookshop.</p>
        </div>
      </section>
    </main>
  );
}

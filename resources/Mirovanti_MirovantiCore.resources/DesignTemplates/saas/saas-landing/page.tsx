import { motion } from "motion/react";

const features = [
  { title: "Plans that follow the week", text: "Drag a shift and every rota, payroll line and reminder moves with it." },
  { title: "Swaps without the group chat", text: "Staff trade shifts in the app; managers approve with one tap." },
  { title: "Hours you can trust", text: "Clock-ins from the shop tablet land in payroll the same evening." },
];

const plans = [
  { name: "Team", price: "€4", note: "per person a month, up to 25 people" },
  { name: "Business", price: "€7", note: "per person a month, several locations" },
];

export default function SaasLanding() {
  return (
    <main className="bg-[var(--surface)] text-ink-900">
      <header className="flex items-center justify-between px-12 py-6">
        <span className="text-lg font-bold">Shiftwell</span>
        <button className="rounded-[var(--radius-btn)] bg-brand-600 px-4 py-2 text-sm font-semibold text-white">Start free</button>
      </header>
      <motion.section initial={{ opacity: 0, y: 24 }} animate={{ opacity: 1, y: 0 }} transition={{ duration: 0.6 }} className="px-12 py-24 text-center">
        <h1 className="mx-auto max-w-3xl text-6xl font-extrabold leading-tight">Rotas your team actually reads.</h1>
        <p className="mx-auto mt-6 max-w-xl text-lg text-ink-600">Shiftwell plans shifts, swaps and hours for shops and cafés in one calm place.</p>
        <div className="mt-10 flex justify-center gap-4">
          <button className="rounded-[var(--radius-btn)] bg-brand-600 px-6 py-3 font-semibold text-white">Try it for 30 days</button>
          <button className="rounded-[var(--radius-btn)] border border-ink-200 px-6 py-3 font-semibold">See a demo</button>
        </div>
      </motion.section>
      <section id="features" className="grid grid-cols-3 gap-6 px-12 py-16">
        {features.map((feature, index) => (
          <motion.div key={feature.title} initial={{ opacity: 0, y: 16 }} whileInView={{ opacity: 1, y: 0 }} transition={{ delay: index * 0.1 }} className="rounded-[var(--radius-card)] bg-white p-8 shadow-[var(--shadow-card)]">
            <h3 className="text-xl font-semibold">{feature.title}</h3>
            <p className="mt-3 text-ink-600">{feature.text}</p>
          </motion.div>
        ))}
      </section>
      <section id="pricing" className="grid grid-cols-2 gap-6 px-12 py-16">
        {plans.map((plan) => (
          <div key={plan.name} className="rounded-[var(--radius-card)] border border-ink-100 p-8">
            <h3 className="text-lg font-semibold">{plan.name}</h3>
            <p className="mt-4 text-5xl font-extrabold">{plan.price}</p>
            <p className="mt-2 text-ink-600">{plan.note}</p>
          </div>
        ))}
      </section>
      <section id="faq" className="px-12 py-16">
        <h2 className="text-3xl font-bold">Questions</h2>
        <p className="mt-4 text-ink-600">Can I import last month's rota? Yes: upload the spreadsheet and Shiftwell keeps every name and hour.</p>
      </section>
      <footer className="px-12 py-10 text-sm text-ink-500">Shiftwell · Made for people who open the shop at seven</footer>
    </main>
  );
}

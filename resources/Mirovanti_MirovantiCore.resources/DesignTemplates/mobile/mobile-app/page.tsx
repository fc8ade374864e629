import { motion } from "motion/react";

const habits = [
  { name: "Morning walk", detail: "20 minutes", done: true },
  { name: "Read", detail: "15 pages", done: false },
  { name: "Water the plants", detail: "Balcony", done: false },
];

export default function MobileApp() {
  return (
    <main
      className="min-h-screen bg-[var(--surface)] px-5 text-ink-900"
      style={{
        paddingTop: "calc(var(--safe-area-inset-top, 54px) + 24px)",
        paddingBottom: "calc(var(--safe-area-inset-bottom, 34px) + 96px)",
      }}
    >
      <p className="text-sm text-ink-500">Tuesday, 14 May</p>
      <h1 className="mt-1 text-3xl font-bold">Good morning, Liis</h1>
      <section className="mt-6 rounded-[var(--radius-card)] bg-brand-600 p-5 text-white">
        <p className="text-sm opacity-80">Today</p>
        <p className="mt-1 text-2xl font-semibold">1 of 3 habits done</p>
      </section>
      <section className="mt-6 flex flex-col gap-3">
        {habits.map((habit) => (
          <motion.button key={habit.name} whileTap={{ scale: 0.97 }} className="flex items-center justify-between rounded-[var(--radius-card)] bg-white p-4 text-left shadow-[var(--shadow-card)]">
            <span>
              <span className="block font-semibold">{habit.name}</span>
              <span className="text-sm text-ink-500">{habit.detail}</span>
            </span>
            <span className={habit.done ? "h-6 w-6 rounded-full bg-brand-500" : "h-6 w-6 rounded-full border-2 border-ink-200"} />
          </motion.button>
        ))}
      </section>
      <nav
        className="fixed inset-x-0 bottom-0 flex justify-around border-t border-ink-100 bg-white pt-3 text-xs text-ink-500"
        style={{ paddingBottom: "calc(var(--safe-area-inset-bottom, 34px) + 12px)" }}
      >
        <button className="font-semibold text-brand-700">Today</button>
        <button>Progress</button>
        <button>Settings</button>
      </nav>
    </main>
  );
}

import { motion } from "motion/react";

const speakers = [
  { name: "Kadri Saar", topic: "Type that survives a phone screen" },
  { name: "Tomás Ruiz", topic: "Designing maps for walking" },
  { name: "Mei Tanaka", topic: "Colour for people who cannot see it" },
];

const schedule = [
  { time: "09:30", item: "Doors and coffee" },
  { time: "10:00", item: "Opening talk" },
  { time: "13:00", item: "Lunch in the courtyard" },
  { time: "17:30", item: "Closing panel" },
];

export default function EventConference() {
  return (
    <main className="bg-[var(--surface)] text-ink-900">
      <section className="bg-ink-900 px-14 py-24 text-white">
        <p className="text-sm font-semibold uppercase tracking-widest text-brand-300">Tartu · 12 September</p>
        <h1 className="mt-6 max-w-4xl text-7xl font-extrabold leading-none">Small Screens, Big Cities</h1>
        <p className="mt-6 max-w-xl text-lg text-ink-200">One day of talks on designing for people on the move.</p>
        <button className="mt-10 rounded-[var(--radius-pill)] bg-brand-500 px-6 py-3 font-semibold text-white">Get a ticket</button>
      </section>
      <section id="speakers" className="grid grid-cols-3 gap-6 px-14 py-16">
        {speakers.map((speaker) => (
          <motion.div key={speaker.name} initial={{ opacity: 0, y: 24 }} whileInView={{ opacity: 1, y: 0 }} className="rounded-[var(--radius-card)] bg-white p-6 shadow-[var(--shadow-card)]">
            <div className="h-16 w-16 rounded-full bg-brand-100" />
            <h3 className="mt-4 text-xl font-semibold">{speaker.name}</h3>
            <p className="mt-1 text-ink-600">{speaker.topic}</p>
          </motion.div>
        ))}
      </section>
      <section id="schedule" className="px-14 py-12">
        <h2 className="text-3xl font-bold">Schedule</h2>
        <ol className="mt-6 divide-y divide-ink-100">
          {schedule.map((slot) => (
            <li key={slot.time} className="flex gap-8 py-4"><span className="w-16 font-semibold text-brand-700">{slot.time}</span><span>{slot.item}</span></li>
          ))}
        </ol>
      </section>
      <section id="tickets" className="mx-14 mb-16 rounded-[var(--radius-card)] bg-brand-50 p-10">
        <h2 className="text-3xl font-bold">Tickets €120, students €40</h2>
        <p className="mt-2 text-ink-700">Lunch, coffee and the evening walk included.</p>
      </section>
    </main>
  );
}

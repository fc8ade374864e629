import { motion } from "motion/react";

const projects = [
  { name: "Harbour Museum", kind: "Identity and wayfinding", tone: "bg-brand-200" },
  { name: "Kiln Coffee", kind: "Packaging", tone: "bg-accent-200" },
  { name: "Tallinn Film Week", kind: "Posters and motion", tone: "bg-ink-200" },
  { name: "Field Notes app", kind: "Product design", tone: "bg-brand-100" },
];

export default function PortfolioStudio() {
  return (
    <main className="bg-[var(--surface)] px-16 py-16 text-ink-900">
      <section className="max-w-4xl">
        <p className="text-sm font-semibold uppercase tracking-widest text-brand-700">Mara Lind · designer</p>
        <h1 className="mt-6 text-7xl font-extrabold leading-none">I design identities that stay legible for years.</h1>
      </section>
      <section id="work" className="mt-24 grid grid-cols-2 gap-8">
        {projects.map((project) => (
          <motion.article key={project.name} initial={{ opacity: 0, y: 32 }} whileInView={{ opacity: 1, y: 0 }} className="group">
            <div className={`aspect-[4/3] rounded-[var(--radius-card)] ${project.tone}`} />
            <h2 className="mt-4 text-2xl font-semibold">{project.name}</h2>
            <p className="text-ink-600">{project.kind}</p>
          </motion.article>
        ))}
      </section>
      <section id="about" className="mt-24 grid grid-cols-2 gap-12">
        <h2 className="text-3xl font-bold">About</h2>
        <p className="text-lg text-ink-700">Twelve years of brand systems for museums, festivals and small makers. I work alone, with a printer I trust.</p>
      </section>
      <section id="contact" className="mt-24 rounded-[var(--radius-card)] bg-ink-900 p-12 text-white">
        <h2 className="text-4xl font-bold">Taking projects from March.</h2>
        <button className="mt-6 rounded-[var(--radius-pill)] bg-white px-6 py-3 font-semibold text-ink-900">Write to Mara</button>
      </section>
    </main>
  );
}

const figures = [
  { label: "Revenue this week", value: "€18,420", change: "+12%" },
  { label: "Orders", value: "1,284", change: "+4%" },
  { label: "Returning customers", value: "38%", change: "+2 pts" },
];

const orders = [
  { id: "#4821", customer: "Ilse Tamm", total: "€142.00", state: "Packed" },
  { id: "#4820", customer: "Jonas Berg", total: "€68.50", state: "Shipped" },
  { id: "#4819", customer: "Anu Kask", total: "€219.90", state: "Paid" },
];

export default function DashboardOverview() {
  return (
    <main className="grid min-h-screen grid-cols-[240px_1fr] bg-ink-50 text-ink-900">
      <aside className="bg-ink-900 p-6 text-ink-100">
        <p className="text-lg font-bold text-white">Northfold admin</p>
        <nav className="mt-8 flex flex-col gap-3 text-sm">
          <button className="text-left font-semibold text-white">Overview</button>
          <button className="text-left">Orders</button>
          <button className="text-left">Products</button>
        </nav>
      </aside>
      <section className="p-10">
        <h1 className="text-3xl font-bold">Overview</h1>
        <div className="mt-8 grid grid-cols-3 gap-6">
          {figures.map((figure) => (
            <div key={figure.label} className="rounded-[var(--radius-card)] bg-white p-6 shadow-[var(--shadow-card)]">
              <p className="text-sm text-ink-500">{figure.label}</p>
              <p className="mt-2 text-3xl font-bold">{figure.value}</p>
              <p className="mt-1 text-sm font-semibold text-brand-700">{figure.change}</p>
            </div>
          ))}
        </div>
        <div className="mt-8 h-64 rounded-[var(--radius-card)] bg-white p-6 shadow-[var(--shadow-card)]">
          <div className="flex h-full items-end gap-3">
            {[40, 65, 52, 80, 72, 90, 60].map((height, index) => (
              <div key={index} className="flex-1 rounded-t-[var(--radius-field)] bg-brand-500" style={{ height: `${height}%` }} />
            ))}
          </div>
        </div>
        <table className="mt-8 w-full rounded-[var(--radius-card)] bg-white text-left text-sm shadow-[var(--shadow-card)]">
          <tbody>
            {orders.map((order) => (
              <tr key={order.id} className="border-b border-ink-100">
                <td className="p-4 font-semibold">{order.id}</td>
                <td className="p-4">{order.customer}</td>
                <td className="p-4">{order.total}</td>
                <td className="p-4 text-brand-700">{order.state}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>
    </main>
  );
}

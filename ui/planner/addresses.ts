// Addresses saved from the quick-links card and the to-do list always carry a
// scheme: "registrar.example.edu" alone would open nothing.
export function normaliseAddress(address: string): string {
  const t = address.trim();
  if (t === "") return "";
  if (/^[A-Za-z][A-Za-z0-9_+.-]*:\/\//.test(t)) return t;
  return `https://${t}`;
}

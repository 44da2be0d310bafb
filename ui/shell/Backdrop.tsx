// The printed-paper decoration behind the whole window. Purely visual: it
// takes no input and is hidden from assistive technology.

function Star({ className }: { className: string }) {
  return (
    <svg className={"backdrop__star " + className} viewBox="0 0 40 40">
      <path d="M20 0Q23 17 40 20Q23 23 20 40Q17 23 0 20Q17 17 20 0Z" />
    </svg>
  );
}

function Globe() {
  const meridians = [0.3, 0.62, 0.88];
  const parallels = [-0.62, -0.32, 0, 0.32, 0.62];
  return (
    <svg className="backdrop__globe" viewBox="-52 -52 104 104">
      <circle r="50" />
      {meridians.map((f) => (
        <ellipse key={`m${f}`} rx={50 * f} ry={50} />
      ))}
      {parallels.map((f) => {
        const half = Math.sqrt(1 - f * f) * 50;
        return <ellipse key={`p${f}`} cy={50 * f} rx={half} ry={half * 0.16} />;
      })}
      <path d="M0 -50V50" />
    </svg>
  );
}

export function Backdrop() {
  return (
    <div className="backdrop" aria-hidden="true">
      <div className="backdrop__grid" />
      <div className="backdrop__halftone backdrop__halftone--a" />
      <div className="backdrop__halftone backdrop__halftone--b" />
      <div className="backdrop__streak backdrop__streak--a" />
      <div className="backdrop__streak backdrop__streak--b" />
      <Star className="backdrop__star--a" />
      <Star className="backdrop__star--b" />
      <Star className="backdrop__star--c" />
      <Globe />
    </div>
  );
}

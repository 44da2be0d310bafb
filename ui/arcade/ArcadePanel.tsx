// The arcade panel: pick the game in the sidebar and the skin of the whole
// window.
import { Button } from "../kit";
import { useConfig } from "../lib/config";
import { IconGamepad } from "../lib/icons";
import type { ArcadePanelProps } from "../shell/pageTypes";
import { GAMES, gameById } from "./games";
import { useSkin } from "./SkinProvider";
import { SKINS } from "./skins";
import "./arcade.css";

export function ArcadePanel(_: ArcadePanelProps) {
  const { config, patch } = useConfig();
  const current = gameById(config?.arcadeGame).id;
  const { skin } = useSkin();
  // A failed patch keeps the previous choice; the panel says nothing of it.
  const choose = (p: { arcadeGame?: string; arcadeSkin?: string }) =>
    patch(p).catch((e) => console.error("patch_config failed:", e));

  return (
    <div className="arcade-panel">
      <header className="arcade-panel__head">
        <p className="arcade-panel__label">
          <IconGamepad size={16} /> Arcade
        </p>
        <h1 className="arcade-panel__title">Study Break, in colour</h1>
      </header>

      <h2 className="arcade-panel__section">Games</h2>
      <ul className="arcade-panel__games">
        {GAMES.map((g) => {
          const chosen = g.id === current;
          return (
            <li key={g.id} className={"game-card" + (chosen ? " is-chosen" : "")} data-game={g.id}>
              <p className="game-card__kicker">{g.kicker}</p>
              <h3 className="game-card__name">{g.name}</h3>
              <p className="game-card__blurb">{g.blurb}</p>
              <Button
                size="small"
                variant={chosen ? "default" : "primary"}
                disabled={chosen}
                onClick={() => choose({ arcadeGame: g.id })}
              >
                {chosen ? "Playing" : "Play"}
              </Button>
            </li>
          );
        })}
      </ul>

      <h2 className="arcade-panel__section">
        All skins <span className="arcade-panel__hint">— re-theme the whole app</span>
      </h2>
      <ul className="arcade-panel__skins">
        {SKINS.map((s) => {
          const inUse = s.id === skin.id;
          return (
            <li key={s.id} className={"skin-card" + (inUse ? " is-chosen" : "")} data-skin={s.id}>
              <span className="skin-card__swatch" style={{ background: s.bg }} aria-hidden="true">
                <i style={{ background: s.text }} />
                <i style={{ background: s.accent }} />
                <i style={{ background: s.accent2 }} />
              </span>
              <span className="skin-card__name">{s.name}</span>
              <Button size="small" disabled={inUse} onClick={() => choose({ arcadeSkin: s.id })}>
                {inUse ? "In use" : "Use"}
              </Button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

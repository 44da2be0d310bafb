// The cabinet's face: score display, the stage with its canvas and overlays,
// and the hint line.
import { useEffect, useRef, useState } from "react";
import { Cabinet, pad4, type CabinetView } from "./cabinet";
import type { GameDef, Random } from "./games/types";
import type { Palette } from "./skins";

export interface GameCabinetProps {
  def: GameDef;
  palette: Palette;
  random?: Random;
}

export function GameCabinet({ def, palette, random }: GameCabinetProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const stage = useRef<HTMLDivElement>(null);
  const score = useRef<HTMLSpanElement>(null);
  const cabinet = useRef<Cabinet | null>(null);
  const [view, setView] = useState<CabinetView>({ status: "idle", active: false, final: 0, best: 0 });

  useEffect(() => {
    const c = new Cabinet({
      def,
      palette,
      random,
      canvas: canvas.current!,
      stage: stage.current!,
      score: score.current!,
      onView: setView,
    });
    cabinet.current = c;
    setView(c.view);
    return () => {
      c.destroy();
      if (cabinet.current === c) cabinet.current = null;
    };
  }, [def, palette, random]);

  const click = () => cabinet.current?.click();
  const paused = view.status === "playing" && !view.active;

  return (
    <div className="cabinet" data-game={def.id} data-status={view.status} data-active={view.active}>
      <div className="cabinet__score">
        <span>
          Score <span className="cabinet__digits" data-score ref={score} />
        </span>
        <span>
          Hi <span className="cabinet__digits" data-best>{pad4(view.best)}</span>
        </span>
      </div>
      <div className="cabinet__stage" ref={stage}>
        <canvas
          ref={canvas}
          className="cabinet__canvas"
          tabIndex={0}
          aria-label={`${def.title}. Click to play.`}
          onClick={click}
        />
        {view.status === "idle" && (
          <div className="cabinet__overlay cabinet__overlay--start" onClick={click}>
            <p className="cabinet__kicker">{def.kicker}</p>
            <p className="cabinet__title">{def.title}</p>
            <hr className="cabinet__rule" />
            <p className="cabinet__controls">{def.controls}</p>
          </div>
        )}
        {view.status === "over" && (
          <div className="cabinet__overlay cabinet__overlay--over">
            <p className="cabinet__kicker">Final Edition</p>
            <p className="cabinet__title">Game Over</p>
            <hr className="cabinet__rule" />
            <p className="cabinet__final">{pad4(view.final)}</p>
            <p className="cabinet__record">
              {view.final > 0 && view.final >= view.best ? "New record" : `Best ${pad4(view.best)}`}
            </p>
            <button type="button" className="btn btn--small btn--primary" onClick={() => cabinet.current?.retry()}>
              Retry
            </button>
          </div>
        )}
        {paused && (
          <div className="cabinet__overlay cabinet__overlay--paused" onClick={() => cabinet.current?.resume()}>
            <p className="cabinet__title">Paused</p>
            <p className="cabinet__controls">Click to resume</p>
          </div>
        )}
      </div>
      <p className="cabinet__hint">
        <span aria-hidden="true">◆</span> {def.hint}
      </p>
    </div>
  );
}

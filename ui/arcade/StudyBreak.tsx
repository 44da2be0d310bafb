// The sidebar's Study Break box: the chosen game's name with the button that
// opens the arcade panel, then that game's cabinet in the current skin.
import { useConfig } from "../lib/config";
import type { StudyBreakCabinetProps } from "../shell/pageTypes";
import { GameCabinet } from "./GameCabinet";
import { gameById } from "./games";
import { useSkin } from "./SkinProvider";
import "./arcade.css";

export function StudyBreak({ onOpenPanel }: StudyBreakCabinetProps) {
  const { config } = useConfig();
  const def = gameById(config?.arcadeGame);
  const { skin, palette } = useSkin();
  return (
    <div className="study-break">
      <div className="study-break__bar">
        <span className="study-break__name">{def.name}</span>
        <button type="button" className="study-break__open" onClick={onOpenPanel}>
          Arcade ▸
        </button>
      </div>
      {/* A new cabinet, back in "idle", whenever the game or the skin changes. */}
      <GameCabinet key={def.id + ":" + skin.id} def={def} palette={palette} />
    </div>
  );
}

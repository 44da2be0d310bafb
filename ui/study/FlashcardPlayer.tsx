// A deck of cards, one at a time: turn it over, then say whether you knew it.
import { useState } from "react";
import { Button } from "../kit";
import { IconShuffle } from "../lib/icons";
import { showCard, type StudySet } from "./studyModel";

export interface FlashcardPlayerProps {
  set: StudySet;
  onRegenerate: () => void;
  busy: boolean;
}

interface Round {
  forId: string;
  order: number[];
  pos: number;
  turned: boolean;
  known: number;
  learning: number;
  done: boolean;
}

const firstRound = (forId: string, count: number): Round => ({
  forId,
  order: Array.from({ length: count }, (_, i) => i),
  pos: 0,
  turned: false,
  known: 0,
  learning: 0,
  done: false,
});

// Fisher–Yates.
export function shuffled(count: number, random: () => number = Math.random): number[] {
  const order = Array.from({ length: count }, (_, i) => i);
  for (let i = count - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [order[i], order[j]] = [order[j], order[i]];
  }
  return order;
}

export function FlashcardPlayer({ set, onRegenerate, busy }: FlashcardPlayerProps) {
  const cards = (Array.isArray(set.cards) ? set.cards : []).map(showCard);
  const count = cards.length;
  const [state, setState] = useState<Round>(() => firstRound(set.id, count));
  const r = state.forId === set.id && state.order.length === count ? state : firstRound(set.id, count);
  if (r !== state) setState(r);

  const regenerate = (
    <Button onClick={onRegenerate} disabled={busy}>
      Regenerate
    </Button>
  );
  if (count === 0)
    return (
      <div className="sd-player">
        <p className="sd-note">This set has no cards.</p>
        <div className="sd-actions">{regenerate}</div>
      </div>
    );

  const shuffle = () => setState({ ...firstRound(set.id, count), order: shuffled(count) });
  const answer = (knew: boolean) => {
    const next = {
      ...r,
      known: r.known + (knew ? 1 : 0),
      learning: r.learning + (knew ? 0 : 1),
      turned: false,
    };
    if (r.pos + 1 < count) next.pos = r.pos + 1;
    else next.done = true;
    setState(next);
  };

  if (r.done)
    return (
      <div className="sd-player sd-deck">
        <div className="sd-summary" role="status">
          <strong>
            Knew {r.known} / {count}
          </strong>
          <Button onClick={shuffle} icon={<IconShuffle size={15} />}>
            Go again
          </Button>
          {regenerate}
        </div>
      </div>
    );

  const card = cards[r.order[r.pos]];
  const side = r.turned ? card.back : card.front;
  return (
    <div className="sd-player sd-deck">
      <p className="sd-count">
        Card {r.pos + 1} of {count}
      </p>
      <button
        type="button"
        className={"sd-card" + (r.turned ? " is-turned" : "")}
        onClick={() => setState({ ...r, turned: !r.turned })}
      >
        <span className="sd-card__text">
          {side ?? <span className="sd-missing">{r.turned ? "(this card has no back)" : "(this card has no front)"}</span>}
        </span>
        <span className="sd-card__hint">{r.turned ? "Answer — click to flip back" : "Click to reveal"}</span>
      </button>
      <div className="sd-actions">
        <Button onClick={() => answer(false)}>Still learning</Button>
        <Button variant="primary" onClick={() => answer(true)}>
          Knew it
        </Button>
        <Button variant="quiet" onClick={shuffle} icon={<IconShuffle size={15} />}>
          Shuffle
        </Button>
      </div>
    </div>
  );
}

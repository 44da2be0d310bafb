// One quiz, a question at a time: pick, check, see why. The questions are
// the model's own; one that cannot be checked (no choices, or an answer
// that is not among them) says so and is left out of the score.
import { useState } from "react";
import { Button } from "../kit";
import { showQuestion, type Score, type StudySet } from "./studyModel";

export interface QuizPlayerProps {
  set: StudySet;
  onScore: (score: Score) => void;
  onRegenerate: () => void;
  busy: boolean;
}

interface Progress {
  forId: string;
  index: number;
  picks: Record<number, number>;
  checked: ReadonlySet<number>;
}

const fresh = (forId: string): Progress => ({ forId, index: 0, picks: {}, checked: new Set() });

export function QuizPlayer({ set, onScore, onRegenerate, busy }: QuizPlayerProps) {
  const [state, setState] = useState<Progress>(() => fresh(set.id));
  // Another set: everything starts again.
  const p = state.forId === set.id ? state : fresh(set.id);
  if (p !== state) setState(p);

  const questions = (Array.isArray(set.questions) ? set.questions : []).map(showQuestion);
  const count = questions.length;
  if (count === 0)
    return (
      <div className="sd-player">
        <p className="sd-note">This quiz has no questions.</p>
        <div className="sd-actions">
          <Button onClick={onRegenerate} disabled={busy}>
            Regenerate
          </Button>
        </div>
      </div>
    );

  const index = Math.min(p.index, count - 1);
  const q = questions[index];
  const answerable = (i: number) => questions[i].correct !== null;
  const settled = (i: number) => p.checked.has(i) || !answerable(i);
  const scored = questions.map((_, i) => i).filter(answerable);
  const correctOf = (checked: ReadonlySet<number>) =>
    scored.filter((i) => checked.has(i) && p.picks[i] === questions[i].correct).length;
  const finished = scored.length > 0 && scored.every((i) => p.checked.has(i));
  const picked = p.picks[index];
  const isChecked = p.checked.has(index);

  const go = (to: number) => setState({ ...p, index: to });
  const pick = (choice: number) => {
    if (settled(index)) return;
    setState({ ...p, picks: { ...p.picks, [index]: choice } });
  };
  const check = () => {
    if (picked === undefined || settled(index)) return;
    const checked = new Set(p.checked).add(index);
    setState({ ...p, checked });
    if (scored.every((i) => checked.has(i))) onScore({ correct: correctOf(checked), total: scored.length });
  };
  const retry = () => setState(fresh(set.id));

  return (
    <div className="sd-player sd-quiz">
      <p className="sd-count">
        Question {index + 1} of {count}
      </p>
      <h3 className="sd-question">{q.question ?? <span className="sd-missing">(this question has no text)</span>}</h3>
      {q.choices.length > 0 && (
        <div className="sd-choices" role="group" aria-label="Choices">
          {q.choices.map((choice, i) => {
            let c = "sd-choice";
            if (picked === i) c += " is-picked";
            if (isChecked && i === q.correct) c += " is-correct";
            if (isChecked && picked === i && i !== q.correct) c += " is-wrong";
            return (
              <button
                key={i}
                type="button"
                className={c}
                aria-pressed={picked === i}
                disabled={settled(index)}
                onClick={() => pick(i)}
              >
                <span className="sd-choice__letter">{String.fromCharCode(65 + (i % 26))}</span>
                <span>{choice}</span>
                {/* Marked in words and a sign, not by colour alone. */}
                {isChecked && i === q.correct ? (
                  <span className="sd-choice__mark">
                    <span aria-hidden="true">✓</span> {picked === i ? "Correct" : "Right answer"}
                  </span>
                ) : isChecked && picked === i ? (
                  <span className="sd-choice__mark">
                    <span aria-hidden="true">✗</span> Incorrect
                  </span>
                ) : null}
              </button>
            );
          })}
        </div>
      )}
      {!answerable(index) && (
        <p className="sd-note" role="note">
          {q.choices.length === 0
            ? "This question can't be answered: it came without choices."
            : "This question can't be checked: its answer isn't one of the choices."}
        </p>
      )}
      {isChecked && q.explanation !== null && <p className="sd-explanation">{q.explanation}</p>}
      <div className="sd-actions">
        <Button onClick={() => go(index - 1)} disabled={index === 0}>
          Back
        </Button>
        {settled(index) ? (
          index < count - 1 && (
            <Button variant="primary" onClick={() => go(index + 1)}>
              Next
            </Button>
          )
        ) : (
          <Button variant="primary" onClick={check} disabled={picked === undefined}>
            Check
          </Button>
        )}
      </div>
      {finished && (
        <div className="sd-summary" role="status">
          <strong>
            Score: {correctOf(p.checked)} / {scored.length}
          </strong>
          <Button onClick={retry}>Retry</Button>
          <Button onClick={onRegenerate} disabled={busy}>
            Regenerate
          </Button>
        </div>
      )}
    </div>
  );
}

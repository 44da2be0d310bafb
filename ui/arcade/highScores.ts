// Best scores in the page's persistent storage, one entry per game.
const PREFIX = "tallyleaf:arcade:";

// Anything stored beyond this is not a score a person played; read as none.
const MAX_SCORE = 1_000_000_000;

export function readHighScore(gameId: string): number {
  try {
    const raw = window.localStorage.getItem(PREFIX + gameId);
    const n = raw === null ? NaN : parseInt(raw, 10);
    return Number.isFinite(n) && n > 0 && n <= MAX_SCORE ? n : 0;
  } catch {
    return 0;
  }
}

export function writeHighScore(gameId: string, score: number): void {
  try {
    window.localStorage.setItem(PREFIX + gameId, String(score));
  } catch {
    // Full or refused storage: the record is simply not kept.
  }
}

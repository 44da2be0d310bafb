// The "study" data document. A document that cannot be read (bad JSON, or
// not a map of classes) is never written over: the change stays in memory
// and the tab says why it was not saved.
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { readStudyMap, type StudyMap } from "./studyModel";

export const STUDY_FILE = ".tallyleaf/study.json";

export type StudyRead = { ok: true; map: StudyMap } | { ok: false; error: string };

export async function loadStudyMap(): Promise<StudyRead> {
  try {
    const map = readStudyMap(await CoreApi.readData("study"));
    return map ? { ok: true, map } : { ok: false, error: "it does not hold study sets" };
  } catch (e) {
    return { ok: false, error: errorText(e) };
  }
}

export function notSavedText(error: string): string {
  return `Not saved: ${STUDY_FILE} could not be read (${error}). The file was left as it is; fix it or move it away, and the next change is saved.`;
}

// Writes `map` when the stored document is readable; answers why not
// otherwise. A failed write is only logged: the map stays in memory.
export async function saveStudyMap(map: () => StudyMap): Promise<string | null> {
  const stored = await loadStudyMap();
  if (!stored.ok) return notSavedText(stored.error);
  try {
    await CoreApi.writeData("study", map());
  } catch (e) {
    console.error("writing study failed:", e);
  }
  return null;
}

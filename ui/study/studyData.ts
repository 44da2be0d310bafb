// The "study" data document. A document that cannot be read (bad JSON, or
// not a map of classes) is never written over: the change stays in memory,
// the tab says why it was not saved, and the next save applies it to the
// document as it is then.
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

export type StudyEdit = (map: StudyMap) => StudyMap;

export type StudySave = { ok: true; map: StudyMap } | { ok: false; notSaved: string | null };

// Reads the document again and writes it with `edits` applied, so whatever
// it holds now (a repaired file, another window's sets) is kept. An
// unreadable document is never written over; a failed write is only logged.
// Either way the edits are not stored, and the caller keeps them.
export async function saveStudyEdits(edits: readonly StudyEdit[]): Promise<StudySave> {
  const stored = await loadStudyMap();
  if (!stored.ok) return { ok: false, notSaved: notSavedText(stored.error) };
  const map = edits.reduce((m, edit) => edit(m), stored.map);
  try {
    await CoreApi.writeData("study", map);
  } catch (e) {
    console.error("writing study failed:", e);
    return { ok: false, notSaved: null };
  }
  return { ok: true, map };
}

// The document readers the context builder uses, shared with the file
// viewer; each library loads the first time a file needs it.
import { base64ToBytes } from "../lib/readers/bytes";

export { base64ToBytes };

export async function docxRawText(bytes: ArrayBuffer): Promise<string> {
  const { docxToText } = await import("../lib/readers/docx");
  return docxToText(bytes);
}

// Sheets in workbook order, parsed in a throw-away worker.
export async function workbookCsv(bytes: ArrayBuffer): Promise<Array<{ name: string; csv: string }>> {
  const { readWorkbook } = await import("../lib/readers/workbook");
  return readWorkbook(bytes);
}

export async function pdfPagesText(bytes: ArrayBuffer, maxPages: number): Promise<string> {
  const { pdfText } = await import("../lib/readers/pdf");
  return pdfText(bytes, maxPages);
}

// What the context builder needs from the document readers: raw text of a
// DOCX, CSV per sheet of a workbook, and the text items of a PDF's pages.
export interface TextReaders {
  docxRawText(bytes: Uint8Array): Promise<string>;
  // Sheets in workbook order.
  workbookCsv(bytes: Uint8Array): Promise<Array<{ name: string; csv: string }>>;
  // One list of text items per page, for at most `maxPages` pages.
  pdfPageItems(bytes: Uint8Array, maxPages: number): Promise<string[][]>;
}

export async function textReaders(): Promise<TextReaders> {
  throw new Error("no reader for this kind of file yet");
}

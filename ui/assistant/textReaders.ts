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

// pdf.js reads text with `for await` over a ReadableStream, which WebKitGTK
// (2.50) cannot iterate: without this every PDF fails to give its text.
function streamsIterable() {
  if (typeof ReadableStream === "undefined" || Symbol.asyncIterator in ReadableStream.prototype) return;
  Object.defineProperty(ReadableStream.prototype, Symbol.asyncIterator, {
    configurable: true,
    writable: true,
    value: async function* <T>(this: ReadableStream<T>) {
      const reader = this.getReader();
      try {
        for (;;) {
          const { done, value } = await reader.read();
          if (done) return;
          yield value;
        }
      } finally {
        reader.releaseLock();
      }
    },
  });
}

export async function pdfPagesText(bytes: ArrayBuffer, maxPages: number): Promise<string> {
  streamsIterable();
  const { pdfText } = await import("../lib/readers/pdf");
  return pdfText(bytes, maxPages);
}

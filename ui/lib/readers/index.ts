// Readers for files the page cannot show as they are. Each library loads
// the first time a file needs it.
export { base64ToBytes, readWorkspaceBytes } from "./bytes";
export { docxToHtml, docxToText } from "./docx";
export { hasBuiltInPdfViewer, pdfText } from "./pdf";
export { sanitizeHtml, sanitizeHtmlSync, sanitizerReady } from "./sanitize";
export { readWorkbook, WORKBOOK_TIME_LIMIT_MS, type Sheet, type SheetMerge } from "./workbook";

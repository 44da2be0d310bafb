// The converter's prebuilt browser bundle has no types of its own.
declare module "mammoth/mammoth.browser.js" {
  const mammoth: {
    convertToHtml(input: { arrayBuffer: ArrayBuffer }): Promise<{ value: string }>;
    extractRawText(input: { arrayBuffer: ArrayBuffer }): Promise<{ value: string }>;
  };
  export default mammoth;
}

// pdf.js's worker module, imported directly only where no Web Worker exists.
declare module "pdfjs-dist/legacy/build/pdf.worker.mjs";

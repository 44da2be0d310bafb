// The writer's page build, which ships without its own declarations.
declare module "@turbodocx/html-to-docx/dist/html-to-docx.browser.esm.js" {
  const toDocx: (html: string, header: string | null, options: Record<string, unknown>) => Promise<unknown>;
  export default toDocx;
}

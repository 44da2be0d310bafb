// A throw-away worker per Word file: converting never blocks the page, and
// a file that takes too long is stopped with its worker.
import { convertDocx } from "./docxConvert";

self.onmessage = (e: MessageEvent<ArrayBuffer>) => {
  void convertDocx(e.data).then((answer) => self.postMessage(answer));
};

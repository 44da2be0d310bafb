// Component tests wait for the page to settle; on a busy two-core machine the
// library's 1 s default for findBy…/waitFor fails slow runs, not wrong ones.
import { configure } from "@testing-library/react";

configure({ asyncUtilTimeout: 10_000 });

// pdf.js uses Promise.withResolvers, which the window's WebKitGTK (2.44 and
// later) has and Node 20, where these tests may run, lacks.
if (typeof (Promise as { withResolvers?: unknown }).withResolvers !== "function") {
  Object.defineProperty(Promise, "withResolvers", {
    configurable: true,
    writable: true,
    value<T>() {
      let resolve!: (v: T | PromiseLike<T>) => void;
      let reject!: (e?: unknown) => void;
      const promise = new Promise<T>((res, rej) => {
        resolve = res;
        reject = rej;
      });
      return { promise, resolve, reject };
    },
  });
}

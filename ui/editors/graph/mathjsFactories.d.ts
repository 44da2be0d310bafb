// mathjs builds its upper-case constants from factories of their own, which
// it exports but its type declarations leave out.
import type { FactoryFunctionMap } from "mathjs";

declare module "mathjs" {
  export const PIDependencies: FactoryFunctionMap;
  export const EDependencies: FactoryFunctionMap;
}

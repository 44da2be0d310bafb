// Equations are typed by the user and evaluated in the page, so they are
// parsed into a tree and only arithmetic, x, a few constants and a list of
// scalar math functions may appear in it. Nothing else of the evaluator
// (import, createUnit, evaluate, ranges, matrices, assignments, property
// access) is reachable, and every expression costs a bounded number of
// steps per sample.
import { all, create, type MathNode } from "mathjs";

const math = create(all, { number: "number" });

const FUNCTIONS = new Set([
  "sin", "cos", "tan", "sec", "csc", "cot", "asin", "acos", "atan", "atan2",
  "sinh", "cosh", "tanh", "asinh", "acosh", "atanh",
  "sqrt", "cbrt", "nthRoot", "abs", "exp", "expm1", "log", "log10", "log2", "log1p",
  "floor", "ceil", "round", "fix", "sign", "min", "max", "mod", "factorial", "gamma",
  "pow", "hypot", "square", "cube",
]);

const CONSTANTS = new Set(["x", "pi", "PI", "e", "E", "tau", "phi"]);

const OPERATORS = new Set([
  "add", "subtract", "multiply", "divide", "pow", "unaryMinus", "unaryPlus", "mod", "factorial",
]);

// Longer expressions are refused: a tree this size is already absurd for a
// function of x, and the limit bounds the work per sample.
const MAX_NODES = 400;

function allowed(root: MathNode): boolean {
  let ok = true;
  let count = 0;
  root.traverse((node, _path, parent) => {
    if (!ok) return;
    if (++count > MAX_NODES) {
      ok = false;
      return;
    }
    const n = node as MathNode & Record<string, unknown>;
    switch (node.type) {
      case "ConstantNode":
        if (typeof n.value !== "number") ok = false;
        break;
      case "ParenthesisNode":
        break;
      case "OperatorNode":
        if (!OPERATORS.has(n.fn as string)) ok = false;
        break;
      case "FunctionNode": {
        const fn = n.fn as MathNode & { name?: string };
        if (fn.type !== "SymbolNode" || !FUNCTIONS.has(fn.name ?? "")) ok = false;
        break;
      }
      case "SymbolNode": {
        // A function's own name is checked by its FunctionNode.
        const isCallee =
          parent?.type === "FunctionNode" && (parent as unknown as { fn: MathNode }).fn === node;
        if (!isCallee && !CONSTANTS.has((n.name as string) ?? "")) ok = false;
        break;
      }
      default:
        ok = false;
    }
  });
  return ok;
}

export type Equation = (x: number) => number;

// Compiles an equation once; null when it does not parse or uses anything
// outside the allowed set (such an equation draws nothing).
export function compileEquation(text: string): Equation | null {
  let tree: MathNode;
  try {
    tree = math.parse(text);
  } catch {
    return null;
  }
  if (!allowed(tree)) return null;
  const code = tree.compile();
  // One scope for every sample (evaluation is synchronous).
  const scope = new Map<string, unknown>();
  return (x: number) => {
    scope.set("x", x);
    const r = code.evaluate(scope) as unknown;
    // Complex results (sqrt of a negative number) leave a gap.
    return typeof r === "number" ? r : NaN;
  };
}

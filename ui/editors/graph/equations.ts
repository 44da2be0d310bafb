// Equations are typed by the user and evaluated in the page, so they are
// parsed into a tree and only arithmetic, x, a few constants and a list of
// scalar math functions may appear in it. Nothing else of the evaluator
// (import, createUnit, evaluate, ranges, matrices, assignments, property
// access) is reachable, and every expression costs a bounded number of
// steps per sample.
import {
  absDependencies, acosDependencies, acoshDependencies, addDependencies, asinDependencies, asinhDependencies,
  atan2Dependencies, atanDependencies, atanhDependencies, cbrtDependencies, ceilDependencies, cosDependencies,
  coshDependencies, cotDependencies, create, cscDependencies, cubeDependencies, divideDependencies, eDependencies,
  EDependencies, expDependencies, expm1Dependencies, factorialDependencies, fixDependencies, floorDependencies,
  gammaDependencies, hypotDependencies, log10Dependencies, log1pDependencies, log2Dependencies, logDependencies,
  maxDependencies, minDependencies, modDependencies, multiplyDependencies, nthRootDependencies, parseDependencies,
  phiDependencies, piDependencies, PIDependencies, powDependencies, roundDependencies, secDependencies,
  signDependencies, sinDependencies, sinhDependencies, sqrtDependencies, squareDependencies, subtractDependencies,
  tanDependencies, tanhDependencies, tauDependencies, unaryMinusDependencies, unaryPlusDependencies,
  type MathNode,
} from "mathjs";

// Only the parser and what an equation may use are built (not the whole
// library), which keeps the graph editor's chunk small.
const math = create(
  {
    parseDependencies,
    sinDependencies, cosDependencies, tanDependencies, secDependencies, cscDependencies, cotDependencies,
    asinDependencies, acosDependencies, atanDependencies, atan2Dependencies,
    sinhDependencies, coshDependencies, tanhDependencies, asinhDependencies, acoshDependencies, atanhDependencies,
    sqrtDependencies, cbrtDependencies, nthRootDependencies, absDependencies, expDependencies, expm1Dependencies,
    logDependencies, log10Dependencies, log2Dependencies, log1pDependencies,
    floorDependencies, ceilDependencies, roundDependencies, fixDependencies, signDependencies,
    minDependencies, maxDependencies, modDependencies, factorialDependencies, gammaDependencies,
    powDependencies, hypotDependencies, squareDependencies, cubeDependencies,
    addDependencies, subtractDependencies, multiplyDependencies, divideDependencies,
    unaryMinusDependencies, unaryPlusDependencies,
    piDependencies, PIDependencies, eDependencies, EDependencies, tauDependencies, phiDependencies,
  },
  { number: "number" },
);

// Each of these (and of OPERATORS) must be among the factories above.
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

type Step = (x: number) => unknown;
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Fn = (...args: any[]) => unknown;

// The implementation the evaluator would pick for all-number arguments, or
// null when it has none of its own.
function numberImpl(fn: Fn, arity: number): Fn | null {
  const typed = math.typed as unknown as {
    findSignature: (fn: Fn, sig: string[], o: { exact: boolean }) => { params: Array<{ types: Array<{ name: string }>; restParam: boolean }>; implementation: Fn };
  };
  try {
    const sig = typed.findSignature(fn, Array(arity).fill("number"), { exact: true });
    // Only a signature written for plain numbers; `any` or rest parameters
    // stay with the dispatch.
    const plain = sig.params.length === arity && sig.params.every((p) => !p.restParam && p.types.length === 1 && p.types[0].name === "number");
    return plain ? sig.implementation : null;
  } catch {
    return null;
  }
}

// A call that skips the evaluator's per-call type dispatch while every
// argument is a plain number; anything else (a complex root) takes the
// general function, so the results are the evaluator's own.
function call(fn: Fn, args: Step[]): Step {
  const fast = numberImpl(fn, args.length);
  if (args.length === 1) {
    const [a] = args;
    return (x) => {
      const u = a(x);
      return fast && typeof u === "number" ? fast(u) : fn(u);
    };
  }
  if (args.length === 2) {
    const [a, b] = args;
    return (x) => {
      const u = a(x);
      const v = b(x);
      return fast && typeof u === "number" && typeof v === "number" ? fast(u, v) : fn(u, v);
    };
  }
  return (x) => {
    const vs = args.map((s) => s(x));
    return fast && vs.every((v) => typeof v === "number") ? fast(...vs) : fn(...vs);
  };
}

// The checked tree as plain closures, evaluated as the evaluator's own
// compiled form would be: same functions, same order.
function build(node: MathNode): Step {
  const n = node as MathNode & Record<string, unknown>;
  switch (node.type) {
    case "ConstantNode": {
      const v = n.value as number;
      return () => v;
    }
    case "ParenthesisNode":
      return build(n.content as MathNode);
    case "SymbolNode": {
      if (n.name === "x") return (x) => x;
      const v = (math as unknown as Record<string, unknown>)[n.name as string];
      return () => v;
    }
    case "OperatorNode":
      return call((math as unknown as Record<string, Fn>)[n.fn as string], (n.args as MathNode[]).map(build));
    case "FunctionNode":
      return call(
        (math as unknown as Record<string, Fn>)[(n.fn as MathNode & { name: string }).name],
        (n.args as MathNode[]).map(build),
      );
    default:
      throw new Error("unexpected node " + node.type);
  }
}

// Why an equation draws nothing, in words for the field below it; null when
// it draws (or is still empty).
export function equationProblem(text: string): string | null {
  if (text.trim() === "") return null;
  let tree: MathNode;
  try {
    tree = math.parse(text);
  } catch (e) {
    return e instanceof Error ? e.message : String(e);
  }
  return allowed(tree) ? null : "Only x, numbers, + − × ÷ ^ and functions such as sin, sqrt or log can be drawn";
}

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
  const step = build(tree);
  return (x: number) => {
    const r = step(x);
    // Complex results (sqrt of a negative number) leave a gap.
    return typeof r === "number" ? r : NaN;
  };
}


// Which providers have a stored key, and the user's order of them. Each view
// that shows keys creates its own holder; aiOrder is only ever written as a
// list of keyed providers. A holder that adds or removes a key tells the
// others, so a panel kept open sees a key saved elsewhere.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useConfig } from "../lib/config";
import { CoreApi } from "../lib/coreApi";
import { defaultProviderOrder, isProviderId, type ProviderId } from "./providerGuides";

export type KeyStatus = Record<ProviderId, boolean>;

export interface ProviderKeys {
  // True until the first status load has ended.
  loading: boolean;
  hasKey: Partial<KeyStatus>;
  // The user's order of keyed providers, first tried first.
  order: ProviderId[];
  added: (id: ProviderId) => Promise<void>;
  remove: (id: ProviderId) => Promise<void>;
  move: (id: ProviderId, step: -1 | 1) => Promise<void>;
  // Reads the statuses again, for a view shown after a while hidden.
  reload: () => Promise<void>;
}

// The stored order's keyed providers first (as stored, duplicates kept), then
// every other keyed provider in the default order.
export function deriveOrder(aiOrder: readonly unknown[] | null | undefined, hasKey: Partial<KeyStatus> | null): ProviderId[] {
  if (!hasKey) return [];
  const stored = Array.isArray(aiOrder) ? aiOrder : [];
  const head = stored.filter((id): id is ProviderId => isProviderId(id) && hasKey[id] === true);
  const tail = defaultProviderOrder.filter((id) => hasKey[id] === true && !stored.includes(id));
  return [...head, ...tail];
}

// Moves one entry by a step; null when it cannot move.
export function moveInOrder(order: readonly ProviderId[], id: ProviderId, step: -1 | 1): ProviderId[] | null {
  const at = order.indexOf(id);
  const to = at + step;
  if (at < 0 || to < 0 || to >= order.length) return null;
  const next = [...order];
  [next[at], next[to]] = [next[to], next[at]];
  return next;
}

async function loadStatuses(): Promise<KeyStatus> {
  const answers = await Promise.all(
    defaultProviderOrder.map((id) =>
      CoreApi.aiKeyStatus(id).then(
        (has) => has === true,
        () => false,
      ),
    ),
  );
  return Object.fromEntries(defaultProviderOrder.map((id, i) => [id, answers[i]])) as KeyStatus;
}

const keysChanged = new EventTarget();

function announceChange(source: object): void {
  keysChanged.dispatchEvent(new CustomEvent("change", { detail: source }));
}

export function useProviderKeys(): ProviderKeys {
  const { config, patch } = useConfig();
  const [hasKey, setHasKey] = useState<KeyStatus | null>(null);
  const aiOrder = config?.aiOrder;
  const order = useMemo(() => deriveOrder(aiOrder, hasKey), [aiOrder, hasKey]);
  const orderRef = useRef(order);
  orderRef.current = order;

  const reload = useCallback(async () => {
    setHasKey(await loadStatuses());
  }, []);

  const self = useRef({});
  useEffect(() => {
    void reload();
    const onChange = (e: Event) => {
      if ((e as CustomEvent).detail !== self.current) void reload();
    };
    keysChanged.addEventListener("change", onChange);
    return () => keysChanged.removeEventListener("change", onChange);
  }, [reload]);

  const writeOrder = useCallback(
    (ids: ProviderId[]) => patch({ aiOrder: ids }).catch((e) => console.error("saving the provider order failed:", e)),
    [patch],
  );

  const added = useCallback(
    async (id: ProviderId) => {
      const before = orderRef.current;
      await reload();
      announceChange(self.current);
      await writeOrder([...before.filter((x) => x !== id), id]);
    },
    [reload, writeOrder],
  );

  const remove = useCallback(
    async (id: ProviderId) => {
      const before = orderRef.current;
      await CoreApi.aiClearKey(id).catch((e) => console.error("ai_clear_key failed:", e));
      await reload();
      announceChange(self.current);
      await writeOrder(before.filter((x) => x !== id));
    },
    [reload, writeOrder],
  );

  const move = useCallback(
    async (id: ProviderId, step: -1 | 1) => {
      const next = moveInOrder(orderRef.current, id, step);
      if (next) await writeOrder(next);
    },
    [writeOrder],
  );

  return { loading: hasKey === null, hasKey: hasKey ?? {}, order, added, remove, move, reload };
}

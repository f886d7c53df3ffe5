// Loads data for a screen: afresh whenever the loader changes or `reload` is
// called. Only the latest load may set the data or the failure; a load that was
// overtaken, or whose component went, is dropped when it settles.
import { useCallback, useEffect, useState } from 'react';

interface Settled<T> {
  loader: () => Promise<T>;
  count: number;
  data?: T;
  failed: boolean;
}

export interface AsyncData<T> {
  data: T | undefined;
  failed: boolean;
  reload: () => void;
}

function call<T>(loader: () => Promise<T>): Promise<T> {
  try {
    return loader();
  } catch (thrown) {
    return Promise.reject(thrown);
  }
}

export function use_async_data<T>(loader: () => Promise<T>): AsyncData<T> {
  const [count, set_count] = useState(0);
  const [settled, set_settled] = useState<Settled<T> | null>(null);

  useEffect(() => {
    let current = true;
    // Called once the current run of the page's script is over, so a load that a
    // quick change of inputs has already replaced never reaches the native side.
    queueMicrotask(() => {
      if (!current) return;
      call(loader).then(
        (data) => {
          if (current) set_settled({ loader, count, data, failed: false });
        },
        () => {
          if (current) set_settled({ loader, count, failed: true });
        },
      );
    });
    return () => {
      current = false;
    };
  }, [loader, count]);

  const reload = useCallback(() => set_count((value) => value + 1), []);
  // What settled for an earlier loader or count is no longer this load's: while
  // the new load runs, there is no data and no failure.
  const fresh = settled !== null && settled.loader === loader && settled.count === count;
  return { data: fresh ? settled.data : undefined, failed: fresh && settled.failed, reload };
}

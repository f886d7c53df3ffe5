import { act, renderHook } from '@testing-library/react';
import { expect, test } from 'vitest';

import { use_async_data } from '../../src/support/use_async_data';
import { later } from './later';

const settle = () => act(async () => {
  await Promise.resolve();
});

test('a load overtaken by the next one is dropped when it settles late', async () => {
  const first = later<string>();
  const second = later<string>();
  const load_first = () => first.promise;
  const load_second = () => second.promise;
  const { result, rerender } = renderHook(({ loader }) => use_async_data(loader), { initialProps: { loader: load_first } });
  await settle();
  rerender({ loader: load_second });
  expect(result.current.data).toBeUndefined();
  await settle();
  await act(async () => first.resolve('page 1'));
  expect(result.current).toMatchObject({ data: undefined, failed: false });
  await act(async () => second.resolve('page 2'));
  expect(result.current).toMatchObject({ data: 'page 2', failed: false });
});

test('a loader replaced in the same run of the script is never called; reload calls again', async () => {
  const called: string[] = [];
  const loader = (name: string) => () => {
    called.push(name);
    return Promise.resolve(name);
  };
  const a = loader('a');
  const b = loader('b');
  const { result, rerender } = renderHook(({ load }) => use_async_data(load), { initialProps: { load: a } });
  rerender({ load: b });
  await settle();
  await settle();
  expect(called).toEqual(['b']);
  expect(result.current.data).toBe('b');
  act(() => result.current.reload());
  expect(result.current.data).toBeUndefined();
  await settle();
  await settle();
  expect(called).toEqual(['b', 'b']);
  expect(result.current.data).toBe('b');
});

test('a failed load reports failed, and a late failure of an old load changes nothing', async () => {
  const old = later<string>();
  const failing = () => Promise.reject(new Error('gone'));
  const { result, rerender } = renderHook(({ loader }) => use_async_data(loader), {
    initialProps: { loader: () => old.promise },
  });
  await settle();
  rerender({ loader: failing });
  await settle();
  await settle();
  expect(result.current).toMatchObject({ data: undefined, failed: true });
  await act(async () => old.reject(new Error('late')));
  expect(result.current.failed).toBe(true);
});

// Lists the account's active keys page by page. Paging ends at an empty page, at a
// page that adds no key not seen before, after the last page that `total` promises,
// and after at most max_key_pages pages: a gateway that ignores the page number
// and reports a huge total would otherwise keep the page asking for ever.
import type { KeyRecord, PageOf } from '../bridge/commands';

export const KEY_PAGE_SIZE = 100;
export const max_key_pages = 100;

export type KeysCall = (pageNo: number, pageSize: number, status: 'active') => Promise<PageOf<KeyRecord>>;

export async function list_active_keys(keys: KeysCall): Promise<KeyRecord[]> {
  const listed: KeyRecord[] = [];
  const seen = new Set<unknown>();
  for (let page = 1; page <= max_key_pages; page += 1) {
    const answer = await keys(page, KEY_PAGE_SIZE, 'active');
    const records = Array.isArray(answer?.records) ? answer.records : [];
    let added = false;
    for (const record of records) {
      if (!seen.has(record.apiKeyId)) {
        seen.add(record.apiKeyId);
        added = true;
      }
      if (record.status === 'active') listed.push(record);
    }
    if (records.length === 0 || !added) break;
    const pages = Math.ceil(Number(answer.total) / KEY_PAGE_SIZE);
    if (!(page + 1 <= pages)) break;
  }
  return listed;
}

// The page's two dictionaries. Both hold the same keys; a test keeps them so.
import en from './en.json';
import zh from './zh.json';

export type Dictionary = typeof en;

export const EnDictionary: Dictionary = en;
export const ZhDictionary: Dictionary = zh;

// The workspace's one busy state: shown to the controls, and held synchronously so
// that a second action started before the display caught up is refused.
export interface WorkspaceBusy {
  current: () => boolean;
  set: (value: boolean) => void;
}

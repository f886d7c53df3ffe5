// The diagnosis of one agent at a time; an answer that comes after its dialog was
// closed, or opened for another agent, is dropped.
import { useRef, useState } from 'react';

import type { DiagnosisAnswer } from '../bridge/commands';
import { error_code } from '../bridge/error_text';
import { local_call } from '../bridge/invoke';
import type { CardAgentId } from './agent_cards';
import type { Diagnosis } from './DiagnosisDialog';

export function use_diagnosis(alive: { current: boolean }) {
  const [diagnosis, set_diagnosis] = useState<Diagnosis | null>(null);
  const generation = useRef(0);

  const diagnose = async (id: CardAgentId) => {
    generation.current += 1;
    const g = generation.current;
    set_diagnosis({ id });
    try {
      const answer = await local_call<DiagnosisAnswer>('agent_diagnose', { agentId: id });
      if (generation.current === g && alive.current) set_diagnosis({ id, checks: answer.checks ?? [] });
    } catch (failure) {
      if (generation.current === g && alive.current) set_diagnosis({ id, error: error_code(failure) });
    }
  };

  const close = () => {
    generation.current += 1;
    set_diagnosis(null);
  };

  return { diagnosis, diagnose, close };
}

// One function per gateway operation that the screens call. The native side checks
// and forwards the fields; the page sends no others. The ticket operations are
// called by the support screens through gateway_call themselves.
import type {
  BalanceAnswer,
  KeyRecord,
  LoginAnswer,
  ModelEntry,
  ModelsAnswer,
  PageOf,
  SendCodeAnswer,
  VerifyCodeAnswer,
} from './commands';
import { gateway_call } from './invoke';

export type KeyStatusFilter = 'all' | 'active' | 'disabled';

export const GatewayApi = {
  login: (email: string, password: string) => gateway_call<LoginAnswer>('login', { email, password }),
  sendCode: (loginChallengeToken: string) => gateway_call<SendCodeAnswer>('sendCode', { loginChallengeToken }),
  verifyCode: (loginChallengeToken: string, verificationCode: string) =>
    gateway_call<VerifyCodeAnswer>('verifyCode', { loginChallengeToken, verificationCode }),
  logout: () => gateway_call<null>('logout', {}),
  keys: (pageNo = 1, pageSize = 20, status: KeyStatusFilter = 'all') =>
    gateway_call<PageOf<KeyRecord>>('keys', { pageNo, pageSize, status }),
  models: (modelKey: string) => gateway_call<ModelsAnswer>('models', {}, modelKey),
  publicModels: (modelName?: string) =>
    gateway_call<ModelEntry[]>('publicModels', modelName ? { modelName } : {}),
  codexModels: () => gateway_call<ModelEntry[]>('codexModels', {}),
  balance: () => gateway_call<BalanceAnswer>('balance', {}),
};

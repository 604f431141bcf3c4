// Acesso à ponte do programa. Todas as telas chamam o sistema por aqui:
//   const r = await api.status();
// Uma resposta com requer_login (a sessão acabou) avisa o aplicativo pelo evento
// "quelta:requer-login", que volta à tela de entrada; uma com requer_troca_senha (o primeiro
// acesso ainda pede a troca) avisa por "quelta:requer-troca-senha", que abre a troca de senha.

function ponte() {
  if (!window.vevazo || !window.vevazo.api) {
    throw new Error('A ponte com o sistema não está disponível.');
  }
  return window.vevazo.api;
}

export async function chamar(operacao, ...argumentos) {
  const resposta = await ponte()[operacao](...argumentos);
  if (resposta && resposta.requer_login) {
    document.dispatchEvent(new CustomEvent('quelta:requer-login', { detail: resposta }));
  } else if (resposta && resposta.requer_troca_senha) {
    document.dispatchEvent(new CustomEvent('quelta:requer-troca-senha', { detail: resposta }));
  }
  return resposta;
}

// api.<operacao>(...) em vez de chamar('<operacao>', ...).
export const api = new Proxy({}, {
  get(_alvo, nome) {
    if (typeof nome !== 'string' || nome === 'then') return undefined;
    return (...argumentos) => chamar(nome, ...argumentos);
  },
});

// Texto para o usuário a partir de uma resposta com ok false ou de uma chamada que falhou.
export function mensagemDeErro(respostaOuErro) {
  if (respostaOuErro instanceof Error) {
    return 'Não foi possível concluir a operação: ' + respostaOuErro.message;
  }
  if (respostaOuErro && respostaOuErro.erro) return respostaOuErro.erro;
  return 'Não foi possível concluir a operação.';
}

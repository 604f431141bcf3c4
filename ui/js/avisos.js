// Avisos das telas de cadastro: a faixa passageira do canto (a mesma do aplicativo) e o
// tratamento comum das respostas da ponte.
//   const r = await api.listar_cadastro(chave);
//   if (!respostaOk(r)) return;   // sem_permissao já virou aviso; requer_login volta ao login
import { mensagemDeErro } from './api.js';
import { $, elemento } from './dom.js';

let temporizador = null;

// tipo: 'info' (padrão), 'sucesso' ou 'alerta'.
export function avisar(texto, tipo = 'info') {
  let el = $('#aviso');
  if (!el) {
    el = elemento('div', { id: 'aviso', classe: 'aviso', role: 'status' });
    document.body.append(el);
  }
  el.textContent = texto;
  el.dataset.tipo = tipo;
  el.classList.add('visivel');
  clearTimeout(temporizador);
  temporizador = setTimeout(() => {
    el.classList.remove('visivel');
    // O mesmo elemento serve aos avisos do aplicativo, que não dizem o tipo: a cor sai junto.
    temporizador = setTimeout(() => { delete el.dataset.tipo; }, 300);
  }, tipo === 'alerta' ? 7000 : 4000);
}

// Recusa de acesso: sem_permissao mostra o aviso e a tela fica; requer_login já foi entregue ao
// aplicativo pela api.js (volta à entrada). Devolve true quando a resposta é ok.
export function respostaOk(r, { avisarErro = false } = {}) {
  if (r && r.ok) return true;
  if (r && r.sem_permissao) avisar(mensagemDeErro(r), 'alerta');
  else if (avisarErro && !(r && r.requer_login)) avisar(mensagemDeErro(r), 'alerta');
  return false;
}

// Chamada que pode rejeitar: a falha vira resposta com erro, para as telas tratarem igual.
export async function chamarSeguro(promessa) {
  try {
    return await promessa;
  } catch (e) {
    return { ok: false, erro: mensagemDeErro(e) };
  }
}

// Menu principal a partir das telas registradas e das ações que o sistema diz que o operador
// tem (`acoes` e `acoes_controladas` de entrar/status): uma ação controlada que o operador não
// tem some do menu; tela sem ação controlada aparece para todos. As telas ficam nos grupos do
// catálogo de permissões, na ordem dele.
//   montarMenu(status, (id) => abrirTela(id));
// O sistema confere cada chamada de novo: esconder aqui é só para não oferecer o que será
// recusado.
import { $, elemento } from './dom.js';
import { listarTelas } from './telas.js';

export const GRUPOS_MENU = ['Cadastros', 'Movimentações', 'Contratos', 'Financeiro', 'Fiscal', 'Relatórios', 'Sistema'];

export function telaPermitida(tela, status) {
  if (!tela) return false;
  if (!tela.acao) return true;
  const controladas = (status && status.acoes_controladas) || [];
  const acoes = (status && status.acoes) || [];
  // Uma lista de ações: basta uma delas (permissões por modelo ou por operação).
  return [].concat(tela.acao).some((a) => !controladas.includes(a) || acoes.includes(a));
}

let geracao = 0;

export function montarMenu(status, abrir) {
  const menu = $('#menu');
  const minha = ++geracao;
  const visiveis = listarTelas().filter((t) => telaPermitida(t, status));
  const botao = (tela) => elemento('button', {
    type: 'button',
    classe: 'menu-item',
    'data-tela': tela.id,
    texto: tela.titulo,
    aoClick: () => abrir(tela.id),
  });
  const soltas = visiveis.filter((t) => !t.grupo || !GRUPOS_MENU.includes(t.grupo));
  const filhos = soltas.map(botao);
  for (const grupo of GRUPOS_MENU) {
    const telas = visiveis.filter((t) => t.grupo === grupo);
    if (!telas.length) continue;
    filhos.push(elemento('div', { classe: 'menu-grupo', 'data-grupo': grupo },
      elemento('p', { classe: 'menu-grupo-titulo', texto: grupo }),
      ...telas.map(botao)));
  }
  menu.replaceChildren(...filhos);

  // Telas que dependem de algo que o sistema pode ainda não ter (um cadastro fora do catálogo)
  // saem do menu quando a resposta chega.
  for (const tela of visiveis.filter((t) => typeof t.disponivel === 'function')) {
    Promise.resolve(tela.disponivel()).catch(() => false).then((ok) => {
      if (ok || minha !== geracao) return;
      const el = menu.querySelector(`[data-tela="${CSS.escape(tela.id)}"]`);
      if (!el) return;
      const grupo = el.closest('.menu-grupo');
      el.remove();
      if (grupo && !grupo.querySelector('.menu-item')) grupo.remove();
    });
  }
}

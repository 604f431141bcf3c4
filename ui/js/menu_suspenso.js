// Botão que abre uma pequena lista de ações por cima da tela ("Mais ▾" das linhas, "Exportar ▾"
// das listas). A lista fica presa à janela (position: fixed), abaixo do botão ou acima dele quando
// não cabe, e fecha com outro clique, Esc ou rolagem.
//   barra.append(menuSuspenso({ texto: 'Exportar ▾', classe: 'botao botao-secundario', itens: [b1, b2] }));
import { elemento } from './dom.js';

export function fecharMenus() {
  for (const m of document.querySelectorAll('.acoes-mais')) m.hidden = true;
}
document.addEventListener('click', fecharMenus);
document.addEventListener('keydown', (e) => { if (e.key === 'Escape') fecharMenus(); });
document.addEventListener('scroll', fecharMenus, true);

// `itens`: os botões, ou uma função que os cria na primeira abertura (cada linha de uma lista
// longa não paga pelos botões de um menu que quase nunca abre).
export function menuSuspenso({ texto, classe, itens, atributos = {} }) {
  const menu = elemento('div', { classe: 'acoes-mais', role: 'menu', hidden: true },
    ...(typeof itens === 'function' ? [] : itens));
  let criar = typeof itens === 'function' ? itens : null;
  // Escolher um item fecha a lista.
  menu.addEventListener('click', () => fecharMenus());
  const botao = elemento('button', {
    type: 'button', classe, 'aria-haspopup': 'menu', texto, ...atributos,
    aoClick: (e) => {
      e.stopPropagation();
      const abrir = menu.hidden;
      fecharMenus();
      if (!abrir) return;
      if (criar) { menu.append(...criar()); criar = null; }
      const caixa = botao.getBoundingClientRect();
      menu.hidden = false;
      const alto = menu.offsetHeight;
      menu.style.right = Math.max(8, window.innerWidth - caixa.right) + 'px';
      menu.style.top = (caixa.bottom + alto + 8 > window.innerHeight ? caixa.top - alto - 4 : caixa.bottom + 4) + 'px';
    },
  });
  return elemento('span', { classe: 'menu-suspenso' }, botao, menu);
}

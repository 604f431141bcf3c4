// Camadas modais da página: os painéis de formulário e a pergunta de confirmação. Só a camada de
// cima recebe clique e teclado; tudo o que está por baixo (cabeçalho, menu, lista, o painel
// anterior) fica inerte, e o Tab dá a volta dentro da camada em vez de sair para o cabeçalho.
//   const camada = abrirCamada(fundo, { aoEsc: () => pedirFechamento(), aoEncerrarSessao: fechar });
//   ...  camada.fechar();   // tira a camada e devolve o foco a quem o tinha antes
// Quando a sessão acaba (Sair, ou uma resposta requer_login) o aplicativo avisa com o evento
// "quelta:sessao-encerrada": cada painel some sem perguntar nada, para o próximo operador não ver nem gravar o rascunho
// de quem saiu.

import { elemento } from './dom.js';

const camadas = [];       // da mais antiga para a de cima
let inertes = new Set();  // elementos que esta pilha tornou inertes (e só esses ela devolve)

const FOCAVEIS = 'a[href], button:not([disabled]), input:not([disabled]):not([type=hidden]), '
  + 'select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focaveis(el) {
  return [...el.querySelectorAll(FOCAVEIS)].filter((e) => !e.closest('[hidden]') && e.getClientRects().length);
}

// Irmãos de cada elemento do caminho até o body ficam inertes: sobra só a camada de cima (e quem
// a contém), sem marcar nada dentro dela.
function aplicarInercia() {
  const novos = new Set();
  const topo = camadas.length ? camadas[camadas.length - 1].el : null;
  for (let no = topo; no && no !== document.body && no.parentElement; no = no.parentElement) {
    for (const irmao of no.parentElement.children) {
      // O aviso passageiro continua sendo lido (role=status), mesmo com um painel por cima.
      if (irmao !== no && irmao.tagName !== 'SCRIPT' && irmao.id !== 'aviso') novos.add(irmao);
    }
  }
  for (const el of inertes) if (!novos.has(el)) el.inert = false;
  for (const el of novos) el.inert = true;
  inertes = novos;
}

function topo() {
  return camadas.length ? camadas[camadas.length - 1] : null;
}

document.addEventListener('keydown', (e) => {
  const c = topo();
  if (!c) return;
  if (e.key === 'Escape') {
    e.preventDefault();
    e.stopImmediatePropagation();
    if (c.aoEsc) c.aoEsc();
    return;
  }
  if (e.key !== 'Tab') return;
  const lista = focaveis(c.el);
  if (!lista.length) { e.preventDefault(); return; }
  const i = lista.indexOf(document.activeElement);
  if (e.shiftKey && i <= 0) { e.preventDefault(); lista[lista.length - 1].focus(); }
  else if (!e.shiftKey && (i === -1 || i === lista.length - 1)) { e.preventDefault(); lista[0].focus(); }
}, true);

// Foco que escapa (clique numa área vazia, foco posto por script) volta para dentro da camada.
document.addEventListener('focusin', (e) => {
  const c = topo();
  if (c && !c.el.contains(e.target)) {
    const lista = focaveis(c.el);
    if (lista.length) lista[0].focus();
  }
});

// fecharComSessao false: a camada não pertence à sessão (a pergunta de sair do sistema) e fica.
export function abrirCamada(el, { aoEsc = null, aoEncerrarSessao = null, fecharComSessao = true } = {}) {
  const anterior = document.activeElement;
  const camada = { el, aoEsc, aoEncerrarSessao, fecharComSessao, anterior };
  camadas.push(camada);
  aplicarInercia();
  camada.fechar = () => {
    const i = camadas.indexOf(camada);
    if (i < 0) return;
    camadas.splice(i, 1);
    aplicarInercia();
    if (anterior && anterior.isConnected && anterior.focus && !anterior.closest('[inert]')) anterior.focus();
  };
  return camada;
}

export function haCamadaAberta() {
  return camadas.length > 0;
}

// Fim da sessão: fecha as camadas da sessão, da de cima para baixo, sem perguntas.
function encerrarCamadas() {
  for (const c of [...camadas].reverse()) {
    if (!c.fecharComSessao) continue;
    if (c.aoEncerrarSessao) c.aoEncerrarSessao();
    c.fechar();
  }
}

document.addEventListener('quelta:sessao-encerrada', encerrarCamadas);

// O painel sobre a tela, com cabeçalho (título, subtítulo, fechar), corpo e rodapé; `tag` "form"
// para o formulário que grava com Enter. Quem abre põe `fundo` na página e chama abrirCamada.
export function montarPainel({ id, classe = '', titulo, subtitulo = '', corpo, rodape, tag = 'div', atributos = {} }) {
  const botaoFechar = elemento('button', { type: 'button', classe: 'botao-icone painel-fechar', title: 'Fechar (Esc)', 'aria-label': 'Fechar', texto: '×' });
  const painel = elemento(tag, { id, classe: ('painel ' + classe).trim(), role: 'dialog', 'aria-modal': 'true', ...atributos },
    elemento('header', { classe: 'painel-cabecalho' },
      elemento('div', {},
        elemento('h2', { id: tag === 'form' ? 'form-titulo' : null, texto: titulo }),
        subtitulo ? elemento('p', { classe: 'subtitulo', texto: subtitulo }) : null),
      botaoFechar),
    corpo,
    elemento('footer', { classe: 'painel-rodape' }, ...rodape));
  const fundo = elemento('div', { classe: 'painel-fundo' }, painel);
  return { fundo, painel, botaoFechar };
}

// Põe o painel na tela do sistema como camada modal; a função devolvida o tira. O fim da sessão
// também o tira (depois de avisar `aoEncerrarSessao`, quando dado).
export function mostrarPainel(fundo, { aoEsc = null, aoEncerrarSessao = null } = {}) {
  document.body.classList.add('com-painel');
  // O aviso da ação anterior não fica por cima do rodapé do painel que se abre.
  const aviso = document.querySelector('#aviso');
  if (aviso) aviso.classList.remove('visivel');
  (document.querySelector('#tela-sistema') || document.body).append(fundo);
  let camada = null;
  const tirar = () => {
    fundo.remove();
    camada.fechar();
    if (!document.querySelector('.painel-fundo')) document.body.classList.remove('com-painel');
  };
  camada = abrirCamada(fundo, {
    aoEsc,
    aoEncerrarSessao: () => { if (aoEncerrarSessao) aoEncerrarSessao(); tirar(); },
  });
  return tirar;
}

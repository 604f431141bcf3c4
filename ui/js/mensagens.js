// Mensagens da equipe do Quelta no cabeçalho: o botão com a contagem das não lidas e o painel
// que as lista e marca como lidas. A busca no Portal roda na entrada e a cada 15 minutos. Título
// e texto vêm de fora: entram por textContent, nunca como HTML.
import { api, mensagemDeErro } from './api.js';
import { $, elemento } from './dom.js';

const INTERVALO_MS = 15 * 60 * 1000;
let painel = null;
let ultimoErro = '';

function botao() {
  let b = $('#cabecalho-mensagens');
  if (b) return b;
  const sessao = $('.cabecalho-sessao');
  if (!sessao) return null;
  b = elemento('button', { id: 'cabecalho-mensagens', type: 'button', classe: 'botao botao-cabecalho',
    title: 'Mensagens da equipe do Quelta', aoClick: () => alternarPainel() },
  'Mensagens ', elemento('span', { id: 'cabecalho-mensagens-contagem', classe: 'contagem' }));
  sessao.insertBefore(b, $('#botao-sair'));
  return b;
}

async function listar() {
  const r = await api.listar_avisos();
  return r && r.ok ? r.mensagens : [];
}

function dataCurta(iso) {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleDateString('pt-BR');
}

async function atualizarContagem() {
  const b = botao();
  if (!b) return [];
  const mensagens = await listar();
  const contagem = $('#cabecalho-mensagens-contagem');
  contagem.textContent = String(mensagens.length);
  contagem.hidden = mensagens.length === 0;
  return mensagens;
}

async function desenharPainel() {
  const mensagens = await atualizarContagem();
  painel.replaceChildren(elemento('h3', { texto: 'Mensagens' }));
  if (ultimoErro) painel.append(elemento('p', { classe: 'mensagens-erro', texto: ultimoErro }));
  if (!mensagens.length) painel.append(elemento('p', { classe: 'mensagens-vazio', texto: 'Nenhuma mensagem nova.' }));
  for (const m of mensagens) {
    const lida = elemento('button', { type: 'button', classe: 'botao botao-discreto', texto: 'Marcar como lida',
      aoClick: async () => {
        const r = await api.marcar_mensagem_lida(m.id);
        if (r && !r.ok) ultimoErro = mensagemDeErro(r);
        desenharPainel();
      } });
    painel.append(elemento('article', { classe: 'mensagem', 'data-id': m.id },
      elemento('p', { classe: 'mensagem-meta', texto: `${m.tipo} · ${dataCurta(m.criado_em)}` }),
      elemento('h4', { classe: 'mensagem-titulo', texto: m.titulo }),
      elemento('p', { classe: 'mensagem-corpo', texto: m.corpo }), lida));
  }
}

function alternarPainel() {
  if (painel) { painel.remove(); painel = null; return; }
  painel = elemento('div', { id: 'painel-mensagens', classe: 'cartao painel-mensagens', role: 'dialog' });
  document.body.append(painel);
  desenharPainel();
}

export async function buscarMensagens() {
  try {
    const r = await api.buscar_mensagens();
    // Sem chave ou sem rede a busca falha calada no cabeçalho; o painel mostra o motivo.
    ultimoErro = r && r.ok ? '' : mensagemDeErro(r);
  } catch (e) {
    ultimoErro = mensagemDeErro(e);
  }
  await atualizarContagem();
  if (painel) desenharPainel();
}

// A cada entrada no sistema (a tela do sistema aparece) e depois periodicamente.
const sistema = document.getElementById('tela-sistema');
if (sistema) {
  new MutationObserver(() => { if (!sistema.hidden) buscarMensagens(); })
    .observe(sistema, { attributes: true, attributeFilter: ['hidden'] });
}
setInterval(buscarMensagens, INTERVALO_MS);

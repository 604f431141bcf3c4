// Impressora térmica do caixa na página: na aba Impressora das configurações, as portas que a
// biblioteca enxerga como sugestões do campo Porta e o botão da página de teste; nas telas de
// vendas e de pedidos, o botão que imprime o cupom ou o comprovante. Imprimir nunca desfaz nada:
// a falha da impressora volta como aviso.
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { elemento, ocupado } from './dom.js';

const MENSAGENS = {
  venda: (r) => `Cupom da venda ${r.numero} enviado para ${r.porta}.`,
  pedido: (r) => `Comprovante do pedido ${r.numero} enviado para ${r.porta}.`,
};

// Imprime a venda ou o pedido de id dado; o resultado vira aviso (sucesso ou alerta).
export async function imprimirDocumento(tipo, id, botao) {
  const chamar = () => chamarSeguro(tipo === 'venda' ? api.imprimir_venda(id) : api.imprimir_pedido(id));
  const r = botao ? await ocupado(botao, 'Imprimindo…', chamar) : await chamar();
  if (r.ok) avisar(MENSAGENS[tipo](r), 'sucesso');
  else respostaOk(r, { avisarErro: true });
  return r;
}

export function botaoImprimir(tipo, id, atributos = {}) {
  return elemento('button', {
    type: 'button', classe: 'botao botao-secundario botao-pequeno', texto: 'Imprimir', 'data-imprimir': tipo, ...atributos,
    aoClick: (e) => { e.stopPropagation(); imprimirDocumento(tipo, id, e.currentTarget); },
  });
}

// Completa o formulário de uma aba de configuração quando ela tem os campos da impressora.
export function complementarAbaImpressora(form, itens) {
  if (!itens.some((i) => i.chave === 'impressora')) return;
  const porta = form.querySelector('[name="porta"]');
  if (porta) {
    const lista = elemento('datalist', { id: 'impressora-portas' });
    porta.setAttribute('list', lista.id);
    porta.after(lista);
    chamarSeguro(api.portas_disponiveis()).then((r) => {
      if (r && r.ok) lista.replaceChildren(...(r.portas || []).map((p) => elemento('option', { value: p })));
    });
  }
  const resultado = elemento('p', { id: 'impressora-teste-resultado', classe: 'subtitulo', role: 'status', hidden: true });
  const teste = elemento('button', {
    type: 'button', id: 'impressora-teste', classe: 'botao botao-secundario', texto: 'Imprimir teste',
    title: 'Imprime a página de teste com as configurações salvas',
    aoClick: async (e) => {
      const r = await ocupado(e.currentTarget, 'Imprimindo…', () => chamarSeguro(api.imprimir_teste()));
      if (!r.ok && (r.sem_permissao || r.requer_login)) { respostaOk(r); return; }
      resultado.textContent = r.ok ? `Página de teste enviada para ${r.porta}.` : mensagemDeErro(r);
      resultado.classList.toggle('mensagem-erro', !r.ok);
      resultado.hidden = false;
    },
  });
  const rodape = form.querySelector('.config-rodape');
  if (rodape) { rodape.prepend(teste); rodape.before(resultado); }
}

// Histórico de caixas para a gerência: as sessões da mais nova à mais velha, com o fundo, o
// contado, a diferença e como ela foi tratada; sessões abertas em destaque. Ao escolher uma
// sessão, o resumo dela com os movimentos (o esperado de um caixa aberto em fechamento cego não
// aparece: o sistema não o manda).
import { api, mensagemDeErro } from './api.js';
import { chamarSeguro, respostaOk } from './avisos.js';
import { elemento } from './dom.js';
import { dataHoraBR, moeda } from './formato.js';
import { cabecalho, cartaoNumero, selo, tabela } from './sistema.js';
import { registrarTela } from './telas.js';

const ROTULO_TRATAMENTO = {
  Nenhum: '—',
  DescontarOperador: 'Descontar do operador',
  CobrirComFundo: 'Cobrir com fundo',
  RecolherSobra: 'Recolher sobra',
  Abonado: 'Abonado',
};
const ROTULO_MOVIMENTO = { Devolucao: 'Devolução', Fechamento: 'Fechamento (contado)' };

const diferenca = (v) => (v === null ? '—' : elemento('span', {
  classe: Math.abs(v) > 0.001 ? (v < 0 ? 'valor-negativo' : 'valor-positivo') : null, texto: moeda(v) }));

async function detalhe(area, sessao) {
  const r = await chamarSeguro(api.resumo_caixa(sessao.id));
  if (!respostaOk(r)) {
    area.replaceChildren(elemento('p', { classe: 'mensagem-erro', texto: mensagemDeErro(r) }));
    return;
  }
  const linhas = [
    ['Operador', r.operador], ['Abertura', dataHoraBR(r.data_abertura)], ['Fundo de troco', moeda(r.valor_abertura)],
    ['Vendas', `${r.vendas} — ${moeda(r.total_vendas)}`], ['Devoluções', moeda(r.devolucoes)],
    ['Sangrias', moeda(r.sangrias)], ['Suprimentos', moeda(r.suprimentos)],
  ];
  if ('saldo_dinheiro' in r) linhas.push(['Dinheiro esperado', moeda(r.saldo_dinheiro)]);
  if (r.status === 'Fechada') {
    linhas.push(['Fechamento', dataHoraBR(r.data_fechamento)], ['Contado', moeda(r.valor_informado)],
      ['Diferença', moeda(r.diferenca)], ['Tratamento', ROTULO_TRATAMENTO[r.tratamento_diferenca] || r.tratamento_diferenca]);
  }
  area.replaceChildren(
    elemento('h3', { classe: 'form-secao-titulo', texto: `Caixa ${r.id}` + (r.status === 'Aberta' ? ' (aberto)' : '') }),
    elemento('dl', { classe: 'caixa-detalhe-resumo' }, ...linhas.map(([k, v]) => elemento('div', { classe: 'resumo-item' },
      elemento('dt', { texto: k }), elemento('dd', { texto: v })))),
    tabela('tabela-movimentos', [
      ['Data e hora', (m) => dataHoraBR(m.data_hora)],
      ['Tipo', (m) => ROTULO_MOVIMENTO[m.tipo] || m.tipo, 'col-principal'],
      ['Forma', (m) => m.forma_pagamento],
      ['Descrição', (m) => m.descricao],
      ['Valor', (m) => moeda(m.valor), 'numero'],
    ], r.movimentos, { vazio: 'Nenhum movimento.' }));
}

async function montarHistorico(conteudo) {
  const corpo = elemento('div', { id: 'caixas-corpo' });
  const area = elemento('section', { id: 'caixa-detalhe', classe: 'cartao cartao-secao', hidden: true });
  conteudo.append(cabecalho('Histórico de caixas', 'Sessões de caixa dos PDVs, com as diferenças de fechamento e como cada uma foi tratada.'), corpo, area);
  const r = await chamarSeguro(api.historico_caixas(50));
  if (!respostaOk(r)) {
    corpo.replaceChildren(elemento('p', { classe: 'mensagem-erro', texto: mensagemDeErro(r) }));
    return;
  }
  corpo.replaceChildren(
    elemento('div', { classe: 'painel-numeros' },
      cartaoNumero('caixas-abertas', 'Caixas abertos', String(r.abertas)),
      cartaoNumero('caixas-com-diferenca', 'Fechamentos com diferença', String(r.com_diferenca)),
      cartaoNumero('caixas-diferenca-total', 'Soma das diferenças', moeda(r.diferenca_total))),
    tabela('tabela-caixas', [
      ['Nº', (c) => c.id],
      ['Terminal', (c) => c.terminal],
      ['Operador', (c) => c.operador],
      ['Abertura', (c) => dataHoraBR(c.data_abertura)],
      ['Fechamento', (c) => (c.data_fechamento ? dataHoraBR(c.data_fechamento) : selo('Aberto', 'alerta'))],
      ['Fundo', (c) => moeda(c.valor_abertura), 'numero'],
      ['Contado', (c) => (c.valor_informado === null ? '—' : moeda(c.valor_informado)), 'numero'],
      ['Diferença', (c) => diferenca(c.diferenca), 'numero'],
      ['Tratamento', (c) => ROTULO_TRATAMENTO[c.tratamento_diferenca] || c.tratamento_diferenca],
    ], r.sessoes, {
      vazio: 'Nenhuma sessão de caixa ainda.',
      linhaClasse: (c) => 'linha-clicavel' + (c.status === 'Aberta' ? ' caixa-aberta' : ''),
      aoClicar: (c) => { area.hidden = false; detalhe(area, c); },
    }));
}

registrarTela({ id: 'historico_caixas', titulo: 'Histórico de caixas', grupo: 'Financeiro', acao: 'historico_caixas', montar: (c) => montarHistorico(c) });

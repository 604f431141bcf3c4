// Conciliação bancária (baixas de uma conta marcadas contra o extrato), saldos das contas de
// caixa e banco e o fluxo de caixa do período com o gráfico desenhado na página (SVG simples:
// barras do resultado previsto e realizado de cada dia e a linha do saldo projetado).
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { criarCampo, novasFontes } from './campos.js';
import { elemento, ocupado } from './dom.js';
import { dataBR, dataISO, moeda } from './formato.js';
import { registrarTela } from './telas.js';

const SVG = 'http://www.w3.org/2000/svg';
function svg(tag, atributos = {}, ...filhos) {
  const el = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(atributos)) el.setAttribute(k, String(v));
  for (const f of filhos) el.append(f);
  return el;
}

function cabecalhoTabela(titulos, numericos) {
  return elemento('thead', {}, elemento('tr', {}, ...titulos.map((t, i) => elemento('th', { classe: numericos.includes(i) ? 'numero' : null, texto: t }))));
}

function periodo(prefixo) {
  const de = elemento('input', { id: `${prefixo}-de`, type: 'text', classe: 'doc-data', placeholder: 'de dd/mm/aaaa', maxlength: 10 });
  const ate = elemento('input', { id: `${prefixo}-ate`, type: 'text', classe: 'doc-data', placeholder: 'até dd/mm/aaaa', maxlength: 10 });
  return { de, ate, el: elemento('div', { classe: 'doc-periodo' }, de, ate), datas: () => [dataISO(de.value), dataISO(ate.value)] };
}

function titulo(conteudo, texto, ...extra) {
  conteudo.append(elemento('div', { classe: 'pagina-titulo pagina-titulo-lista' },
    elemento('div', {}, elemento('h1', { id: 'tela-titulo', texto }), ...extra)));
}

function mostrarRecusa(erro, r) {
  if (r && (r.sem_permissao || r.requer_login)) return;
  erro.textContent = mensagemDeErro(r);
  erro.hidden = false;
}

// ---- Conciliação ------------------------------------------------------------------------------

function montarConciliacao(conteudo) {
  const fontes = novasFontes();
  const conta = criarCampo({ nome: 'conta_caixa_id', rotulo: 'Conta', tipo: 'referencia', referencia: 'contas_caixa' }, fontes);
  const p = periodo('conc');
  const pendentes = elemento('input', { type: 'checkbox', id: 'conc-pendentes' });
  const totais = elemento('div', { classe: 'fin-totais', id: 'conc-totais' });
  const erro = elemento('p', { classe: 'mensagem-erro', role: 'alert', hidden: true });
  const corpo = elemento('tbody');
  const marcar = elemento('button', { type: 'button', id: 'conc-marcar', classe: 'botao botao-primario', texto: 'Marcar conciliadas' });
  const desmarcar = elemento('button', { type: 'button', id: 'conc-desmarcar', classe: 'botao botao-secundario', texto: 'Desfazer conciliação' });
  titulo(conteudo, 'Conciliação bancária', totais);
  conteudo.append(
    elemento('div', { classe: 'barra-lista' }, conta.el, p.el,
      elemento('label', { classe: 'fin-marcador' }, pendentes, ' Só pendentes'), elemento('div', { classe: 'fin-botoes' }, desmarcar, marcar)),
    erro,
    elemento('div', { classe: 'tabela-caixa sem-situacao' }, elemento('table', { classe: 'tabela', id: 'conc-tabela' },
      cabecalhoTabela(['', 'Pagamento', 'Descrição', 'Parcela', 'Tipo', 'Conta', 'Forma', 'Valor', 'Conciliada'], [3, 7]), corpo)));
  const recarregar = async () => {
    const [ini, fim] = p.datas();
    if (ini === null || fim === null) { erro.textContent = 'Data inválida (use dd/mm/aaaa).'; erro.hidden = false; return; }
    const r = await chamarSeguro(api.lancamentos_conciliacao(conta.ler(), ini, fim, pendentes.checked));
    if (!respostaOk(r)) { mostrarRecusa(erro, r); return; }
    erro.hidden = true;
    totais.replaceChildren(elemento('span', { texto: `${r.total} lançamento(s)` }), elemento('span', { texto: `${r.conciliados} conciliado(s)` }),
      elemento('span', { texto: `${r.pendentes} pendente(s): ${moeda(r.valor_pendente)}` }));
    corpo.replaceChildren(...(r.linhas.length ? r.linhas.map((l) => elemento('tr', { 'data-id': l.id },
      elemento('td', {}, elemento('input', { type: 'checkbox', 'data-lancamento': l.id, 'aria-label': 'Selecionar lançamento' })),
      elemento('td', { texto: dataBR(l.data_pagamento) }), elemento('td', { texto: l.descricao }),
      elemento('td', { classe: 'numero', texto: String(l.parcela) }), elemento('td', { texto: l.tipo }), elemento('td', { texto: l.conta }),
      elemento('td', { texto: l.forma_pagamento }), elemento('td', { classe: 'numero', texto: moeda(l.valor) }),
      elemento('td', { texto: l.conciliado ? 'Sim' : 'Não' })))
      : [elemento('tr', { classe: 'lista-vazia' }, elemento('td', { colspan: 9, texto: 'Nenhum lançamento.' }))]));
  };
  const aplicar = async (botao, conciliado) => {
    const ids = [...corpo.querySelectorAll('input[data-lancamento]:checked')].map((c) => Number(c.dataset.lancamento));
    const r = await ocupado(botao, 'Aguarde…', () => chamarSeguro(api.conciliar(ids, conciliado)));
    if (!respostaOk(r)) { mostrarRecusa(erro, r); return; }
    avisar(`${r.afetados} lançamento(s) ${conciliado ? 'conciliado(s)' : 'desmarcado(s)'}.`, 'sucesso');
    recarregar();
  };
  marcar.addEventListener('click', () => aplicar(marcar, true));
  desmarcar.addEventListener('click', () => aplicar(desmarcar, false));
  for (const el of [conta.el, p.de, p.ate, pendentes]) el.addEventListener('change', recarregar);
  recarregar();
}

// ---- Saldos -----------------------------------------------------------------------------------

async function montarSaldos(conteudo) {
  const total = elemento('p', { classe: 'subtitulo', id: 'saldos-total' });
  const corpo = elemento('tbody');
  titulo(conteudo, 'Saldos das contas', total);
  conteudo.append(elemento('div', { classe: 'tabela-caixa sem-situacao' }, elemento('table', { classe: 'tabela', id: 'saldos-tabela' },
    cabecalhoTabela(['Conta', 'Tipo', 'Saldo inicial', 'Entradas', 'Saídas', 'Saldo'], [2, 3, 4, 5]), corpo)));
  const r = await chamarSeguro(api.saldos_contas());
  if (!respostaOk(r, { avisarErro: true })) return;
  total.textContent = `Saldo total ${moeda(r.saldo_total)}`;
  corpo.replaceChildren(...(r.contas.length ? r.contas.map((c) => elemento('tr', { 'data-id': c.id },
    elemento('td', { texto: c.nome }), elemento('td', { texto: c.tipo }),
    ...['saldo_inicial', 'entradas', 'saidas', 'saldo'].map((k) => elemento('td', { classe: 'numero', texto: moeda(c[k]) }))))
    : [elemento('tr', { classe: 'lista-vazia' }, elemento('td', { colspan: 6, texto: 'Nenhuma conta ativa. Cadastre em Financeiro › Contas caixa.' }))]));
}

// ---- Fluxo de caixa ---------------------------------------------------------------------------

// Gráfico do fluxo: uma coluna por dia com a barra do resultado previsto (clara) e do realizado
// (escura), acima ou abaixo do zero, e a linha do saldo projetado na mesma escala.
export function graficoFluxo(linhas, saldoInicial) {
  const L = 900, A = 260, M = 36;
  const valores = linhas.flatMap((l) => [l.resultado_previsto, l.resultado_realizado, l.saldo_projetado]).concat([0, saldoInicial]);
  const max = Math.max(...valores), min = Math.min(...valores);
  const faixa = max - min || 1;
  const y = (v) => M + (A - 2 * M) * (max - v) / faixa;
  const passo = (L - 2 * M) / Math.max(linhas.length, 1);
  const barra = Math.max(2, Math.min(18, passo / 3));
  const grafico = svg('svg', { id: 'fluxo-grafico', viewBox: `0 0 ${L} ${A}`, width: '100%', role: 'img', 'aria-label': 'Gráfico do fluxo de caixa' });
  grafico.append(svg('line', { x1: M, x2: L - M, y1: y(0), y2: y(0), stroke: '#9AA5B1', 'stroke-width': 1 }));
  const pontos = [];
  linhas.forEach((l, i) => {
    const x = M + passo * i + passo / 2;
    for (const [v, cor, d] of [[l.resultado_previsto, '#9CC3E6', -barra], [l.resultado_realizado, '#1F5F99', 0]]) {
      if (!v) continue;
      grafico.append(svg('rect', { x: x + d, y: Math.min(y(v), y(0)), width: barra, height: Math.max(1, Math.abs(y(v) - y(0))), fill: cor, 'data-dia': l.dia },
        svg('title', {}, `${dataBR(l.dia)}: ${moeda(v)}`)));
    }
    pontos.push(`${x},${y(l.saldo_projetado)}`);
  });
  if (pontos.length) grafico.append(svg('polyline', { points: pontos.join(' '), fill: 'none', stroke: '#E07B00', 'stroke-width': 2, 'data-serie': 'saldo' }));
  const texto = (t, x, yy, ancora = 'start') => svg('text', { x, y: yy, 'font-size': 12, fill: '#52606D', 'text-anchor': ancora }, document.createTextNode(t));
  grafico.append(texto(moeda(max), 4, M - 8), texto(moeda(min), 4, A - M + 18));
  if (linhas.length) grafico.append(texto(dataBR(linhas[0].dia), M, A - 6), texto(dataBR(linhas[linhas.length - 1].dia), L - M, A - 6, 'end'));
  return grafico;
}

function montarFluxo(conteudo) {
  const p = periodo('fluxo');
  const resumo = elemento('div', { classe: 'fin-totais', id: 'fluxo-totais' });
  const erro = elemento('p', { classe: 'mensagem-erro', role: 'alert', hidden: true, id: 'fluxo-erro' });
  const area = elemento('div', { classe: 'fin-grafico' });
  const corpo = elemento('tbody');
  titulo(conteudo, 'Fluxo de caixa', resumo);
  conteudo.append(elemento('div', { classe: 'barra-lista' }, p.el), erro, area,
    elemento('div', { classe: 'tabela-caixa sem-situacao' }, elemento('table', { classe: 'tabela', id: 'fluxo-tabela' },
      cabecalhoTabela(['Dia', 'A receber', 'A pagar', 'Recebido', 'Pago', 'Previsto', 'Realizado', 'Saldo projetado'], [1, 2, 3, 4, 5, 6, 7]), corpo)));
  const recarregar = async () => {
    const [ini, fim] = p.datas();
    if (ini === null || fim === null) { erro.textContent = 'Data inválida (use dd/mm/aaaa).'; erro.hidden = false; return; }
    const r = await chamarSeguro(api.fluxo_caixa(ini, fim));
    if (!respostaOk(r)) { mostrarRecusa(erro, r); return; }
    erro.hidden = true;
    resumo.replaceChildren(...[['Saldo inicial', r.saldo_inicial], ['A receber', r.a_receber], ['A pagar', r.a_pagar],
      ['Recebido', r.recebido], ['Pago', r.pago], ['Saldo projetado', r.saldo_projetado]]
      .map(([t, v]) => elemento('span', { texto: `${t} ${moeda(v)}` })));
    area.replaceChildren(graficoFluxo(r.linhas, r.saldo_inicial));
    corpo.replaceChildren(...(r.linhas.length ? r.linhas.map((l) => elemento('tr', {}, elemento('td', { texto: dataBR(l.dia) }),
      ...['receber_previsto', 'pagar_previsto', 'recebido', 'pago', 'resultado_previsto', 'resultado_realizado', 'saldo_projetado']
        .map((k) => elemento('td', { classe: 'numero', texto: moeda(l[k]) }))))
      : [elemento('tr', { classe: 'lista-vazia' }, elemento('td', { colspan: 8, texto: 'Nenhum movimento no período.' }))]));
  };
  for (const d of [p.de, p.ate]) d.addEventListener('change', recarregar);
  recarregar();
}

registrarTela({ id: 'conciliacao', titulo: 'Conciliação', grupo: 'Financeiro', acao: 'conciliacao', montar: montarConciliacao });
registrarTela({ id: 'saldos_contas', titulo: 'Saldos das contas', grupo: 'Financeiro', montar: montarSaldos });
registrarTela({ id: 'fluxo_caixa', titulo: 'Fluxo de caixa', grupo: 'Financeiro', acao: 'fluxo_caixa', montar: montarFluxo });

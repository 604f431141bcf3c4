// Contas a receber e a pagar: a lista das parcelas com filtros de situação e vencimento e os
// totais do sistema; a baixa (parcial, com juros, multa, desconto e conta de caixa, com a
// sugestão de encargos), o histórico com o estorno, a renegociação das selecionadas e o título
// parcelado com a prévia da divisão. Os campos dos formulários vêm do sistema
// (esquema_financeiro e o esquema do documento "titulos"); a edição simples dos títulos é a tela
// genérica de documentos.
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { criarCampo, ErroCampo, novasFontes } from './campos.js';
import { $, elemento, ocupado } from './dom.js';
import { dataBR, dataISO, moeda } from './formato.js';
import { confirmar } from './modal.js';
import { registrarTela } from './telas.js';

let formularios = null;
export function esquemaFinanceiro() {
  if (!formularios) {
    formularios = chamarSeguro(api.esquema_financeiro());
    formularios.then((r) => { if (!r || !r.ok) formularios = null; });
  }
  return formularios;
}

// Painel lateral do financeiro: título, corpo, erro e botões; fecha com Esc ou ×.
export function abrirPainel({ id, titulo, corpo, botoes = [], largo = false }) {
  const erro = elemento('div', { classe: 'mensagem-erro form-erro', role: 'alert', hidden: true, id: `${id}-erro` });
  const form = elemento('form', { id, classe: `painel ${largo ? 'painel-largo' : ''}`, novalidate: true, autocomplete: 'off', role: 'dialog', 'aria-modal': 'true' },
    elemento('header', { classe: 'painel-cabecalho' }, elemento('h2', { texto: titulo }),
      elemento('button', { type: 'button', classe: 'botao-icone painel-fechar', title: 'Fechar (Esc)', 'aria-label': 'Fechar', texto: '×' })),
    elemento('div', { classe: 'painel-corpo' }, erro, ...corpo),
    elemento('footer', { classe: 'painel-rodape' },
      elemento('button', { type: 'button', classe: 'botao botao-secundario painel-sair', texto: 'Fechar' }), ...botoes));
  const fundo = elemento('div', { classe: 'painel-fundo' }, form);
  const aoTeclar = (e) => { if (e.key === 'Escape' && $('#modal').hidden) { e.preventDefault(); fechar(); } };
  function fechar() {
    document.removeEventListener('keydown', aoTeclar);
    document.removeEventListener('quelta:requer-login', fechar);
    fundo.remove();
    if (!document.querySelector('.painel-fundo')) document.body.classList.remove('com-painel');
  }
  for (const b of form.querySelectorAll('.painel-fechar, .painel-sair')) b.addEventListener('click', fechar);
  form.addEventListener('submit', (e) => e.preventDefault());
  document.addEventListener('keydown', aoTeclar);
  document.addEventListener('quelta:requer-login', fechar);
  document.body.classList.add('com-painel');
  ($('#tela-sistema') || document.body).append(fundo);
  return {
    form,
    fechar,
    erro: (t) => { erro.textContent = t || ''; erro.hidden = !t; },
  };
}

// Os campos descritos pelo sistema numa grade; ler() devolve os dados ou lança ErroCampo.
export function camposDe(descricoes, fontes, valores = {}) {
  const controles = descricoes.map((d) => {
    const c = criarCampo(d, fontes);
    c.definir(valores[d.nome] ?? d.padrao ?? null);
    return c;
  });
  return {
    el: elemento('div', { classe: 'grade-campos' }, ...controles.map((c) => c.el)),
    controle: (nome) => controles.find((c) => c.campo.nome === nome),
    ler: () => Object.fromEntries(controles.filter((c) => !c.somenteLeitura).map((c) => [c.campo.nome, c.ler()])),
  };
}

// Chamada de um painel: o botão espera, a recusa aparece no painel, o sucesso avisa.
async function enviar(painel, botao, chamada, sucesso) {
  painel.erro('');
  let r;
  try {
    r = await ocupado(botao, 'Aguarde…', () => chamarSeguro(chamada()));
  } catch (falha) {
    if (falha instanceof ErroCampo) { painel.erro(falha.message); return null; }
    throw falha;
  }
  if (!respostaOk(r)) { if (!r.sem_permissao && !r.requer_login) painel.erro(mensagemDeErro(r)); return null; }
  if (sucesso) avisar(sucesso, 'sucesso');
  return r;
}

const SITUACOES = [['abertas', 'Em aberto'], ['vencidas', 'Vencidas'], ['liquidadas', 'Liquidadas'], ['todas', 'Todas']];

async function montarParcelas(conteudo, tipo, titulo) {
  const esquema = await esquemaFinanceiro();
  if (!respostaOk(esquema)) return;
  const situacao = elemento('select', { id: 'parcelas-situacao', 'aria-label': 'Situação' },
    ...SITUACOES.map(([v, r]) => elemento('option', { value: v, texto: r })));
  const de = elemento('input', { id: 'parcelas-de', type: 'text', classe: 'doc-data', placeholder: 'de dd/mm/aaaa', maxlength: 10 });
  const ate = elemento('input', { id: 'parcelas-ate', type: 'text', classe: 'doc-data', placeholder: 'até dd/mm/aaaa', maxlength: 10 });
  const totais = elemento('div', { classe: 'fin-totais', id: 'parcelas-totais' });
  const erro = elemento('p', { classe: 'mensagem-erro', role: 'alert', hidden: true, id: 'parcelas-erro' });
  const corpo = elemento('tbody');
  const renegociar = elemento('button', { type: 'button', id: 'parcelas-renegociar', classe: 'botao botao-secundario', texto: 'Renegociar selecionadas' });
  const novo = elemento('button', { type: 'button', id: 'parcelas-novo', classe: 'botao botao-primario', texto: '+ Título parcelado' });
  conteudo.append(
    elemento('div', { classe: 'pagina-titulo pagina-titulo-lista' },
      elemento('div', {}, elemento('h1', { id: 'tela-titulo', texto: titulo }), totais), elemento('div', { classe: 'fin-botoes' }, renegociar, novo)),
    elemento('div', { classe: 'barra-lista' }, situacao, elemento('div', { classe: 'doc-periodo' }, de, ate)),
    erro,
    elemento('div', { classe: 'tabela-caixa sem-situacao' },
      elemento('table', { classe: 'tabela', id: 'parcelas-tabela' },
        elemento('thead', {}, elemento('tr', {}, elemento('th', {}),
          ...['Vencimento', 'Descrição', 'Pessoa', 'Parcela', 'Valor', 'Pago', 'Saldo', 'Situação', '']
            .map((t, i) => elemento('th', { classe: i >= 3 && i <= 6 ? 'numero' : null, texto: t })))),
        corpo)));

  let pedido = 0;
  async function recarregar() {
    const ini = dataISO(de.value);
    const fim = dataISO(ate.value);
    if (ini === null || fim === null) { erro.textContent = 'Data inválida (use dd/mm/aaaa).'; erro.hidden = false; return; }
    const meu = ++pedido;
    const r = await chamarSeguro(api.listar_parcelas(tipo, situacao.value, ini, fim, null));
    if (meu !== pedido) return;
    if (!respostaOk(r)) { if (!r.sem_permissao && !r.requer_login) { erro.textContent = mensagemDeErro(r); erro.hidden = false; } return; }
    erro.hidden = true;
    totais.replaceChildren(
      elemento('span', { texto: r.total === 1 ? '1 parcela' : `${r.total} parcelas` }),
      elemento('span', { texto: `Valor ${moeda(r.valor_total)}` }),
      elemento('span', { 'data-total': 'saldo', texto: `Saldo ${moeda(r.saldo_total)}` }),
      elemento('span', { classe: r.vencidas ? 'fin-vencido' : null, texto: `Vencidas ${r.vencidas} (${moeda(r.valor_vencido)})` }));
    if (!r.linhas.length) {
      corpo.replaceChildren(elemento('tr', { classe: 'lista-vazia' }, elemento('td', { colspan: 10, texto: 'Nenhuma parcela encontrada.' })));
      return;
    }
    corpo.replaceChildren(...r.linhas.map((p) => {
      const aberta = p.status === 'Aberta' || p.status === 'Parcial';
      return elemento('tr', { 'data-id': p.id, classe: p.vencida ? 'fin-linha-vencida' : null },
        elemento('td', {}, aberta ? elemento('input', { type: 'checkbox', 'data-parcela': p.id, 'aria-label': 'Selecionar parcela' }) : null),
        elemento('td', { texto: dataBR(p.data_vencimento) }),
        elemento('td', { texto: p.descricao }),
        elemento('td', { texto: p.pessoa }),
        elemento('td', { classe: 'numero', texto: String(p.numero) }),
        elemento('td', { classe: 'numero', texto: moeda(p.valor) }),
        elemento('td', { classe: 'numero', texto: moeda(p.liquidado) }),
        elemento('td', { classe: 'numero', texto: moeda(p.saldo) }),
        elemento('td', { texto: p.vencida ? `${p.status} · vencida há ${p.dias_atraso} d` : p.status }),
        elemento('td', { classe: 'fin-acoes' },
          aberta ? elemento('button', { type: 'button', classe: 'botao botao-secundario botao-pequeno', 'data-baixar': p.id, texto: 'Baixar', aoClick: () => baixar(p) }) : null,
          elemento('button', { type: 'button', classe: 'botao botao-discreto botao-pequeno', 'data-historico': p.id, texto: 'Histórico', aoClick: () => historico(p) })));
    }));
  }

  function baixar(p) {
    const fontes = novasFontes();
    const campos = camposDe(esquema.baixa, fontes, { valor_principal: p.saldo });
    const sugestao = elemento('p', { classe: 'subtitulo', id: 'baixa-sugestao' });
    const sugerir = elemento('button', { type: 'button', classe: 'botao botao-discreto', id: 'baixa-sugerir', texto: 'Sugerir juros e multa' });
    const confirmarBaixa = elemento('button', { type: 'button', id: 'baixa-confirmar', classe: 'botao botao-primario', texto: 'Confirmar baixa' });
    const painel = abrirPainel({
      id: 'painel-baixa', titulo: `Baixa — ${p.descricao}, parcela ${p.numero}`,
      corpo: [elemento('p', { classe: 'subtitulo', texto: `Vencimento ${dataBR(p.data_vencimento)} · saldo ${moeda(p.saldo)}` }), campos.el, sugerir, sugestao],
      botoes: [confirmarBaixa],
    });
    sugerir.addEventListener('click', async () => {
      let data;
      try { data = campos.controle('data_pagamento').ler() || ''; } catch (f) { painel.erro(f.message); return; }
      const r = await enviar(painel, sugerir, () => api.sugerir_encargos(p.id, data));
      if (!r) return;
      if (!r.dias_atraso) { sugestao.textContent = 'Sem atraso: nada a sugerir.'; return; }
      campos.controle('juros').definir(r.juros);
      campos.controle('multa').definir(r.multa);
      sugestao.textContent = `${r.dias_atraso} dias de atraso: total ${moeda(r.total)}.`;
    });
    confirmarBaixa.addEventListener('click', async () => {
      const r = await enviar(painel, confirmarBaixa, () => api.liquidar_parcela(p.id, campos.ler()), 'Baixa registrada.');
      if (!r) return;
      painel.fechar();
      recarregar();
    });
  }

  async function historico(p) {
    const corpoLista = elemento('tbody');
    const resumo = elemento('p', { classe: 'subtitulo', id: 'historico-resumo' });
    const painel = abrirPainel({
      id: 'painel-historico', titulo: `Histórico — ${p.descricao}, parcela ${p.numero}`, largo: true,
      corpo: [resumo, elemento('table', { classe: 'tabela tabela-compacta', id: 'historico-tabela' },
        elemento('thead', {}, elemento('tr', {}, ...['Pagamento', 'Principal', 'Juros', 'Multa', 'Desconto', 'Pago', 'Forma', 'Conta', 'Conciliada', '']
          .map((t, i) => elemento('th', { classe: i >= 1 && i <= 5 ? 'numero' : null, texto: t })))), corpoLista)],
    });
    const carregar = async () => {
      const r = await chamarSeguro(api.historico_parcela(p.id));
      if (!respostaOk(r)) { painel.erro(mensagemDeErro(r)); return; }
      resumo.textContent = `Valor ${moeda(r.valor)} · saldo ${moeda(r.saldo)} · ${r.status}`;
      corpoLista.replaceChildren(...(r.liquidacoes.length ? r.liquidacoes.map((l) => elemento('tr', { 'data-id': l.id },
        elemento('td', { texto: dataBR(l.data_pagamento) }),
        ...['valor_principal', 'juros', 'multa', 'desconto', 'valor_pago'].map((k) => elemento('td', { classe: 'numero', texto: moeda(l[k]) })),
        elemento('td', { texto: l.forma_pagamento }), elemento('td', { texto: l.conta }),
        elemento('td', { texto: l.conciliado ? 'Sim' : 'Não' }),
        elemento('td', {}, l.conciliado ? null : elemento('button', {
          type: 'button', classe: 'botao botao-discreto botao-pequeno', 'data-estornar': l.id, texto: 'Estornar',
          aoClick: async (e) => {
            if (!(await confirmar({ titulo: 'Estornar baixa', mensagem: `Estornar a baixa de ${moeda(l.valor_pago)}?`, textoConfirmar: 'Estornar' }))) return;
            if (await enviar(painel, e.currentTarget, () => api.estornar_liquidacao(l.id), 'Baixa estornada.')) { carregar(); recarregar(); }
          },
        }))))
        : [elemento('tr', { classe: 'lista-vazia' }, elemento('td', { colspan: 10, texto: 'Nenhuma baixa.' }))]));
    };
    carregar();
  }

  renegociar.addEventListener('click', () => {
    const ids = [...corpo.querySelectorAll('input[data-parcela]:checked')].map((c) => Number(c.dataset.parcela));
    if (!ids.length) { avisar('Selecione ao menos uma parcela.', 'alerta'); return; }
    const campos = camposDe(esquema.renegociacao, novasFontes());
    const botao = elemento('button', { type: 'button', id: 'renegociar-confirmar', classe: 'botao botao-primario', texto: 'Renegociar' });
    const painel = abrirPainel({ id: 'painel-renegociar', titulo: `Renegociar ${ids.length === 1 ? '1 parcela' : ids.length + ' parcelas'}`, corpo: [campos.el], botoes: [botao] });
    botao.addEventListener('click', async () => {
      const r = await enviar(painel, botao, () => api.renegociar(ids, campos.ler()));
      if (!r) return;
      avisar(`Título "${r.descricao}" criado com ${r.parcelas} parcela(s) de ${moeda(r.valor_total)} no total.`, 'sucesso');
      painel.fechar();
      recarregar();
    });
  });

  novo.addEventListener('click', () => novoTitulo(tipo, esquema, recarregar));
  situacao.addEventListener('change', recarregar);
  for (const d of [de, ate]) d.addEventListener('change', recarregar);
  recarregar();
}

// Título parcelado: os campos do cabeçalho do documento "titulos" (menos os calculados e o tipo,
// que é o da tela) e a divisão, com a prévia das parcelas que o sistema daria.
async function novoTitulo(tipo, esquema, aoCriar) {
  const doc = await chamarSeguro(api.esquema_documento('titulos'));
  if (!respostaOk(doc, { avisarErro: true })) return;
  const fontes = novasFontes();
  const cabecalho = camposDe(doc.campos.filter((c) => !c.somente_leitura && c.nome !== 'tipo'), fontes);
  const divisao = camposDe(esquema.divisao, fontes);
  const previa = elemento('tbody');
  const botaoPrevia = elemento('button', { type: 'button', id: 'titulo-previa', classe: 'botao botao-secundario', texto: 'Ver parcelas' });
  const criar = elemento('button', { type: 'button', id: 'titulo-criar', classe: 'botao botao-primario', texto: 'Criar título' });
  const painel = abrirPainel({
    id: 'painel-titulo', largo: true, titulo: tipo === 'Receber' ? 'Nova conta a receber' : 'Nova conta a pagar',
    corpo: [cabecalho.el, elemento('h3', { classe: 'form-secao-titulo', texto: 'Parcelas' }), divisao.el, botaoPrevia,
      elemento('table', { classe: 'tabela tabela-compacta', id: 'titulo-parcelas' },
        elemento('thead', {}, elemento('tr', {}, ...['Parcela', 'Vencimento', 'Valor', 'Forma'].map((t) => elemento('th', { texto: t })))), previa)],
    botoes: [criar],
  });
  botaoPrevia.addEventListener('click', async () => {
    const r = await enviar(painel, botaoPrevia, () => {
      const d = divisao.ler();
      return api.gerar_parcelas(d.valor_total, d.quantidade_parcelas, d.primeiro_vencimento, d.intervalo_dias, d.forma_pagamento);
    });
    if (!r) { previa.replaceChildren(); return; }
    previa.replaceChildren(...r.parcelas.map((p) => elemento('tr', {},
      elemento('td', { texto: String(p.numero) }), elemento('td', { texto: dataBR(p.data_vencimento) }),
      elemento('td', { classe: 'numero', texto: moeda(p.valor) }), elemento('td', { texto: p.forma_pagamento }))));
  });
  criar.addEventListener('click', async () => {
    const r = await enviar(painel, criar, () => api.criar_titulo_parcelado({ ...cabecalho.ler(), ...divisao.ler(), tipo }));
    if (!r) return;
    avisar(`Título "${r.descricao}" criado com ${r.parcelas} parcela(s).`, 'sucesso');
    painel.fechar();
    aoCriar();
  });
}

registrarTela({ id: 'parcelas:receber', titulo: 'Contas a receber', grupo: 'Financeiro', acao: 'parcelas:receber',
  montar: (c) => montarParcelas(c, 'Receber', 'Contas a receber') });
registrarTela({ id: 'parcelas:pagar', titulo: 'Contas a pagar', grupo: 'Financeiro', acao: 'parcelas:pagar',
  montar: (c) => montarParcelas(c, 'Pagar', 'Contas a pagar') });

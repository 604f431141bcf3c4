// Telas do sistema: o painel dos terminais do PDV (online/offline pelo último heartbeat, caixa e
// vendas do dia), a trilha de auditoria com filtros de período e ação, e o resumo do computador.
// Os números e situações vêm prontos do sistema; aqui só se mostram.
import { api, mensagemDeErro } from './api.js';
import { chamarSeguro, respostaOk } from './avisos.js';
import { elemento, ocupado } from './dom.js';
import { dataHoraBR, dataISO, moeda, numero } from './formato.js';
import { registrarTela } from './telas.js';

// Cabeçalho comum das telas deste módulo e do histórico de caixas.
export function cabecalho(titulo, subtitulo, ...acoes) {
  return elemento('div', { classe: 'pagina-titulo' },
    elemento('h1', { id: 'tela-titulo', texto: titulo }),
    elemento('p', { classe: 'subtitulo', texto: subtitulo }), ...acoes);
}

// Tabela somente leitura: colunas [rótulo, função(linha) -> texto ou nó, classe?].
export function tabela(id, colunas, linhas, { vazio = 'Nada a mostrar.', linhaClasse = null, aoClicar = null } = {}) {
  const corpo = linhas.length ? linhas.map((l) => elemento('tr', {
    'data-id': l.id === undefined ? null : l.id,
    classe: linhaClasse ? linhaClasse(l) : null,
    aoClick: aoClicar ? () => aoClicar(l) : null,
  }, ...colunas.map(([, f, classe]) => {
    const v = f(l);
    return elemento('td', { classe: classe || null }, v instanceof Node ? v : String(v ?? ''));
  }))) : [elemento('tr', {}, elemento('td', { colspan: colunas.length, classe: 'vazio', texto: vazio }))];
  return elemento('div', { classe: 'tabela-caixa' }, elemento('table', { classe: 'tabela', id },
    elemento('thead', {}, elemento('tr', {}, ...colunas.map(([r, , classe]) => elemento('th', { classe: classe || null, texto: r })))),
    elemento('tbody', {}, ...corpo)));
}

export const selo = (texto, tipo) => elemento('span', { classe: 'selo selo-' + tipo, texto });

export const cartaoNumero = (id, rotulo, valor) => elemento('div', { classe: 'cartao painel-numero', id },
  elemento('p', { classe: 'painel-rotulo', texto: rotulo }), elemento('p', { classe: 'painel-valor', texto: valor }));

const erroNa = (el, r) => el.replaceChildren(elemento('p', { classe: 'mensagem-erro', texto: mensagemDeErro(r) }));

// ---- Monitor dos terminais ---------------------------------------------------------------------

const SELO_SITUACAO = { Online: 'ativo', Offline: 'alerta', 'Nunca conectou': 'inativo' };

function contato(t) {
  if (!t.ultimo_contato) return '—';
  return `${dataHoraBR(t.ultimo_contato)} (há ${t.minutos_sem_contato} min)`;
}

async function montarMonitor(conteudo) {
  const corpo = elemento('div', { id: 'monitor-corpo' });
  const atualizar = elemento('button', { type: 'button', id: 'monitor-atualizar', classe: 'botao botao-secundario', texto: 'Atualizar' });
  conteudo.append(cabecalho('Monitor de PDVs', 'Situação de cada terminal pelo último contato (online até 5 minutos).', atualizar), corpo);
  const carregar = async () => {
    const r = await chamarSeguro(api.monitor());
    if (!respostaOk(r)) return erroNa(corpo, r);
    corpo.replaceChildren(
      elemento('div', { classe: 'painel-numeros' },
        cartaoNumero('monitor-online', 'Online', String(r.online)),
        cartaoNumero('monitor-offline', 'Offline', String(r.offline)),
        cartaoNumero('monitor-caixas', 'Caixas abertos', String(r.caixas_abertos)),
        cartaoNumero('monitor-vendas', 'Vendas do dia', moeda(r.vendas_dia))),
      tabela('tabela-monitor', [
        ['Identificador', (t) => t.identificador, 'col-principal'],
        ['Nome', (t) => t.nome],
        ['Tipo', (t) => t.tipo],
        ['Situação', (t) => selo(t.situacao, SELO_SITUACAO[t.situacao] || 'inativo')],
        ['Último contato', contato],
        ['Caixa', (t) => (t.caixa_aberto ? 'Aberto — ' + moeda(t.caixa_saldo) : 'Fechado')],
        ['Vendas do dia', (t) => `${t.vendas_dia_qtd} — ${moeda(t.vendas_dia_total)}`, 'numero'],
        ['Versão', (t) => t.app_versao],
      ], r.terminais, { vazio: 'Nenhum terminal cadastrado.' }),
      elemento('h2', { classe: 'secao-titulo', texto: 'Alertas' }),
      alertas);
    await carregarAlertas();
  };
  // Alertas internos ainda não resolvidos (um por chave), com o botão que os dá por resolvidos.
  const alertas = elemento('div', { id: 'monitor-alertas' });
  const carregarAlertas = async () => {
    const a = await chamarSeguro(api.listar_alertas(false));
    if (!respostaOk(a)) return erroNa(alertas, a);
    alertas.replaceChildren(tabela('tabela-alertas', [
      ['Quando', (x) => dataHoraBR(x.criado_em)],
      ['Severidade', (x) => x.severidade],
      ['Origem', (x) => x.origem],
      ['Alerta', (x) => x.titulo, 'col-principal'],
      ['Mensagem', (x) => x.mensagem],
      ['', (x) => {
        const b = elemento('button', { type: 'button', classe: 'botao botao-secundario alerta-resolver', texto: 'Resolver' });
        b.dataset.id = String(x.id);
        b.addEventListener('click', () => ocupado(b, 'Resolvendo…', async () => {
          const r = await chamarSeguro(api.resolver_alerta(x.id));
          if (!respostaOk(r)) return erroNa(alertas, r);
          await carregarAlertas();
        }));
        return b;
      }],
    ], a.alertas, { vazio: 'Nenhum alerta pendente.' }));
  };
  atualizar.addEventListener('click', () => ocupado(atualizar, 'Atualizando…', carregar));
  await carregar();
}

registrarTela({ id: 'monitor', titulo: 'Monitor de PDVs', grupo: 'Sistema', acao: 'monitor', montar: (c) => montarMonitor(c) });

// ---- Auditoria ---------------------------------------------------------------------------------

export const ROTULO_ACAO = {
  DescontoAutorizado: 'Desconto autorizado',
  CupomCancelado: 'Cupom cancelado',
  DiferencaCaixaTratada: 'Diferença de caixa tratada',
  VendaDevolvida: 'Venda devolvida',
  VendaTrocada: 'Venda trocada',
};

async function montarAuditoria(conteudo) {
  const inicio = elemento('input', { id: 'auditoria-inicio', type: 'text', placeholder: 'DD/MM/AAAA' });
  const fim = elemento('input', { id: 'auditoria-fim', type: 'text', placeholder: 'DD/MM/AAAA' });
  const acao = elemento('select', { id: 'auditoria-acao' }, elemento('option', { value: '', texto: 'Todas as ações' }));
  const filtrar = elemento('button', { type: 'submit', id: 'auditoria-filtrar', classe: 'botao', texto: 'Filtrar' });
  const erro = elemento('p', { id: 'auditoria-erro', classe: 'mensagem-erro', hidden: true });
  const corpo = elemento('div', { id: 'auditoria-corpo' });
  const campo = (rotulo, el) => elemento('label', { classe: 'filtro-campo' }, elemento('span', { texto: rotulo }), el);
  const form = elemento('form', { id: 'auditoria-filtros', classe: 'cartao cartao-secao filtros-linha' },
    campo('De', inicio), campo('Até', fim), campo('Ação', acao), filtrar);
  conteudo.append(cabecalho('Auditoria', 'Ações sensíveis registradas nos PDVs (descontos, cancelamentos, diferenças de caixa).'),
    form, erro, corpo);

  const carregar = async () => {
    erro.hidden = true;
    const di = dataISO(inicio.value);
    const df = dataISO(fim.value);
    if (di === null || df === null) {
      erro.textContent = 'Data inválida (use DD/MM/AAAA).';
      erro.hidden = false;
      return;
    }
    const r = await chamarSeguro(api.auditoria(di, df, acao.value));
    if (!r.ok) {
      if (!respostaOk(r) && !r.sem_permissao && !r.requer_login) {
        erro.textContent = mensagemDeErro(r);
        erro.hidden = false;
      }
      return;
    }
    if (acao.options.length === 1) {
      for (const a of r.acoes) acao.append(elemento('option', { value: a, texto: ROTULO_ACAO[a] || a }));
    }
    const contagens = Object.entries(r.por_acao).map(([a, n]) => selo(`${ROTULO_ACAO[a] || a}: ${n}`, 'inativo'));
    corpo.replaceChildren(
      elemento('p', { id: 'auditoria-total', classe: 'auditoria-total' }, `${r.total} registro(s) `, ...contagens),
      tabela('tabela-auditoria', [
        ['Data e hora', (l) => dataHoraBR(l.data_hora)],
        ['Ação', (l) => ROTULO_ACAO[l.acao] || l.acao, 'col-principal'],
        ['Operador', (l) => l.usuario_nome],
        ['Autorizado por', (l) => l.autorizado_por_nome],
        ['Terminal', (l) => l.terminal],
        ['Documento', (l) => l.documento],
        ['Descrição', (l) => l.descricao],
        ['Valor', (l) => (l.valor === null ? '—' : moeda(l.valor)), 'numero'],
      ], r.linhas, { vazio: 'Nenhum registro no período.' }));
  };
  form.addEventListener('submit', (e) => { e.preventDefault(); ocupado(filtrar, 'Filtrando…', carregar); });
  await carregar();
}

registrarTela({ id: 'auditoria', titulo: 'Auditoria', grupo: 'Sistema', acao: 'auditoria', montar: (c) => montarAuditoria(c) });

// ---- Resumo do computador ----------------------------------------------------------------------

async function montarComputador(conteudo) {
  const corpo = elemento('dl', { id: 'computador-resumo', classe: 'cartao cartao-resumo' });
  conteudo.append(cabecalho('Resumo do computador', 'Nome, rede, sistema operacional, disco e memória desta máquina.'), corpo);
  const r = await chamarSeguro(api.resumo_computador());
  if (!r.ok) return erroNa(corpo, r);
  const gb = (v) => numero(v, 1, 1) + ' GB';
  const uso = (x) => `${gb(x.usado_gb)} usados de ${gb(x.total_gb)} (${numero(x.percentual_usado, 1, 1)}%) — ${gb(x.livre_gb)} livres`;
  const item = (chave, rotulo, valor) => elemento('div', { classe: 'resumo-item', 'data-item': chave },
    elemento('dt', { texto: rotulo }), elemento('dd', { texto: valor }));
  corpo.append(
    item('computador', 'Computador', r.computador),
    item('rede', 'Rede', r.rede),
    item('sistema_operacional', 'Sistema operacional', r.sistema_operacional),
    item('disco', 'Disco ' + r.disco.unidade, uso(r.disco)),
    item('memoria', 'Memória', uso(r.memoria)));
}

registrarTela({ id: 'computador', titulo: 'Resumo do computador', grupo: 'Sistema', montar: (c) => montarComputador(c) });

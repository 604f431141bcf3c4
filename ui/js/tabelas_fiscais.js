// Tabelas fiscais: a busca de CFOP (qualquer operador logado) e a tabela IBPT (estado, importação
// do CSV do IBPT com a aplicação aos produtos e reaplicação), com o resumo do que o sistema fez.
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { elemento, ocupado } from './dom.js';
import { registrarTela } from './telas.js';

const titulo = (texto, sub) => elemento('div', { classe: 'pagina-titulo' },
  elemento('h1', { id: 'tela-titulo', texto }), elemento('p', { classe: 'subtitulo', texto: sub }));
const cartao = (...filhos) => elemento('section', { classe: 'cartao cartao-secao fiscal-secao' }, ...filhos);
const simNao = (v) => (v ? 'Sim' : 'Não');
const TIPO = { Entrada: 'Entrada', Saida: 'Saída' };

function montarCfops(conteudo) {
  const filtro = elemento('input', { type: 'search', id: 'cfop-filtro', placeholder: 'Código ou descrição' });
  const tipo = elemento('select', { id: 'cfop-tipo' },
    elemento('option', { value: '', texto: 'Entrada e saída' }),
    elemento('option', { value: 'Entrada', texto: 'Entrada' }),
    elemento('option', { value: 'Saida', texto: 'Saída' }));
  const corpo = elemento('tbody', { id: 'cfop-linhas' });
  const total = elemento('p', { id: 'cfop-total', classe: 'subtitulo' });
  let pedido = 0;
  async function buscar() {
    const meu = ++pedido;
    const r = await chamarSeguro(api.buscar_cfops(filtro.value, tipo.value));
    if (meu !== pedido || !respostaOk(r, { avisarErro: true })) return;
    corpo.replaceChildren(...r.cfops.map((c) => elemento('tr', { 'data-codigo': c.codigo },
      elemento('td', { texto: c.codigo }), elemento('td', { texto: c.descricao }),
      elemento('td', { texto: TIPO[c.tipo] || c.tipo }), elemento('td', { texto: c.escopo }),
      elemento('td', { texto: simNao(c.gera_estoque) }), elemento('td', { texto: simNao(c.gera_financeiro) }))));
    total.textContent = r.cfops.length === 1 ? '1 CFOP' : r.cfops.length + ' CFOPs';
  }
  filtro.addEventListener('input', buscar);
  tipo.addEventListener('change', buscar);
  conteudo.append(
    titulo('CFOP', 'Códigos fiscais de operação ativos. Use o código exato da tabela nas notas.'),
    cartao(elemento('div', { classe: 'barra-filtros' }, filtro, tipo), total,
      elemento('div', { classe: 'tabela-caixa' }, elemento('table', { classe: 'tabela' },
        elemento('thead', {}, elemento('tr', {}, ...['Código', 'Descrição', 'Tipo', 'Escopo', 'Estoque', 'Financeiro']
          .map((t) => elemento('th', { texto: t })))), corpo))));
  buscar();
}

// O resumo da aplicação aos produtos, em frases.
function resumoAplicacao(p) {
  return [
    p.produtos + ' produtos ativos',
    p.atualizados + ' atualizados',
    p.sem_ncm + ' sem NCM',
    p.sem_tabela + ' com NCM fora da tabela',
  ].join(' · ');
}

async function montarIbpt(conteudo) {
  const estado = elemento('div', { id: 'ibpt-estado' });
  const resultado = elemento('div', { id: 'ibpt-resultado', 'aria-live': 'polite' });
  const uf = elemento('input', { id: 'ibpt-uf', maxlength: '2', size: '3', placeholder: 'SP' });
  async function mostrarEstado() {
    const e = await chamarSeguro(api.estado_tabelas_fiscais());
    if (!respostaOk(e, { avisarErro: true })) return;
    estado.replaceChildren(
      elemento('p', { 'data-campo': 'ibpt_registros', texto: 'Linhas da tabela IBPT: ' + e.ibpt_registros }),
      elemento('p', { 'data-campo': 'ibpt_ufs', texto: 'UFs: ' + (e.ibpt_ufs.length ? e.ibpt_ufs.join(', ') : '—') }),
      elemento('p', { 'data-campo': 'ibpt_versao', texto: 'Versão: ' + (e.ibpt_versao || '—') }),
      elemento('p', { 'data-campo': 'cfops', texto: 'CFOPs cadastrados: ' + e.cfops }));
  }
  function mostrar(tipo, ...linhas) {
    resultado.dataset.tipo = tipo;
    resultado.replaceChildren(...linhas.map((t) => elemento('p', { classe: tipo === 'erro' ? 'mensagem-erro' : '', texto: t })));
  }
  const importar = elemento('button', { id: 'ibpt-importar', classe: 'botao botao-primario', texto: 'Importar CSV do IBPT…' });
  importar.addEventListener('click', () => ocupado(importar, 'Importando…', async () => {
    const r = await chamarSeguro(api.importar_ibpt('', uf.value));
    if (r && r.cancelado) return;
    if (!r || !r.ok) return mostrar('erro', mensagemDeErro(r));
    mostrar('sucesso',
      r.importados + ' linhas importadas, ' + r.substituidos + ' substituídas (UF ' + (r.ufs.filter(Boolean).join(', ') || 'sem UF') +
        (r.versao ? ', versão ' + r.versao : '') + ').',
      'Produtos: ' + resumoAplicacao(r.produtos) + '.');
    avisar('Tabela IBPT importada.', 'sucesso');
    mostrarEstado();
  }));
  const aplicar = elemento('button', { id: 'ibpt-aplicar', classe: 'botao', texto: 'Reaplicar aos produtos' });
  aplicar.addEventListener('click', () => ocupado(aplicar, 'Aplicando…', async () => {
    const r = await chamarSeguro(api.aplicar_ibpt(uf.value));
    if (!r || !r.ok) return mostrar('erro', mensagemDeErro(r));
    mostrar('sucesso', 'Produtos: ' + resumoAplicacao(r) + '.');
  }));
  conteudo.append(
    titulo('Tabela IBPT', 'Carga tributária aproximada por NCM, impressa nos documentos de venda. Baixe o CSV da sua UF no site do IBPT a cada trimestre.'),
    cartao(estado),
    cartao(elemento('label', { for: 'ibpt-uf', texto: 'UF (quando o arquivo não traz): ' }), uf,
      elemento('div', { classe: 'form-acoes' }, importar, aplicar), resultado));
  await mostrarEstado();
}

registrarTela({ id: 'cfops', titulo: 'CFOP', grupo: 'Fiscal', montar: (c) => montarCfops(c) });
registrarTela({ id: 'ibpt', titulo: 'Tabela IBPT', grupo: 'Fiscal', acao: 'diagnostico_fiscal', montar: (c) => montarIbpt(c) });

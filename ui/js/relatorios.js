// Tela dos relatórios: a escolha do relatório (a lista vem do sistema, só os que o operador pode
// abrir), o período, a tabela com as colunas tipadas que o sistema manda e os totais, e o botão
// Exportar da listagem. A página não conhece nenhum relatório: desenha o que vier.
import { api, mensagemDeErro } from './api.js';
import { chamarSeguro, respostaOk } from './avisos.js';
import { elemento, ocupado } from './dom.js';
import { botaoExportar } from './exportar.js';
import { dataBR, dataHoraBR, dataISO, moeda, numero } from './formato.js';
import { telaPermitida } from './menu.js';
import { cabecalho, cartaoNumero, tabela } from './sistema.js';
import { registrarTela } from './telas.js';

const CHAVES = ['dre', 'estoque', 'faturamento', 'vendas', 'servicos', 'mov_estoque', 'curva_abc', 'doc_fiscais', 'nfse_iss'];
const SEM_PERIODO = ['estoque'];

// O texto de um valor pelo tipo da coluna (ou do total). Inteiro na tabela é número de documento
// ou contagem curta e sai sem milhar ("9001"); nos totais, contagem com milhar ("1.250").
export function formatarValor(valor, tipo, { milhar = false } = {}) {
  if (valor === null || valor === undefined) return '';
  switch (tipo) {
    case 'moeda': return moeda(valor);
    case 'decimal': return numero(valor, 0, 3);
    case 'percentual': return numero(valor, 2, 2) + '%';
    case 'inteiro': return milhar ? numero(valor, 0, 0) : String(valor);
    case 'data': return String(valor).includes('T') ? dataHoraBR(valor) : dataBR(valor);
    default: return String(valor);
  }
}

const alinhado = (tipo) => (['moeda', 'decimal', 'percentual', 'inteiro'].includes(tipo) ? 'numero' : null);
const hojeUTC = () => new Date().toISOString().slice(0, 10);

async function montarRelatorios(conteudo, { status }) {
  const escolha = elemento('select', { id: 'relatorio-chave' });
  const inicio = elemento('input', { id: 'relatorio-inicio', type: 'text', placeholder: 'DD/MM/AAAA', value: dataBR(hojeUTC().slice(0, 8) + '01') });
  const fim = elemento('input', { id: 'relatorio-fim', type: 'text', placeholder: 'DD/MM/AAAA', value: dataBR(hojeUTC()) });
  const gerar = elemento('button', { type: 'submit', id: 'relatorio-gerar', classe: 'botao botao-primario', texto: 'Gerar' });
  const erro = elemento('p', { id: 'relatorio-erro', classe: 'mensagem-erro', hidden: true });
  const corpo = elemento('div', { id: 'relatorio-corpo' });
  const campo = (rotulo, el) => elemento('label', { classe: 'filtro-campo' }, elemento('span', { texto: rotulo }), el);
  const campoInicio = campo('De', inicio);
  const campoFim = campo('Até', fim);
  const form = elemento('form', { id: 'relatorio-filtros', classe: 'cartao cartao-secao filtros-linha' },
    campo('Relatório', escolha), campoInicio, campoFim, gerar);
  conteudo.append(cabecalho('Relatórios', 'Vendas, faturamento, estoque, documentos fiscais e a DRE do período.'), form, erro, corpo);

  const lista = await chamarSeguro(api.listar_relatorios());
  if (!respostaOk(lista, { avisarErro: true })) return;
  for (const r of lista.relatorios.filter((x) => telaPermitida({ acao: 'relatorio:' + x.chave }, status)))
    escolha.append(elemento('option', { value: r.chave, texto: r.rotulo }));
  const semPeriodo = () => SEM_PERIODO.includes(escolha.value);
  const ajustarPeriodo = () => { campoInicio.hidden = campoFim.hidden = semPeriodo(); };
  escolha.addEventListener('change', () => { ajustarPeriodo(); corpo.replaceChildren(); });
  ajustarPeriodo();

  const mostrarErro = (texto) => { erro.textContent = texto; erro.hidden = !texto; };
  const carregar = async () => {
    mostrarErro('');
    const di = dataISO(inicio.value);
    const df = dataISO(fim.value);
    if (!semPeriodo() && (di === null || df === null)) return mostrarErro('Data inválida (use DD/MM/AAAA).');
    const r = await chamarSeguro(api.gerar_relatorio(escolha.value, semPeriodo() ? '' : di, semPeriodo() ? '' : df));
    if (!r.ok) {
      if (!r.requer_login) mostrarErro(mensagemDeErro(r));
      return;
    }
    const periodo = semPeriodo() ? 'posição atual' : `${inicio.value || 'início do mês'} a ${fim.value || 'hoje'}`;
    const titulo = `${r.titulo} — ${periodo}`;
    const colunas = r.colunas.map((c) => [c.rotulo, (l) => formatarValor(l[c.nome], c.tipo), alinhado(c.tipo)]);
    corpo.replaceChildren(
      elemento('div', { classe: 'relatorio-cabecalho' },
        elemento('h2', { id: 'relatorio-titulo', texto: titulo }),
        botaoExportar({
          titulo,
          colunas: () => r.colunas,
          linhas: () => r.linhas.map((l) => r.colunas.map((c) => formatarValor(l[c.nome], c.tipo))),
        })),
      tabela('tabela-relatorio', colunas, r.linhas, {
        vazio: 'Nada no período.',
        linhaClasse: (l) => (l.destaque ? 'destaque' : null),
      }),
      elemento('div', { id: 'relatorio-totais', classe: 'painel-numeros relatorio-totais' },
        ...r.totais.map((t, i) => cartaoNumero('relatorio-total-' + i, t.rotulo, formatarValor(t.valor, t.tipo, { milhar: true })))));
  };
  form.addEventListener('submit', (e) => { e.preventDefault(); ocupado(gerar, 'Gerando…', carregar); });
  if (!escolha.options.length) mostrarErro('Nenhum relatório liberado para o seu grupo de permissões.');
}

registrarTela({
  id: 'relatorios',
  titulo: 'Relatórios',
  grupo: 'Relatórios',
  acao: CHAVES.map((k) => 'relatorio:' + k),
  montar: (c, contexto) => montarRelatorios(c, contexto),
});

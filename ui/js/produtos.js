// Produtos e estoque: a lista e o formulário saem de esquema_produto, como nos cadastros; cada
// linha tem entrada e ajuste de estoque e o histórico de movimentações do produto.
import { api } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { elemento } from './dom.js';
import { botaoExportar } from './exportar.js';
import { dataHoraBR, moeda, numero, numeroParaPonto } from './formato.js';
import { abrirFormulario } from './formulario.js';
import { montarLista } from './lista.js';
import { montarPainel, mostrarPainel } from './painel.js';
import { registrarTela } from './telas.js';

const TIPOS_MOVIMENTO = { Entrada: 'Entrada', Saida: 'Saída', Ajuste: 'Ajuste' };

// Colunas das movimentações: o mesmo texto vai à tabela e ao arquivo exportado.
function colunasMovimentacoes(comProduto) {
  return [
    { rotulo: 'Data', tipo: 'data', texto: (m) => dataHoraBR(m.data) },
    comProduto ? { rotulo: 'Produto', tipo: 'texto', texto: (m) => m.produto } : null,
    { rotulo: 'Tipo', tipo: 'texto', texto: (m) => TIPOS_MOVIMENTO[m.tipo] || m.tipo },
    { rotulo: 'Quantidade', tipo: 'decimal', texto: (m) => numero(m.quantidade, 0, 4) },
    { rotulo: 'Estoque após', tipo: 'decimal', texto: (m) => numero(m.estoque_apos, 0, 4) },
    { rotulo: 'Motivo', tipo: 'texto', texto: (m) => m.motivo || '' },
  ].filter(Boolean);
}

function tabelaMovimentacoes(movimentos, colunas) {
  if (!movimentos.length) return elemento('p', { classe: 'lista-vazia-texto', texto: 'Nenhuma movimentação registrada.' });
  const classe = (c) => (c.tipo === 'decimal' ? 'numero' : (c.tipo === 'data' ? 'sem-quebra' : null));
  return elemento('div', { classe: 'tabela-caixa' }, elemento('table', { classe: 'tabela', id: 'tabela-movimentacoes' },
    elemento('thead', {}, elemento('tr', {}, ...colunas.map((c) => elemento('th', { classe: classe(c), texto: c.rotulo })))),
    elemento('tbody', {}, ...movimentos.map((m) => elemento('tr', {},
      ...colunas.map((c) => elemento('td', { classe: classe(c), texto: c.texto(m) })))))));
}

function exportarMovimentacoes(titulo, movimentos, colunas) {
  return botaoExportar({ titulo, colunas: () => colunas, linhas: () => movimentos.map((m) => colunas.map((c) => c.texto(m))) });
}

// Entrada (soma ao estoque) ou ajuste (o estoque passa a ser o informado), com motivo.
function movimentar(tipo) {
  return (produto, recarregar) => abrirFormulario({
    titulo: (tipo === 'entrada' ? 'Entrada de estoque: ' : 'Ajuste de estoque: ') + produto.descricao,
    subtitulo: `Estoque atual: ${numero(produto.estoque, 0, 4)} ${produto.unidade || ''}`.trim(),
    campos: [
      { nome: 'quantidade', rotulo: tipo === 'entrada' ? 'Quantidade que entrou' : 'Novo estoque', tipo: 'decimal', obrigatorio: true },
      { nome: 'motivo', rotulo: 'Motivo', tipo: 'texto', largura: 2 },
    ],
    textoSalvar: tipo === 'entrada' ? 'Registrar entrada' : 'Ajustar estoque',
    // A quantidade vai com ponto decimal: "1.234,5" digitado chega como 1234.5.
    salvar: (d) => (tipo === 'entrada'
      ? api.registrar_entrada(produto.id, numeroParaPonto(d.quantidade), d.motivo)
      : api.ajustar_estoque(produto.id, numeroParaPonto(d.quantidade), d.motivo)),
    aoSalvar: () => { avisar(tipo === 'entrada' ? 'Entrada registrada.' : 'Estoque ajustado.', 'sucesso'); recarregar(); },
  });
}

let esquema = null;

// Busca dentro da lista de abaixo do mínimo, que o sistema manda inteira: descrição ou código,
// sem diferença de caixa nem de acento, como a busca do sistema.
const semAcento = (t) => String(t || '').normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
function contem(produto, filtro) {
  const f = semAcento(filtro);
  return [produto.descricao, produto.codigo_barras, produto.codigo].some((v) => semAcento(v).includes(f));
}

registrarTela({
  id: 'produtos',
  titulo: 'Produtos',
  grupo: 'Cadastros',
  acao: 'cadastro:produtos',
  async montar(conteudo) {
    if (!esquema || !esquema.ok) esquema = await chamarSeguro(api.esquema_produto());
    if (!respostaOk(esquema, { avisarErro: true })) return;
    const campos = esquema.campos;
    // As colunas (rótulo e tipo de cada uma, o estoque inclusive) vêm do esquema.
    const colunas = esquema.colunas;
    // "Abaixo do mínimo": a lista passa a ser a dos produtos ativos com estoque abaixo do mínimo
    // (a mesma conta do painel), e a busca filtra dentro dela.
    const abaixo = elemento('input', { id: 'lista-abaixo-minimo', type: 'checkbox' });
    const interruptorAbaixo = elemento('label', { classe: 'interruptor' }, abaixo, elemento('span', { classe: 'interruptor-trilho' }),
      elemento('span', { classe: 'interruptor-texto', texto: 'Abaixo do mínimo' }));
    const lista = montarLista(conteudo, {
      titulo: 'Gerenciar Produtos',
      get tituloExportacao() { return abaixo.checked ? 'Produtos abaixo do mínimo' : 'Produtos'; },
      extrasBarra: [interruptorAbaixo],
      singular: 'Produto',
      campoRotulo: 'descricao',
      campos,
      colunas,
      // Dezenas de milhares de produtos: o sistema manda só a página à vista (e tudo ao exportar).
      paginada: true,
      listar: async (filtro, inativos, pagina) => {
        if (!abaixo.checked) {
          const r = await api.listar_produtos(filtro, inativos, pagina ? pagina.limite : null, pagina ? pagina.deslocamento : 0);
          return r && r.ok ? { ...r, registros: r.produtos || [] } : r;
        }
        // A lista de abaixo do mínimo vem inteira (é curta): a busca e a página são feitas aqui.
        const r = await api.produtos_abaixo_minimo();
        if (!r || !r.ok) return r;
        const produtos = (r.produtos || []).filter((p) => !filtro || contem(p, filtro));
        const registros = pagina ? produtos.slice(pagina.deslocamento, pagina.deslocamento + pagina.limite) : produtos;
        return { ...r, registros, total: produtos.length };
      },
      obter: async (id) => {
        const r = await api.obter_produto(id);
        return r && r.ok ? { ...r, registro: r.produto } : r;
      },
      salvar: (dados) => api.salvar_produto(dados),
      definirAtivo: (id, ativo) => api.definir_ativo(id, ativo),
      excluir: (id) => api.excluir_produto(id),
      acoesLinha: [
        { rotulo: 'Entrada', classe: 'acao-entrada', executar: movimentar('entrada') },
        { rotulo: 'Ajuste', classe: 'acao-ajuste', executar: movimentar('ajuste') },
        { rotulo: 'Histórico', classe: 'acao-historico', executar: (p) => abrirHistorico(p) },
      ],
    });
    abaixo.addEventListener('change', () => lista.recarregar({ primeiraPagina: true }));
  },
});

async function abrirHistorico(produto) {
  const r = await chamarSeguro(api.listar_movimentacoes(produto.id));
  if (!respostaOk(r, { avisarErro: true })) return;
  const movimentos = r.movimentacoes || [];
  const colunas = colunasMovimentacoes(false);
  const titulo = 'Histórico de estoque: ' + produto.descricao;
  const botaoFechar = elemento('button', { type: 'button', classe: 'botao botao-secundario', texto: 'Fechar' });
  const { fundo, painel, botaoFechar: xis } = montarPainel({
    id: 'painel-historico', classe: 'painel-largo', titulo,
    subtitulo: `Estoque atual: ${numero(produto.estoque, 0, 4)} · Preço ${moeda(produto.preco)}`,
    corpo: elemento('div', { classe: 'painel-corpo' }, tabelaMovimentacoes(movimentos, colunas)),
    rodape: [movimentos.length ? exportarMovimentacoes(titulo, movimentos, colunas) : null, botaoFechar].filter(Boolean),
  });
  const fechar = mostrarPainel(fundo, { aoEsc: () => fechar() });
  botaoFechar.addEventListener('click', fechar);
  xis.addEventListener('click', fechar);
  botaoFechar.focus();
  return painel;
}

registrarTela({
  id: 'movimentacoes_estoque',
  titulo: 'Movimentações de estoque',
  grupo: 'Movimentações',
  async montar(conteudo) {
    conteudo.append(elemento('div', { classe: 'pagina-titulo' },
      elemento('h1', { id: 'tela-titulo', texto: 'Movimentações de estoque' }),
      elemento('p', { classe: 'subtitulo', texto: 'As 200 movimentações mais recentes de todos os produtos.' })));
    const r = await chamarSeguro(api.listar_movimentacoes());
    if (!respostaOk(r, { avisarErro: true })) return;
    const movimentos = r.movimentacoes || [];
    const colunas = colunasMovimentacoes(true);
    if (movimentos.length) {
      conteudo.append(elemento('div', { classe: 'barra-lista' },
        exportarMovimentacoes('Movimentações de estoque', movimentos, colunas)));
    }
    conteudo.append(tabelaMovimentacoes(movimentos, colunas));
  },
});


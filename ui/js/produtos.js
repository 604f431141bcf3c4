// Produtos e estoque: a lista e o formulário saem de esquema_produto, como nos cadastros; cada
// linha tem entrada e ajuste de estoque e o histórico de movimentações do produto.
import { api } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { elemento } from './dom.js';
import { dataHoraBR, moeda, numero, numeroParaPonto } from './formato.js';
import { abrirFormulario } from './formulario.js';
import { montarLista } from './lista.js';
import { registrarTela } from './telas.js';

const ROTULOS_COLUNAS = {
  estoque: { rotulo: 'Estoque', tipo: 'decimal' },
  codigo_barras: { rotulo: 'Código de barras' },
  preco: { rotulo: 'Preço', tipo: 'moeda' },
};

const TIPOS_MOVIMENTO = { Entrada: 'Entrada', Saida: 'Saída', Ajuste: 'Ajuste' };

function tabelaMovimentacoes(movimentos, comProduto) {
  if (!movimentos.length) return elemento('p', { classe: 'lista-vazia-texto', texto: 'Nenhuma movimentação registrada.' });
  return elemento('div', { classe: 'tabela-caixa' }, elemento('table', { classe: 'tabela', id: 'tabela-movimentacoes' },
    elemento('thead', {}, elemento('tr', {},
      elemento('th', { texto: 'Data' }),
      comProduto ? elemento('th', { texto: 'Produto' }) : null,
      elemento('th', { texto: 'Tipo' }),
      elemento('th', { classe: 'numero', texto: 'Quantidade' }),
      elemento('th', { classe: 'numero', texto: 'Estoque após' }),
      elemento('th', { texto: 'Motivo' }))),
    elemento('tbody', {}, ...movimentos.map((m) => elemento('tr', {},
      elemento('td', { texto: dataHoraBR(m.data) }),
      comProduto ? elemento('td', { texto: m.produto }) : null,
      elemento('td', { texto: TIPOS_MOVIMENTO[m.tipo] || m.tipo }),
      elemento('td', { classe: 'numero', texto: numero(m.quantidade, 0, 4) }),
      elemento('td', { classe: 'numero', texto: numero(m.estoque_apos, 0, 4) }),
      elemento('td', { texto: m.motivo || '' }))))));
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

registrarTela({
  id: 'produtos',
  titulo: 'Produtos',
  grupo: 'Cadastros',
  acao: 'cadastro:produtos',
  async montar(conteudo) {
    if (!esquema || !esquema.ok) esquema = await chamarSeguro(api.esquema_produto());
    if (!respostaOk(esquema, { avisarErro: true })) return;
    const campos = esquema.campos;
    const colunas = esquema.colunas.map((nome) => ({ nome, ...(ROTULOS_COLUNAS[nome] || {}) }));
    montarLista(conteudo, {
      titulo: 'Gerenciar Produtos',
      singular: 'Produto',
      campoRotulo: 'descricao',
      campos,
      colunas,
      listar: async (filtro, inativos) => {
        const r = await api.listar_produtos(filtro, inativos);
        return r && r.ok ? { ...r, registros: r.produtos || [] } : r;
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
  },
});

async function abrirHistorico(produto) {
  const r = await chamarSeguro(api.listar_movimentacoes(produto.id));
  if (!respostaOk(r, { avisarErro: true })) return;
  const fundo = elemento('div', { classe: 'painel-fundo' });
  const fechar = () => {
    fundo.remove();
    document.body.classList.remove('com-painel');
    document.removeEventListener('keydown', tecla);
  };
  const tecla = (e) => { if (e.key === 'Escape') fechar(); };
  fundo.append(elemento('div', { classe: 'painel painel-largo', role: 'dialog', 'aria-modal': 'true', id: 'painel-historico' },
    elemento('header', { classe: 'painel-cabecalho' },
      elemento('div', {}, elemento('h2', { texto: 'Histórico de estoque: ' + produto.descricao }),
        elemento('p', { classe: 'subtitulo', texto: `Estoque atual: ${numero(produto.estoque, 0, 4)} · Preço ${moeda(produto.preco)}` })),
      elemento('button', { type: 'button', classe: 'botao-icone painel-fechar', 'aria-label': 'Fechar', texto: '×', aoClick: fechar })),
    elemento('div', { classe: 'painel-corpo' }, tabelaMovimentacoes(r.movimentacoes || [], false)),
    elemento('footer', { classe: 'painel-rodape' },
      elemento('button', { type: 'button', classe: 'botao botao-secundario', texto: 'Fechar', aoClick: fechar }))));
  document.addEventListener('keydown', tecla);
  document.addEventListener('quelta:requer-login', fechar, { once: true });
  document.body.classList.add('com-painel');
  (document.querySelector('#tela-sistema') || document.body).append(fundo);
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
    conteudo.append(tabelaMovimentacoes(r.movimentacoes || [], true));
  },
});


// Importação do XML de NF-e do fornecedor, na lista das notas de entrada. "Importar XML…" abre o
// diálogo de abrir do sistema e mostra a prévia que o sistema leu do arquivo: o fornecedor (o já
// cadastrado com o mesmo CPF/CNPJ, ou o que será criado), os itens com o produto casado pelo
// código de barras (ou a marca de que ficam sem produto) e os totais. Confirmar grava a nota em
// Rascunho e a abre; o estoque só entra quando ela for escriturada. Rótulos e colunas vêm do
// esquema das notas de entrada.
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { acrescentarNaLista } from './documentos.js';
import { elemento, ocupado } from './dom.js';
import { dataBR, documento, moeda, numero, percentual } from './formato.js';
import { montarPainel, mostrarPainel } from './painel.js';

const NUMERICOS = new Set(['moeda', 'percentual', 'decimal', 'inteiro']);

function valorDe(campo, v) {
  if (v === null || v === undefined || v === '') return '';
  switch (campo.tipo) {
    case 'moeda': return moeda(v);
    case 'percentual': return percentual(v);
    case 'decimal': return numero(v, 0, 4);
    case 'data': return dataBR(v);
    default: return String(v);
  }
}

// O campo do esquema pelo nome; a coluna do total do item, que a grade não edita, é moeda.
const campoDe = (campos, nome) => campos.find((c) => c.nome === nome) || { nome, rotulo: 'Total', tipo: 'moeda' };

function mostrarPrevia({ esquema, recarregar, abrir }, caminho, nota) {
  const rotulo = (nome) => campoDe(esquema.campos, nome).rotulo;
  const linha = (nome, texto, id) => elemento('p', { classe: 'xml-linha', 'data-campo': id || nome },
    elemento('span', { classe: 'xml-rotulo', texto: rotulo(nome) + ': ' }), elemento('span', { texto }));

  const f = nota.fornecedor;
  const fornecedor = f
    ? elemento('p', { classe: 'xml-linha', id: 'xml-fornecedor' },
      elemento('span', { classe: 'xml-rotulo', texto: rotulo('fornecedor_id') + ': ' }),
      elemento('span', { texto: f.nome + (f.documento ? ' — ' + documento(f.documento) : '') + ' ' }),
      elemento('span', { classe: 'selo ' + (f.novo ? 'selo-alerta' : 'selo-ativo'), texto: f.novo ? 'Novo cadastro' : 'Já cadastrado' }))
    : elemento('p', { classe: 'xml-linha', id: 'xml-fornecedor', texto: rotulo('fornecedor_id') + ': — (o XML não traz o emitente)' });

  // Colunas: o produto casado e as colunas da grade de itens do esquema.
  const campoProduto = campoDe(esquema.campos_item, 'produto_id');
  const colunas = esquema.colunas_item.map((n) => campoDe(esquema.campos_item, n));
  const corpoItens = elemento('tbody', { id: 'xml-itens' }, ...nota.itens.map((it) => elemento('tr', { 'data-sequencia': it.sequencia },
    elemento('td', { classe: 'xml-produto' }, it.produto
      ? elemento('span', { texto: it.produto })
      : elemento('span', { classe: 'selo selo-inativo', texto: 'Sem cadastro' + (it.codigo_barras ? ' (' + it.codigo_barras + ')' : '') })),
    ...colunas.map((c) => elemento('td', { classe: NUMERICOS.has(c.tipo) ? 'numero' : null, texto: valorDe(c, it[c.nome]) })))));

  const casados = nota.itens.filter((it) => it.produto).length;
  const totais = elemento('div', { id: 'xml-totais', classe: 'xml-totais' },
    ...['valor_produtos', 'valor_desconto', 'valor_total'].map((n) => linha(n, moeda(nota[n]))));
  const aviso = nota.duplicada !== null
    ? elemento('p', { id: 'xml-duplicada', classe: 'mensagem-erro', role: 'alert',
      texto: `Esta NF-e já foi importada (nota ${nota.duplicada}). Não será importada de novo.` })
    : null;
  const erro = elemento('p', { id: 'xml-erro', classe: 'mensagem-erro', role: 'alert', hidden: true });

  const corpo = elemento('div', { classe: 'painel-corpo' }, aviso, erro,
    elemento('section', { classe: 'form-secao' },
      linha('numero', nota.numero || '—'), linha('serie', nota.serie || '—'), linha('chave', nota.chave || '—'),
      linha('data_emissao', dataBR(nota.data_emissao)), linha('natureza', nota.natureza || '—'), fornecedor),
    elemento('section', { classe: 'form-secao' },
      elemento('h3', { classe: 'form-secao-titulo',
        texto: `Itens (${nota.itens.length}; ${casados} com produto cadastrado)` }),
      elemento('div', { classe: 'tabela-caixa' }, elemento('table', { classe: 'tabela tabela-compacta', id: 'xml-tabela' },
        elemento('thead', {}, elemento('tr', {}, elemento('th', { texto: campoProduto.rotulo }),
          ...colunas.map((c) => elemento('th', { classe: NUMERICOS.has(c.tipo) ? 'numero' : null, texto: c.rotulo })))),
        corpoItens))),
    totais);

  const confirmar = elemento('button', { type: 'button', id: 'xml-confirmar', classe: 'botao botao-primario',
    texto: 'Importar nota', disabled: nota.duplicada !== null ? true : null });
  const cancelar = elemento('button', { type: 'button', id: 'xml-cancelar', classe: 'botao botao-secundario', texto: 'Cancelar' });
  const { fundo, botaoFechar } = montarPainel({
    id: 'xml-previa', classe: 'painel-documento', titulo: 'Importar XML da NF-e',
    subtitulo: 'Confira o que será gravado como ' + esquema.singular.toLowerCase() + ' em Rascunho. O estoque entra só quando ela for escriturada.',
    corpo, rodape: [cancelar, confirmar],
  });
  const fechar = mostrarPainel(fundo, { aoEsc: () => fechar() });
  for (const b of [cancelar, botaoFechar]) b.addEventListener('click', () => fechar());
  confirmar.addEventListener('click', () => ocupado(confirmar, 'Importando…', async () => {
    const r = await chamarSeguro(api.importar_xml(caminho));
    if (!respostaOk(r)) {
      if (!r.sem_permissao && !r.requer_login) { erro.textContent = mensagemDeErro(r); erro.hidden = false; }
      return;
    }
    fechar();
    avisar(`NF-e ${r.numero || 'sem número'} importada: ${r.itens} ${r.itens === 1 ? 'item' : 'itens'}, ${moeda(r.total)}, fornecedor ${r.fornecedor}.`, 'sucesso');
    await recarregar();
    abrir(r.id);
  }));
  confirmar.focus();
}

acrescentarNaLista('notas_entrada', (contexto) => {
  const botao = elemento('button', { id: 'xml-importar', type: 'button', classe: 'botao botao-secundario', texto: 'Importar XML…' });
  botao.addEventListener('click', () => ocupado(botao, 'Lendo o XML…', async () => {
    const r = await chamarSeguro(api.previsualizar_xml(''));
    if (!r || r.cancelado) return;
    if (!respostaOk(r, { avisarErro: true })) return;
    mostrarPrevia(contexto, r.caminho, r.nota);
  }));
  return botao;
});

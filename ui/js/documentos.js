// Telas dos documentos (orçamentos, pedidos, ordens de serviço e de faturamento), montadas do
// esquema que o sistema manda (esquema_documento): lista com filtro de status, período e busca;
// formulário com o cabeçalho, a grade de itens (produto achado por código ou nome), os totais que
// o sistema recalcula enquanto o usuário digita e os botões das ações permitidas no status atual.
// Documento em status travado abre só para leitura. Também a lista das vendas do PDV.
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { agruparPor, criarCampo, ErroCampo, novasFontes } from './campos.js';
import { $, elemento, ocupado } from './dom.js';
import { acoesFiscais } from './fiscal_emissao.js';
import { dataBR, dataHoraBR, dataISO, moeda, numero } from './formato.js';
import { botaoImprimir } from './impressao.js';
import { confirmar } from './modal.js';
import { formularioOrdemServico } from './servicos.js';
import { registrarTela } from './telas.js';

// chave do documento, grupo do menu, rótulo do menu.
const DOCUMENTOS_MENU = [
  ['orcamentos', 'Movimentações', 'Orçamentos'],
  ['pedidos', 'Movimentações', 'Pedidos'],
  ['ordens_servico', 'Movimentações', 'Ordens de serviço'],
  ['ordens_faturamento', 'Contratos', 'Ordens de faturamento'],
  ['titulos', 'Financeiro', 'Títulos'],
  ['boletos', 'Financeiro', 'Boletos'],
  ['remessas', 'Financeiro', 'Remessas CNAB'],
  ['notas_entrada', 'Fiscal', 'NF-e de Entrada'],
  // As notas de saída e a NFS-e têm a permissão por modelo e por operação (basta uma).
  ['notas_saida', 'Fiscal', 'NF-e / NFC-e de Saída', ['documento:notas_saida:55', 'documento:notas_saida:65']],
  ['nfse', 'Fiscal', 'NFS-e', ['documento:nfse:Prestado', 'documento:nfse:Tomado']],
  ['cte', 'Fiscal', 'CT-e'],
  ['manifestacoes', 'Fiscal', 'Manifestação do Destinatário'],
];

// Botões a mais na lista de um documento, trazidos por outros módulos (a importação do XML nas
// notas de entrada): criar({ esquema, recarregar, abrir }) devolve o botão.
const extrasDaLista = new Map();
export function acrescentarNaLista(chave, criar) {
  extrasDaLista.set(chave, [...(extrasDaLista.get(chave) || []), criar]);
}

const NUMERICOS = new Set(['moeda', 'percentual', 'decimal', 'inteiro']);
const ehProduto = (c) => c.tipo === 'referencia' && c.referencia === 'produtos';

const esquemas = new Map();
function esquemaDocumento(chave) {
  if (!esquemas.has(chave)) {
    const p = chamarSeguro(api.esquema_documento(chave));
    esquemas.set(chave, p);
    p.then((r) => { if (!r || !r.ok) esquemas.delete(chave); });
  }
  return esquemas.get(chave);
}

function celula(campo, valor, referencias) {
  if (valor === null || valor === undefined || valor === '') return '';
  switch (campo.tipo) {
    case 'moeda': return moeda(valor);
    case 'decimal': return numero(valor, 0, 3);
    case 'data': return dataBR(valor);
    case 'select': {
      const o = (campo.opcoes || []).find((x) => String(x.valor) === String(valor));
      return o ? o.rotulo : String(valor);
    }
    case 'referencia': {
      const i = (referencias.get(campo.referencia) || []).find((x) => String(x.id) === String(valor));
      return i ? i.rotulo : `#${valor}`;
    }
    default: return String(valor);
  }
}

// Campo de uma coluna: o do cabeçalho, ou o total do item (moeda) que a grade mostra sem editar.
const campoDe = (campos, nome) => campos.find((c) => c.nome === nome) || { nome, rotulo: nome === 'total' ? 'Total' : nome, tipo: 'moeda' };

// ---- Lista ----------------------------------------------------------------------------------

async function montarDocumentos(conteudo, chave) {
  const carregando = elemento('p', { classe: 'carregando', texto: 'Carregando…' });
  conteudo.append(carregando);
  const esquema = await esquemaDocumento(chave);
  carregando.remove();
  if (!respostaOk(esquema)) {
    if (!esquema.requer_login) {
      conteudo.append(elemento('p', { classe: 'mensagem-erro', role: 'alert', texto: mensagemDeErro(esquema) }));
    }
    return;
  }
  const fontes = novasFontes();
  const referencias = new Map();
  const colunas = esquema.colunas.map((n) => campoDe(esquema.campos, n));
  const campoStatus = esquema.campos.find((c) => c.nome === esquema.campo_status);
  // O período vale para a primeira data da lista (emissão, abertura, competência).
  const campoData = colunas.find((c) => c.tipo === 'data');
  const estado = { registros: [], pedido: 0 };

  const busca = elemento('input', { id: 'doc-busca', type: 'search', classe: 'busca', placeholder: 'Buscar…', 'aria-label': 'Buscar' });
  const status = elemento('select', { id: 'doc-status', 'aria-label': 'Status' },
    elemento('option', { value: '', texto: 'Todos os status' }),
    ...((campoStatus && campoStatus.opcoes) || []).map((o) => elemento('option', { value: o.valor, texto: o.rotulo })));
  const de = elemento('input', { id: 'doc-de', type: 'text', classe: 'doc-data', placeholder: 'de dd/mm/aaaa', maxlength: 10 });
  const ate = elemento('input', { id: 'doc-ate', type: 'text', classe: 'doc-data', placeholder: 'até dd/mm/aaaa', maxlength: 10 });
  const contador = elemento('p', { classe: 'subtitulo', id: 'lista-contador' });
  const erro = elemento('p', { classe: 'mensagem-erro', id: 'doc-lista-erro', role: 'alert', hidden: true });
  const corpo = elemento('tbody');
  const novo = elemento('button', {
    id: 'doc-novo', type: 'button', classe: 'botao botao-primario', texto: '+ Incluir ' + esquema.singular.toLowerCase(),
  });
  conteudo.append(
    elemento('div', { classe: 'pagina-titulo pagina-titulo-lista' },
      elemento('div', {}, elemento('h1', { id: 'tela-titulo', texto: esquema.titulo }), contador),
      elemento('div', { classe: 'lista-botoes' },
        ...(extrasDaLista.get(chave) || []).map((criar) => criar({ esquema, recarregar, abrir })), novo)),
    elemento('div', { classe: 'barra-lista' },
      elemento('div', { classe: 'busca-caixa' }, busca),
      campoStatus ? status : null,
      campoData ? elemento('div', { classe: 'doc-periodo' }, de, ate) : null),
    erro,
    elemento('div', { classe: 'tabela-caixa sem-situacao' },
      elemento('table', { classe: 'tabela', id: 'doc-tabela' },
        elemento('thead', {}, elemento('tr', {},
          ...colunas.map((c) => elemento('th', { classe: NUMERICOS.has(c.tipo) ? 'numero' : null, texto: c.rotulo })))),
        corpo)));

  const carregarReferencias = Promise.all(colunas.filter((c) => c.tipo === 'referencia')
    .map(async (c) => { referencias.set(c.referencia, await fontes.referencia(c.referencia)); }));

  // Status e período filtram o que a busca do sistema devolveu.
  const visiveis = () => {
    const s = status.value;
    const ini = dataISO(de.value) || '';
    const fim = dataISO(ate.value) || '';
    return estado.registros.filter((r) => {
      if (s && r[esquema.campo_status] !== s) return false;
      const d = campoData ? String(r[campoData.nome] || '').slice(0, 10) : '';
      if (ini && (!d || d < ini)) return false;
      if (fim && (!d || d > fim)) return false;
      return true;
    });
  };
  const desenhar = () => {
    const lista = visiveis();
    const n = lista.length;
    contador.textContent = n === 0 ? 'Nenhum documento' : n === 1 ? '1 documento' : `${n} documentos`;
    if (!n) {
      corpo.replaceChildren(elemento('tr', { classe: 'lista-vazia' }, elemento('td', { colspan: colunas.length, texto: 'Nenhum documento encontrado.' })));
      return;
    }
    corpo.replaceChildren(...lista.map((r) => {
      const tr = elemento('tr', { 'data-id': r.id, title: 'Clique duas vezes para abrir' },
        ...colunas.map((c) => elemento('td', { classe: NUMERICOS.has(c.tipo) ? 'numero' : null, texto: celula(c, r[c.nome], referencias) })));
      tr.addEventListener('dblclick', () => abrir(r.id));
      return tr;
    }));
  };
  async function recarregar() {
    const pedido = ++estado.pedido;
    const r = await chamarSeguro(api.listar_documentos(chave, busca.value.trim(), true));
    await carregarReferencias;
    if (pedido !== estado.pedido) return;
    if (!respostaOk(r)) {
      if (!r.sem_permissao && !r.requer_login) { erro.textContent = mensagemDeErro(r); erro.hidden = false; }
      return;
    }
    erro.hidden = true;
    estado.registros = r.registros || [];
    desenhar();
  }
  async function abrir(id) {
    const r = await chamarSeguro(api.obter_documento(chave, id));
    if (!respostaOk(r, { avisarErro: true })) return;
    abrirDocumento({ chave, esquema, registro: r.registro, aoMudar: recarregar });
  }
  novo.addEventListener('click', () => abrirDocumento({ chave, esquema, registro: null, aoMudar: recarregar }));
  let temporizador = null;
  busca.addEventListener('input', () => { clearTimeout(temporizador); temporizador = setTimeout(recarregar, 250); });
  status.addEventListener('change', desenhar);
  for (const d of [de, ate]) d.addEventListener('change', desenhar);
  recarregar();
}

// ---- Formulário -------------------------------------------------------------------------------

// Grade de itens: uma linha por item com os campos da grade do esquema; o campo de produto vira a
// busca por código ou nome, que preenche descrição, unidade e preço do produto escolhido.
function gradeItens(esquema, fontes, itens, travado, aoMudar) {
  const campos = esquema.campos_item;
  const corpo = elemento('tbody');
  const linhas = [];
  const totalItem = esquema.colunas_item.find((n) => !campos.some((c) => c.nome === n));
  const vazia = elemento('tr', { classe: 'grade-vazia' },
    elemento('td', { colspan: campos.length + 2, texto: 'Nenhum item. Use "Adicionar item" para incluir.' }));
  const atualizarVazia = () => { vazia.hidden = linhas.length > 0; };

  const celulaProduto = (linha, campo, valores) => {
    const entrada = elemento('input', { type: 'text', classe: 'doc-produto', placeholder: 'Código ou nome', readonly: travado, spellcheck: 'false' });
    const sugestoes = elemento('ul', { classe: 'doc-sugestoes', hidden: true });
    linha.produto = valores[campo.nome] ?? null;
    if (linha.produto) fontes.referencia('produtos').then((lista) => {
      const p = lista.find((x) => x.id === linha.produto);
      entrada.value = p ? p.rotulo : `#${linha.produto}`;
    });
    const escolher = (p) => {
      linha.produto = p.id;
      entrada.value = `${p.codigo_barras} — ${p.descricao}`;
      sugestoes.hidden = true;
      const definir = (nome, v) => { const c = linha.controles.find((x) => x.campo.nome === nome); if (c) c.definir(v); };
      definir('descricao', p.descricao);
      definir('unidade', p.unidade);
      definir('preco_unitario', p.preco);
      aoMudar();
    };
    const buscar = async () => {
      const termo = entrada.value.trim();
      if (!termo) { linha.produto = null; sugestoes.hidden = true; aoMudar(); return; }
      const r = await chamarSeguro(api.buscar_produtos_documento(termo));
      const achados = (r && r.ok && r.produtos) || [];
      if (achados.length === 1) { escolher(achados[0]); return; }
      sugestoes.replaceChildren(...(achados.length ? achados.map((p) => elemento('li', {},
        elemento('button', { type: 'button', texto: `${p.codigo_barras} — ${p.descricao} (${moeda(p.preco)})`, aoClick: () => escolher(p) })))
        : [elemento('li', { classe: 'doc-sem-produto', texto: 'Nenhum produto encontrado.' })]));
      sugestoes.hidden = false;
    };
    entrada.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); e.stopPropagation(); buscar(); } });
    entrada.addEventListener('change', buscar);
    return elemento('td', { classe: 'doc-celula-produto' }, entrada, sugestoes);
  };

  const adicionar = (valores = {}) => {
    const tr = elemento('tr', { classe: 'grade-linha' });
    // O id volta com a linha: nas notas, o item devolvido guarda o que a grade não mostra.
    const linha = { tr, id: valores.id ?? null, controles: [], produto: null, total: elemento('td', { classe: 'numero doc-item-total' }) };
    for (const campo of campos) {
      if (ehProduto(campo)) { tr.append(celulaProduto(linha, campo, valores)); continue; }
      const c = criarCampo({ ...campo, somente_leitura: travado || campo.somente_leitura }, fontes);
      c.definir(valores.id ? valores[campo.nome] : (valores[campo.nome] ?? campo.padrao ?? null));
      linha.controles.push(c);
      tr.append(elemento('td', {}, c.el));
    }
    linha.total.textContent = totalItem ? moeda(valores[totalItem] ?? '') : '';
    tr.append(linha.total);
    tr.append(elemento('td', { classe: 'grade-remover' }, travado ? null : elemento('button', {
      type: 'button', classe: 'botao-icone', title: 'Remover item', 'aria-label': 'Remover item', texto: '×',
      aoClick: () => { linhas.splice(linhas.indexOf(linha), 1); tr.remove(); atualizarVazia(); aoMudar(); },
    })));
    tr.addEventListener('input', aoMudar);
    tr.addEventListener('change', aoMudar);
    linhas.push(linha);
    corpo.append(tr);
    atualizarVazia();
    return linha;
  };
  corpo.append(vazia);
  for (const v of itens || []) adicionar(v);
  atualizarVazia();
  const el = elemento('div', { classe: 'grade-filhos doc-grade' },
    elemento('table', { classe: 'tabela tabela-compacta', id: 'doc-itens' },
      elemento('thead', {}, elemento('tr', {},
        ...campos.map((c) => elemento('th', { classe: NUMERICOS.has(c.tipo) ? 'numero' : null, texto: c.rotulo })),
        elemento('th', { classe: 'numero', texto: 'Total' }), elemento('th', { classe: 'grade-remover' }))),
      corpo),
    travado ? null : elemento('button', {
      type: 'button', id: 'doc-item-novo', classe: 'botao botao-secundario botao-pequeno grade-adicionar', texto: '+ Adicionar item',
      aoClick: () => { const l = adicionar(); const f = l.tr.querySelector('input'); if (f) f.focus(); },
    }));
  return {
    el,
    ler: () => linhas.map((l) => {
      const item = Object.fromEntries(l.controles.map((c) => [c.campo.nome, c.ler()]));
      for (const c of campos.filter(ehProduto)) item[c.nome] = l.produto;
      if (l.id) item.id = l.id;
      return item;
    }),
    // Os totais de item que o sistema calculou, linha a linha.
    mostrarTotais: (calculados) => {
      linhas.forEach((l, i) => { l.total.textContent = calculados[i] ? moeda(calculados[i][totalItem]) : ''; });
    },
  };
}

function abrirDocumento({ chave, esquema, registro, aoMudar }) {
  const fontes = novasFontes();
  const valores = registro || {};
  const statusAtual = registro ? registro[esquema.campo_status] : null;
  const travado = !!registro && (esquema.bloqueia_edicao || []).includes(statusAtual);
  const erro = elemento('div', { id: 'doc-erro', classe: 'mensagem-erro form-erro', role: 'alert', hidden: true });
  const mostrarErro = (t) => { erro.textContent = t || ''; erro.hidden = !t; if (t) erro.scrollIntoView({ block: 'nearest' }); };

  const controles = [];
  const secoes = agruparPor(esquema.campos, (c) => c.secao || 'Geral').map(([nome, lista]) => {
    const grade = elemento('div', { classe: 'grade-campos' });
    for (const campo of lista) {
      const c = criarCampo({ ...campo, somente_leitura: travado || campo.somente_leitura }, fontes);
      const v = Object.prototype.hasOwnProperty.call(valores, campo.nome) ? valores[campo.nome] : campo.padrao;
      c.definir(v ?? null);
      controles.push(c);
      grade.append(c.el);
    }
    return elemento('section', { classe: 'form-secao', 'data-secao': nome },
      elemento('h3', { classe: 'form-secao-titulo', texto: nome }), grade);
  });
  // A ordem de serviço mostra os campos próprios e as etapas do tipo escolhido.
  const doTipo = chave === 'ordens_servico' ? formularioOrdemServico(controles, travado) : null;

  let recalculo = null;
  let pedidoCalculo = 0;
  const avisoTotais = elemento('p', { id: 'doc-totais-erro', classe: 'mensagem-erro', role: 'alert', hidden: true });
  const dados = () => {
    const d = {};
    if (registro) d.id = registro.id;
    for (const c of controles) if (!c.somenteLeitura) d[c.campo.nome] = c.ler();
    if (itens) d.itens = itens.ler();
    return d;
  };
  // Os totais são sempre os do sistema: cada mudança pede o cálculo (sem gravar) e mostra o que
  // ele devolveu, ou a recusa (desconto maior que o item, por exemplo).
  const recalcular = () => {
    clearTimeout(recalculo);
    recalculo = setTimeout(async () => {
      let d;
      try { d = dados(); } catch (falha) { if (falha instanceof ErroCampo) return; throw falha; }
      const pedido = ++pedidoCalculo;
      const r = await chamarSeguro(api.calcular_documento(chave, d));
      if (pedido !== pedidoCalculo) return;
      if (!r || !r.ok) { avisoTotais.textContent = mensagemDeErro(r); avisoTotais.hidden = false; return; }
      avisoTotais.hidden = true;
      for (const c of controles) if (c.campo.somente_leitura && c.campo.tipo === 'moeda') c.definir(r.registro[c.campo.nome]);
      if (itens) itens.mostrarTotais(r.registro.itens || []);
    }, 250);
  };
  const itens = esquema.tem_itens ? gradeItens(esquema, fontes, valores.itens, travado, () => { if (!travado) recalcular(); }) : null;

  const acoes = registro ? esquema.acoes.filter((a) => !a.de.length || a.de.includes(statusAtual)) : [];
  const botoesAcao = acoes.map((a) => elemento('button', {
    type: 'button', classe: 'botao botao-secundario', 'data-acao': a.chave, texto: a.rotulo,
    aoClick: (e) => executar(a, e.currentTarget),
  }));
  const botaoSalvar = travado ? null : elemento('button', { type: 'submit', id: 'doc-salvar', classe: 'botao botao-primario', texto: 'Salvar' });
  const rotulo = registro ? registro[esquema.campo_rotulo] : null;
  const titulo = registro
    ? `${esquema.singular}${rotulo !== null && rotulo !== undefined ? ' ' + (String(rotulo).match(/^\d{4}-\d{2}-\d{2}/) ? dataBR(rotulo) : rotulo) : ''}`
    : 'Incluir ' + esquema.singular.toLowerCase();
  const form = elemento('form', { id: 'doc-form', classe: 'painel painel-documento', novalidate: true, autocomplete: 'off', role: 'dialog', 'aria-modal': 'true' },
    elemento('header', { classe: 'painel-cabecalho' },
      elemento('div', {},
        elemento('h2', { id: 'doc-titulo', texto: titulo }),
        travado ? elemento('p', { classe: 'subtitulo', id: 'doc-travado', texto: `${statusAtual} — somente leitura.` }) : null),
      elemento('button', { type: 'button', classe: 'botao-icone painel-fechar', title: 'Fechar (Esc)', 'aria-label': 'Fechar', texto: '×' })),
    // A grade logo depois do cabeçalho principal: as seções de texto (condições, observações)
    // ficam abaixo dela.
    elemento('div', { classe: 'painel-corpo' }, erro, secoes[0],
      itens ? elemento('section', { classe: 'form-secao', 'data-secao': 'Itens' },
        elemento('h3', { classe: 'form-secao-titulo', texto: 'Itens' }), itens.el, avisoTotais) : null,
      ...secoes.slice(1)),
    elemento('footer', { classe: 'painel-rodape' },
      elemento('div', { id: 'doc-acoes', classe: 'doc-acoes' }, ...botoesAcao,
        chave === 'pedidos' && registro ? botaoImprimir('pedido', registro.id, { id: 'doc-imprimir' }) : null,
        ...acoesFiscais(chave, registro, { mostrarErro, recarregar: () => recarregarDocumento() })),
      elemento('button', { type: 'button', id: 'doc-cancelar', classe: 'botao botao-secundario', texto: 'Fechar' }),
      botaoSalvar));
  const fundo = elemento('div', { classe: 'painel-fundo' }, form);

  const fechar = () => {
    document.removeEventListener('keydown', aoTeclar);
    document.removeEventListener('quelta:requer-login', fechar);
    fundo.remove();
    if (!document.querySelector('.painel-fundo')) document.body.classList.remove('com-painel');
  };
  const aoTeclar = (e) => { if (e.key === 'Escape' && $('#modal').hidden) { e.preventDefault(); fechar(); } };
  // Depois de gravar ou agir, o documento reabre como o sistema o devolveu (número, status, botões).
  const reabrir = (novo) => { fechar(); abrirDocumento({ chave, esquema, registro: novo, aoMudar }); aoMudar(); };

  // Depois de falar com a autoridade: o registro como ficou gravado.
  async function recarregarDocumento() {
    const r = await chamarSeguro(api.obter_documento(chave, registro.id));
    if (respostaOk(r, { avisarErro: true })) reabrir(r.registro);
  }

  async function executar(acao, botao) {
    if (acao.confirmar && !(await confirmar({ titulo: acao.rotulo, mensagem: acao.confirmar, textoConfirmar: acao.rotulo }))) return;
    mostrarErro('');
    const r = await ocupado(botao, 'Aguarde…', () => chamarSeguro(api.executar_acao_documento(chave, registro.id, acao.chave)));
    if (!respostaOk(r)) { if (!r.sem_permissao && !r.requer_login) mostrarErro(mensagemDeErro(r)); return; }
    avisar(r.detalhe || `${acao.rotulo}: ${esquema.singular.toLowerCase()} ${String(r.registro[esquema.campo_status] || '').toLowerCase()}.`, 'sucesso');
    reabrir(r.registro);
  }

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    if (!botaoSalvar || botaoSalvar.disabled) return;
    mostrarErro('');
    let d;
    try { if (doTipo) doTipo.validar(); d = dados(); } catch (falha) { if (falha instanceof ErroCampo) { mostrarErro(falha.message); return; } throw falha; }
    const r = await ocupado(botaoSalvar, 'Salvando…', () => chamarSeguro(api.salvar_documento(chave, d)));
    if (!respostaOk(r)) { if (!r.sem_permissao && !r.requer_login) mostrarErro(mensagemDeErro(r)); return; }
    avisar('Documento salvo.', 'sucesso');
    reabrir(r.registro);
  });
  // Enter numa célula da grade não grava o documento (a busca de produto usa o Enter).
  form.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && e.target.closest && e.target.closest('#doc-itens')) e.preventDefault();
  });
  form.querySelector('#doc-cancelar').addEventListener('click', fechar);
  form.querySelector('.painel-fechar').addEventListener('click', fechar);
  document.addEventListener('keydown', aoTeclar);
  document.addEventListener('quelta:requer-login', fechar);
  document.body.classList.add('com-painel');
  ($('#tela-sistema') || document.body).append(fundo);
  const primeiro = controles.find((c) => !c.somenteLeitura);
  if (primeiro) primeiro.focar();
}

for (const [chave, grupo, titulo, acoes] of DOCUMENTOS_MENU) {
  registrarTela({
    id: 'documento:' + chave,
    titulo,
    grupo,
    acao: acoes || 'documento:' + chave,
    montar: (conteudo) => montarDocumentos(conteudo, chave),
  });
}

// ---- Vendas do PDV ----------------------------------------------------------------------------

async function montarVendas(conteudo) {
  const corpo = elemento('tbody');
  const contador = elemento('p', { classe: 'subtitulo', id: 'lista-contador' });
  const limite = elemento('select', { id: 'vendas-limite', 'aria-label': 'Quantas vendas' },
    ...[100, 500, 1000].map((n) => elemento('option', { value: n, texto: `Últimas ${n}` })));
  conteudo.append(
    elemento('div', { classe: 'pagina-titulo pagina-titulo-lista' },
      elemento('div', {}, elemento('h1', { id: 'tela-titulo', texto: 'Vendas do PDV' }), contador)),
    elemento('div', { classe: 'barra-lista' }, limite),
    elemento('div', { classe: 'tabela-caixa sem-situacao' },
      elemento('table', { classe: 'tabela', id: 'vendas-tabela' },
        elemento('thead', {}, elemento('tr', {}, ...['Número', 'Data', 'Pagamento', 'Status', 'Itens', 'Total', '']
          .map((t, i) => elemento('th', { classe: i === 0 || i >= 4 ? 'numero' : null, texto: t })))),
        corpo)));
  const carregar = async () => {
    const r = await chamarSeguro(api.listar_vendas(Number(limite.value)));
    if (!respostaOk(r, { avisarErro: true })) return;
    const vendas = r.vendas || [];
    contador.textContent = vendas.length === 1 ? '1 venda' : `${vendas.length} vendas`;
    corpo.replaceChildren(...vendas.flatMap((v) => {
      const detalhe = elemento('tr', { classe: 'venda-itens', hidden: true },
        elemento('td', { colspan: 7 }, elemento('ul', {}, ...v.itens.map((i) => elemento('li', {
          texto: `${numero(i.quantidade, 0, 3)} × ${i.descricao} a ${moeda(i.preco_unitario)} = ${moeda(i.total)}`,
        })))));
      const tr = elemento('tr', { 'data-id': v.id, title: 'Clique para ver os itens', classe: v.status === 'Cancelada' ? 'inativo' : null },
        elemento('td', { classe: 'numero', texto: String(v.numero) }),
        elemento('td', { texto: dataHoraBR(v.data) }),
        elemento('td', { texto: v.forma_pagamento }),
        elemento('td', { texto: v.status }),
        elemento('td', { classe: 'numero', texto: String(v.qtd_itens) }),
        elemento('td', { classe: 'numero', texto: moeda(v.total) }),
        elemento('td', {}, botaoImprimir('venda', v.id)));
      tr.addEventListener('click', () => { detalhe.hidden = !detalhe.hidden; });
      return [tr, detalhe];
    }));
  };
  limite.addEventListener('change', carregar);
  carregar();
}

registrarTela({ id: 'vendas', titulo: 'Vendas do PDV', grupo: 'Movimentações', montar: montarVendas });

// Tela de lista genérica: título, busca, "mostrar inativos", exportar, novo, editar, ligar/desligar
// e excluir com confirmação. Cadastros, produtos e pessoas a usam com uma fonte de dados:
//   montarLista(conteudo, {
//     titulo, singular, campos, colunas,            // colunas: nomes, ou {nome, rotulo, tipo}
//     listar(filtro, inativos) -> resposta com `registros`,
//     paginada,                                      // listar(filtro, inativos, { limite, deslocamento })
//                                                    // responde só a página e o `total`
//     novo() -> valores iniciais, obter(id) -> resposta com `registro`,
//     salvar(dados), definirAtivo(id, ativo), excluir(id) -> respostas da ponte,
//     filhos: [...], acoesLinha: [{ rotulo, classe, executar(registro, recarregar) }] });
// Listas longas (milhares de produtos ou clientes) são desenhadas em páginas de LINHAS_POR_PAGINA:
// abrir e buscar desenham só a página à vista, e exportar leva todas as linhas. Uma fonte paginada
// (a de produtos, com dezenas de milhares) traz do sistema só a página à vista; as linhas todas
// vêm só para exportar.
import { mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { novasFontes } from './campos.js';
import { confirmar } from './modal.js';
import { elemento } from './dom.js';
import { botaoExportar } from './exportar.js';
import { botaoEnviarPorEmail } from './email.js';
import { dataBR, documento, moeda, numero, percentual } from './formato.js';
import { abrirFormulario } from './formulario.js';
import { fecharMenus, menuSuspenso } from './menu_suspenso.js';

export const LINHAS_POR_PAGINA = 50;

// Texto de uma célula pelo tipo do campo.
function celula(coluna, valor, referencias) {
  if (valor === null || valor === undefined || valor === '') return '';
  switch (coluna.tipo) {
    case 'moeda': return moeda(valor);
    case 'percentual': return percentual(valor);
    case 'decimal': return numero(valor, 0, 4);
    case 'data': return dataBR(valor);
    case 'booleano': return valor ? 'Sim' : 'Não';
    case 'senha': return '';
    case 'cnpj': case 'documento': return documento(valor);
    case 'select': {
      const o = (coluna.opcoes || []).find((x) => String(x.valor) === String(valor));
      return o ? o.rotulo : String(valor);
    }
    case 'referencia': {
      const itens = referencias.get(coluna.referencia);
      const i = itens && itens.find((x) => String(x.id) === String(valor));
      return i ? i.rotulo : `#${valor}`;
    }
    default: return coluna.formatar ? coluna.formatar(valor) : String(valor);
  }
}

const NUMERICOS = new Set(['moeda', 'percentual', 'decimal', 'inteiro']);
// Tipos que o arquivo exportado entende; o resto vai como texto, do jeito que a tela mostra.
const TIPOS_EXPORTACAO = new Set([...NUMERICOS, 'data']);
// Documentos e telefones não quebram no meio do número.
const SEM_QUEBRA = new Set(['cnpj', 'documento', 'telefone', 'data']);

function classeDaCelula(coluna, principal) {
  if (NUMERICOS.has(coluna.tipo)) return 'numero';
  if (SEM_QUEBRA.has(coluna.tipo)) return 'sem-quebra';
  return coluna.nome === principal ? 'col-principal' : null;
}

export function montarLista(conteudo, fonte) {
  const campos = fonte.campos || [];
  const colunas = (fonte.colunas || []).map((c) => {
    const nome = typeof c === 'string' ? c : c.nome;
    const campo = campos.find((x) => x.nome === nome) || {};
    const coluna = { rotulo: nome, tipo: 'texto', ...campo, ...(typeof c === 'string' ? {} : c), nome };
    // Explicação entre parênteses é do formulário; no cabeçalho da coluna só o nome do campo.
    return { ...coluna, rotulo: String(coluna.rotulo).replace(/\s*\([^)]*\)\s*$/, '') || coluna.rotulo };
  });
  // Na fonte paginada, `registros` é só a página à vista e `total` o tamanho da lista.
  const estado = { filtro: '', inativos: false, registros: [], total: 0, pedido: 0, pagina: 0, semAtivo: false };
  const paginada = !!fonte.paginada;
  // A coluna que dá nome ao registro ganha espaço e destaque.
  const principal = fonte.campoRotulo || 'nome';
  const referencias = new Map();
  const fontes = novasFontes();
  const singular = (fonte.singular || 'registro').toLowerCase();

  const busca = elemento('input', {
    id: 'lista-busca', type: 'search', classe: 'busca', placeholder: 'Buscar…', 'aria-label': 'Buscar', spellcheck: 'false',
  });
  const inativos = elemento('input', { id: 'lista-inativos', type: 'checkbox' });
  const contador = elemento('p', { classe: 'subtitulo', id: 'lista-contador' });
  const corpo = elemento('tbody');
  const erro = elemento('p', { classe: 'mensagem-erro', id: 'lista-erro', role: 'alert', hidden: true });
  const novo = elemento('button', {
    id: 'lista-novo', type: 'button', classe: 'botao botao-primario', texto: '+ Incluir ' + singular,
  });
  const anterior = elemento('button', { type: 'button', id: 'lista-anterior', classe: 'botao botao-secundario botao-pequeno', texto: '‹ Anterior' });
  const proxima = elemento('button', { type: 'button', id: 'lista-proxima', classe: 'botao botao-secundario botao-pequeno', texto: 'Próxima ›' });
  const faixa = elemento('span', { id: 'lista-faixa', classe: 'paginacao-faixa' });
  const paginacao = elemento('div', { classe: 'paginacao', id: 'lista-paginacao', hidden: true }, anterior, faixa, proxima);

  // O que vai ao arquivo (exportado ou anexado ao e-mail): as colunas e a situação como a tela
  // mostra, de todas as linhas da busca.
  const colunasExportadas = () => [
    ...colunas.map((c) => ({ rotulo: c.rotulo, tipo: TIPOS_EXPORTACAO.has(c.tipo) ? c.tipo : 'texto' })),
    ...(estado.semAtivo ? [] : [{ rotulo: 'Situação', tipo: 'texto' }]),
  ];
  const linhasExportadas = async () => {
    let registros = estado.registros;
    if (paginada) {
      const r = await chamarSeguro(fonte.listar(estado.filtro, estado.inativos));
      if (!respostaOk(r, { avisarErro: true })) return [];
      registros = r.registros || [];
    }
    return registros.map((r) => [
      ...colunas.map((c) => celula(c, r[c.nome], referencias)),
      ...(estado.semAtivo ? [] : [r.ativo !== false ? 'Ativo' : 'Inativo']),
    ]);
  };

  conteudo.append(
    elemento('div', { classe: 'pagina-titulo pagina-titulo-lista' },
      elemento('div', {}, elemento('h1', { id: 'tela-titulo', texto: fonte.titulo }), contador),
      novo),
    elemento('div', { classe: 'barra-lista' },
      elemento('div', { classe: 'busca-caixa' }, busca),
      elemento('label', { classe: 'interruptor' }, inativos, elemento('span', { classe: 'interruptor-trilho' }),
        elemento('span', { classe: 'interruptor-texto', texto: 'Mostrar inativos' })),
      ...(fonte.extrasBarra || []),
      botaoExportar({ titulo: () => fonte.tituloExportacao || fonte.titulo, colunas: colunasExportadas, linhas: linhasExportadas }),
      botaoEnviarPorEmail({ titulo: () => fonte.tituloExportacao || fonte.titulo, colunas: colunasExportadas, linhas: linhasExportadas })),
    erro,
    elemento('div', { classe: 'tabela-caixa' },
      elemento('table', { classe: 'tabela', id: 'lista-tabela' },
        elemento('thead', {}, elemento('tr', {},
          ...colunas.map((c) => elemento('th', { classe: NUMERICOS.has(c.tipo) ? 'numero' : null, texto: c.rotulo })),
          elemento('th', { classe: 'col-situacao', texto: 'Situação' }),
          elemento('th', { classe: 'col-acoes', texto: 'Ações' }))),
        corpo)),
    paginacao);

  // Os rótulos das colunas de referência vêm das escolhas do sistema, pedidas uma vez.
  const carregarReferencias = Promise.all(colunas.filter((c) => c.tipo === 'referencia' && c.referencia)
    .map(async (c) => { referencias.set(c.referencia, await fontes.referencia(c.referencia)); }));

  const linha = (r) => {
    const ativo = r.ativo !== false;
    const botaoAcao = (texto, classe, fazer) => elemento('button', {
      type: 'button', classe: 'botao-acao ' + classe, texto,
      aoClick: (e) => { e.stopPropagation(); fecharMenus(); fazer(); },
    });
    const secundarias = () => [
      ...(fonte.acoesLinha || []).map((a) => botaoAcao(a.rotulo, a.classe || '', () => a.executar(r, recarregar))),
      'ativo' in r && fonte.definirAtivo ? botaoAcao(ativo ? 'Desativar' : 'Ativar', 'acao-ativo', () => alternar(r)) : null,
      fonte.excluir ? botaoAcao('Excluir', 'botao-acao-perigo acao-excluir', () => excluir(r)) : null,
    ].filter(Boolean);
    // Editar fica à vista; as outras ações vão para o menu "Mais", para a coluna de ações caber
    // sempre na janela de 1024 pontos, tenha a lista quantas colunas tiver.
    const acoes = elemento('td', { classe: 'col-acoes' }, botaoAcao('Editar', 'acao-editar', () => editar(r.id)),
      menuSuspenso({ texto: 'Mais ▾', classe: 'botao-acao acao-mais', itens: secundarias }));
    const tr = elemento('tr', { 'data-id': r.id, classe: ativo ? null : 'inativo', title: 'Clique duas vezes para editar' },
      ...colunas.map((c) => elemento('td', { classe: classeDaCelula(c, principal), texto: celula(c, r[c.nome], referencias) })),
      elemento('td', { classe: 'col-situacao' }, elemento('span', { classe: 'selo ' + (ativo ? 'selo-ativo' : 'selo-inativo'), texto: ativo ? 'Ativo' : 'Inativo' })),
      acoes);
    tr.addEventListener('dblclick', () => editar(r.id));
    return tr;
  };

  const desenhar = () => {
    const n = paginada ? estado.total : estado.registros.length;
    // Registro sem ligar/desligar (o tipo não tem `ativo`): sem coluna de situação nem o interruptor.
    if (n > 0) {
      estado.semAtivo = !estado.registros.some((r) => 'ativo' in r);
      conteudo.querySelector('.tabela-caixa').classList.toggle('sem-situacao', estado.semAtivo);
      inativos.closest('.interruptor').hidden = estado.semAtivo;
    }
    contador.textContent = n === 0 ? 'Nenhum registro' : n === 1 ? '1 registro' : `${numero(n)} registros`;
    const paginas = Math.max(1, Math.ceil(n / LINHAS_POR_PAGINA));
    estado.pagina = Math.min(Math.max(0, estado.pagina), paginas - 1);
    paginacao.hidden = paginas <= 1;
    if (n === 0) {
      corpo.replaceChildren(elemento('tr', { classe: 'lista-vazia' }, elemento('td', {
        colspan: colunas.length + 2,
        texto: estado.filtro ? `Nada encontrado para "${estado.filtro}".` : 'Nenhum registro cadastrado ainda.',
      })));
      return;
    }
    const inicio = estado.pagina * LINHAS_POR_PAGINA;
    const fim = Math.min(n, inicio + LINHAS_POR_PAGINA);
    faixa.textContent = `${numero(inicio + 1)}–${numero(fim)} de ${numero(n)}`;
    anterior.disabled = estado.pagina === 0;
    proxima.disabled = estado.pagina >= paginas - 1;
    corpo.replaceChildren(...(paginada ? estado.registros : estado.registros.slice(inicio, fim)).map(linha));
  };
  const irParaPagina = async (p) => {
    estado.pagina = p;
    if (paginada) await recarregar();
    else desenhar();
    conteudo.querySelector('.tabela-caixa').scrollIntoView({ block: 'start' });
  };
  anterior.addEventListener('click', () => irParaPagina(estado.pagina - 1));
  proxima.addEventListener('click', () => irParaPagina(estado.pagina + 1));

  async function recarregar({ primeiraPagina = false } = {}) {
    const pedido = ++estado.pedido;
    if (primeiraPagina) estado.pagina = 0;
    const pagina = paginada ? { limite: LINHAS_POR_PAGINA, deslocamento: estado.pagina * LINHAS_POR_PAGINA } : undefined;
    const r = await chamarSeguro(fonte.listar(estado.filtro, estado.inativos, pagina));
    await carregarReferencias;
    if (pedido !== estado.pedido) return;  // outra busca mais nova já está a caminho
    if (!respostaOk(r)) {
      if (!r.sem_permissao && !r.requer_login) { erro.textContent = mensagemDeErro(r); erro.hidden = false; }
      return;
    }
    erro.hidden = true;
    estado.registros = r.registros || [];
    estado.total = Number(r.total ?? estado.registros.length);
    // A página pedida deixou de existir (linhas excluídas, outro terminal): vai para a última.
    if (paginada && estado.pagina > 0 && !estado.registros.length && estado.total > 0) {
      estado.pagina = Math.ceil(estado.total / LINHAS_POR_PAGINA) - 1;
      await recarregar();
      return;
    }
    desenhar();
  }

  async function abrir(valores, titulo) {
    await abrirFormulario({
      titulo,
      campos,
      filhos: fonte.filhos || [],
      valores,
      salvar: (dados) => fonte.salvar(dados),
      aoSalvar: (r) => {
        // O sistema grava e avisa do que merece atenção (um CPF de dígitos errados): o aviso vale
        // mais que o "salvo" e fica mais tempo.
        if (r && r.aviso) avisar(r.aviso, 'alerta');
        else avisar('Registro salvo.', 'sucesso');
        recarregar();
      },
    });
  }

  async function editar(id) {
    const r = await chamarSeguro(fonte.obter(id));
    if (!respostaOk(r, { avisarErro: true })) return;
    const rotulo = r.registro[principal];
    await abrir(r.registro, `Editar ${singular}` + (rotulo ? ': ' + rotulo : ''));
  }

  async function alternar(r) {
    const ativo = r.ativo === false;
    const resposta = await chamarSeguro(fonte.definirAtivo(r.id, ativo));
    if (!respostaOk(resposta, { avisarErro: true })) return;
    avisar(ativo ? 'Registro ativado.' : 'Registro desativado.', 'sucesso');
    recarregar();
  }

  async function excluir(r) {
    const rotulo = r[principal];
    const sim = await confirmar({
      titulo: 'Excluir ' + singular,
      mensagem: `Deseja excluir ${rotulo ? '"' + rotulo + '"' : 'este registro'}? Esta ação não pode ser desfeita.`,
      textoConfirmar: 'Excluir',
    });
    if (!sim) return;
    const resposta = await chamarSeguro(fonte.excluir(r.id));
    if (!respostaOk(resposta, { avisarErro: true })) return;
    avisar('Registro excluído.', 'sucesso');
    recarregar();
  }

  novo.addEventListener('click', () => abrir(fonte.novo ? fonte.novo() : {}, 'Incluir ' + singular));
  let temporizador = null;
  const buscar = () => { clearTimeout(temporizador); estado.filtro = busca.value.trim(); recarregar({ primeiraPagina: true }); };
  busca.addEventListener('input', () => {
    clearTimeout(temporizador);
    temporizador = setTimeout(buscar, 250);
  });
  busca.addEventListener('keydown', (e) => { if (e.key === 'Enter') buscar(); });
  inativos.addEventListener('change', () => { estado.inativos = inativos.checked; recarregar({ primeiraPagina: true }); });

  recarregar();
  return { recarregar };
}

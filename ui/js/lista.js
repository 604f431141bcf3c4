// Tela de lista genérica: título, busca, "mostrar inativos", novo, editar, ligar/desligar e
// excluir com confirmação. Cadastros, produtos e pessoas a usam com uma fonte de dados:
//   montarLista(conteudo, {
//     titulo, singular, campos, colunas,            // colunas: nomes, ou {nome, rotulo, tipo}
//     listar(filtro, inativos) -> resposta com `registros`,
//     novo() -> valores iniciais, obter(id) -> resposta com `registro`,
//     salvar(dados), definirAtivo(id, ativo), excluir(id) -> respostas da ponte,
//     filhos: [...], acoesLinha: [{ rotulo, classe, executar(registro, recarregar) }] });
import { mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { novasFontes } from './campos.js';
import { confirmar } from './modal.js';
import { elemento } from './dom.js';
import { botaoEnviarPorEmail } from './email.js';
import { dataBR, moeda, numero, percentual } from './formato.js';
import { abrirFormulario } from './formulario.js';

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
const EXPORTAVEIS = new Set([...NUMERICOS, 'data', 'texto']);

function fecharMenus() {
  for (const m of document.querySelectorAll('.acoes-mais')) m.hidden = true;
}
document.addEventListener('click', fecharMenus);
document.addEventListener('keydown', (e) => { if (e.key === 'Escape') fecharMenus(); });
document.addEventListener('scroll', fecharMenus, true);

export function montarLista(conteudo, fonte) {
  const campos = fonte.campos || [];
  const colunas = (fonte.colunas || []).map((c) => {
    const nome = typeof c === 'string' ? c : c.nome;
    const campo = campos.find((x) => x.nome === nome) || {};
    const coluna = { rotulo: nome, tipo: 'texto', ...campo, ...(typeof c === 'string' ? {} : c), nome };
    // Explicação entre parênteses é do formulário; no cabeçalho da coluna só o nome do campo.
    return { ...coluna, rotulo: String(coluna.rotulo).replace(/\s*\([^)]*\)\s*$/, '') || coluna.rotulo };
  });
  const estado = { filtro: '', inativos: false, registros: [], pedido: 0 };
  // A coluna que dá nome ao registro ganha espaço e destaque.
  const principal = fonte.campoRotulo || 'nome';
  const referencias = new Map();
  const fontes = novasFontes();

  const busca = elemento('input', {
    id: 'lista-busca', type: 'search', classe: 'busca', placeholder: 'Buscar…', 'aria-label': 'Buscar', spellcheck: 'false',
  });
  const inativos = elemento('input', { id: 'lista-inativos', type: 'checkbox' });
  const contador = elemento('p', { classe: 'subtitulo', id: 'lista-contador' });
  const corpo = elemento('tbody');
  const erro = elemento('p', { classe: 'mensagem-erro', id: 'lista-erro', role: 'alert', hidden: true });
  const novo = elemento('button', {
    id: 'lista-novo', type: 'button', classe: 'botao botao-primario',
    texto: '+ Incluir ' + (fonte.singular || 'registro').toLowerCase(),
  });

  // A listagem como a tela mostra, para o anexo: os tipos que os arquivos entendem, o resto texto.
  const colunasExportadas = () => colunas.map((c) => ({ rotulo: c.rotulo, tipo: EXPORTAVEIS.has(c.tipo) ? c.tipo : 'texto' }));
  const linhasExportadas = () => estado.registros.map((r) => colunas.map((c) => celula(c, r[c.nome], referencias)));

  conteudo.append(
    elemento('div', { classe: 'pagina-titulo pagina-titulo-lista' },
      elemento('div', {}, elemento('h1', { id: 'tela-titulo', texto: fonte.titulo }), contador),
      novo),
    elemento('div', { classe: 'barra-lista' },
      elemento('div', { classe: 'busca-caixa' }, busca),
      elemento('label', { classe: 'interruptor' }, inativos, elemento('span', { classe: 'interruptor-trilho' }),
        elemento('span', { classe: 'interruptor-texto', texto: 'Mostrar inativos' })),
      ...(fonte.extrasBarra || []),
      botaoEnviarPorEmail({ titulo: fonte.titulo, colunas: colunasExportadas, linhas: linhasExportadas })),
    erro,
    elemento('div', { classe: 'tabela-caixa' },
      elemento('table', { classe: 'tabela', id: 'lista-tabela' },
        elemento('thead', {}, elemento('tr', {},
          ...colunas.map((c) => elemento('th', { classe: NUMERICOS.has(c.tipo) ? 'numero' : null, texto: c.rotulo })),
          elemento('th', { classe: 'col-situacao', texto: 'Situação' }),
          elemento('th', { classe: 'col-acoes', texto: 'Ações' }))),
        corpo)));

  // Os rótulos das colunas de referência vêm das escolhas do sistema, pedidas uma vez.
  const carregarReferencias = Promise.all(colunas.filter((c) => c.tipo === 'referencia' && c.referencia)
    .map(async (c) => { referencias.set(c.referencia, await fontes.referencia(c.referencia)); }));

  const linha = (r) => {
    const ativo = r.ativo !== false;
    const botaoAcao = (texto, classe, fazer) => elemento('button', {
      type: 'button', classe: 'botao-acao ' + classe, texto,
      aoClick: (e) => { e.stopPropagation(); fecharMenus(); fazer(); },
    });
    const secundarias = [
      ...(fonte.acoesLinha || []).map((a) => botaoAcao(a.rotulo, a.classe || '', () => a.executar(r, recarregar))),
      'ativo' in r && fonte.definirAtivo ? botaoAcao(ativo ? 'Desativar' : 'Ativar', 'acao-ativo', () => alternar(r)) : null,
      botaoAcao('Excluir', 'botao-acao-perigo acao-excluir', () => excluir(r)),
    ].filter(Boolean);
    const acoes = elemento('td', { classe: 'col-acoes' }, botaoAcao('Editar', 'acao-editar', () => editar(r.id)));
    // Até duas ações além de editar ficam na linha; mais que isso vão para o menu "Mais", para a
    // descrição não ser espremida numa tela de 1024 pontos.
    if (secundarias.length <= 2) {
      acoes.append(...secundarias);
    } else {
      const menu = elemento('div', { classe: 'acoes-mais', role: 'menu', hidden: true }, ...secundarias);
      const mais = elemento('button', {
        type: 'button', classe: 'botao-acao acao-mais', 'aria-haspopup': 'menu', texto: 'Mais ▾',
        aoClick: (e) => {
          e.stopPropagation();
          const abrir = menu.hidden;
          fecharMenus();
          if (!abrir) return;
          const caixa = mais.getBoundingClientRect();
          menu.hidden = false;
          const alto = menu.offsetHeight;
          menu.style.right = Math.max(8, window.innerWidth - caixa.right) + 'px';
          menu.style.top = (caixa.bottom + alto + 8 > window.innerHeight ? caixa.top - alto - 4 : caixa.bottom + 4) + 'px';
        },
      });
      acoes.append(mais, menu);
    }
    const tr = elemento('tr', { 'data-id': r.id, classe: ativo ? null : 'inativo', title: 'Clique duas vezes para editar' },
      ...colunas.map((c) => elemento('td', {
        classe: NUMERICOS.has(c.tipo) ? 'numero' : (c.nome === principal ? 'col-principal' : null),
        texto: celula(c, r[c.nome], referencias),
      })),
      elemento('td', { classe: 'col-situacao' }, elemento('span', { classe: 'selo ' + (ativo ? 'selo-ativo' : 'selo-inativo'), texto: ativo ? 'Ativo' : 'Inativo' })),
      acoes);
    tr.addEventListener('dblclick', () => editar(r.id));
    return tr;
  };

  const desenhar = () => {
    const n = estado.registros.length;
    // Registro sem ligar/desligar (o tipo não tem `ativo`): sem coluna de situação nem o interruptor.
    if (n > 0) {
      const semAtivo = !estado.registros.some((r) => 'ativo' in r);
      conteudo.querySelector('.tabela-caixa').classList.toggle('sem-situacao', semAtivo);
      inativos.closest('.interruptor').hidden = semAtivo;
    }
    contador.textContent = n === 0 ? 'Nenhum registro' : n === 1 ? '1 registro' : `${n} registros`;
    if (n === 0) {
      corpo.replaceChildren(elemento('tr', { classe: 'lista-vazia' }, elemento('td', {
        colspan: colunas.length + 2,
        texto: estado.filtro ? `Nada encontrado para "${estado.filtro}".` : 'Nenhum registro cadastrado ainda.',
      })));
      return;
    }
    corpo.replaceChildren(...estado.registros.map(linha));
  };

  async function recarregar() {
    const pedido = ++estado.pedido;
    const r = await chamarSeguro(fonte.listar(estado.filtro, estado.inativos));
    await carregarReferencias;
    if (pedido !== estado.pedido) return;  // outra busca mais nova já está a caminho
    if (!respostaOk(r)) {
      if (!r.sem_permissao && !r.requer_login) { erro.textContent = mensagemDeErro(r); erro.hidden = false; }
      return;
    }
    erro.hidden = true;
    estado.registros = r.registros || [];
    desenhar();
  }

  async function abrir(valores, titulo) {
    await abrirFormulario({
      titulo,
      campos,
      filhos: fonte.filhos || [],
      valores,
      salvar: (dados) => fonte.salvar(dados),
      aoSalvar: () => {
        avisar('Registro salvo.', 'sucesso');
        recarregar();
      },
    });
  }

  async function editar(id) {
    const r = await chamarSeguro(fonte.obter(id));
    if (!respostaOk(r, { avisarErro: true })) return;
    const rotulo = r.registro[fonte.campoRotulo || 'nome'];
    await abrir(r.registro, `Editar ${(fonte.singular || 'registro').toLowerCase()}` + (rotulo ? ': ' + rotulo : ''));
  }

  async function alternar(r) {
    const ativo = r.ativo === false;
    const resposta = await chamarSeguro(fonte.definirAtivo(r.id, ativo));
    if (!respostaOk(resposta, { avisarErro: true })) return;
    avisar(ativo ? 'Registro ativado.' : 'Registro desativado.', 'sucesso');
    recarregar();
  }

  async function excluir(r) {
    const rotulo = r[fonte.campoRotulo || 'nome'];
    const sim = await confirmar({
      titulo: 'Excluir ' + (fonte.singular || 'registro').toLowerCase(),
      mensagem: `Deseja excluir ${rotulo ? '"' + rotulo + '"' : 'este registro'}? Esta ação não pode ser desfeita.`,
      textoConfirmar: 'Excluir',
    });
    if (!sim) return;
    const resposta = await chamarSeguro(fonte.excluir(r.id));
    if (!respostaOk(resposta, { avisarErro: true })) return;
    avisar('Registro excluído.', 'sucesso');
    recarregar();
  }

  novo.addEventListener('click', () => abrir(fonte.novo ? fonte.novo() : {}, 'Incluir ' + (fonte.singular || 'registro').toLowerCase()));
  let temporizador = null;
  busca.addEventListener('input', () => {
    clearTimeout(temporizador);
    temporizador = setTimeout(() => { estado.filtro = busca.value.trim(); recarregar(); }, 250);
  });
  busca.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { clearTimeout(temporizador); estado.filtro = busca.value.trim(); recarregar(); }
  });
  inativos.addEventListener('change', () => { estado.inativos = inativos.checked; recarregar(); });

  recarregar();
  return { recarregar };
}

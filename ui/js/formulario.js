// Formulário genérico em painel sobre a tela: seções (ou abas, quando são muitas) a partir da
// `secao` de cada campo, grades de filhos, erro do sistema ao lado dos campos sem perder o que
// foi digitado. Enter grava, Esc fecha.
//   await abrirFormulario({ titulo: 'Novo Grupo', campos, valores: {}, filhos: [],
//                           salvar: (dados) => api.salvar_registro('grupos_permissao', dados),
//                           aoSalvar: (resposta) => recarregar() });
// `salvar` devolve a resposta da ponte; ok false mostra `erro` no formulário e ele fica aberto.
import { mensagemDeErro } from './api.js';
import { respostaOk } from './avisos.js';
import { agruparPor, criarCampo, ErroCampo, novasFontes } from './campos.js';
import { $, elemento, ocupado } from './dom.js';
import { numeroParaPonto } from './formato.js';

const DECIMAIS = new Set(['decimal', 'moeda', 'percentual']);

const abertos = new Set();

// A sessão acabou: o formulário aberto some junto com o sistema.
document.addEventListener('quelta:requer-login', () => {
  for (const fechar of [...abertos]) fechar();
});

function grade(campos, fontes) {
  const el = elemento('div', { classe: 'grade-campos' });
  const controles = campos.map((c) => criarCampo(c, fontes));
  el.append(...controles.map((c) => c.el));
  return { el, controles };
}

// Grade de filhos: uma linha por filho, uma coluna por campo, linhas acrescentadas e removidas.
function gradeFilhos(filho, fontes, linhasIniciais) {
  const corpo = elemento('tbody');
  const linhas = [];
  const semLinhas = elemento('tr', { classe: 'grade-vazia' },
    elemento('td', { colspan: filho.campos.length + 1, texto: 'Nenhum item. Use "Adicionar" para incluir.' }));
  const atualizarVazio = () => { semLinhas.hidden = linhas.length > 0; };
  const adicionar = (valores = {}) => {
    const controles = filho.campos.map((c) => criarCampo({ ...c, largura: 1 }, fontes));
    const tr = elemento('tr', { classe: 'grade-linha' });
    const linha = { tr, controles };
    for (const c of controles) {
      c.definir(valores[c.campo.nome] ?? c.campo.padrao ?? null);
      tr.append(elemento('td', {}, c.el));
    }
    tr.append(elemento('td', { classe: 'grade-remover' }, elemento('button', {
      type: 'button', classe: 'botao-icone', title: 'Remover linha', 'aria-label': 'Remover linha', texto: '×',
      aoClick: () => { linhas.splice(linhas.indexOf(linha), 1); tr.remove(); atualizarVazio(); },
    })));
    linhas.push(linha);
    corpo.append(tr);
    atualizarVazio();
    return linha;
  };
  corpo.append(semLinhas);
  for (const v of linhasIniciais || []) adicionar(v);
  atualizarVazio();
  const el = elemento('div', { classe: 'grade-filhos', 'data-filho': filho.nome },
    elemento('table', { classe: 'tabela tabela-compacta' },
      elemento('thead', {}, elemento('tr', {},
        ...filho.campos.map((c) => elemento('th', { texto: c.rotulo })), elemento('th', { classe: 'grade-remover' }))),
      corpo),
    elemento('button', {
      type: 'button', classe: 'botao botao-secundario botao-pequeno grade-adicionar', texto: '+ Adicionar',
      aoClick: () => { const l = adicionar(); if (l.controles[0]) l.controles[0].focar(); },
    }));
  return {
    el,
    // Nas linhas filhas o sistema troca toda vírgula por ponto, sem a regra do milhar: os números
    // vão já com ponto decimal, para "1.050,00" valer mil e cinquenta.
    ler: () => linhas.map((l) => Object.fromEntries(l.controles.map((c) => [
      c.campo.nome, DECIMAIS.has(c.campo.tipo) ? numeroParaPonto(c.ler()) : c.ler()]))),
  };
}

export function abrirFormulario({ titulo, subtitulo = '', campos, valores = {}, filhos = [], salvar, aoSalvar,
                                  textoSalvar = 'Salvar' }) {
  const fontes = novasFontes();
  const erro = elemento('div', { id: 'form-erro', classe: 'mensagem-erro form-erro', role: 'alert', hidden: true });
  const secoes = agruparPor(campos, (c) => c.secao || 'Geral');
  const blocos = secoes.map(([nome, lista]) => ({ nome, ...grade(lista, fontes) }));
  const grades = filhos.map((f) => ({ filho: f, ...gradeFilhos(f, fontes, valores[f.nome]) }));

  const paineis = [
    ...blocos.map((b) => ({ nome: b.nome, el: b.el })),
    ...grades.map((g) => ({ nome: g.filho.rotulo, el: g.el })),
  ];
  const corpo = elemento('div', { classe: 'painel-corpo' }, erro);
  // Poucas seções ficam uma abaixo da outra; muitas viram abas, para o formulário caber na tela.
  const comAbas = paineis.length > 3;
  if (comAbas) {
    const abas = elemento('div', { classe: 'abas', role: 'tablist' });
    const mostrar = (i) => {
      paineis.forEach((p, j) => { p.secao.hidden = i !== j; p.aba.classList.toggle('ativa', i === j); });
    };
    paineis.forEach((p, i) => {
      p.aba = elemento('button', { type: 'button', classe: 'aba', role: 'tab', texto: p.nome, aoClick: () => mostrar(i) });
      p.secao = elemento('section', { classe: 'form-secao', 'data-secao': p.nome }, p.el);
      abas.append(p.aba);
      corpo.append(p.secao);
    });
    corpo.prepend(abas);
    corpo.prepend(erro);
    mostrar(0);
  } else {
    for (const p of paineis) {
      corpo.append(elemento('section', { classe: 'form-secao', 'data-secao': p.nome },
        paineis.length > 1 || p.nome !== 'Geral' ? elemento('h3', { classe: 'form-secao-titulo', texto: p.nome }) : null,
        p.el));
    }
  }

  const controles = blocos.flatMap((b) => b.controles);
  for (const c of controles) {
    const v = Object.prototype.hasOwnProperty.call(valores, c.campo.nome) ? valores[c.campo.nome] : c.campo.padrao;
    c.definir(v ?? null);
  }

  const botaoSalvar = elemento('button', { type: 'submit', id: 'form-salvar', classe: 'botao botao-primario', texto: textoSalvar });
  const botaoCancelar = elemento('button', { type: 'button', id: 'form-cancelar', classe: 'botao botao-secundario', texto: 'Cancelar' });
  // Com abas o painel tem a altura da janela, para não pular de tamanho a cada aba.
  const form = elemento('form', { id: 'form-registro', classe: comAbas ? 'painel painel-abas' : 'painel', novalidate: true, autocomplete: 'off', role: 'dialog', 'aria-modal': 'true' },
    elemento('header', { classe: 'painel-cabecalho' },
      elemento('div', {},
        elemento('h2', { id: 'form-titulo', texto: titulo }),
        subtitulo ? elemento('p', { classe: 'subtitulo', texto: subtitulo }) : null),
      elemento('button', { type: 'button', classe: 'botao-icone painel-fechar', title: 'Fechar (Esc)', 'aria-label': 'Fechar', texto: '×' })),
    corpo,
    elemento('footer', { classe: 'painel-rodape' },
      elemento('span', { classe: 'painel-dica', texto: 'Enter grava · Esc fecha' }), botaoCancelar, botaoSalvar));
  const fundo = elemento('div', { classe: 'painel-fundo' }, form);

  return new Promise((resolver) => {
    const anterior = document.activeElement;
    const fechar = (resultado = null) => {
      if (!abertos.has(fechar)) return;
      abertos.delete(fechar);
      if (!abertos.size) document.body.classList.remove('com-painel');
      document.removeEventListener('keydown', aoTeclar);
      fundo.remove();
      if (anterior && anterior.isConnected && anterior.focus) anterior.focus();
      resolver(resultado);
    };
    const aoTeclar = (e) => {
      // A confirmação aberta por cima responde ao Esc primeiro.
      if (e.key === 'Escape' && $('#modal').hidden) { e.preventDefault(); fechar(); }
    };
    const mostrarErro = (texto) => {
      erro.textContent = texto;
      erro.hidden = !texto;
      if (texto) erro.scrollIntoView({ block: 'nearest' });
    };

    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      if (botaoSalvar.disabled) return;
      mostrarErro('');
      const dados = {};
      if (valores.id) dados.id = valores.id;
      try {
        for (const c of controles) if (!c.somenteLeitura) dados[c.campo.nome] = c.ler();
        for (const g of grades) dados[g.filho.nome] = g.ler();
      } catch (falha) {
        if (falha instanceof ErroCampo) { mostrarErro(falha.message); return; }
        throw falha;
      }
      let r;
      try {
        r = await ocupado(botaoSalvar, 'Salvando…', () => salvar(dados));
      } catch (falha) {
        mostrarErro(mensagemDeErro(falha));
        return;
      }
      if (respostaOk(r)) {
        fechar(r);
        if (aoSalvar) aoSalvar(r);
      } else if (!r || !r.requer_login) {
        mostrarErro(mensagemDeErro(r));
      }
    });
    // Enter num campo de texto já envia o formulário (há um botão de envio); na área de texto
    // Ctrl+Enter grava, Enter sozinho quebra a linha.
    form.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && e.ctrlKey && e.target.tagName === 'TEXTAREA') { e.preventDefault(); form.requestSubmit(); }
      // Enter numa lista de escolha ou numa caixa de marcar também grava, como nos campos de texto.
      const alvo = e.target;
      if (e.key === 'Enter' && (alvo.tagName === 'SELECT' || (alvo.tagName === 'INPUT' && alvo.type === 'checkbox'))) {
        e.preventDefault();
        form.requestSubmit();
      }
    });
    botaoCancelar.addEventListener('click', () => fechar());
    form.querySelector('.painel-fechar').addEventListener('click', () => fechar());
    document.addEventListener('keydown', aoTeclar);
    abertos.add(fechar);
    document.body.classList.add('com-painel');
    // O aviso da ação anterior não fica por cima do rodapé do formulário que se abre.
    const aviso = $('#aviso');
    if (aviso) aviso.classList.remove('visivel');
    ($('#tela-sistema') || document.body).append(fundo);
    const primeiro = controles.find((c) => !c.somenteLeitura);
    if (primeiro) primeiro.focar();
  });
}

// Formulário genérico em painel modal sobre a tela: seções (ou abas, quando são muitas) a partir
// da `secao` de cada campo, grades de filhos, erro do sistema ao lado dos campos sem perder o que
// foi digitado. Enter grava; Esc fecha, perguntando antes quando algo foi mudado.
//   await abrirFormulario({ titulo: 'Novo Grupo', campos, valores: {}, filhos: [],
//                           salvar: (dados) => api.salvar_registro('grupos_permissao', dados),
//                           aoSalvar: (resposta) => recarregar() });
// `salvar` devolve a resposta da ponte; ok false mostra `erro` no formulário e ele fica aberto,
// com o campo que a frase nomeia marcado (e a aba dele aberta).
import { mensagemDeErro } from './api.js';
import { respostaOk } from './avisos.js';
import { agruparPor, criarCampo, ErroCampo, novasFontes } from './campos.js';
import { elemento, ocupado } from './dom.js';
import { numeroParaPonto } from './formato.js';
import { confirmar } from './modal.js';
import { montarPainel, mostrarPainel } from './painel.js';

const DECIMAIS = new Set(['decimal', 'moeda', 'percentual']);

function grade(campos, fontes) {
  const el = elemento('div', { classe: 'grade-campos' });
  const controles = campos.map((c) => criarCampo(c, fontes));
  el.append(...controles.map((c) => c.el));
  return { el, controles };
}

// Filhos: uma linha por filho. Na grade, uma coluna por campo; empilhados (endereços, com muitos
// campos), cada filho é um bloco com todos os campos. Cada linha guarda o filho como veio, e a
// leitura devolve também os campos que a tela não mostra: gravar não apaga o que ninguém viu.
function gradeFilhos(filho, fontes, linhasIniciais) {
  const empilhada = filho.disposicao === 'empilhada';
  const corpo = empilhada ? elemento('div', { classe: 'subform-lista' }) : elemento('tbody');
  const linhas = [];
  const textoVazio = 'Nenhum item. Use "Adicionar" para incluir.';
  const semLinhas = empilhada
    ? elemento('p', { classe: 'grade-vazia', texto: textoVazio })
    : elemento('tr', { classe: 'grade-vazia' }, elemento('td', { colspan: filho.campos.length + 1, texto: textoVazio }));
  const atualizar = () => {
    semLinhas.hidden = linhas.length > 0;
    if (empilhada) linhas.forEach((l, i) => { l.titulo.textContent = `${filho.singular || filho.rotulo} ${i + 1}`; });
  };
  const adicionar = (valores = {}) => {
    const controles = filho.campos.map((c) => criarCampo(empilhada ? c : { ...c, largura: 1 }, fontes));
    const original = { ...valores };
    // A posição é dada de novo pela ordem das linhas ao gravar.
    if (filho.posicao) delete original[filho.posicao];
    const linha = { original, controles };
    const remover = elemento('button', {
      type: 'button', classe: 'botao-icone', title: 'Remover', 'aria-label': 'Remover', texto: '×',
      aoClick: () => { linhas.splice(linhas.indexOf(linha), 1); linha.el.remove(); atualizar(); },
    });
    for (const c of controles) c.definir(valores[c.campo.nome] ?? c.campo.padrao ?? null);
    if (empilhada) {
      linha.titulo = elemento('h4', { classe: 'subform-titulo' });
      linha.el = elemento('div', { classe: 'subform-linha grade-linha' },
        elemento('div', { classe: 'subform-cabecalho' }, linha.titulo, remover),
        elemento('div', { classe: 'grade-campos' }, ...controles.map((c) => c.el)));
    } else {
      linha.el = elemento('tr', { classe: 'grade-linha' },
        ...controles.map((c) => elemento('td', {}, c.el)),
        elemento('td', { classe: 'grade-remover' }, remover));
    }
    linhas.push(linha);
    corpo.append(linha.el);
    atualizar();
    return linha;
  };
  corpo.append(semLinhas);
  for (const v of linhasIniciais || []) adicionar(v);
  atualizar();
  const botaoAdicionar = elemento('button', {
    type: 'button', classe: 'botao botao-secundario botao-pequeno grade-adicionar', texto: '+ Adicionar',
    aoClick: () => { const l = adicionar(); if (l.controles[0]) l.controles[0].focar(); },
  });
  const el = elemento('div', { classe: 'grade-filhos' + (empilhada ? ' grade-empilhada' : ''), 'data-filho': filho.nome },
    empilhada ? corpo : elemento('table', { classe: 'tabela tabela-compacta' },
      elemento('thead', {}, elemento('tr', {},
        ...filho.campos.map((c) => elemento('th', { texto: c.rotulo })), elemento('th', { classe: 'grade-remover' }))),
      corpo),
    botaoAdicionar);
  return {
    el,
    // Nas linhas filhas o sistema troca toda vírgula por ponto, sem a regra do milhar: os números
    // vão já com ponto decimal, para "1.050,00" valer mil e cinquenta.
    ler: () => linhas.map((l) => ({
      ...l.original,
      ...Object.fromEntries(l.controles.map((c) => [
        c.campo.nome, DECIMAIS.has(c.campo.tipo) ? numeroParaPonto(c.ler()) : c.ler()])),
    })),
  };
}

const vazio = (v) => v === null || v === undefined || v === '';

export function abrirFormulario({ titulo, subtitulo = '', campos, valores = {}, filhos = [], salvar, aoSalvar,
                                  textoSalvar = 'Salvar' }) {
  const fontes = novasFontes();
  const erro = elemento('div', { id: 'form-erro', classe: 'mensagem-erro form-erro', role: 'alert', hidden: true });
  const secoes = agruparPor(campos, (c) => c.secao || 'Geral');
  const blocos = secoes.map(([nome, lista]) => ({ nome, ...grade(lista, fontes) }));
  const grades = filhos.map((f) => ({ filho: f, ...gradeFilhos(f, fontes, valores[f.nome]) }));

  const paineis = [
    ...blocos.map((b) => ({ nome: b.nome, el: b.el, controles: b.controles })),
    ...grades.map((g) => ({ nome: g.filho.rotulo, el: g.el, controles: [] })),
  ];
  const corpo = elemento('div', { classe: 'painel-corpo' }, erro);
  // Poucas seções ficam uma abaixo da outra; muitas viram abas, para o formulário caber na tela.
  const comAbas = paineis.length > 3;
  let mostrarAba = () => {};
  let abaAtual = 0;
  if (comAbas) {
    const abas = elemento('div', { classe: 'abas', role: 'tablist' });
    mostrarAba = (i) => {
      abaAtual = i;
      paineis.forEach((p, j) => { p.secao.hidden = i !== j; p.aba.classList.toggle('ativa', i === j); });
    };
    paineis.forEach((p, i) => {
      p.aba = elemento('button', { type: 'button', classe: 'aba', role: 'tab', texto: p.nome, aoClick: () => mostrarAba(i) });
      p.secao = elemento('section', { classe: 'form-secao', 'data-secao': p.nome }, p.el);
      abas.append(p.aba);
      corpo.append(p.secao);
    });
    corpo.prepend(abas);
    corpo.prepend(erro);
    mostrarAba(0);
  } else {
    for (const p of paineis) {
      p.secao = elemento('section', { classe: 'form-secao', 'data-secao': p.nome },
        paineis.length > 1 || p.nome !== 'Geral' ? elemento('h3', { classe: 'form-secao-titulo', texto: p.nome }) : null,
        p.el);
      corpo.append(p.secao);
    }
  }

  const controles = blocos.flatMap((b) => b.controles);
  for (const c of controles) {
    const v = Object.prototype.hasOwnProperty.call(valores, c.campo.nome) ? valores[c.campo.nome] : c.campo.padrao;
    c.definir(v ?? null);
  }

  // Campo com `oculto_quando` some enquanto o campo que decide tiver um daqueles valores (os dados
  // que o banco escolhido não lê), e a seção ou aba some quando fica sem nada à vista. Só some da
  // tela: o controle guarda o valor e ele vai ao sistema ao gravar, como estava.
  const porNome = new Map(controles.map((c) => [c.campo.nome, c]));
  const condicionados = controles.filter((c) => c.campo.oculto_quando && porNome.has(c.campo.oculto_quando.campo));
  const aplicarCondicoes = () => {
    for (const c of condicionados) {
      const { campo, valores: quando } = c.campo.oculto_quando;
      c.el.hidden = quando.includes(String(porNome.get(campo).ler() ?? ''));
    }
    for (const p of paineis) {
      const semNada = p.controles.length > 0 && p.controles.every((c) => c.el.hidden);
      if (comAbas) p.aba.hidden = semNada;
      else p.secao.hidden = semNada;
    }
    // A aba aberta que sumiu dá lugar à primeira que ficou.
    const primeira = paineis.findIndex((p) => !p.aba?.hidden);
    if (comAbas && paineis[abaAtual].aba.hidden && primeira >= 0) mostrarAba(primeira);
  };
  for (const nome of new Set(condicionados.map((c) => c.campo.oculto_quando.campo))) {
    const decide = porNome.get(nome);
    decide.el.addEventListener('change', aplicarCondicoes);
    decide.pronto.then(aplicarCondicoes);
  }
  aplicarCondicoes();

  const botaoSalvar = elemento('button', { type: 'submit', id: 'form-salvar', classe: 'botao botao-primario', texto: textoSalvar });
  const botaoCancelar = elemento('button', { type: 'button', id: 'form-cancelar', classe: 'botao botao-secundario', texto: 'Cancelar' });
  // Com abas o painel tem a altura da janela, para não pular de tamanho a cada aba.
  const { fundo, painel: form, botaoFechar } = montarPainel({
    id: 'form-registro', classe: comAbas ? 'painel-abas' : '', titulo, subtitulo, corpo, tag: 'form',
    atributos: { novalidate: true, autocomplete: 'off' },
    rodape: [elemento('span', { classe: 'painel-dica', texto: 'Enter grava · Esc fecha' }), botaoCancelar, botaoSalvar],
  });

  // O que está na tela, para saber se algo mudou desde que abriu (o que o sistema mandou já posto,
  // escolhas de referência incluídas).
  const retrato = () => JSON.stringify([...form.querySelectorAll('input, select, textarea')]
    .map((e) => (e.type === 'checkbox' ? e.checked : e.value)));
  let inicial = null;
  Promise.all([...form.querySelectorAll('.campo-form')].map((el) => el.pronto || Promise.resolve()))
    .then(() => { inicial = retrato(); });

  // Marca o campo (e abre a aba dele) quando a frase de erro o nomeia pelo rótulo.
  const marcar = (controle) => {
    for (const el of form.querySelectorAll('.campo-invalido')) el.classList.remove('campo-invalido');
    if (!controle) return;
    const i = paineis.findIndex((p) => p.controles.includes(controle));
    if (comAbas && i >= 0) mostrarAba(i);
    controle.el.classList.add('campo-invalido');
    controle.focar();
  };
  const controleNomeado = (texto) => controles
    .filter((c) => !c.el.hidden && c.campo.rotulo && String(texto).includes(c.campo.rotulo))
    .sort((a, b) => b.campo.rotulo.length - a.campo.rotulo.length)[0] || null;

  return new Promise((resolver) => {
    let tirar = null;
    let fechado = false;
    const fechar = (resultado = null) => {
      if (fechado) return;
      fechado = true;
      tirar();
      resolver(resultado);
    };
    // Fechar sem gravar: se algo mudou, pergunta antes de jogar fora.
    const pedirFechamento = async () => {
      if (inicial !== null && retrato() !== inicial) {
        const descartar = await confirmar({
          titulo: 'Descartar alterações',
          mensagem: 'Há alterações que não foram salvas. Deseja descartá-las?',
          textoConfirmar: 'Descartar', textoCancelar: 'Continuar editando',
        });
        if (!descartar) return;
      }
      fechar();
    };
    const mostrarErro = (texto, controle = null) => {
      erro.textContent = texto;
      erro.hidden = !texto;
      marcar(controle);
      if (texto && !controle) erro.scrollIntoView({ block: 'nearest' });
    };

    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      if (botaoSalvar.disabled) return;
      mostrarErro('');
      const dados = {};
      if (valores.id) dados.id = valores.id;
      try {
        for (const c of controles) {
          if (c.somenteLeitura) continue;
          dados[c.campo.nome] = c.ler();
          // Obrigatório vazio nem vai ao sistema: a aba do campo se abre e ele fica marcado.
          if (c.campo.obrigatorio && c.campo.tipo !== 'booleano' && vazio(typeof dados[c.campo.nome] === 'string' ? dados[c.campo.nome].trim() : dados[c.campo.nome])) {
            mostrarErro(`O campo ${c.campo.rotulo} é obrigatório.`, c);
            return;
          }
        }
        for (const g of grades) dados[g.filho.nome] = g.ler();
      } catch (falha) {
        if (falha instanceof ErroCampo) { mostrarErro(falha.message, controleNomeado(falha.message)); return; }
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
        const texto = mensagemDeErro(r);
        mostrarErro(texto, controleNomeado(texto));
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
    botaoCancelar.addEventListener('click', pedirFechamento);
    botaoFechar.addEventListener('click', pedirFechamento);
    // A sessão que acaba leva o formulário sem perguntar: o rascunho não fica para o próximo.
    tirar = mostrarPainel(fundo, { aoEsc: pedirFechamento, aoEncerrarSessao: () => fechar() });
    const primeiro = controles.find((c) => !c.somenteLeitura);
    if (primeiro) primeiro.focar();
  });
}

// Ordens de serviço por tipo: a Central de Módulos (os tipos do catálogo por categoria, com liga/
// desliga, etapas e campos próprios) e a parte do formulário da ordem que depende do tipo — os
// campos próprios dele e a etapa atual, escolhida entre as etapas do tipo. Os campos e as etapas
// vêm do sistema (campos_tipo_os); a página só compõe o texto de campos_extra (um objeto JSON
// nome → valor) e guarda a etapa em etapa_atual.
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { ErroCampo, agruparPor } from './campos.js';
import { elemento } from './dom.js';
import { cabecalho, selo } from './sistema.js';
import { registrarTela } from './telas.js';

// ---- Central de Módulos -----------------------------------------------------------------------

const ROTULO_TIPO_CAMPO = { texto: 'Texto', selecao: 'Seleção', numero: 'Número', sim_nao: 'Sim/Não', data: 'Data' };

// Etapas e campos de um tipo, como o formulário da ordem os mostrará.
function detalheDoTipo(r) {
  const etapas = r.etapas.length
    ? elemento('ol', { classe: 'os-etapas' }, ...r.etapas.map((e) => elemento('li', { texto: e })))
    : elemento('p', { classe: 'subtitulo', texto: 'Sem etapas: a ordem segue só a situação.' });
  const campos = elemento('table', { classe: 'tabela os-campos-tipo' },
    elemento('thead', {}, elemento('tr', {}, ...['Campo', 'Tipo', 'Opções', 'Obrigatório'].map((t) => elemento('th', { texto: t })))),
    elemento('tbody', {}, ...r.campos.map((c) => elemento('tr', { 'data-campo': c.nome },
      elemento('td', { texto: c.rotulo + (c.campo_condicional ? ` (quando ${c.campo_condicional} = ${c.valor_condicional})` : '') }),
      elemento('td', { texto: ROTULO_TIPO_CAMPO[c.tipo] || c.tipo }),
      elemento('td', { texto: c.opcoes.join(', ') }),
      elemento('td', { texto: c.obrigatorio ? 'Sim' : '' })))));
  return elemento('div', { classe: 'os-tipo-detalhe' },
    elemento('h4', { texto: 'Etapas' }), etapas, elemento('h4', { texto: 'Campos próprios' }), campos);
}

async function montarCentralModulos(conteudo) {
  const corpo = elemento('div', { id: 'modulos-lista' });
  const contagem = elemento('p', { classe: 'subtitulo', id: 'modulos-contagem' });
  conteudo.append(cabecalho('Central de Módulos',
    'Ligue os tipos de ordem de serviço que a empresa atende: só os ligados aparecem nas novas ordens.'), contagem, corpo);
  const r = await chamarSeguro(api.listar_tipos_os());
  if (!respostaOk(r)) {
    if (!r.requer_login && !r.sem_permissao) corpo.append(elemento('p', { classe: 'mensagem-erro', texto: mensagemDeErro(r) }));
    return;
  }
  const contar = () => {
    const ligados = r.tipos.filter((t) => t.ativo).length;
    contagem.textContent = `${ligados} de ${r.tipos.length} tipos ligados`;
  };
  contar();
  for (const [categoria, tipos] of agruparPor(r.tipos, (t) => t.categoria)) {
    const linhas = tipos.map((t) => {
      const chave = elemento('input', { type: 'checkbox', checked: t.ativo, 'aria-label': 'Ligar ' + t.nome });
      const detalhe = elemento('tr', { classe: 'os-tipo-aberto', hidden: true },
        elemento('td', { colspan: 4 }));
      const ver = elemento('button', { type: 'button', classe: 'botao-acao acao-ver', texto: 'Etapas e campos' });
      ver.addEventListener('click', async () => {
        if (!detalhe.hidden) { detalhe.hidden = true; return; }
        const c = await chamarSeguro(api.campos_tipo_os(t.id));
        if (!respostaOk(c, { avisarErro: true })) return;
        detalhe.firstChild.replaceChildren(detalheDoTipo(c));
        detalhe.hidden = false;
      });
      chave.addEventListener('change', async () => {
        chave.disabled = true;
        const a = await chamarSeguro(api.alternar_tipo_os(t.id, chave.checked));
        chave.disabled = false;
        if (!respostaOk(a, { avisarErro: true })) { chave.checked = t.ativo; return; }
        t.ativo = a.ativo;
        chave.checked = a.ativo;
        contar();
        avisar(`${t.nome}: ${a.ativo ? 'ligado' : 'desligado'}.`, 'sucesso');
      });
      return [elemento('tr', { 'data-tipo': t.nome },
        elemento('td', {}, elemento('strong', { texto: t.nome }), elemento('p', { classe: 'subtitulo', texto: t.descricao || '' })),
        elemento('td', { texto: t.cnae_sugerido || '' }),
        elemento('td', {}, ...t.documentos_fiscais.map((d) => selo(d, 'ativo'))),
        elemento('td', { classe: 'col-acoes' },
          elemento('label', { classe: 'interruptor' }, chave, elemento('span', { classe: 'interruptor-trilho' })), ver)), detalhe];
    });
    corpo.append(elemento('section', { classe: 'cartao cartao-secao', 'data-categoria': categoria },
      elemento('h3', { texto: `${categoria} (${tipos.length})` }),
      elemento('div', { classe: 'tabela-caixa' }, elemento('table', { classe: 'tabela' },
        elemento('thead', {}, elemento('tr', {}, ...['Tipo', 'CNAE', 'Documentos', 'Ligado'].map((x) => elemento('th', { texto: x })))),
        elemento('tbody', {}, ...linhas.flat())))));
  }
}

registrarTela({
  id: 'central_modulos',
  titulo: 'Central de Módulos',
  grupo: 'Sistema',
  acao: 'central_modulos',
  montar: montarCentralModulos,
});

// ---- Formulário da ordem de serviço -------------------------------------------------------------

function lerExtras(texto) {
  try {
    const v = JSON.parse(texto || '{}');
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch { return {}; }
}

// Um controle de campo próprio: o elemento, ler() e definir(v), tudo em texto.
function controleExtra(c, travado) {
  const id = 'os-extra-' + c.nome;
  let input;
  if (c.tipo === 'selecao' || c.tipo === 'sim_nao') {
    const opcoes = c.tipo === 'sim_nao' ? ['Sim', 'Não'] : c.opcoes;
    input = elemento('select', { id, name: c.nome, disabled: travado },
      elemento('option', { value: '', texto: '' }), ...opcoes.map((o) => elemento('option', { value: o, texto: o })));
  } else {
    const tipo = { numero: 'number', data: 'date' }[c.tipo] || 'text';
    input = elemento('input', { id, name: c.nome, type: tipo, readonly: travado, step: c.tipo === 'numero' ? 'any' : null });
  }
  const el = elemento('div', { classe: 'campo-form largura-1', 'data-campo-extra': c.nome },
    elemento('label', { for: id, texto: c.rotulo + (c.obrigatorio ? ' *' : '') }), input);
  return { campo: c, el, input, ler: () => input.value.trim(), definir: (v) => { input.value = v ?? ''; } };
}

// Liga ao formulário da ordem os campos do tipo escolhido e a escolha da etapa. `controles` são
// os do formulário genérico; devolve validar(), que a gravação chama (obrigatórios visíveis).
export function formularioOrdemServico(controles, travado) {
  const achar = (nome) => controles.find((c) => c.campo.nome === nome);
  const tipo = achar('tipo_os_id');
  const extra = achar('campos_extra');
  const etapa = achar('etapa_atual');
  if (!tipo || !extra || !etapa) return { validar() {} };
  // Os valores gravados ficam todos, também os de campos que o tipo não tem mais.
  const valores = lerExtras(extra.ler());
  const etapaInicial = etapa.ler();
  const caixa = elemento('div', { id: 'os-campos-tipo', classe: 'grade-campos' });
  const seletorEtapa = elemento('select', { id: 'os-etapa', disabled: travado });
  const trilha = elemento('ol', { id: 'os-trilha', classe: 'os-etapas' });
  const blocoEtapa = elemento('div', { classe: 'campo-form largura-2', id: 'os-etapa-campo' },
    elemento('label', { for: 'os-etapa', texto: 'Etapa atual' }), seletorEtapa, trilha);
  extra.el.hidden = true;
  etapa.el.hidden = true;
  etapa.el.after(blocoEtapa);
  extra.el.after(caixa);
  let atuais = [];

  const mostrarTrilha = () => {
    const etapas = [...seletorEtapa.options].map((o) => o.value).filter(Boolean);
    const i = etapas.indexOf(seletorEtapa.value);
    trilha.replaceChildren(...etapas.map((e, n) => elemento('li', {
      classe: n < i ? 'feita' : n === i ? 'atual' : null, texto: e })));
  };
  // Campo condicional só aparece com o valor que o controla.
  const aplicarCondicoes = () => {
    for (const a of atuais) {
      if (!a.campo.campo_condicional) continue;
      const ctl = atuais.find((x) => x.campo.nome === a.campo.campo_condicional);
      a.el.hidden = !ctl || ctl.ler() !== a.campo.valor_condicional;
    }
  };
  const guardar = () => { for (const a of atuais) valores[a.campo.nome] = a.ler(); };

  let pedido = 0;
  const carregar = async () => {
    guardar();
    const meu = ++pedido;
    const id = tipo.ler();
    const r = id ? await chamarSeguro(api.campos_tipo_os(id)) : { ok: true, etapas: [], campos: [] };
    if (meu !== pedido || !respostaOk(r, { avisarErro: true })) return;
    atuais = r.campos.map((c) => controleExtra(c, travado));
    for (const a of atuais) {
      a.definir(valores[a.campo.nome]);
      a.input.addEventListener('change', aplicarCondicoes);
    }
    caixa.replaceChildren(...atuais.map((a) => a.el));
    aplicarCondicoes();
    const escolhida = seletorEtapa.value || etapaInicial;
    // Uma etapa gravada que o tipo não tem mais continua à vista, para não sumir sem aviso.
    const etapas = r.etapas.includes(escolhida) || !escolhida ? r.etapas : [escolhida, ...r.etapas];
    seletorEtapa.replaceChildren(elemento('option', { value: '', texto: etapas.length ? '—' : 'Tipo sem etapas' }),
      ...etapas.map((e) => elemento('option', { value: e, texto: e })));
    seletorEtapa.value = escolhida && etapas.includes(escolhida) ? escolhida : (etapas[0] || '');
    mostrarTrilha();
  };
  seletorEtapa.addEventListener('change', mostrarTrilha);
  tipo.el.addEventListener('change', carregar);
  carregar();

  // O que o formulário genérico grava: o JSON composto e a etapa escolhida.
  extra.ler = () => {
    guardar();
    const limpo = Object.fromEntries(Object.entries(valores).filter(([, v]) => v !== '' && v !== null && v !== undefined));
    return Object.keys(limpo).length ? JSON.stringify(limpo) : '';
  };
  etapa.ler = () => seletorEtapa.value;
  return {
    validar() {
      for (const a of atuais) {
        if (a.campo.obrigatorio && !a.el.hidden && !a.ler()) {
          a.input.focus();
          throw new ErroCampo(`O campo ${a.campo.rotulo} é obrigatório.`);
        }
      }
    },
  };
}

// Telas de configuração: cada tela junta os grupos que o sistema diz (esquema_configuracao
// responde em `grupo` as chaves da tela) e mostra os campos em abas pelo par grupo/aba de cada
// campo, com as seções dentro de cada aba. Gravar uma aba grava, em cada grupo de configuração
// que tem campos nela, só os campos dela; o `aviso` da resposta, quando vem, é mostrado.
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { agruparPor, criarCampo, ErroCampo, novasFontes } from './campos.js';
import { elemento, ocupado } from './dom.js';
import { botoesDaConfiguracao } from './email.js';
import { complementarAbaImpressora } from './impressao.js';
import { aplicarCorPrimaria } from './tema.js';
import { registrarTela } from './telas.js';

// chave da tela (primeiro grupo), rótulo do menu, frase sob o título.
const TELAS_CONFIGURACAO = [
  ['empresa', 'Configurações', 'Dados da empresa, documentos fiscais e funcionamento do sistema.'],
];

async function montarConfiguracao(conteudo, chave, frase) {
  const carregando = elemento('p', { classe: 'carregando', texto: 'Carregando…' });
  conteudo.append(carregando);
  const principal = await chamarSeguro(api.esquema_configuracao(chave));
  if (!respostaOk(principal, { avisarErro: true })) { carregando.remove(); return; }
  const chaves = Array.isArray(principal.grupo) && principal.grupo.length ? principal.grupo : [chave];
  // Cada grupo com o seu esquema e os valores gravados; o grupo que o operador não pode abrir
  // fica de fora da tela.
  const grupos = (await Promise.all(chaves.map(async (k) => {
    const [esquema, lidos] = await Promise.all([
      k === chave ? principal : chamarSeguro(api.esquema_configuracao(k)),
      chamarSeguro(api.ler_configuracao(k)),
    ]);
    if (!esquema.ok || !lidos.ok) return { chave: k, recusa: lidos.ok ? esquema : lidos };
    return { chave: k, esquema, dados: lidos.dados || {} };
  })));
  carregando.remove();
  if (grupos.some((g) => g.recusa && g.recusa.requer_login)) return;
  const fontes = novasFontes();
  if (Array.isArray(principal.dias_semana)) fontes.diasSemana = principal.dias_semana;

  // Abas: (grupo do campo, aba do campo), na ordem em que aparecem; campos sem aba ficam numa aba
  // com o título do próprio grupo de configuração.
  const abas = [];
  for (const g of grupos.filter((x) => !x.recusa)) {
    for (const campo of g.esquema.campos) {
      const secaoMenu = campo.grupo || g.esquema.grupo_da_aba || '';
      const nomeAba = campo.aba || g.esquema.aba || g.esquema.titulo;
      let aba = abas.find((a) => a.grupo === secaoMenu && a.nome === nomeAba);
      if (!aba) abas.push(aba = { grupo: secaoMenu, nome: nomeAba, itens: [] });
      aba.itens.push({ chave: g.chave, campo });
    }
  }

  const negados = grupos.filter((g) => g.recusa && g.recusa.sem_permissao);
  conteudo.append(elemento('div', { classe: 'pagina-titulo' },
    elemento('h1', { id: 'tela-titulo', texto: principal.titulo }),
    elemento('p', { classe: 'subtitulo', texto: negados.length
      ? 'Algumas partes não aparecem porque o seu grupo de permissões não dá acesso a elas.'
      : frase })));
  if (!abas.length) {
    conteudo.append(elemento('p', { classe: 'mensagem-erro', texto: mensagemDeErro(negados[0] && negados[0].recusa) }));
    return;
  }

  const navegacao = elemento('nav', { classe: 'config-abas', 'aria-label': 'Partes da configuração' });
  const area = elemento('div', { classe: 'config-area' });
  conteudo.append(elemento('div', { classe: 'config' + (abas.length > 1 ? '' : ' config-uma-aba') }, navegacao, area));

  for (const [grupoMenu, lista] of agruparPor(abas, (a) => a.grupo)) {
    if (grupoMenu) navegacao.append(elemento('p', { classe: 'config-abas-grupo', texto: grupoMenu }));
    for (const aba of lista) {
      aba.botao = elemento('button', { type: 'button', classe: 'config-aba', texto: aba.nome, 'data-aba': aba.nome, aoClick: () => mostrar(aba) });
      navegacao.append(aba.botao);
    }
  }

  function montarAba(aba) {
    const erro = elemento('p', { classe: 'mensagem-erro', id: 'config-erro', role: 'alert', hidden: true });
    const controles = aba.itens.map((i) => ({ chave: i.chave, controle: criarCampo(i.campo, fontes) }));
    const dadosDe = (k) => grupos.find((g) => g.chave === k).dados;
    for (const { chave: k, controle } of controles) controle.definir(dadosDe(k)[controle.campo.nome] ?? null);
    const secoes = agruparPor(controles, (c) => c.controle.campo.secao || 'Geral');
    const salvar = elemento('button', { type: 'submit', id: 'config-salvar', classe: 'botao botao-primario', texto: 'Salvar' });
    const form = elemento('form', { classe: 'config-form', novalidate: true, autocomplete: 'off' },
      abas.length > 1 ? elemento('h2', { classe: 'config-titulo', texto: aba.nome }) : null,
      erro,
      ...secoes.map(([nome, lista]) => elemento('section', { classe: 'cartao cartao-secao' },
        elemento('h3', { classe: 'form-secao-titulo', texto: nome }),
        elemento('div', { classe: 'grade-campos' }, ...lista.map((c) => c.controle.el)))),
      elemento('div', { classe: 'config-rodape' }, ...botoesDaConfiguracao(aba.itens, erro), salvar));
    complementarAbaImpressora(form, aba.itens);
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      erro.hidden = true;
      const porGrupo = new Map();
      try {
        for (const { chave: k, controle } of controles) {
          if (controle.somenteLeitura) continue;
          if (!porGrupo.has(k)) porGrupo.set(k, {});
          porGrupo.get(k)[controle.campo.nome] = controle.ler();
        }
      } catch (falha) {
        if (falha instanceof ErroCampo) { erro.textContent = falha.message; erro.hidden = false; return; }
        throw falha;
      }
      const avisos = [];
      const resultado = await ocupado(salvar, 'Salvando…', async () => {
        for (const [k, dados] of porGrupo) {
          const r = await chamarSeguro(api.salvar_configuracao(k, dados));
          if (!respostaOk(r)) return r;
          if (r.aviso) avisos.push(r.aviso);
          Object.assign(dadosDe(k), dados);
          if (k === 'personalizacao') aplicarCorPrimaria(dados.cor_primaria);
          if (k === 'empresa') document.dispatchEvent(new CustomEvent('quelta:empresa-alterada'));
        }
        return { ok: true };
      });
      if (resultado.ok) {
        avisar(avisos.length ? avisos.join(' ') : 'Configurações salvas.', avisos.length ? 'alerta' : 'sucesso');
        if (avisos.length) { erro.textContent = avisos.join(' '); erro.hidden = false; erro.classList.add('mensagem-aviso'); }
      } else if (!resultado.requer_login && !resultado.sem_permissao) {
        erro.classList.remove('mensagem-aviso');
        erro.textContent = mensagemDeErro(resultado);
        erro.hidden = false;
      }
    });
    return form;
  }

  function mostrar(aba) {
    for (const a of abas) a.botao.classList.toggle('ativa', a === aba);
    if (!aba.form) aba.form = montarAba(aba);
    area.replaceChildren(aba.form);
  }
  mostrar(abas[0]);
}

for (const [chave, titulo, frase] of TELAS_CONFIGURACAO) {
  registrarTela({
    id: 'configuracao:' + chave,
    titulo,
    grupo: 'Sistema',
    acao: 'configuracao:' + chave,
    montar: (conteudo) => montarConfiguracao(conteudo, chave, frase),
  });
}

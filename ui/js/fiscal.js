// Situação fiscal: as bibliotecas fiscais encontradas (com a versão que cada uma informa), o resumo
// de NF-e/NFC-e e de NFS-e e a lista do que impede a emissão. Cada pendência que se resolve no
// cadastro da empresa traz o campo a corrigir, montado do esquema das configurações, e grava
// ali mesmo; o certificado A1 pode ser testado com a senha guardada.
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { criarCampo, ErroCampo, novasFontes } from './campos.js';
import { elemento, ocupado } from './dom.js';
import { numero } from './formato.js';
import { escolhaDoCertificado, statusSefaz } from './fiscal_emissao.js';
import { registrarTela } from './telas.js';

const secao = (titulo, ...filhos) => elemento('section', { classe: 'cartao cartao-secao fiscal-secao' },
  elemento('h3', { classe: 'form-secao-titulo', texto: titulo }), ...filhos);

const linha = (rotulo, valor) => elemento('p', { classe: 'fiscal-linha' },
  elemento('span', { classe: 'fiscal-rotulo', texto: rotulo + ': ' }), elemento('span', { texto: valor }));

function tabelaBibliotecas(b) {
  return elemento('div', { classe: 'tabela-caixa' }, elemento('table', { classe: 'tabela', id: 'tabela-bibliotecas' },
    elemento('thead', {}, elemento('tr', {},
      elemento('th', { texto: 'Módulo' }), elemento('th', { texto: 'Arquivo' }), elemento('th', { texto: 'Situação' }),
      elemento('th', { texto: 'Versão' }), elemento('th', { classe: 'numero', texto: 'Tamanho' }))),
    elemento('tbody', {}, ...(b.modulos || []).map((m) => elemento('tr', { 'data-modulo': m.chave },
      elemento('td', { classe: 'col-principal', texto: m.descricao }),
      elemento('td', { texto: m.arquivo }),
      elemento('td', {}, elemento('span', {
        classe: 'selo ' + (m.presente ? 'selo-ativo' : 'selo-inativo'),
        texto: m.presente ? 'Encontrada' : 'Não encontrada',
      })),
      elemento('td', { texto: m.versao || (m.erro ? 'Não carrega' : '—'), classe: m.erro ? 'fiscal-erro' : null }),
      elemento('td', { classe: 'numero', texto: m.presente ? numero(m.tamanho_mb, 1, 1) + ' MB' : '—' }))))));
}

function resumoNfe(c) {
  if (!('serie' in c)) return [];
  return [
    linha('Ambiente', c.ambiente),
    linha('NF-e (modelo 55)', `${c.emite_nfe ? 'em uso' : 'não usada'} — série ${c.serie}, próximo número ${c.proximo_numero}`),
    linha('NFC-e (modelo 65)', `${c.emite_nfce ? 'em uso' : 'não usada'} — série ${c.serie_nfce}, próximo número ${c.proximo_numero_nfce}`),
    linha('Pasta fiscal', c.diretorio_fiscal),
  ];
}

function resumoNfse(c) {
  if (!('serie_rps' in c)) return [];
  return [
    linha('Ambiente', c.ambiente),
    linha('Padrão', c.padrao || '—'),
    linha('RPS', `série ${c.serie_rps || '—'}, próximo número ${c.proximo_numero_rps}`),
  ];
}

const prontaOuNao = (st) => elemento('p', {
  classe: 'fiscal-pronta ' + (st.pode_emitir ? 'fiscal-ok' : 'fiscal-erro'),
  texto: st.pode_emitir ? 'Pronta para emitir.' : 'Ainda não é possível emitir.',
});

// Onde cada campo do cadastro mora: o grupo de configuração e a descrição do campo, dos esquemas
// da tela de configurações da empresa.
async function camposDaConfiguracao() {
  const principal = await chamarSeguro(api.esquema_configuracao('empresa'));
  if (!principal.ok) return new Map();
  const chaves = Array.isArray(principal.grupo) && principal.grupo.length ? principal.grupo : ['empresa'];
  const mapa = new Map();
  const esquemas = await Promise.all(chaves.map((k) => (k === 'empresa' ? principal : chamarSeguro(api.esquema_configuracao(k)))));
  chaves.forEach((k, i) => {
    if (!esquemas[i].ok) return;
    for (const campo of esquemas[i].campos) if (!mapa.has(campo.nome)) mapa.set(campo.nome, { grupo: k, campo });
  });
  return mapa;
}

// O campo que resolve a pendência, com o valor gravado e o botão de gravar.
async function editorDoCampo(alvo, recarregar) {
  const lidos = await chamarSeguro(api.ler_configuracao(alvo.grupo));
  if (!respostaOk(lidos, { avisarErro: true })) return null;
  const controle = criarCampo({ ...alvo.campo, largura: 2 }, novasFontes());
  controle.definir((lidos.dados || {})[alvo.campo.nome] ?? null);
  const erro = elemento('p', { classe: 'mensagem-erro', role: 'alert', hidden: true });
  const salvar = elemento('button', { type: 'submit', classe: 'botao botao-primario botao-pequeno', texto: 'Salvar' });
  const form = elemento('form', { classe: 'fiscal-correcao', novalidate: true, autocomplete: 'off' },
    elemento('div', { classe: 'grade-campos' }, controle.el), erro, salvar);
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    erro.hidden = true;
    let valor;
    try {
      valor = controle.ler();
    } catch (falha) {
      if (falha instanceof ErroCampo) { erro.textContent = falha.message; erro.hidden = false; return; }
      throw falha;
    }
    const r = await ocupado(salvar, 'Salvando…', () => chamarSeguro(api.salvar_configuracao(alvo.grupo, { [alvo.campo.nome]: valor })));
    if (r.ok) {
      avisar(r.aviso || 'Configuração salva.', r.aviso ? 'alerta' : 'sucesso');
      recarregar();
    } else if (!r.requer_login) {
      erro.textContent = mensagemDeErro(r);
      erro.hidden = false;
    }
  });
  return form;
}

function listaDeAvisos(avisos, campos, recarregar) {
  const itens = (avisos.itens || []).map((item) => {
    const alvo = item.campo && campos.get(item.campo);
    const li = elemento('li', { classe: 'fiscal-aviso ' + (item.ok ? 'fiscal-ok' : 'fiscal-erro'), 'data-campo': item.campo || null },
      elemento('span', { classe: 'fiscal-marca', 'aria-hidden': 'true', texto: item.ok ? '✓' : '!' }),
      elemento('span', { classe: 'fiscal-aviso-titulo', texto: item.titulo }),
      elemento('span', { classe: 'fiscal-aviso-detalhe', texto: item.detalhe }));
    if (!item.ok && alvo) {
      const botao = elemento('button', { type: 'button', classe: 'botao-acao fiscal-corrigir', texto: 'Corrigir' });
      botao.addEventListener('click', async () => {
        const aberto = li.querySelector('.fiscal-correcao');
        if (aberto) { aberto.remove(); return; }
        const form = await editorDoCampo(alvo, recarregar);
        if (form) { li.append(form); form.querySelector('input, select, textarea')?.focus(); }
      });
      li.append(botao);
    }
    return li;
  });
  return elemento('ul', { id: 'avisos-fiscais', classe: 'fiscal-avisos' }, ...itens);
}

function testeDoCertificado() {
  const saida = elemento('div', { id: 'certificado-resultado', classe: 'fiscal-certificado' });
  const botao = elemento('button', { type: 'button', id: 'testar-certificado', classe: 'botao botao-secundario botao-pequeno', texto: 'Testar certificado' });
  botao.addEventListener('click', async () => {
    const r = await ocupado(botao, 'Testando…', () => chamarSeguro(api.testar_certificado()));
    if (!r.ok) {
      if (!r.requer_login) saida.replaceChildren(elemento('p', { classe: 'mensagem-erro', texto: mensagemDeErro(r) }));
      return;
    }
    const prazo = r.dias_para_vencer === undefined ? '' : r.vencido ? ' (vencido)' : ` (${r.dias_para_vencer} dia(s) restantes)`;
    saida.replaceChildren(
      linha('Titular', r.titular),
      linha('CNPJ', r.cnpj || '—'),
      linha('Validade', r.validade + prazo),
      linha('Emissor', r.emissor || '—'),
      elemento('p', { classe: r.cnpj_confere && r.valido ? 'fiscal-ok' : 'fiscal-erro',
        texto: !r.valido ? 'Certificado vencido.' : r.cnpj_confere ? 'Certificado da empresa, válido.' : 'O CNPJ do certificado não é o da empresa.' }));
  });
  return elemento('div', {}, botao, saida);
}

async function montarFiscal(conteudo) {
  const carregando = elemento('p', { classe: 'carregando', texto: 'Carregando…' });
  conteudo.append(carregando);
  const [nfe, nfse, avisos, campos] = await Promise.all([
    chamarSeguro(api.situacao_fiscal()),
    chamarSeguro(api.situacao_fiscal_nfse()),
    chamarSeguro(api.avisos_configuracao()),
    camposDaConfiguracao(),
  ]);
  carregando.remove();
  if (!respostaOk(nfe, { avisarErro: true })) return;
  const recarregar = () => { conteudo.replaceChildren(); montarFiscal(conteudo); };
  const b = nfe.biblioteca;
  const instrucoes = [nfe.instrucoes, nfse.ok ? nfse.instrucoes : ''].filter(Boolean);
  conteudo.append(
    elemento('div', { classe: 'pagina-titulo' },
      elemento('h1', { id: 'tela-titulo', texto: 'Situação fiscal' }),
      elemento('p', { classe: 'subtitulo', texto: 'Bibliotecas fiscais encontradas e o que falta para emitir NF-e, NFC-e e NFS-e.' })),
    secao('O que falta para emitir',
      avisos.ok ? listaDeAvisos(avisos, campos, recarregar) : elemento('p', { classe: 'mensagem-erro', texto: mensagemDeErro(avisos) }),
      testeDoCertificado(), escolhaDoCertificado(campos, recarregar)),
    secao('Serviço da SEFAZ', statusSefaz()),
    secao('Bibliotecas fiscais',
      linha('Pasta', b.diretorio + (b.diretorio_existe ? '' : ' (a pasta não existe)')),
      linha('Arquitetura do aplicativo', b.arquitetura),
      tabelaBibliotecas(b),
      // Por que uma biblioteca presente não carrega: o texto do sistema, abaixo da tabela.
      ...(b.modulos || []).filter((m) => m.erro).map((m) => elemento('p', {
        classe: 'fiscal-erro fiscal-erro-modulo', 'data-modulo': m.chave, texto: m.arquivo + ': ' + m.erro })),
      ...instrucoes.map((t) => elemento('p', { classe: 'fiscal-instrucoes', texto: t }))),
    secao('NF-e / NFC-e', prontaOuNao(nfe), ...resumoNfe(nfe.configuracao)),
    nfse.ok ? secao('NFS-e', prontaOuNao(nfse), ...resumoNfse(nfse.configuracao)) : null);
}

registrarTela({
  id: 'fiscal',
  titulo: 'Situação fiscal',
  grupo: 'Fiscal',
  montar: (conteudo) => montarFiscal(conteudo),
});

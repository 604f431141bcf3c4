// Cobrança bancária: a emissão dos boletos (os que faltam emitir e os emitidos, por conta de
// cobrança), a geração a partir das parcelas a receber, a emissão, o PDF e o e-mail em lote com o
// resultado de cada boleto, o e-mail de um boleto (escolhendo entre os endereços do cliente), o QR
// Pix que o banco deu, a prorrogação do vencimento e a conferência de um boleto ou de um Pix colado.
// A lista completa dos boletos, a edição e as ações do banco (baixar, cancelar, protestar,
// sustar) ficam na tela genérica de documentos ("Boletos"); as contas de cobrança, no cadastro.
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { elemento, ocupado } from './dom.js';
import { abrirPainel } from './financeiro.js';
import { dataISO, moeda } from './formato.js';
import { cabecalho, tabela } from './sistema.js';
import { registrarTela } from './telas.js';

// Chamada de um botão: espera, e a recusa vai ao painel (ou ao aviso, sem painel).
async function chamarBotao(botao, chamada, painel = null) {
  if (painel) painel.erro('');
  const r = await ocupado(botao, 'Aguarde…', () => chamarSeguro(chamada()));
  if (respostaOk(r)) return r;
  if (r.cancelado || r.sem_permissao || r.requer_login) return null;
  if (painel) painel.erro(mensagemDeErro(r));
  else avisar(mensagemDeErro(r), 'alerta');
  return null;
}

const marcados = (raiz, atributo) => [...raiz.querySelectorAll(`input[${atributo}]:checked`)].map((c) => Number(c.getAttribute(atributo)));
const caixa = (atributo, id) => elemento('input', { type: 'checkbox', [atributo]: id, 'aria-label': 'Selecionar' });

// O resultado de um lote: o que foi feito e cada falha com o motivo.
function mostrarLote(titulo, feitos, falhas, descrever) {
  abrirPainel({
    id: 'painel-lote', titulo, largo: true,
    corpo: [
      elemento('p', { classe: 'subtitulo', id: 'lote-resumo', texto: `${feitos.length} feito(s), ${falhas.length} falha(s).` }),
      tabela('lote-feitos', [['Boleto', (f) => descrever(f)], ['Linha digitável', (f) => f.linha_digitavel || '']], feitos,
        { vazio: 'Nenhum boleto feito.' }),
      falhas.length ? tabela('lote-falhas', [['Falhou', (f) => f.documento || String(f.parcela_id ?? f.id)], ['Motivo', (f) => f.erro]], falhas) : '',
    ],
  });
}

async function pdfDoBoleto(botao, id) {
  const r = await chamarBotao(botao, () => api.pdf_boleto(id));
  if (r) avisar(`Arquivo salvo em ${r.caminho}`, 'sucesso');
}

function alterarVencimento(b, depois) {
  const campo = elemento('input', { id: 'vencimento-novo', type: 'text', classe: 'doc-data', placeholder: 'dd/mm/aaaa', maxlength: 10 });
  const resultado = elemento('div', { id: 'vencimento-resultado' });
  const botao = elemento('button', { type: 'button', id: 'vencimento-confirmar', classe: 'botao botao-primario', texto: 'Alterar vencimento' });
  const painel = abrirPainel({
    id: 'painel-vencimento', titulo: `Vencimento — boleto ${b.nosso_numero || b.documento}`,
    corpo: [elemento('p', { classe: 'subtitulo', texto: `Vencimento atual ${b.vencimento} · ${moeda(b.valor)}` }),
      elemento('label', { classe: 'campo' }, elemento('span', { texto: 'Novo vencimento' }), campo), resultado],
    botoes: [botao],
  });
  botao.addEventListener('click', async () => {
    const iso = dataISO(campo.value);
    if (!iso) { painel.erro('Data inválida (use dd/mm/aaaa).'); return; }
    const r = await chamarBotao(botao, () => api.alterar_vencimento_boleto(b.id, iso), painel);
    if (!r) return;
    resultado.replaceChildren(
      elemento('p', { texto: `De ${r.de} para ${r.para}.` }),
      elemento('p', { classe: 'linha-digitavel', texto: r.linha_digitavel }),
      elemento('p', { texto: r.instrucao }),
      ...r.avisos.map((a) => elemento('p', { classe: 'mensagem-alerta', texto: a })));
    depois();
  });
}

// O e-mail do boleto: os endereços do cliente para marcar e um campo para outro endereço.
async function enviarPorEmail(b, depois) {
  const r = await chamarSeguro(api.emails_do_boleto(b.id));
  if (!respostaOk(r, { avisarErro: true })) return;
  const escolhas = r.emails.map((e, i) => elemento('label', { classe: 'opcao-marcar' },
    elemento('input', { type: 'checkbox', 'data-email': e, checked: i === 0 }), elemento('span', { texto: e })));
  const outro = elemento('input', { id: 'email-outro', type: 'text', placeholder: 'outro@exemplo.com.br' });
  const botao = elemento('button', { type: 'button', id: 'email-enviar', classe: 'botao botao-primario', texto: 'Enviar' });
  const painel = abrirPainel({
    id: 'painel-email', titulo: `E-mail — boleto ${b.nosso_numero || b.documento}`,
    corpo: [elemento('p', { classe: 'subtitulo', texto: r.emails.length ? 'Enviar para:' : 'O cliente não tem e-mail cadastrado.' }),
      ...escolhas, elemento('label', { classe: 'campo' }, elemento('span', { texto: 'Outro endereço' }), outro)],
    botoes: [botao],
  });
  botao.addEventListener('click', async () => {
    const para = [...painel.form.querySelectorAll('input[data-email]:checked')].map((c) => c.getAttribute('data-email'));
    if (outro.value.trim()) para.push(outro.value.trim());
    if (!para.length) { painel.erro('Marque ou digite ao menos um endereço.'); return; }
    const x = await chamarBotao(botao, () => api.enviar_boleto_email(b.id, para.join(', ')), painel);
    if (!x) return;
    painel.fechar();
    avisar(x.detalhe, 'sucesso');
    depois();
  });
}

// O QR Pix que o banco deu para o boleto: colar, conferir contra o valor e anexar, ou remover.
function pixDoBoleto(b, depois) {
  const campo = elemento('textarea', { id: 'pix-payload', rows: 4, cols: 64, placeholder: 'Pix copia e cola do banco (000201…)' });
  const anexar = elemento('button', { type: 'button', id: 'pix-anexar', classe: 'botao botao-primario', texto: 'Anexar QR' });
  const remover = elemento('button', { type: 'button', id: 'pix-remover', classe: 'botao botao-secundario', texto: 'Remover QR' });
  const painel = abrirPainel({
    id: 'painel-pix', titulo: `Pix — boleto ${b.nosso_numero || b.documento}`,
    corpo: [elemento('p', { classe: 'subtitulo', texto: 'Só o Pix dinâmico do banco baixa o boleto quando pago.' }), campo],
    botoes: [remover, anexar],
  });
  anexar.addEventListener('click', async () => {
    const x = await chamarBotao(anexar, () => api.registrar_pix_boleto(b.id, campo.value), painel);
    if (x) { painel.fechar(); avisar(x.detalhe, 'sucesso'); depois(); }
  });
  remover.addEventListener('click', async () => {
    const x = await chamarBotao(remover, () => api.remover_pix_boleto(b.id), painel);
    if (x) { painel.fechar(); avisar(x.detalhe, 'sucesso'); depois(); }
  });
}

function gerarDasParcelas(contas, depois) {
  const conta = elemento('select', { id: 'gerar-conta', 'aria-label': 'Conta de cobrança' },
    elemento('option', { value: 0, texto: 'Conta padrão' }), ...contas.map((c) => elemento('option', { value: c.id, texto: c.nome })));
  const lista = elemento('div', { id: 'gerar-lista', texto: 'Carregando…' });
  const botao = elemento('button', { type: 'button', id: 'gerar-confirmar', classe: 'botao botao-primario', texto: 'Gerar e emitir' });
  const painel = abrirPainel({ id: 'painel-gerar', titulo: 'Boletos das parcelas a receber', largo: true,
    corpo: [conta, lista], botoes: [botao] });
  chamarSeguro(api.parcelas_sem_boleto(0)).then((r) => {
    if (!respostaOk(r)) { painel.erro(mensagemDeErro(r)); return; }
    lista.replaceChildren(tabela('gerar-tabela', [
      ['', (p) => caixa('data-parcela', p.id)],
      ['Cliente', (p) => p.cliente], ['Documento', (p) => `${p.documento}/${p.parcela}`], ['Descrição', (p) => p.descricao],
      ['Vencimento', (p) => p.vencimento], ['Saldo', (p) => moeda(p.valor), 'numero'],
    ], r.parcelas, { vazio: 'Nenhuma parcela a receber sem boleto.' }));
  });
  botao.addEventListener('click', async () => {
    const ids = marcados(lista, 'data-parcela');
    if (!ids.length) { painel.erro('Marque as parcelas que vão ter boleto.'); return; }
    const r = await chamarBotao(botao, () => api.gerar_boletos_das_parcelas(ids, Number(conta.value)), painel);
    if (!r) return;
    painel.fechar();
    mostrarLote(`Boletos gerados: ${r.quantidade} (${moeda(r.valor_total)})`, r.gerados, r.falhas,
      (g) => `${g.nosso_numero || g.id} · ${g.banco}`);
    depois();
  });
}

async function montarEmissao(conteudo) {
  const contasR = await chamarSeguro(api.contas_de_cobranca());
  const contas = (contasR && contasR.ok && contasR.contas) || [];
  const filtro = elemento('select', { id: 'emissao-conta', 'aria-label': 'Conta de cobrança' },
    elemento('option', { value: 0, texto: 'Todas as contas' }), ...contas.map((c) => elemento('option', { value: c.id, texto: `${c.nome} (${c.banco})` })));
  const gerar = elemento('button', { type: 'button', id: 'emissao-gerar', classe: 'botao botao-primario', texto: '+ Das parcelas' });
  const emitirLote = elemento('button', { type: 'button', id: 'emissao-emitir-lote', classe: 'botao botao-secundario', texto: 'Emitir marcados' });
  const pdfLote = elemento('button', { type: 'button', id: 'emissao-pdf-lote', classe: 'botao botao-secundario', texto: 'PDF dos marcados' });
  const emailLote = elemento('button', { type: 'button', id: 'emissao-email-lote', classe: 'botao botao-secundario', texto: 'E-mail dos marcados' });
  const pendentes = elemento('div', { id: 'emissao-pendentes' });
  const emitidos = elemento('div', { id: 'emissao-emitidos' });
  conteudo.append(
    cabecalho('Emissão de boletos', 'Boletos a emitir e emitidos; o registro no banco vai pela remessa.', gerar),
    elemento('div', { classe: 'barra-lista' }, filtro, emitirLote, pdfLote, emailLote),
    elemento('h2', { texto: 'A emitir' }), pendentes,
    elemento('h2', { texto: 'Emitidos' }), emitidos);

  async function recarregar() {
    const r = await chamarSeguro(api.boletos_do_lote(Number(filtro.value)));
    if (!respostaOk(r, { avisarErro: true })) return;
    pendentes.replaceChildren(tabela('tabela-pendentes', [
      ['', (b) => caixa('data-pendente', b.id)], ['Documento', (b) => b.documento], ['Sacado', (b) => b.sacado],
      ['Vencimento', (b) => b.vencimento], ['Valor', (b) => moeda(b.valor), 'numero'],
      ['', (b) => elemento('button', { type: 'button', classe: 'botao botao-secundario botao-pequeno', 'data-emitir': b.id, texto: 'Emitir',
        aoClick: async (e) => {
          const x = await chamarBotao(e.currentTarget, () => api.emitir_boleto(b.id));
          if (x) { avisar(`Boleto ${x.nosso_numero} emitido (${x.banco}).`, 'sucesso'); recarregar(); }
        } })],
    ], r.pendentes, { vazio: 'Nenhum boleto esperando emissão.' }));
    emitidos.replaceChildren(tabela('tabela-emitidos', [
      ['', (b) => caixa('data-emitido', b.id)], ['Nosso número', (b) => b.nosso_numero], ['Documento', (b) => b.documento],
      ['Sacado', (b) => b.sacado], ['Vencimento', (b) => b.vencimento], ['Valor', (b) => moeda(b.valor), 'numero'],
      ['E-mail', (b) => (b.enviado ? 'Enviado' : '')],
      ['', (b) => elemento('div', { classe: 'fin-acoes' },
        elemento('button', { type: 'button', classe: 'botao botao-secundario botao-pequeno', 'data-pdf': b.id, texto: 'PDF',
          aoClick: (e) => pdfDoBoleto(e.currentTarget, b.id) }),
        elemento('button', { type: 'button', classe: 'botao botao-discreto botao-pequeno', 'data-email': b.id, texto: 'E-mail',
          aoClick: () => enviarPorEmail(b, recarregar) }),
        elemento('button', { type: 'button', classe: 'botao botao-discreto botao-pequeno', 'data-pix': b.id, texto: 'Pix',
          aoClick: () => pixDoBoleto(b, recarregar) }),
        elemento('button', { type: 'button', classe: 'botao botao-discreto botao-pequeno', 'data-vencimento': b.id, texto: 'Vencimento',
          aoClick: () => alterarVencimento(b, recarregar) }))],
    ], r.emitidos, { vazio: 'Nenhum boleto emitido em aberto.' }));
  }

  filtro.addEventListener('change', recarregar);
  gerar.addEventListener('click', () => gerarDasParcelas(contas, recarregar));
  emitirLote.addEventListener('click', async () => {
    const ids = marcados(pendentes, 'data-pendente');
    if (!ids.length) { avisar('Marque os boletos a emitir.', 'alerta'); return; }
    const r = await chamarBotao(emitirLote, () => api.emitir_boletos_em_lote(ids));
    if (!r) return;
    mostrarLote(`Emissão em lote: ${r.quantidade} boleto(s)`, r.feitos, r.falhas, (f) => `${f.nosso_numero} · ${f.banco}`);
    recarregar();
  });
  pdfLote.addEventListener('click', async () => {
    const ids = marcados(emitidos, 'data-emitido');
    if (!ids.length) { avisar('Marque os boletos emitidos para o PDF.', 'alerta'); return; }
    const r = await chamarBotao(pdfLote, () => api.pdf_boletos_em_lote(ids));
    if (!r) return;
    avisar(`Arquivo salvo em ${r.caminho}`, 'sucesso');
    if (r.falhas.length) mostrarLote(`PDF: ${r.quantidade} boleto(s)`, [], r.falhas, () => '');
  });
  emailLote.addEventListener('click', async () => {
    const ids = marcados(emitidos, 'data-emitido');
    if (!ids.length) { avisar('Marque os boletos emitidos para enviar.', 'alerta'); return; }
    const r = await chamarBotao(emailLote, () => api.enviar_boletos_em_lote(ids));
    if (!r) return;
    mostrarLote(`Envio por e-mail: ${r.quantidade} boleto(s)`, r.feitos, r.falhas, (f) => f.detalhe);
    recarregar();
  });
  recarregar();
}

// ---- Conferência -------------------------------------------------------------------------------

function explicarBoleto(c) {
  return [
    elemento('p', { id: 'conferencia-resumo', texto: `${c.banco_codigo} ${c.banco_nome || '(banco não implementado)'} · vencimento ${c.vencimento || 'sem vencimento'} · ${moeda(c.valor)}` }),
    elemento('p', { classe: c.dv_confere ? 'mensagem-sucesso' : 'mensagem-erro', id: 'conferencia-dv',
      texto: c.dv_confere ? 'DV geral confere.' : 'DV geral não confere: o número foi digitado errado ou o boleto é falso.' }),
    c.campos_dv_errado.length ? elemento('p', { classe: 'mensagem-erro', texto: `Campos com dígito errado: ${c.campos_dv_errado.join(', ')}.` }) : '',
    elemento('p', { classe: 'linha-digitavel', texto: c.linha_digitavel }),
    ...c.leituras.map((l) => elemento('div', { classe: 'conferencia-leitura' }, elemento('h3', { texto: l.titulo }),
      tabela('', [['Campo', (p) => p.campo], ['Valor', (p) => p.valor]], l.partes))),
    c.procedencia ? elemento('p', { classe: 'subtitulo', texto: c.procedencia }) : '',
  ];
}

function explicarPix(r) {
  const linhas = [];
  const achatar = (obj, prefixo) => {
    for (const [k, v] of Object.entries(obj || {})) {
      if (v && typeof v === 'object') achatar(v, `${prefixo}${k}.`);
      else linhas.push({ campo: prefixo + k, valor: String(v) });
    }
  };
  achatar(r.campos || r, '');
  return [
    (r.problemas || []).length
      ? elemento('ul', { classe: 'mensagem-erro', id: 'conferencia-problemas' }, ...r.problemas.map((p) => elemento('li', { texto: p })))
      : elemento('p', { classe: 'mensagem-sucesso', id: 'conferencia-problemas', texto: 'Payload Pix legível e bem formado.' }),
    tabela('conferencia-pix', [['Campo', (l) => l.campo], ['Valor', (l) => l.valor]], linhas.filter((l) => l.campo !== 'ok' && !l.campo.startsWith('problemas'))),
  ];
}

function montarConferencia(conteudo) {
  const entrada = elemento('textarea', { id: 'conferencia-numero', rows: 3, cols: 64, placeholder: 'Linha digitável, código de barras ou Pix copia e cola' });
  const botao = elemento('button', { type: 'button', id: 'conferencia-conferir', classe: 'botao botao-primario', texto: 'Conferir' });
  const resultado = elemento('div', { id: 'conferencia-resultado' });
  conteudo.append(
    cabecalho('Conferir boleto', 'Com o boleto real na mão: veja se agência, conta e carteira lidas são as da conta emissora.'),
    elemento('div', { classe: 'cartao' }, entrada, botao), resultado);
  botao.addEventListener('click', async () => {
    const texto = entrada.value.trim();
    if (!texto) { avisar('Digite ou cole o número.', 'alerta'); return; }
    const pix = texto.startsWith('000201');
    const r = await chamarBotao(botao, () => (pix ? api.ler_pix(texto) : api.conferir_boleto(texto)));
    if (!r) { resultado.replaceChildren(); return; }
    resultado.replaceChildren(...(pix ? explicarPix(r) : explicarBoleto(r)));
  });
}

registrarTela({ id: 'cobranca:emissao', titulo: 'Emissão de boletos', grupo: 'Financeiro', acao: 'documento:boletos', montar: montarEmissao });
registrarTela({ id: 'cobranca:conferir', titulo: 'Conferir boleto', grupo: 'Financeiro', acao: 'documento:boletos', montar: montarConferencia });

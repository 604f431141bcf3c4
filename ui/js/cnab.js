// Remessa e retorno CNAB. Remessa: a prévia do que está pendente numa conta de cobrança
// (boletos a registrar e instruções ao banco), o arquivo de teste e a geração, que pergunta onde
// salvar. Retorno: abre o arquivo do banco, mostra linha a linha o que a aplicação faria e, se o
// operador confirmar, aplica e mostra o resultado de cada linha. Os números e as situações vêm
// prontos do sistema; aqui só se mostram. O histórico dos arquivos é o documento "Remessas CNAB".
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { criarCampo, novasFontes } from './campos.js';
import { elemento, ocupado } from './dom.js';
import { dataBR, moeda } from './formato.js';
import { confirmar } from './modal.js';
import { cabecalho, cartaoNumero, selo, tabela } from './sistema.js';
import { registrarTela } from './telas.js';

const ACAO = 'documento:remessas';

// Situação de uma linha do retorno (na conferência e, baixado ou falha, depois de aplicar):
// rótulo curto e tom do selo.
const SITUACAO = {
  liquidar: ['Baixar', 'ativo'],
  baixado: ['Baixado', 'ativo'],
  falha: ['Baixa recusada', 'alerta'],
  ja_pago: ['Já pago', 'inativo'],
  nao_encontrado: ['Não encontrado', 'alerta'],
  ambiguo: ['Ambíguo', 'alerta'],
  divergente: ['Valor divergente', 'alerta'],
  invalido: ['Inválido', 'alerta'],
  confirmacao: ['Registro confirmado', 'ativo'],
  rejeicao: ['Rejeitado', 'alerta'],
  instrucao_rejeitada: ['Instrução recusada', 'alerta'],
  baixa: ['Baixa', 'inativo'],
  alteracao: ['Vencimento alterado', 'inativo'],
  protesto: ['Protesto', 'inativo'],
  abatimento: ['Abatimento', 'inativo'],
  tarifa: ['Tarifa', 'inativo'],
  sem_efeito: ['Sem efeito', 'inativo'],
  outro: ['Informativo', 'inativo'],
};
const seloSituacao = (s) => selo(...(SITUACAO[s] || [s, 'inativo']));

function resultado(id) {
  return elemento('p', { id, classe: 'cnab-resultado', role: 'status', hidden: true });
}
function mostrar(el, texto, tipo) {
  el.textContent = texto;
  el.dataset.tipo = tipo;
  el.hidden = false;
}
function lista(id, itens, classe) {
  return elemento('ul', { id, classe }, ...itens.map((t) => elemento('li', { texto: t })));
}

// ---- Remessa -----------------------------------------------------------------------------------

function montarRemessa(conteudo) {
  const fontes = novasFontes();
  const conta = criarCampo({ nome: 'conta_cobranca_id', rotulo: 'Conta de cobrança', tipo: 'referencia', referencia: 'contas_cobranca' }, fontes);
  const previa = elemento('button', { type: 'button', id: 'cnab-previa', classe: 'botao botao-secundario', texto: 'Atualizar prévia' });
  const simular = elemento('button', { type: 'button', id: 'cnab-simular', classe: 'botao botao-secundario', texto: 'Arquivo de teste' });
  const gerar = elemento('button', { type: 'button', id: 'cnab-gerar', classe: 'botao botao-primario', texto: 'Gerar remessa' });
  const saida = resultado('cnab-resultado');
  const resumo = elemento('div', { classe: 'painel-numeros', id: 'cnab-resumo' });
  const mensagens = elemento('div', { id: 'cnab-mensagens' });
  const linhas = elemento('div', { id: 'cnab-linhas' });
  conteudo.append(
    cabecalho('Remessa CNAB', 'Boletos emitidos a registrar e instruções ao banco, num arquivo por conta.'),
    elemento('div', { classe: 'barra-lista' }, conta.el, elemento('div', { classe: 'fin-botoes' }, previa, simular, gerar)),
    saida, resumo, mensagens, linhas);

  const contaId = () => Number(conta.ler()) || 0;
  const carregar = async () => {
    if (!contaId()) { mostrar(saida, 'Escolha a conta de cobrança.', 'info'); return; }
    const r = await chamarSeguro(api.previa_remessa(contaId()));
    if (!respostaOk(r)) { mostrar(saida, mensagemDeErro(r), 'erro'); return; }
    saida.hidden = true;
    resumo.replaceChildren(
      cartaoNumero('cnab-banco', 'Banco e layout', `${r.banco} · ${r.layout}`),
      cartaoNumero('cnab-quantidade', 'Linhas do arquivo', `${r.quantidade} (${r.registros} boletos, ${r.instrucoes} instruções)`),
      cartaoNumero('cnab-valor', 'Valor dos boletos', moeda(r.valor_total)));
    mensagens.replaceChildren(
      ...(r.layout_suportado ? [] : [lista('cnab-layout', [`O layout ${r.layout} não está implementado para o ${r.banco}. Use ${r.layouts_disponiveis.join(' ou ')}.`], 'cnab-impedimentos')]),
      ...(r.impedimentos.length ? [lista('cnab-impedimentos', r.impedimentos, 'cnab-impedimentos')] : []),
      ...(r.avisos.length ? [lista('cnab-avisos', r.avisos, 'cnab-avisos')] : []));
    linhas.replaceChildren(tabela('cnab-tabela', [
      ['Movimento', (l) => l.rotulo],
      ['Nosso número', (l) => l.nosso_numero],
      ['Pagador', (l) => l.sacado],
      ['Vencimento', (l) => l.vencimento],
      ['Valor', (l) => moeda(l.valor), 'numero'],
    ], r.boletos, { vazio: 'Nada pendente nesta conta.' }));
    const bloqueado = !r.quantidade || r.impedimentos.length > 0 || !r.layout_suportado;
    gerar.disabled = bloqueado;
    simular.disabled = bloqueado;
  };
  conta.el.addEventListener('change', carregar);
  previa.addEventListener('click', carregar);
  simular.addEventListener('click', async () => {
    const r = await ocupado(simular, 'Montando…', () => chamarSeguro(api.simular_remessa(contaId())));
    if (r && r.cancelado) return;
    if (!respostaOk(r)) { mostrar(saida, mensagemDeErro(r), 'erro'); return; }
    const conferencia = r.conferencia_ok ? 'passou na conferência interna' : `tem problemas: ${r.problemas.join(' ')}`;
    mostrar(saida, `Arquivo de teste salvo em ${r.caminho} (${r.quantidade} linhas, ${r.layout}); ${conferencia}. Nada foi marcado como enviado.`,
      r.conferencia_ok ? 'sucesso' : 'erro');
  });
  gerar.addEventListener('click', async () => {
    const r = await ocupado(gerar, 'Gerando…', () => chamarSeguro(api.gerar_remessa(contaId())));
    if (r && r.cancelado) return;
    if (!respostaOk(r)) { mostrar(saida, mensagemDeErro(r), 'erro'); return; }
    await carregar();
    mostrar(saida, `Remessa ${r.nome_arquivo} salva em ${r.caminho}: ${r.registros} boletos e ${r.instrucoes} instruções, ${moeda(r.valor_total)}. Envie o arquivo ao banco.`, 'sucesso');
    avisar(`Remessa ${r.nome_arquivo} gerada.`, 'sucesso');
  });
  mostrar(saida, 'Escolha a conta de cobrança.', 'info');
}

// ---- Retorno -----------------------------------------------------------------------------------

function montarRetorno(conteudo) {
  const fontes = novasFontes();
  const caixa = criarCampo({ nome: 'conta_caixa_id', rotulo: 'Conta que recebe as baixas', tipo: 'referencia', referencia: 'contas_caixa' }, fontes);
  const abrir = elemento('button', { type: 'button', id: 'ret-abrir', classe: 'botao botao-secundario', texto: 'Abrir retorno do banco' });
  const aplicar = elemento('button', { type: 'button', id: 'ret-aplicar', classe: 'botao botao-primario', texto: 'Aplicar retorno', disabled: true });
  const saida = resultado('ret-resultado');
  const resumo = elemento('div', { classe: 'painel-numeros', id: 'ret-resumo' });
  const problemas = elemento('div', { id: 'ret-problemas' });
  const linhas = elemento('div', { id: 'ret-linhas' });
  conteudo.append(
    cabecalho('Retorno CNAB', 'O que o banco respondeu: confira linha a linha antes de aplicar.'),
    elemento('div', { classe: 'barra-lista' }, abrir, caixa.el, elemento('div', { classe: 'fin-botoes' }, aplicar)),
    saida, resumo, problemas, linhas);

  let caminho = null;
  const mostrarProblemas = (r) => problemas.replaceChildren(...(r.problemas && r.problemas.length
    ? [lista('ret-ignoradas', r.problemas.map((p) => `Linha ${p.linha}: ${p.motivo}`), 'cnab-avisos')] : []));
  abrir.addEventListener('click', async () => {
    const r = await ocupado(abrir, 'Lendo…', () => chamarSeguro(api.conferir_retorno_cnab('')));
    if (r && r.cancelado) return;
    aplicar.disabled = true;
    if (!respostaOk(r)) { caminho = null; mostrar(saida, mensagemDeErro(r), 'erro'); resumo.replaceChildren(); linhas.replaceChildren(); return; }
    caminho = r.caminho;
    mostrar(saida, `${r.caminho}: retorno ${r.layout} do banco ${r.banco} ${r.banco_nome}.`, 'info');
    resumo.replaceChildren(
      cartaoNumero('ret-a-liquidar', 'A baixar', `${r.a_liquidar} · ${moeda(r.total)}`),
      cartaoNumero('ret-confirmados', 'Registros confirmados', String(r.confirmados)),
      cartaoNumero('ret-rejeitados', 'Rejeitados', String(r.rejeitados)),
      cartaoNumero('ret-atencao', 'Para conferir', String(r.nao_encontrados + r.ambiguos + r.divergentes + r.invalidos)),
      cartaoNumero('ret-ja-pagos', 'Já pagos', String(r.ja_pagos)));
    mostrarProblemas(r);
    linhas.replaceChildren(tabela('ret-tabela', [
      ['Linha', (l) => l.linha, 'numero'],
      ['Nosso número', (l) => l.nosso_numero],
      ['Pagador', (l) => l.sacado],
      ['Ocorrência', (l) => `${l.codigo} ${l.descricao}`],
      ['Data', (l) => dataBR(l.data)],
      ['Valor pago', (l) => moeda(l.valor_pago), 'numero'],
      ['O que acontece', (l) => elemento('span', {}, seloSituacao(l.situacao), ' ', l.detalhe)],
    ], r.linhas, { vazio: 'Nenhum título no arquivo.' }));
    aplicar.disabled = false;
  });
  aplicar.addEventListener('click', async () => {
    if (!caminho) return;
    const ok = await confirmar({
      titulo: 'Aplicar retorno',
      mensagem: 'Baixar as parcelas pagas e atualizar os boletos como a conferência mostra?',
      textoConfirmar: 'Aplicar',
      textoCancelar: 'Cancelar',
    });
    if (!ok) return;
    const conta = Number(caixa.ler()) || null;
    const r = await ocupado(aplicar, 'Aplicando…', () => chamarSeguro(api.aplicar_retorno_cnab(caminho, conta)));
    if (!respostaOk(r)) { mostrar(saida, mensagemDeErro(r), 'erro'); return; }
    aplicar.disabled = true;
    mostrar(saida, `Retorno aplicado: ${r.quantidade} baixa(s), ${moeda(r.total)}; ${r.atualizados.length} boleto(s) atualizado(s); `
      + `${r.falhas.length} falha(s); ${r.ja_pagos} já pago(s); ${r.nao_encontrados} não encontrado(s).`, r.falhas.length ? 'erro' : 'sucesso');
    mostrarProblemas(r);
    linhas.replaceChildren(tabela('ret-aplicado', [
      ['Linha', (l) => l.linha, 'numero'],
      ['Nosso número', (l) => l.nosso_numero],
      ['Resultado', (l) => elemento('span', {}, seloSituacao(l.situacao), ' ', l.erro ? `${l.detalhe} — ${l.erro}` : l.detalhe)],
    ], r.linhas, { vazio: 'Nenhum título no arquivo.' }));
  });
}

registrarTela({ id: 'remessa_cnab', titulo: 'Remessa CNAB', grupo: 'Financeiro', acao: ACAO, montar: montarRemessa });
registrarTela({ id: 'retorno_cnab', titulo: 'Retorno CNAB', grupo: 'Financeiro', acao: ACAO, montar: montarRetorno });

// Emissão fiscal pela página: no formulário da nota de saída e da NFS-e, os botões de transmitir,
// consultar, cancelar (com a justificativa), ver a prévia do documento e gerar o DANFE em PDF,
// cada um mostrado só no status em que a operação vale; na situação fiscal, o status da SEFAZ e a
// escolha do arquivo do certificado. O resultado da autoridade volta ao registro, que o
// formulário reabre para mostrar (status, chave, protocolo, motivo).
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { elemento, ocupado } from './dom.js';
import { montarPainel, mostrarPainel } from './painel.js';

const MINIMO_JUSTIFICATIVA = 15;

// O que cada documento oferece: as operações da ponte e quando cada botão aparece.
const DOCUMENTOS = {
  notas_saida: {
    transmitir: { rotulo: 'Transmitir à SEFAZ', chamar: (id) => api.transmitir_nota(id),
      quando: (r) => !['Autorizada', 'Cancelada'].includes(r.status) },
    consultar: { rotulo: 'Consultar na SEFAZ', chamar: (id) => api.consultar_nota(id), quando: (r) => Boolean(r.chave) },
    cancelar: { rotulo: 'Cancelar na SEFAZ', chamar: (id, texto) => api.cancelar_nota(id, texto), quando: (r) => r.status === 'Autorizada',
      pedido: 'Justificativa do cancelamento', minimo: MINIMO_JUSTIFICATIVA },
    pdf: { rotulo: 'DANFE (PDF)', chamar: (id) => api.pdf_nota(id), quando: (r) => Boolean(r.chave) && ['Autorizada', 'Cancelada'].includes(r.status) },
    previa: { rotulo: 'Prévia do documento', chamar: (id) => api.previa_nota(id), quando: () => true },
  },
  nfse: {
    transmitir: { rotulo: 'Transmitir NFS-e', chamar: (id) => api.transmitir_nfse(id),
      quando: (r) => r.operacao === 'Prestado' && !['Autorizada', 'Cancelada'].includes(r.status) },
    consultar: { rotulo: 'Consultar NFS-e', chamar: (id) => api.consultar_nfse(id), quando: (r) => Boolean(r.rps_numero) && Boolean(r.rps_serie) },
    cancelar: { rotulo: 'Cancelar NFS-e', chamar: (id, texto) => api.cancelar_nfse(id, texto), quando: (r) => r.status === 'Autorizada',
      pedido: 'Motivo do cancelamento', minimo: 1 },
    previa: { rotulo: 'Prévia do RPS', chamar: (id) => api.previa_nfse(id), quando: () => true },
  },
};

// Uma frase do resultado: a situação, o código e o motivo que a autoridade deu.
export function frase(r) {
  const codigo = r.codigo !== undefined && r.codigo !== '' ? ` (${r.codigo})` : '';
  return `${r.situacao || 'Desconhecido'}${codigo}${r.motivo ? ': ' + r.motivo : ''}`;
}

// Painel com Fechar; `aoFechar` ouve toda saída que não foi a do botão do próprio painel
// (Fechar, ×, Esc, fim da sessão).
function painelSimples({ id, titulo, subtitulo = '', corpo, rodape = [], aoFechar = () => {} }) {
  const fechar = elemento('button', { type: 'button', classe: 'botao botao-secundario', texto: 'Fechar' });
  const { fundo, botaoFechar } = montarPainel({ id, classe: 'painel-fiscal', titulo, subtitulo, corpo: elemento('div', { classe: 'painel-corpo' }, ...corpo), rodape: [...rodape, fechar] });
  const desistir = () => { tirar(); aoFechar(); };
  const tirar = mostrarPainel(fundo, { aoEsc: desistir, aoEncerrarSessao: aoFechar });
  fechar.addEventListener('click', desistir);
  botaoFechar.addEventListener('click', desistir);
  return tirar;
}

function mostrarPrevia(texto) {
  painelSimples({ id: 'fiscal-previa', titulo: 'Prévia do documento', subtitulo: 'O texto que vai para a biblioteca fiscal; nada foi enviado.',
    corpo: [elemento('pre', { id: 'fiscal-previa-texto', classe: 'fiscal-previa', texto })] });
}

// O pedido da justificativa: o botão só libera com o mínimo de caracteres (sem contar os espaços
// das pontas), como a SEFAZ exige.
function pedirTexto(op) {
  return new Promise((resolver) => {
    const campo = elemento('textarea', { id: 'fiscal-justificativa', rows: 4, maxlength: 255, 'aria-label': op.pedido });
    const contagem = elemento('p', { id: 'fiscal-justificativa-contagem', classe: 'subtitulo' });
    const confirmar = elemento('button', { type: 'button', id: 'fiscal-confirmar-cancelamento', classe: 'botao botao-primario', texto: op.rotulo });
    const atualizar = () => {
      const n = [...campo.value.trim()].length;
      confirmar.disabled = n < op.minimo;
      contagem.textContent = op.minimo > 1 ? `${n} de no mínimo ${op.minimo} caracteres.` : '';
    };
    campo.addEventListener('input', atualizar);
    atualizar();
    const tirar = painelSimples({ id: 'fiscal-cancelamento', titulo: op.rotulo,
      corpo: [elemento('label', { classe: 'campo-rotulo', for: 'fiscal-justificativa', texto: op.pedido }), campo, contagem],
      rodape: [confirmar], aoFechar: () => resolver(null) });
    confirmar.addEventListener('click', () => { tirar(); resolver(campo.value.trim()); });
    campo.focus();
  });
}

async function executar(chave, nome, op, registro, botao, mostrarErro, recarregar) {
  let texto;
  if (op.pedido) {
    texto = await pedirTexto(op);
    if (texto === null) return;
  }
  mostrarErro('');
  const r = await ocupado(botao, 'Aguarde…', () => chamarSeguro(op.chamar(registro.id, texto)));
  if (!respostaOk(r)) { if (!r.sem_permissao && !r.requer_login) mostrarErro(mensagemDeErro(r)); return; }
  if (nome === 'previa') { mostrarPrevia(r.documento); return; }
  if (nome === 'pdf') { avisar(`DANFE salvo em ${r.caminho}`, 'sucesso'); return; }
  const bom = (nome === 'cancelar' && r.situacao === 'Cancelada') || (nome !== 'cancelar' && r.situacao === 'Autorizada');
  avisar(`${op.rotulo}: ${frase(r)}`, bom ? 'sucesso' : 'alerta');
  recarregar();
}

// Os botões fiscais do formulário aberto (nenhum para outros documentos ou para um novo).
export function acoesFiscais(chave, registro, { mostrarErro, recarregar }) {
  const ops = DOCUMENTOS[chave];
  if (!ops || !registro) return [];
  return Object.entries(ops).filter(([, op]) => op.quando(registro)).map(([nome, op]) => elemento('button', {
    type: 'button', classe: 'botao botao-secundario botao-fiscal', 'data-fiscal': nome, texto: op.rotulo,
    aoClick: (e) => executar(chave, nome, op, registro, e.currentTarget, mostrarErro, recarregar),
  }));
}

// Status do serviço da SEFAZ, por modelo, na tela da situação fiscal.
export function statusSefaz() {
  const saida = elemento('p', { id: 'sefaz-resultado', classe: 'fiscal-linha' });
  const botao = (modelo, texto) => elemento('button', {
    type: 'button', classe: 'botao botao-secundario botao-pequeno', 'data-modelo': modelo, texto,
    aoClick: async (e) => {
      const r = await ocupado(e.currentTarget, 'Consultando…', () => chamarSeguro(api.status_sefaz(modelo)));
      if (r.requer_login) return;
      saida.className = 'fiscal-linha ' + (r.ok && r.situacao === 'Servico' ? 'fiscal-ok' : 'fiscal-erro');
      saida.textContent = r.ok ? `${texto}: ${frase(r)}` : mensagemDeErro(r);
    },
  });
  return elemento('div', { classe: 'fiscal-sefaz' },
    elemento('div', { classe: 'fiscal-botoes' }, botao('55', 'Status NF-e (55)'), botao('65', 'Status NFC-e (65)')), saida);
}

// Escolher o arquivo A1 pelo diálogo do sistema e gravar o caminho no cadastro da empresa (no
// grupo de configuração a que o campo pertence, dos esquemas).
export function escolhaDoCertificado(campos, recarregar) {
  const alvo = campos.get('caminho_certificado');
  if (!alvo) return null;
  return elemento('button', {
    type: 'button', id: 'escolher-certificado', classe: 'botao botao-secundario botao-pequeno', texto: 'Escolher certificado…',
    aoClick: async (e) => {
      const r = await ocupado(e.currentTarget, 'Escolhendo…', () => chamarSeguro(api.escolher_certificado()));
      if (!respostaOk(r, { avisarErro: true }) || !r.caminho) return;
      const g = await chamarSeguro(api.salvar_configuracao(alvo.grupo, { caminho_certificado: r.caminho }));
      if (!respostaOk(g, { avisarErro: true })) return;
      avisar(`Certificado escolhido: ${r.caminho}`, 'sucesso');
      recarregar();
    },
  });
}

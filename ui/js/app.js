// Início da página: decide entre a tela de entrada e o sistema, monta o menu a partir das telas
// registradas e responde ao pedido de fechamento da janela.
//
// Novas telas: crie js/<tela>.js chamando registrarTela(...) e importe-o abaixo.
import { api, mensagemDeErro } from './api.js';
import { atualizarCabecalho, prepararTrocaEmpresa } from './cabecalho.js';
import { $, elemento, mostrarTela } from './dom.js';
import { mostrarLogin } from './login.js';
import { confirmar } from './modal.js';
import { aplicarCorPrimaria, mostrarVersao } from './tema.js';
import { acharTela } from './telas.js';
import { montarMenu, telaPermitida } from './menu.js';
import { mostrarTrocaSenha } from './troca_senha.js';
import './inicio.js';
// Telas geradas dos esquemas do sistema (menu por grupos e permissões em menu.js).
import './pessoas.js';
import './produtos.js';
import './cadastros.js';
import './configuracoes.js';
import './fiscal.js';
import './tabelas_fiscais.js';
import './apuracao.js';
import './backup.js';
import './documentos.js';
import './importacao_xml.js';
import './servicos.js';
import './agenda.js';
import './promocoes.js';
import './sistema.js';
import './caixa.js';
import './financeiro.js';
import './financeiro_contas.js';
import './cobranca.js';
import './sincronizacao.js';
import './ajuda.js';
import './mensagens.js';
import './consulta_cnpj.js';
import './relatorios.js';
import './cnab.js';

const estado = { status: null, telaAtual: null };

// Chamada pelo sistema quando o usuário tenta fechar a janela: só fecha confirmado. Com outra
// pergunta aberta (excluir, descartar alterações), esta espera a vez e tem a sua própria resposta;
// pedidos repetidos enquanto ela espera dão uma pergunta só.
window.confirmarFechamentoSistema = async function confirmarFechamentoSistema() {
  const sair = await confirmar({
    chave: 'fechamento',
    daSessao: false,
    titulo: 'Sair do sistema',
    mensagem: 'Deseja sair do sistema?',
    textoConfirmar: 'Sair',
    textoCancelar: 'Cancelar',
  });
  if (sair) await window.vevazo.api.fechar();
};

let avisoTemporizador = null;
export function aviso(texto) {
  let el = $('#aviso');
  if (!el) {
    el = elemento('div', { id: 'aviso', classe: 'aviso', role: 'status' });
    document.body.append(el);
  }
  el.textContent = texto;
  el.classList.add('visivel');
  clearTimeout(avisoTemporizador);
  avisoTemporizador = setTimeout(() => el.classList.remove('visivel'), 5000);
}

async function lerStatus() {
  const status = await api.status();
  aplicarCorPrimaria(status.cor_primaria);
  mostrarVersao(status.versao);
  return status;
}

function abrirTela(id) {
  const tela = acharTela(id);
  if (!tela) return;
  estado.telaAtual = id;
  for (const botao of document.querySelectorAll('.menu-item')) {
    botao.classList.toggle('ativo', botao.dataset.tela === id);
  }
  const conteudo = $('#conteudo');
  conteudo.replaceChildren();
  tela.montar(conteudo, { status: estado.status });
}

function entrarNoSistema(status) {
  estado.status = status;
  atualizarCabecalho(status);
  mostrarTela('tela-sistema');
  montarMenu(status, abrirTela);
  // Outro operador pode entrar depois de uma sessão encerrada: só volta à tela se ela lhe é permitida.
  abrirTela(telaPermitida(acharTela(estado.telaAtual), status) ? estado.telaAtual : 'inicio');
  prepararTrocaEmpresa(status, (novo) => {
    entrarNoSistema(novo);
    aviso('Empresa alterada para ' + (novo.empresa_razao_social || '—') + '.');
  }, aviso);
}

async function fluxoDeEntrada() {
  for (;;) {
    const sessao = await mostrarLogin();
    if (sessao.primeiro_acesso) {
      const trocou = await mostrarTrocaSenha();
      if (!trocou) {
        await api.sair();
        continue;
      }
    }
    entrarNoSistema(await lerStatus());
    return;
  }
}

// Painéis, perguntas e rascunhos da sessão somem junto com ela (painel.js, modal.js).
function encerrarSessaoNaPagina() {
  document.dispatchEvent(new CustomEvent('quelta:sessao-encerrada'));
}

async function sair() {
  try {
    await api.sair();
  } catch (e) {
    aviso(mensagemDeErro(e));
    return;
  }
  encerrarSessaoNaPagina();
  // O próximo operador digita o próprio usuário.
  $('#login-usuario').value = '';
  estado.status = null;
  estado.telaAtual = null;
  await lerStatus().catch(() => null);
  await fluxoDeEntrada();
}

async function iniciar() {
  $('#botao-sair').addEventListener('click', sair);
  // Gravar os dados da empresa muda o cabeçalho na hora.
  document.addEventListener('quelta:empresa-alterada', async () => {
    const status = await api.status().catch(() => null);
    if (status && estado.status) { estado.status = status; atualizarCabecalho(status); }
  });
  document.addEventListener('quelta:requer-login', () => {
    if (!$('#tela-sistema').hidden) {
      encerrarSessaoNaPagina();
      aviso('Sua sessão terminou. Entre novamente.');
      estado.status = null;
      fluxoDeEntrada();
    }
  });
  // O administrador marcou "Exigir troca de senha" para quem já está dentro: a ponte recusa tudo
  // até a troca, então a página a pede ali mesmo.
  document.addEventListener('quelta:requer-troca-senha', async () => {
    if ($('#tela-sistema').hidden) return;
    if (await mostrarTrocaSenha()) {
      entrarNoSistema(await lerStatus());
    } else {
      await api.sair();
      estado.status = null;
      fluxoDeEntrada();
    }
  });
  let status = null;
  try {
    status = await lerStatus();
  } catch (e) {
    mostrarTela('tela-login');
    const erro = $('#login-erro');
    erro.textContent = mensagemDeErro(e);
    erro.hidden = false;
  }
  // Página recarregada com alguém já autenticado volta direto ao sistema.
  if (status && status.sessao && status.sessao.autenticado && !status.sessao.primeiro_acesso) {
    entrarNoSistema(status);
    return;
  }
  await fluxoDeEntrada();
}

iniciar();

// Confirmação dentro da página. window.confirm pode ser bloqueado pelo web-view, e um diálogo
// próprio segue a aparência do sistema.
//   if (await confirmar({ mensagem: 'Deseja sair do sistema?', textoConfirmar: 'Sair' })) ...
// Uma pergunta por vez: a que chega com outra aberta espera a vez na fila e recebe a sua própria
// resposta (o pedido de fechar a janela durante "Excluir?" não responde à exclusão, e confirmar a
// exclusão não fecha o sistema). `chave` junta pedidos repetidos: dois cliques no fechar da janela
// enquanto a pergunta de sair está aberta ou na fila dão uma pergunta só.
import { $ } from './dom.js';
import { abrirCamada } from './painel.js';

const fila = [];      // perguntas esperando: { opcoes, promessa, resolver }
let aberta = null;    // a pergunta na tela

function mostrar(pergunta) {
  aberta = pergunta;
  const { titulo = 'Confirmação', mensagem, textoConfirmar = 'Confirmar', textoCancelar = 'Cancelar',
          daSessao = true } = pergunta.opcoes;
  const fundo = $('#modal');
  $('#modal-titulo').textContent = titulo;
  $('#modal-mensagem').textContent = mensagem;
  const botaoConfirmar = $('#modal-confirmar');
  const botaoCancelar = $('#modal-cancelar');
  botaoConfirmar.textContent = textoConfirmar;
  botaoCancelar.textContent = textoCancelar;

  let camada = null;
  const terminar = (resposta) => {
    if (aberta !== pergunta) return;
    botaoConfirmar.removeEventListener('click', aoConfirmar);
    botaoCancelar.removeEventListener('click', aoCancelar);
    fundo.hidden = true;
    aberta = null;
    camada.fechar();
    pergunta.resolver(resposta);
    const proxima = fila.shift();
    if (proxima) mostrar(proxima);
  };
  const aoConfirmar = () => terminar(true);
  const aoCancelar = () => terminar(false);
  botaoConfirmar.addEventListener('click', aoConfirmar);
  botaoCancelar.addEventListener('click', aoCancelar);
  fundo.hidden = false;
  // A sessão que acaba leva junto as perguntas dela (excluir, descartar), respondidas com "não".
  // As que esperam a vez saem da fila antes, para nenhuma aparecer ao próximo operador.
  const aoEncerrar = () => {
    for (const p of fila.filter((x) => x.opcoes.daSessao !== false)) {
      fila.splice(fila.indexOf(p), 1);
      p.resolver(false);
    }
    aoCancelar();
  };
  camada = abrirCamada(fundo, { aoEsc: aoCancelar, aoEncerrarSessao: aoEncerrar, fecharComSessao: daSessao });
  botaoCancelar.focus();  // a escolha que muda algo precisa de um gesto a mais
}

export function confirmar(opcoes) {
  if (opcoes.chave) {
    const igual = [aberta, ...fila].find((p) => p && p.opcoes.chave === opcoes.chave);
    if (igual) return igual.promessa;
  }
  let resolver;
  const promessa = new Promise((r) => { resolver = r; });
  const pergunta = { opcoes, promessa, resolver };
  if (aberta) fila.push(pergunta);
  else mostrar(pergunta);
  return promessa;
}

// Confirmação dentro da página. window.confirm pode ser bloqueado pelo web-view, e um diálogo
// próprio segue a aparência do sistema.
//   if (await confirmar({ mensagem: 'Deseja sair do sistema?', textoConfirmar: 'Sair' })) ...
import { $ } from './dom.js';

let pendente = null;  // { promessa, resolver } da pergunta aberta

export function confirmar({ titulo = 'Confirmação', mensagem, textoConfirmar = 'Confirmar',
                            textoCancelar = 'Cancelar' }) {
  // Uma segunda pergunta igual enquanto a primeira está aberta não empilha outra janela.
  if (pendente) return pendente.promessa;
  const fundo = $('#modal');
  $('#modal-titulo').textContent = titulo;
  $('#modal-mensagem').textContent = mensagem;
  const botaoConfirmar = $('#modal-confirmar');
  const botaoCancelar = $('#modal-cancelar');
  botaoConfirmar.textContent = textoConfirmar;
  botaoCancelar.textContent = textoCancelar;

  let resolver;
  const promessa = new Promise((r) => { resolver = r; });
  pendente = { promessa, resolver };
  const anterior = document.activeElement;

  const terminar = (resposta) => {
    fundo.hidden = true;
    botaoConfirmar.removeEventListener('click', aoConfirmar);
    botaoCancelar.removeEventListener('click', aoCancelar);
    document.removeEventListener('keydown', aoTeclar, true);
    pendente = null;
    if (anterior && anterior.focus) anterior.focus();
    resolver(resposta);
  };
  const aoConfirmar = () => terminar(true);
  const aoCancelar = () => terminar(false);
  const aoTeclar = (e) => {
    if (e.key === 'Escape') { e.preventDefault(); terminar(false); }
  };
  botaoConfirmar.addEventListener('click', aoConfirmar);
  botaoCancelar.addEventListener('click', aoCancelar);
  document.addEventListener('keydown', aoTeclar, true);
  fundo.hidden = false;
  botaoCancelar.focus();  // sair é a escolha que precisa de um gesto a mais
  return promessa;
}

// Troca de senha pedida no primeiro acesso. Resolve true quando a senha foi trocada e false
// quando o operador preferiu voltar ao login.
import { api, mensagemDeErro } from './api.js';
import { $, mostrarErro, mostrarTela, ocupado } from './dom.js';

export function mostrarTrocaSenha() {
  mostrarTela('tela-troca-senha');
  const form = $('#form-troca-senha');
  const atual = $('#troca-atual');
  const nova = $('#troca-nova');
  const confirmacao = $('#troca-confirmacao');
  const erro = $('#troca-erro');
  for (const campo of [atual, nova, confirmacao]) campo.value = '';
  mostrarErro(erro, '');
  atual.focus();

  return new Promise((resolver) => {
    const encerrar = (resultado) => {
      form.removeEventListener('submit', aoEnviar);
      $('#troca-voltar').removeEventListener('click', aoVoltar);
      for (const campo of [atual, nova, confirmacao]) campo.value = '';
      resolver(resultado);
    };
    const aoVoltar = () => encerrar(false);
    const aoEnviar = async (evento) => {
      evento.preventDefault();
      if (!atual.value) { mostrarErro(erro, 'Informe a senha atual.'); atual.focus(); return; }
      if (!nova.value) { mostrarErro(erro, 'Informe a nova senha.'); nova.focus(); return; }
      if (nova.value !== confirmacao.value) {
        mostrarErro(erro, 'A confirmação não confere com a nova senha.');
        confirmacao.select();
        return;
      }
      mostrarErro(erro, '');
      try {
        const r = await ocupado($('#troca-salvar'), 'Salvando…',
                                () => api.trocar_senha(atual.value, nova.value));
        if (!r || !r.ok) { mostrarErro(erro, mensagemDeErro(r)); return; }
        encerrar(true);
      } catch (e) {
        mostrarErro(erro, mensagemDeErro(e));
      }
    };
    form.addEventListener('submit', aoEnviar);
    $('#troca-voltar').addEventListener('click', aoVoltar);
  });
}

// Tela de entrada: usuário, senha e, quando há mais de uma empresa instalada, a escolha da
// empresa. Resolve com a resposta de `entrar` quando o login dá certo.
import { api, mensagemDeErro } from './api.js';
import { $, mostrarErro, mostrarTela, ocupado } from './dom.js';

async function carregarEmpresas() {
  const campo = $('#campo-empresa');
  const seletor = $('#login-empresa');
  seletor.replaceChildren();
  campo.hidden = true;
  try {
    const r = await api.listar_empresas_instaladas();
    const empresas = (r && r.ok && Array.isArray(r.empresas)) ? r.empresas : [];
    if (empresas.length <= 1) return;
    for (const empresa of empresas) {
      const opcao = document.createElement('option');
      opcao.value = String(empresa.id);
      opcao.textContent = empresa.razao_social;
      seletor.append(opcao);
    }
    campo.hidden = false;
  } catch (_e) {
    // Sem a lista o login segue na empresa ativa, como com uma empresa só.
  }
}

export function mostrarLogin() {
  mostrarTela('tela-login');
  const form = $('#form-login');
  const usuario = $('#login-usuario');
  const senha = $('#login-senha');
  const erro = $('#login-erro');
  senha.value = '';
  mostrarErro(erro, '');
  carregarEmpresas();
  usuario.focus();

  return new Promise((resolver) => {
    const aoEnviar = async (evento) => {
      evento.preventDefault();
      const login = usuario.value.trim();
      if (!login) { mostrarErro(erro, 'Informe o usuário.'); usuario.focus(); return; }
      if (!senha.value) { mostrarErro(erro, 'Informe a senha.'); senha.focus(); return; }
      mostrarErro(erro, '');
      const argumentos = [login, senha.value];
      if (!$('#campo-empresa').hidden) argumentos.push(Number($('#login-empresa').value));
      try {
        const r = await ocupado($('#login-entrar'), 'Entrando…', () => api.entrar(...argumentos));
        if (!r || !r.ok) {
          mostrarErro(erro, mensagemDeErro(r));
          senha.select();
          return;
        }
        form.removeEventListener('submit', aoEnviar);
        senha.value = '';
        resolver(r);
      } catch (e) {
        mostrarErro(erro, mensagemDeErro(e));
      }
    };
    form.addEventListener('submit', aoEnviar);
  });
}

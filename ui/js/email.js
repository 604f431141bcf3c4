// E-mail na página: o botão Testar da configuração de e-mail (testar_email, com a configuração
// já gravada) e o envio de uma listagem por e-mail (enviar_email com anexar_tabela), numa
// janela própria que pede destinatários, assunto, mensagem e o formato do anexo.
//   rodape.append(...botoesDaConfiguracao(itensDaAba, paragrafoDeErro));
//   barra.append(botaoEnviarPorEmail({ titulo, colunas: () => [{ rotulo, tipo }], linhas: () => [[...]] }));
// `colunas` e `linhas` são lidas na hora do envio: vai o que a lista mostra agora.
import { api, mensagemDeErro } from './api.js';
import { avisar, chamarSeguro, respostaOk } from './avisos.js';
import { elemento, mostrarErro, ocupado } from './dom.js';

// O Testar só aparece na aba que mostra campos do grupo de configuração "email".
export function botoesDaConfiguracao(itens, erro) {
  if (!itens.some((i) => i.chave === 'email')) return [];
  const botao = elemento('button', {
    type: 'button', id: 'email-testar', classe: 'botao botao-secundario', texto: 'Testar',
    title: 'Conecta no servidor com a configuração gravada (salve antes de testar)',
  });
  botao.addEventListener('click', async () => {
    erro.classList.remove('mensagem-aviso');
    mostrarErro(erro, '');
    const r = await ocupado(botao, 'Testando…', () => chamarSeguro(api.testar_email()));
    if (respostaOk(r)) avisar(`${r.mensagem} (${r.servidor})`, 'sucesso');
    else if (!r.requer_login && !r.sem_permissao) mostrarErro(erro, mensagemDeErro(r));
  });
  return [botao];
}

const FORMATOS = [['pdf', 'PDF'], ['xlsx', 'Excel (XLSX)'], ['csv', 'CSV']];

function campo(rotulo, controle) {
  return elemento('label', { classe: 'campo' }, elemento('span', { texto: rotulo }), controle);
}

function abrirEnvio({ titulo, colunas, linhas }) {
  const para = elemento('input', { id: 'email-para', type: 'text', autocomplete: 'off', placeholder: 'nome@exemplo.com; outro@exemplo.com' });
  const assunto = elemento('input', { id: 'email-assunto', type: 'text', value: titulo });
  const corpo = elemento('textarea', { id: 'email-corpo', rows: 4, classe: 'email-corpo' });
  const formato = elemento('select', { id: 'email-formato' },
    ...FORMATOS.map(([v, r]) => elemento('option', { value: v, texto: r })));
  const erro = elemento('p', { classe: 'mensagem-erro', id: 'email-erro', role: 'alert', hidden: true });
  const enviar = elemento('button', { type: 'submit', id: 'email-enviar', classe: 'botao botao-primario', texto: 'Enviar' });
  const cancelar = elemento('button', { type: 'button', id: 'email-cancelar', classe: 'botao botao-secundario', texto: 'Cancelar' });
  const form = elemento('form', { classe: 'modal', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'email-titulo', novalidate: true },
    elemento('h3', { id: 'email-titulo', texto: 'Enviar por e-mail' }),
    elemento('p', { texto: `A listagem "${titulo}" vai anexada no formato escolhido.` }),
    erro, campo('Para', para), campo('Assunto', assunto), campo('Mensagem', corpo), campo('Formato do anexo', formato),
    elemento('div', { classe: 'modal-acoes' }, cancelar, enviar));
  const fundo = elemento('div', { classe: 'modal-fundo', id: 'email-janela' }, form);
  const fechar = () => { fundo.remove(); document.removeEventListener('keydown', aoTeclar, true); };
  const aoTeclar = (e) => { if (e.key === 'Escape') { e.preventDefault(); fechar(); } };
  cancelar.addEventListener('click', fechar);
  document.addEventListener('keydown', aoTeclar, true);
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    mostrarErro(erro, '');
    const tabela = { formato: formato.value, titulo, colunas: colunas(), linhas: linhas() };
    const r = await ocupado(enviar, 'Enviando…', () =>
      chamarSeguro(api.enviar_email(para.value, assunto.value, corpo.value, tabela)));
    if (respostaOk(r)) {
      fechar();
      avisar(`E-mail enviado para ${r.destinatarios.join(', ')}.`, 'sucesso');
    } else if (!r.requer_login) {
      mostrarErro(erro, mensagemDeErro(r));
    }
  });
  document.body.append(fundo);
  para.focus();
}

export function botaoEnviarPorEmail({ titulo, colunas, linhas }) {
  return elemento('button', {
    type: 'button', id: 'lista-enviar-email', classe: 'botao botao-secundario', texto: 'Enviar por e-mail',
    aoClick: async () => {
      const l = await linhas();
      if (!l.length) { avisar('Não há nada para enviar nesta listagem.', 'alerta'); return; }
      abrirEnvio({ titulo: typeof titulo === 'function' ? titulo() : titulo, colunas, linhas: () => l });
    },
  });
}

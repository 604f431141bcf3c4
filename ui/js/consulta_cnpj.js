// Botão "Consultar CNPJ" ao lado do CNPJ do formulário da empresa (configurações) e do CPF/CNPJ
// da pessoa: busca os dados na Receita Federal pela ponte e preenche os campos que o formulário
// tiver; nada é gravado até o operador salvar.
import { api, mensagemDeErro } from './api.js';
import { elemento, ocupado } from './dom.js';

// Campo da consulta -> campo do formulário. A empresa tem os mesmos nomes; na pessoa só os dois
// nomes: endereço e telefone dela ficam em grades filhas, cujas linhas o operador escolhe.
const NA_PESSOA = { razao_social: 'nome_razao_social', nome_fantasia: 'apelido_nome_fantasia' };
const ALVOS = { cnpj: null, cpf_cnpj: NA_PESSOA };

function preencher(raiz, dados, nomes) {
  for (const [campo, valor] of Object.entries(dados)) {
    const nome = nomes ? nomes[campo] : campo;
    if (!nome) continue;
    const input = [...raiz.querySelectorAll(`[data-campo="${nome}"] input, [data-campo="${nome}"] textarea`)]
      .find((i) => !i.closest('.grade-linha'));
    if (!input || input.readOnly || input.disabled || !valor) continue;
    input.value = valor;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }
}

function equipar(wrapper) {
  if (wrapper.querySelector('.botao-consultar-cnpj')) return;
  const input = wrapper.querySelector('input');
  if (!input || input.readOnly || input.disabled) return;
  const nomes = ALVOS[wrapper.dataset.campo];
  const aviso = elemento('p', { classe: 'mensagem-erro consulta-cnpj-erro', role: 'alert', hidden: true });
  const b = elemento('button', { type: 'button', classe: 'botao botao-secundario botao-consultar-cnpj', texto: 'Consultar CNPJ' });
  b.addEventListener('click', () => ocupado(b, 'Consultando…', async () => {
    aviso.hidden = true;
    let r;
    try { r = await api.consultar_cnpj_empresa(input.value); } catch (e) { r = e; }
    if (r && r.ok) {
      preencher(wrapper.closest('form') || document, r.dados, nomes);
      return;
    }
    aviso.textContent = mensagemDeErro(r);
    aviso.hidden = false;
  }));
  wrapper.append(b, aviso);
}

function procurar(raiz) {
  for (const nome of Object.keys(ALVOS)) {
    // Só o campo de formulário (não os avisos que citam o campo, nem a correção rápida da
    // situação fiscal, que edita um campo só).
    for (const w of raiz.querySelectorAll(`.campo-form[data-campo="${nome}"]`)) {
      if (!w.closest('.fiscal-correcao')) equipar(w);
    }
  }
}

new MutationObserver(() => procurar(document)).observe(document.documentElement, { childList: true, subtree: true });

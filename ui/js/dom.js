// Pequenos utilitários de página: nada de innerHTML com dados, todo texto entra por textContent.

export const $ = (seletor, raiz = document) => raiz.querySelector(seletor);

export function elemento(tag, atributos = {}, ...filhos) {
  const el = document.createElement(tag);
  for (const [nome, valor] of Object.entries(atributos)) {
    if (valor === undefined || valor === null || valor === false) continue;
    if (nome === 'classe') el.className = valor;
    else if (nome === 'texto') el.textContent = valor;
    else if (nome.startsWith('ao')) el.addEventListener(nome.slice(2).toLowerCase(), valor);
    else el.setAttribute(nome, valor === true ? '' : String(valor));
  }
  for (const filho of filhos.flat()) {
    if (filho === null || filho === undefined) continue;
    el.append(filho instanceof Node ? filho : document.createTextNode(String(filho)));
  }
  return el;
}

// Mostra uma das telas de topo (section.tela) e esconde as outras.
export function mostrarTela(id) {
  for (const tela of document.querySelectorAll('section.tela')) {
    tela.hidden = tela.id !== id;
  }
}

export function mostrarErro(el, texto) {
  el.textContent = texto || '';
  el.hidden = !texto;
}

// Desliga um botão enquanto a promessa corre, com um texto de espera.
export async function ocupado(botao, textoEspera, acao) {
  const original = botao.textContent;
  botao.disabled = true;
  botao.textContent = textoEspera;
  try {
    return await acao();
  } finally {
    botao.disabled = false;
    botao.textContent = original;
  }
}

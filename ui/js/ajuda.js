// Tela Ajuda: índice dos tópicos por categoria com busca, a página do tópico com os seus links,
// os textos legais e o "Sobre". Tudo o que vem dos textos entra por textContent: o corpo chega
// da ponte já partido em texto e links, e nenhum HTML é montado a partir dele.
import { api, mensagemDeErro } from './api.js';
import { elemento } from './dom.js';
import { registrarTela } from './telas.js';

// Parágrafos separados por linha em branco; cada linha dentro dele vira uma quebra.
function paragrafos(partes, aoLink) {
  const saida = [];
  let atual = elemento('p', { classe: 'ajuda-paragrafo' });
  const fechar = () => { if (atual.childNodes.length) saida.push(atual); atual = elemento('p', { classe: 'ajuda-paragrafo' }); };
  for (const parte of partes) {
    if (parte.tipo === 'link') {
      atual.append(parte.valido
        ? elemento('a', { href: '#', classe: 'ajuda-link', 'data-chave': parte.chave, texto: parte.valor,
          aoClick: (ev) => { ev.preventDefault(); aoLink(parte.chave); } })
        : elemento('span', { classe: 'ajuda-link-quebrado', texto: parte.valor }));
      continue;
    }
    const blocos = String(parte.valor).split(/\n\s*\n/);
    blocos.forEach((bloco, i) => {
      if (i > 0) fechar();
      bloco.split('\n').forEach((linha, j) => {
        if (j > 0) atual.append(elemento('br'));
        if (linha) atual.append(document.createTextNode(linha));
      });
    });
  }
  fechar();
  return saida;
}

function montar(conteudo) {
  const busca = elemento('input', { type: 'search', id: 'ajuda-busca', classe: 'ajuda-busca',
    placeholder: 'Buscar na ajuda (título, palavras-chave e texto)' });
  const indice = elemento('nav', { id: 'ajuda-indice', classe: 'ajuda-indice', 'aria-label': 'Tópicos da ajuda' });
  const leitura = elemento('article', { id: 'ajuda-leitura', classe: 'cartao ajuda-leitura' });
  const erro = elemento('p', { classe: 'mensagem-erro', role: 'alert', hidden: true });
  const botoes = elemento('div', { classe: 'ajuda-botoes' },
    elemento('button', { type: 'button', classe: 'botao botao-secundario', id: 'ajuda-termos', texto: 'Termos de Uso',
      aoClick: () => abrirLegal('termos') }),
    elemento('button', { type: 'button', classe: 'botao botao-secundario', id: 'ajuda-privacidade',
      texto: 'Política de Privacidade', aoClick: () => abrirLegal('privacidade') }),
    elemento('button', { type: 'button', classe: 'botao botao-secundario', id: 'ajuda-sobre', texto: 'Sobre',
      aoClick: () => abrirSobre() }));
  conteudo.append(elemento('div', { classe: 'tela-cabecalho' }, elemento('h1', { id: 'tela-titulo', texto: 'Ajuda' }), botoes),
    erro, elemento('div', { classe: 'ajuda-corpo' }, elemento('aside', { classe: 'cartao ajuda-lateral' }, busca, indice), leitura));

  const falhar = (r) => { erro.textContent = mensagemDeErro(r); erro.hidden = false; };

  async function carregarIndice() {
    const r = await api.indice_ajuda(busca.value);
    if (!r || !r.ok) { falhar(r); return; }
    indice.replaceChildren();
    if (r.total === 0) indice.append(elemento('p', { classe: 'ajuda-vazio', texto: 'Nenhum tópico encontrado.' }));
    for (const cat of r.indice) {
      indice.append(elemento('section', { classe: 'ajuda-categoria' },
        elemento('h4', { texto: cat.categoria }),
        elemento('ul', {}, cat.topicos.map((t) => elemento('li', {},
          elemento('a', { href: '#', classe: 'ajuda-topico', 'data-chave': t.chave, texto: t.titulo,
            aoClick: (ev) => { ev.preventDefault(); abrirTopico(t.chave); } }))))));
    }
  }

  async function abrirTopico(chave) {
    const r = await api.obter_topico(chave);
    if (!r || !r.ok) { falhar(r); return; }
    erro.hidden = true;
    const relacionados = r.relacionados.length ? elemento('div', { classe: 'ajuda-relacionados' },
      elemento('h4', { texto: 'Veja também' }),
      elemento('ul', {}, r.relacionados.map((t) => elemento('li', {},
        elemento('a', { href: '#', classe: 'ajuda-link', 'data-chave': t.chave, texto: t.titulo,
          aoClick: (ev) => { ev.preventDefault(); abrirTopico(t.chave); } }))))) : null;
    leitura.replaceChildren(elemento('p', { classe: 'ajuda-categoria-rotulo', texto: r.categoria }),
      elemento('h3', { id: 'ajuda-titulo', texto: r.titulo }),
      ...paragrafos(r.partes, abrirTopico), relacionados);
    leitura.dataset.chave = r.chave;
    leitura.scrollTop = 0;
  }

  async function abrirLegal(qual) {
    const r = await api.texto_legal(qual);
    if (!r || !r.ok) { falhar(r); return; }
    leitura.replaceChildren(elemento('h3', { id: 'ajuda-titulo', texto: r.titulo }),
      elemento('pre', { classe: 'ajuda-texto-legal', texto: r.texto }));
    leitura.dataset.chave = qual;
  }

  async function abrirSobre() {
    const r = await api.sobre();
    if (!r || !r.ok) { falhar(r); return; }
    const linhas = [['Versão', r.versao], ['Tecnologia', r.tecnologia], ['Sistema', r.sistema],
      ['Banco de dados', r.banco], ['Empresa', r.empresa], ['CNPJ', r.cnpj]];
    leitura.replaceChildren(elemento('h3', { id: 'ajuda-titulo', texto: r.produto }),
      elemento('p', { texto: r.descricao }),
      elemento('dl', { classe: 'ajuda-sobre' }, linhas.flatMap(([k, v]) => [elemento('dt', { texto: k }), elemento('dd', { texto: v })])));
    leitura.dataset.chave = 'sobre-sistema';
  }

  let espera = null;
  busca.addEventListener('input', () => { clearTimeout(espera); espera = setTimeout(carregarIndice, 200); });
  carregarIndice().then(() => abrirTopico('documentacao'));
}

registrarTela({ id: 'ajuda', titulo: 'Ajuda', grupo: 'Ajuda', montar });

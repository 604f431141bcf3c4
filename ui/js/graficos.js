// Gráficos simples desenhados na própria página em SVG, sem biblioteca: colunas (uma por ponto,
// com o rótulo curto embaixo) e barras horizontais (rótulo, barra e valor). Os números chegam
// prontos do sistema; aqui só se decide onde pintar.
//   graficoColunas('grafico-vendas', pontos, { formatar: moeda });   // pontos: { rotulo, curto, valor }
//   graficoBarras('grafico-formas', itens, { formatar: moeda });     // itens: { rotulo, valor }
// Todo texto entra por textContent; o <title> de cada forma mostra o valor exato ao passar o mouse.
import { elemento } from './dom.js';

const NS = 'http://www.w3.org/2000/svg';

function svg(tag, atributos = {}, ...filhos) {
  const el = document.createElementNS(NS, tag);
  for (const [nome, valor] of Object.entries(atributos)) {
    if (nome === 'texto') el.textContent = valor;
    else el.setAttribute(nome, String(valor));
  }
  for (const f of filhos) if (f) el.append(f);
  return el;
}

const dica = (texto) => svg('title', { texto });
const maior = (valores) => Math.max(0, ...valores.map((v) => Number(v) || 0));

// As larguras do viewBox ficam perto do tamanho do cartão na tela, para o texto sair legível.
export function graficoColunas(id, pontos, { formatar = String, altura = 150 } = {}) {
  const largura = 360;
  const base = altura - 22;
  const topo = 16;
  const maximo = maior(pontos.map((p) => p.valor)) || 1;
  const passo = largura / Math.max(pontos.length, 1);
  const barra = Math.max(4, passo * 0.62);
  const el = svg('svg', { id, class: 'grafico grafico-colunas', viewBox: `0 0 ${largura} ${altura}`, role: 'img' });
  el.append(svg('line', { x1: 0, y1: base, x2: largura, y2: base, class: 'grafico-eixo' }));
  pontos.forEach((p, i) => {
    const valor = Number(p.valor) || 0;
    const h = valor > 0 ? Math.max(2, ((base - topo) * valor) / maximo) : 0;
    const x = i * passo + (passo - barra) / 2;
    el.append(
      svg('rect', { x, y: base - h, width: barra, height: h, rx: 3, class: 'grafico-barra', 'data-valor': valor },
        dica(`${p.rotulo}: ${formatar(valor)}${p.quantidade !== undefined ? ` (${p.quantidade} venda(s))` : ''}`)),
      svg('text', { x: x + barra / 2, y: altura - 6, class: 'grafico-rotulo', 'text-anchor': 'middle', texto: p.curto ?? p.rotulo }));
  });
  return el;
}

export function graficoBarras(id, itens, { formatar = String, vazio = 'Nada no período.' } = {}) {
  if (!itens.length) return elemento('p', { id, classe: 'grafico-vazio', texto: vazio });
  const largura = 360;
  const linha = 26;
  const rotulos = 112;
  const valores = 86;
  const area = largura - rotulos - valores;
  const maximo = maior(itens.map((i) => i.valor)) || 1;
  const el = svg('svg', { id, class: 'grafico grafico-barras', viewBox: `0 0 ${largura} ${itens.length * linha}`, role: 'img' });
  itens.forEach((item, i) => {
    const valor = Number(item.valor) || 0;
    const y = i * linha;
    const w = valor > 0 ? Math.max(2, (area * valor) / maximo) : 0;
    const nome = String(item.rotulo ?? '');
    el.append(
      svg('text', { x: rotulos - 8, y: y + 17, class: 'grafico-rotulo', 'text-anchor': 'end',
        texto: nome.length > 17 ? nome.slice(0, 16) + '…' : nome }, dica(nome)),
      svg('rect', { x: rotulos, y: y + 5, width: w, height: linha - 10, rx: 3, class: `grafico-barra grafico-cor-${i % 6}`,
        'data-valor': valor }, dica(`${nome}: ${formatar(valor)}`)),
      svg('text', { x: rotulos + w + 6, y: y + 17, class: 'grafico-valor', texto: formatar(valor) }));
  });
  return el;
}

// O painel da tela inicial: os contadores do dia (resumo) e os quatro gráficos (graficos), todos
// prontos do sistema. Os gráficos pedem a permissão do painel; sem ela só os contadores aparecem.
//   conteudo.append(await montarPainel());
import { api } from './api.js';
import { chamarSeguro } from './avisos.js';
import { elemento } from './dom.js';
import { moeda } from './formato.js';
import { graficoBarras, graficoColunas } from './graficos.js';
import { cartaoNumero } from './sistema.js';

const quantidade = (n) => String(n ?? 0);

function cartao(id, titulo, subtitulo, ...filhos) {
  return elemento('section', { id, classe: 'cartao painel-grafico' },
    elemento('h2', { texto: titulo }), elemento('p', { classe: 'subtitulo', texto: subtitulo }), ...filhos);
}

function contas(c) {
  const linha = (id, rotulo, valor, classe) => elemento('div', { classe: 'contas-linha ' + (classe || '') },
    elemento('span', { texto: rotulo }), elemento('strong', { id, texto: moeda(valor) }));
  return elemento('div', { classe: 'contas-mes' },
    graficoBarras('grafico-contas', [{ rotulo: 'A receber', valor: c.receber }, { rotulo: 'A pagar', valor: c.pagar }],
      { formatar: moeda }),
    linha('contas-saldo', 'Saldo previsto', c.saldo, c.saldo < 0 ? 'negativo' : 'positivo'),
    linha('contas-receber-vencido', 'A receber vencido', c.receber_vencido, c.receber_vencido > 0 ? 'alerta' : ''),
    linha('contas-pagar-vencido', 'A pagar vencido', c.pagar_vencido, c.pagar_vencido > 0 ? 'alerta' : ''));
}

export async function montarPainel() {
  const painel = elemento('div', { id: 'painel-inicio', classe: 'painel-inicio' });
  const [r, g] = await Promise.all([chamarSeguro(api.resumo()), chamarSeguro(api.graficos())]);
  if (r.ok) {
    painel.append(elemento('div', { classe: 'painel-numeros', id: 'painel-resumo' },
      cartaoNumero('resumo-vendas-hoje', 'Vendas hoje', quantidade(r.vendas_hoje)),
      cartaoNumero('resumo-total-hoje', 'Total hoje', moeda(r.total_hoje)),
      cartaoNumero('resumo-produtos-ativos', 'Produtos ativos', quantidade(r.produtos_ativos)),
      cartaoNumero('resumo-estoque-baixo', 'Estoque baixo', quantidade(r.estoque_baixo))));
  }
  if (!g.ok) return painel;
  const v = g.vendas_periodo;
  painel.append(elemento('div', { classe: 'painel-graficos' },
    cartao('painel-vendas', 'Vendas dos últimos 14 dias', `${v.vendas} venda(s) — ${moeda(v.total)}`,
      graficoColunas('grafico-vendas', v.pontos, { formatar: moeda })),
    cartao('painel-formas', 'Formas de pagamento', 'Últimos 30 dias',
      graficoBarras('grafico-formas', g.formas_pagamento, { formatar: moeda, vazio: 'Nenhuma venda nos últimos 30 dias.' })),
    cartao('painel-produtos', 'Produtos mais vendidos', 'Últimos 30 dias, por valor',
      graficoBarras('grafico-produtos', g.top_produtos, { formatar: moeda, vazio: 'Nenhuma venda nos últimos 30 dias.' })),
    cartao('painel-contas', 'Contas dos próximos 30 dias', 'Parcelas em aberto', contas(g.contas))));
  return painel;
}

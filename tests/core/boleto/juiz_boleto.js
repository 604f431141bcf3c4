// Juiz independente dos boletos gerados pelos testes: o pacote npm @brazilian-utils/brazilian-utils
// valida cada linha digitável e lê dela banco, vencimento e valor.
//
// Uso: node juiz_boleto.js <pasta node_modules> <arquivo>            (veredito linha a linha)
//      node juiz_boleto.js <pasta node_modules> <arquivo> --tempo    (só mede isValidBoleto)
//
// Linhas de entrada, separadas por tabulação:
//   V  linha_formatada  linha_47  codigo_barras  vencimento(AAAA-MM-DD)  centavos
//   M  linha_47                                   (mutação: só o veredito)
// Saída, uma linha por entrada:
//   V  valida_formatada valida_47  formato_igual  barras_da_linha  vencimento_lido  centavos  banco
//   M  valida
'use strict';
const fs = require('fs');
const path = require('path');

const [pasta, arquivo, modo] = process.argv.slice(2);
const bu = require(path.join(pasta, '@brazilian-utils', 'brazilian-utils'));
const linhas = fs.readFileSync(arquivo, 'utf8').split('\n').filter((l) => l.length > 0);

if (modo === '--tempo') {
  const entradas = linhas.map((l) => l.split('\t')[1]);
  let validas = 0;
  for (let i = 0; i < Math.min(2000, entradas.length); i++) bu.isValidBoleto(entradas[i]);
  const t0 = process.hrtime.bigint();
  for (const e of entradas) if (bu.isValidBoleto(e)) validas++;
  const ns = process.hrtime.bigint() - t0;
  process.stdout.write(`${ns} ${entradas.length} ${validas}\n`);
  process.exit(0);
}

const dois = (n) => String(n).padStart(2, '0');
const iso = (d) => (d ? `${d.getFullYear()}-${dois(d.getMonth() + 1)}-${dois(d.getDate())}` : '-');
// Posições do padrão da cobrança: banco e moeda, DV geral, fator e valor, depois as três
// partes do campo livre sem os DVs de campo.
const barras = (l) => l.slice(0, 4) + l.slice(32, 33) + l.slice(33, 47) + l.slice(4, 9) +
  l.slice(10, 20) + l.slice(21, 31);

const saida = [];
for (const l of linhas) {
  const c = l.split('\t');
  if (c[0] === 'M') {
    saida.push(`M\t${bu.isValidBoleto(c[1]) ? 1 : 0}`);
    continue;
  }
  const [, formatada, plana, , venc] = c;
  const [a, m, d] = venc.split('-').map(Number);
  const info = bu.getBoletoInfo(plana, { referenceDate: new Date(a, m - 1, d) });
  saida.push([
    'V',
    bu.isValidBoleto(formatada) ? 1 : 0,
    bu.isValidBoleto(plana) ? 1 : 0,
    bu.formatBoleto(plana) === formatada ? 1 : 0,
    barras(plana),
    info ? iso(info.expirationDate) : '-',
    info ? info.amount : '-',
    info ? info.bankCode : '-',
  ].join('\t'));
}
process.stdout.write(saida.join('\n') + '\n');
